// B-splines: the box of their points, the archive form value by value, copies and the rule
// that only a change of the deleted state reaches the node's links.
#include "core/QuorinBSpline.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"

#include <cmath>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using Value = MemoryArchive::Value;

class BSplineTest : public quorin::test::CoreDocumentTest
{
protected:
    void SetUp() override
    {
        CoreDocumentTest::SetUp();
        spline = CQuorinBSpline::Create(document);
    }

    CQuorinBSpline* spline = nullptr;
};

TEST_F(BSplineTest, TheBoxSpansThePointsUnlessMaskedOrEmpty)
{
    spline->AddPoint({{0, 0, 0}, {1, 0, 0}});
    spline->AddPoint({{2, 1, 0}, {0, 1, 0}});
    spline->AddPoint({{1, -1, 3}, {0, 0, 1}});
    CQuorinBoundingBoxList boxes;
    spline->GetBoundingBoxes(boxes, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].IsValid());
    EXPECT_EQ(boxes[0].GetMin(), CQuorin3DVertex(0, -1, 0));
    EXPECT_EQ(boxes[0].GetMax(), CQuorin3DVertex(2, 1, 3));
    EXPECT_EQ(boxes[0].GetCorners()[0], CQuorin3DVertex(0, -1, 0));
    EXPECT_EQ(boxes[0].GetCorners()[7], CQuorin3DVertex(2, 1, 3));

    boxes.clear();
    spline->GetBoundingBoxes(boxes, eQuorinTypeBSpline);
    EXPECT_TRUE(boxes.empty());

    // Without points there is nothing to bound; under a placed parent the empty box would
    // have come out as infinities.
    CQuorinBSpline* empty = CQuorinBSpline::Create(document);
    CQuorinTransformNode* parent = CQuorinTransformNode::Create(document);
    CQuorinSceneNode::SetParent(empty, parent);
    quorin::test::place(document, empty, quorin::test::translation(1, 2, 3));
    boxes.clear();
    parent->GetBoundingBoxes(boxes, 0);
    EXPECT_TRUE(boxes.empty());

    // A placed B-spline with points reports its box moved.
    CQuorinSceneNode::SetParent(spline, parent);
    quorin::test::place(document, spline, quorin::test::translation(10, 0, 0));
    parent->GetBoundingBoxes(boxes, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].GetMin(), CQuorin3DVertex(10, -1, 0));
    EXPECT_EQ(boxes[0].GetMax(), CQuorin3DVertex(12, 1, 3));
    for (const CQuorin3DVertex& corner : boxes[0].GetCorners())
        EXPECT_TRUE(std::isfinite(corner.GetX()) && std::isfinite(corner.GetZ()));
}

TEST_F(BSplineTest, ArchiveFormValueByValue)
{
    spline->AddPoint({{1, 2, 3}, {0, 1, 0}});
    spline->AddPoint({{-4, 5.5, 0}, {1, 0, 0}});
    spline->SetFlag(true);

    MemoryArchive nodePart;
    ASSERT_TRUE(spline->CQuorinSceneNode::Write(nodePart));
    std::vector<Value> expected = nodePart.values();
    expected.insert(expected.end(),
                    {2, 1.0, 2.0, 3.0, 0.0, 1.0, 0.0, -4.0, 5.5, 0.0, 1.0, 0.0, 0.0, true});
    MemoryArchive archive;
    ASSERT_TRUE(spline->Write(archive));
    EXPECT_EQ(archive.values(), expected);

    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    CQuorinBSpline* back = CQuorinBSpline::Create(document);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    ASSERT_EQ(back->GetPoints().size(), 2u);
    EXPECT_EQ(back->GetPoints()[0].GetPoint(), CQuorin3DVertex(1, 2, 3));
    EXPECT_EQ(back->GetPoints()[0].GetDirection(), CQuorin3DVertex(0, 1, 0));
    EXPECT_EQ(back->GetPoints()[1].GetPoint(), CQuorin3DVertex(-4, 5.5, 0));
    EXPECT_EQ(back->GetPoints()[1].GetDirection(), CQuorin3DVertex(1, 0, 0));
    EXPECT_TRUE(back->GetFlag());
    quorin::test::expectEveryArchiveFailureStops(*spline);

    // A count beyond the data, or a negative one, fails and keeps the points read before.
    const std::size_t countAt = nodePart.values().size();
    for (int count : {3, -1})
    {
        SCOPED_TRACE(count);
        MemoryArchive damaged;
        damaged.values() = expected;
        damaged.values()[countAt] = count;
        EXPECT_FALSE(back->Read(damaged));
        EXPECT_EQ(back->GetPoints().size(), 2u);
    }
}

TEST_F(BSplineTest, CopiesTakePointsFlagAndName)
{
    spline->AddPoint({{1, 1, 1}, {0, 0, 1}});
    spline->SetFlag(true);
    spline->SetName(CQuorinString(L"curve"));
    CQuorinDocument* copy = document->CreateCopy();
    CQuorinBSpline* copied = copy->GetBSpline(1);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetName(), CQuorinString(L"curve"));
    ASSERT_EQ(copied->GetPoints().size(), 1u);
    EXPECT_EQ(copied->GetPoints()[0].GetPoint(), CQuorin3DVertex(1, 1, 1));
    EXPECT_TRUE(copied->GetFlag());
}

TEST_F(BSplineTest, SettingTheDeletedStateItHasChangesNothing)
{
    spline->SetDeleted(true);
    // A child linked while the B-spline is deleted is kept alive by its link...
    CQuorinTransformNode* child = CQuorinTransformNode::Create(document);
    spline->AddChild(child);
    // ...and deleting again does not reach it.
    spline->SetDeleted(true);
    EXPECT_FALSE(child->IsDeleted());
    // A real change does.
    spline->SetDeleted(false);
    spline->SetDeleted(true);
    EXPECT_TRUE(child->IsDeleted());
}

} // namespace
