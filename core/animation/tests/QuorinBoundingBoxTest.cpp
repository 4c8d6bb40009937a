// Boxes of the key-frame code: the box value, the boxes of scene nodes and documents, the
// homogeneous vertex transform and the other operations the key-frame code asks of the core.
#include "core/animation/QuorinBoundingBox.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinImage.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"

#include <cmath>
#include <vector>

namespace
{

using quorin::test::makeGeometry;
using quorin::test::makeObject;
using quorin::test::MemoryArchive;
using quorin::test::place;
using quorin::test::translation;

class BoundingBoxTest : public quorin::test::CoreTest
{
};

// The validity is updated last because it is judged from the two corners.
CQuorinBoundingBox boxOf(CQuorin3DVertex min, CQuorin3DVertex max)
{
    CQuorinBoundingBox box;
    box.SetMin(min);
    box.SetMax(max);
    box.UpdateValidity();
    return box;
}

// For coordinates that went through roots or halving; values that must match exactly are compared
// with EXPECT_EQ instead.
void expectPoint(const CQuorin3DVertex& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.GetX(), x, 1e-12);
    EXPECT_NEAR(actual.GetY(), y, 1e-12);
    EXPECT_NEAR(actual.GetZ(), z, 1e-12);
}

TEST_F(BoundingBoxTest, ValueOperations)
{
    // The empty box is inside out, with the minimum at a huge positive value and the maximum at
    // its negative, so the first included point replaces both. Its centre is not finite, which is
    // why BlendMatrices asks IsValid before taking a centre as pivot.
    CQuorinBoundingBox box;
    EXPECT_FALSE(box.IsValid());
    EXPECT_EQ(box.GetMin(), CQuorin3DVertex(1.79769313e308, 1.79769313e308, 1.79769313e308));
    EXPECT_EQ(box.GetMax(), CQuorin3DVertex(-1.79769313e308, -1.79769313e308, -1.79769313e308));
    EXPECT_FALSE(std::isfinite(box.GetCenter().GetX()));

    // A single point makes both corners equal. That is still not a valid box, even after the
    // validity is updated.
    box.Include({1, 2, 3});
    EXPECT_EQ(box.GetMin(), CQuorin3DVertex(1, 2, 3));
    EXPECT_EQ(box.GetMax(), CQuorin3DVertex(1, 2, 3));
    box.UpdateValidity();
    EXPECT_FALSE(box.IsValid());

    // The validity rule compares points lexicographically.
    struct Case
    {
        CQuorin3DVertex min, max;
        bool valid;
    };
    // The first coordinate that differs decides. (1, -5, -5) is valid against the origin because 0
    // < 1 settles it at x, although y and z run backwards. In the last case x ties and 1 > 0 at y
    // makes the box invalid, whatever z says.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, true},  {{0, 0, 0}, {1, -5, -5}, true},
        {{0, 0, 0}, {0, 1, -5}, true}, {{0, 0, 0}, {0, 0, 1}, true},
        {{0, 0, 0}, {0, 0, 0}, false}, {{0, 0, 0}, {-1, 5, 5}, false},
        {{0, 1, 0}, {0, 0, 9}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxOf(c.min, c.max).IsValid(), c.valid)
            << c.max.GetX() << " " << c.max.GetY() << " " << c.max.GetZ();

    // Union takes in valid boxes only and leaves the flag alone.
    CQuorinBoundingBox grown = boxOf({0, 0, 0}, {1, 1, 1});
    // This box holds a point but is not valid, so the union must pass over it; otherwise the
    // maximum would become (5, 5, 5). A null box is passed over as well.
    CQuorinBoundingBox single;
    single.Include({5, 5, 5});
    grown.Union(&single);
    grown.Union(nullptr);
    EXPECT_EQ(grown.GetMax(), CQuorin3DVertex(1, 1, 1));
    // Each axis is widened on its own: x grows only downwards to -1, y only upwards to 3, and z
    // stays at 0 to 1.
    const CQuorinBoundingBox other = boxOf({-1, 0.5, 0}, {0.5, 3, 0.5});
    grown.Union(&other);
    EXPECT_EQ(grown.GetMin(), CQuorin3DVertex(-1, 0, 0));
    EXPECT_EQ(grown.GetMax(), CQuorin3DVertex(1, 3, 1));
    expectPoint(grown.GetCenter(), 0, 1.5, 0.5);
    // The corners are taken over, but the taker stays invalid until its validity is updated.
    CQuorinBoundingBox invalidTaker;
    invalidTaker.Union(&other);
    EXPECT_FALSE(invalidTaker.IsValid());
    EXPECT_EQ(invalidTaker.GetMin(), CQuorin3DVertex(-1, 0.5, 0));

    // The unit cube turned 45 degrees about z spans sqrt(2) in x and y.
    const double h = std::sqrt(0.5);
    CQuorinBoundingBox cube = boxOf({0, 0, 0}, {1, 1, 1});
    // All the corners matter here: (1, 0) goes to (h, h), (0, 1) to (-h, h) and (1, 1) to (0, 2h).
    // The minimum and maximum corners alone would both land at x = 0 and lose the width.
    cube.FromNode(CQuorinMatrix(h, -h, 0, 0, h, h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_TRUE(cube.IsValid());
    expectPoint(cube.GetMin(), -h, 0, 0);
    expectPoint(cube.GetMax(), h, 2 * h, 1);
}

TEST_F(BoundingBoxTest, ArchiveForm)
{
    CQuorinBoundingBox box = boxOf({-1, -2, -3}, {4, 5, 6});
    MemoryArchive archive;
    ASSERT_TRUE(box.WriteBox(archive));
    // The archive order is fixed: the validity flag, then the minimum, then the maximum, each as
    // x, y, z.
    const std::vector<MemoryArchive::Value> expected = {true, -1.0, -2.0, -3.0, 4.0, 5.0, 6.0};
    EXPECT_EQ(archive.values(), expected);
    CQuorinBoundingBox back;
    ASSERT_TRUE(back.ReadBox(archive));
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetMin(), CQuorin3DVertex(-1, -2, -3));
    EXPECT_EQ(back.GetMax(), CQuorin3DVertex(4, 5, 6));

    // The archive helper is given an object with Write and Read, so this forwards them to WriteBox
    // and ReadBox. It refers to the box above rather than copying it, so a read changes that box.
    struct Adapter
    {
        CQuorinBoundingBox& box;
        bool Write(CQuorinArchive& a) const { return box.WriteBox(a); }
        bool Read(CQuorinArchive& a) { return box.ReadBox(a); }
    } adapter{box};
    quorin::test::expectEveryArchiveFailureStops(adapter);
}

TEST_F(BoundingBoxTest, NodeAndDocumentBoxes)
{
    // The group is moved by 5 in y and the object inside it by 10 in x, so the expected corners
    // show which transforms were applied.
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinTransformNode* group = CQuorinTransformNode::Create(document);
    place(document, group, translation(0, 5, 0));
    CQuorinGeometry* triangle =
        makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {50, 50, 50}}, {}, {{0, 1, 2}});
    CQuorin3DObject* object = makeObject(document, group, triangle, nullptr);
    place(document, object, translation(10, 0, 0));
    // Cameras add no content of their own.
    CQuorinSceneNode::SetParent(CQuorinCamera::Create(document), group);

    // With false the box is in the node's own coordinates; with true the node's own transform is
    // added, but not its parent's. The placed object therefore starts at (10, 0, 0), without the
    // group's 5 in y.
    const CQuorinBoundingBox own = object->GetBoundingBox(false);
    EXPECT_TRUE(own.IsValid());
    EXPECT_EQ(own.GetMin(), CQuorin3DVertex(0, 0, 0));
    EXPECT_EQ(own.GetMax(), CQuorin3DVertex(1, 1, 0)); // vertex 3 is used by no polygon
    const CQuorinBoundingBox placed = object->GetBoundingBox(true);
    EXPECT_EQ(placed.GetMin(), CQuorin3DVertex(10, 0, 0));
    EXPECT_EQ(placed.GetMax(), CQuorin3DVertex(11, 1, 0));
    // The group's box already contains the object's transform; only the group's own move depends
    // on the argument.
    EXPECT_EQ(group->GetBoundingBox(false).GetMin(), CQuorin3DVertex(10, 0, 0));
    EXPECT_EQ(group->GetBoundingBox(true).GetMin(), CQuorin3DVertex(10, 5, 0));
    EXPECT_EQ(group->GetBoundingBox(true).GetMax(), CQuorin3DVertex(11, 6, 0));

    // The document's box includes the transforms of its root nodes, so it equals the group's
    // placed box.
    const CQuorinBoundingBox& scene = document->GetBoundingBox();
    EXPECT_TRUE(scene.IsValid());
    EXPECT_EQ(scene.GetMin(), CQuorin3DVertex(10, 5, 0));
    EXPECT_EQ(scene.GetMax(), CQuorin3DVertex(11, 6, 0));

    // A document placed twice, once moved: both placements count.
    CQuorinDocument* outer = CQuorinDocument::Create(true);
    // The first placement stays where the content is, at z = 0, and the second lies at z = 100.
    // The union keeps x and y and stretches z from 0 to 100.
    CQuorinDocumentInstance* first = CQuorinDocumentInstance::Create(outer);
    CQuorinDocumentInstance* second = CQuorinDocumentInstance::Create(outer);
    first->SetDocument(document);
    second->SetDocument(document);
    place(outer, second, translation(0, 0, 100));
    EXPECT_EQ(outer->GetBoundingBox().GetMin(), CQuorin3DVertex(10, 5, 0));
    EXPECT_EQ(outer->GetBoundingBox().GetMax(), CQuorin3DVertex(11, 6, 100));

    // Hidden roots count for nothing: the box is not valid.
    group->SetHidden(true);
    EXPECT_FALSE(document->GetBoundingBox().IsValid());

    // A scene of one point gives no valid box either.
    CQuorinDocument* dot = CQuorinDocument::Create(true);
    // The polygon names vertex 0 three times, so the point does count as used, but both corners
    // are (1, 2, 3) and the lexicographic rule rejects them.
    makeObject(dot, nullptr, makeGeometry(dot, {{1, 2, 3}}, {}, {{0, 0, 0}}), nullptr);
    EXPECT_FALSE(dot->GetBoundingBox().IsValid());

    // A document that places itself ends.
    CQuorinDocumentInstance::Create(dot)->SetDocument(dot);
    EXPECT_FALSE(dot->GetBoundingBox().IsValid());
}

TEST_F(BoundingBoxTest, HomogeneousVertexTransform)
{
    // The fourth row (0, 0, 1, 0) makes w = z.
    const CQuorinMatrix projective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    struct Case
    {
        CQuorin3DVertex in, out;
    };
    // The last case sits exactly on the limit: w must be greater than 1e-9 for the division, so
    // 1e-9 itself leaves the point undivided. The matrix is not the identity, so none of the cases
    // takes the early return.
    const Case cases[] = {
        {{2, 4, 2}, {1, 2, 1}},   // w = 2: divided
        {{2, 4, 0}, {2, 4, 0}},   // w = 0: left undivided
        {{2, 4, -2}, {2, 4, -2}}, // w < 0: left undivided
        {{2, 4, 1e-9}, {2, 4, 1e-9}},
    };
    for (const Case& c : cases)
    {
        CQuorin3DVertex v = c.in;
        v.TransformVirtual(projective);
        EXPECT_EQ(v, c.out) << c.in.GetZ();
    }
    CQuorin3DVertex v(1, 2, 3);
    // Without a transform the vertex stays as it is. With the translation below, w is 1 and only
    // the move shows.
    v.TransformByEntity(nullptr);
    EXPECT_EQ(v, CQuorin3DVertex(1, 2, 3));
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetMatrix(translation(1, 1, 1));
    v.TransformByEntity(transform);
    EXPECT_EQ(v, CQuorin3DVertex(2, 3, 4));
}

TEST_F(BoundingBoxTest, ImagesMaterialsAndBasicMaterialsOnDemand)
{
    // A document without a current image gets exactly one.
    CQuorinDocument* bare = CQuorinDocument::Create(false);
    CQuorinImage* image = bare->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    // The second call has to find the image that the first one made; making another would change
    // the pointer and raise the count to 2.
    EXPECT_EQ(bare->GetCurrentImage(), image);
    EXPECT_EQ(bare->GetEntityCount(eQuorinTypeImage), 1);
    // This document starts with a current image at index 0, which must be returned as it is.
    CQuorinDocument* document = CQuorinDocument::Create(true);
    EXPECT_EQ(document->GetCurrentImage(), document->GetImage(0));

    CQuorinMaterial* from = CQuorinMaterial::Create(document);
    CQuorinMaterial* to = CQuorinMaterial::Create(document);
    // Setting an object's material changes the user lists while the users are being moved. Several
    // users are needed to show that none is skipped on the way.
    std::vector<CQuorin3DObject*> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(makeObject(document, nullptr, nullptr, from));
    from->MoveUsersTo(to);
    EXPECT_TRUE(from->GetUsers().IsEmpty());
    EXPECT_EQ(to->GetUsers().GetCount(), 3u);
    for (CQuorin3DObject* object : objects)
        EXPECT_EQ(object->GetMaterial(), to);

    // The general material is built in and needs no registered creator; the other name gives null
    // until one is registered.
    auto general =
        CQuorinBasicMaterial::CreateByClassName(CQuorinString(L"CQuorinGeneralMaterial"));
    ASSERT_NE(dynamic_cast<CQuorinBasicGeneralMaterial*>(general.get()), nullptr);
    EXPECT_EQ(CQuorinBasicMaterial::CreateByClassName(CQuorinString(L"CQuorinOtherMaterial")),
              nullptr);
    CQuorinBasicMaterial::RegisterCreator(
        [](const CQuorinString& name) -> std::unique_ptr<CQuorinBasicMaterial>
        {
            // A creator answers null for names it does not know, so that the next one can be
            // asked.
            if (name != CQuorinString(L"CQuorinOtherMaterial"))
                return nullptr;
            auto made = std::make_unique<CQuorinBasicGeneralMaterial>();
            made->SetDiffuseColor(1, 0, 0, 1);
            return made;
        });
    auto other = CQuorinBasicMaterial::CreateByClassName(CQuorinString(L"CQuorinOtherMaterial"));
    ASSERT_NE(other, nullptr);
    // The registered creator is asked for this name too and declines, so the result is null.
    EXPECT_EQ(CQuorinBasicMaterial::CreateByClassName(CQuorinString(L"Unknown")), nullptr);
    // The reset empties the list of creators, so the name that worked above is unknown again.
    quorin::ResetProcessState();
    EXPECT_EQ(CQuorinBasicMaterial::CreateByClassName(CQuorinString(L"CQuorinOtherMaterial")),
              nullptr);
}

} // namespace
