// Cameras: the view kept in the node transform, the view operations readers use, the fit to
// a box, the view matrix value with its orthogonalisation, and the archive forms old and new.
#include "core/QuorinCamera.h"
#include "core/QuorinBasicCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinTransform.h"
#include "core/animation/QuorinBoundingBox.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using Value = MemoryArchive::Value;

// GoogleTest builds a new fixture for each test, so each starts with a document that holds no
// camera made by another test. BoxesAndCopies relies on this when it looks up its camera by index
// 1.
class CameraTest : public quorin::test::CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        document = CQuorinDocument::Create(true);
    }

    CQuorinDocument* document = nullptr;
};

// Allows 1e-12 on each coordinate, since positions and directions come back through matrix
// products and normalisation and may be rounded. Values that must be exact are compared with
// EXPECT_EQ instead.
void expectPoint(const CQuorin3DVertex& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.GetX(), x, 1e-12);
    EXPECT_NEAR(actual.GetY(), y, 1e-12);
    EXPECT_NEAR(actual.GetZ(), z, 1e-12);
}

// Compares all 16 entries with the same tolerance as expectPoint. The entry number in the message
// tells a wrong rotation from a wrong translation.
void expectMatrixNear(const CQuorinMatrix& actual, const CQuorinMatrix& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.GetValues()[i], expected.GetValues()[i], 1e-12) << "entry " << i;
}

TEST_F(CameraTest, ANewCameraLooksDownMinusZAndBecomesCurrent)
{
    CQuorinCamera* camera = CQuorinCamera::Create(document);
    EXPECT_EQ(camera->GetTargetDistance(), 1.0);
    const CQuorinProjectionMatrix& p = camera->GetProjection();
    EXPECT_EQ(p.m_kind, 0);
    EXPECT_EQ(p.m_left, -1.0);
    EXPECT_EQ(p.m_right, 1.0);
    EXPECT_EQ(p.m_top, 1.0);
    EXPECT_EQ(p.m_bottom, -1.0);
    EXPECT_EQ(p.m_aspect, 4.0 / 3.0);
    EXPECT_EQ(p.m_fieldOfView, 45.0);
    ASSERT_NE(camera->GetTransform(), nullptr);
    // The transform holds the matrix that takes the world into the view, not the camera's
    // placement. The eye at (0, 0, 1) must land on the origin, so the z translation is -1.
    EXPECT_EQ(camera->GetTransform()->GetMatrix(),
              CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1));
    EXPECT_EQ(camera->GetPosition(), CQuorin3DVertex(0, 0, 1));
    EXPECT_EQ(camera->GetUp(), CQuorin3DVertex(0, 1, 0));
    EXPECT_EQ(camera->GetDirection(), CQuorin3DVertex(0, 0, -1));
    // The target is not stored as a point: it is position plus direction times distance, here (0,
    // 0, 1) + 1 * (0, 0, -1).
    EXPECT_EQ(camera->GetTarget(), CQuorin3DVertex(0, 0, 0));
    EXPECT_EQ(document->GetCurrentCameraID(), camera->GetOwnID());

    CQuorinCamera* second = CQuorinCamera::Create(document);
    // Creating a camera makes it current even when the document already has one, so the newest
    // camera wins.
    EXPECT_EQ(document->GetCurrentCameraID(), second->GetOwnID());
    EXPECT_NE(second->GetTransform(), camera->GetTransform());

    // While an archive is read the transform comes from the archive.
    CQuorinID::SetRegistryEnabled(true);
    // The registry switch belongs to the class, not to this document, so it is turned off again
    // right after the creation. Left on, later cameras would also start without a transform.
    CQuorinCamera* reading = CQuorinCamera::Create(document);
    CQuorinID::SetRegistryEnabled(false);
    EXPECT_EQ(reading->GetTransform(), nullptr);
}

TEST_F(CameraTest, ViewOperations)
{
    CQuorinCamera* camera = CQuorinCamera::Create(document);
    // ResetView moves the eye to distance 5 from the origin, which shows up as the translation -5
    // in the matrix below.
    camera->ResetView();
    expectPoint(camera->GetPosition(), 0, 0, 5);
    expectPoint(camera->GetTarget(), 0, 0, 0);
    EXPECT_EQ(camera->GetTargetDistance(), 5.0);
    EXPECT_EQ(camera->GetTransform()->GetMatrix(),
              CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1));

    // The arguments are direction, position and distance. The direction has length 2 and is scaled
    // to 1 first, so the target is 10 - 1 = 9 on z; unscaled it would be 8.
    camera->SetView({0, 0, -2}, {0, 0, 10}, 1.0);
    expectPoint(camera->GetPosition(), 0, 0, 10);
    expectPoint(camera->GetTarget(), 0, 0, 9);
    EXPECT_EQ(camera->GetTargetDistance(), 1.0);

    // Moving the eye keeps the target; the view turns towards it.
    camera->SetPosition(3, 0, 9);
    expectPoint(camera->GetPosition(), 3, 0, 9);
    expectPoint(camera->GetTarget(), 0, 0, 9);
    // From (3, 0, 9) to the kept target (0, 0, 9) the way is (-3, 0, 0), which gives the direction
    // (-1, 0, 0) and the new distance 3.
    expectPoint(camera->GetDirection(), -1, 0, 0);
    EXPECT_NEAR(camera->GetTargetDistance(), 3.0, 1e-12);

    // The counterpart of SetPosition: the eye stays at (3, 0, 9) and both direction and distance
    // are worked out anew, here 9 - 5 = 4 along -z.
    camera->SetTarget(3, 0, 5);
    expectPoint(camera->GetDirection(), 0, 0, -1);
    EXPECT_NEAR(camera->GetTargetDistance(), 4.0, 1e-12);

    // An up of length 2 comes back with length 1. The up point is position plus up, so (3, 0, 9) +
    // (1, 0, 0) = (4, 0, 9).
    camera->SetUp(2, 0, 0);
    expectPoint(camera->GetUp(), 1, 0, 0);
    expectPoint(camera->GetUpPoint(), 4, 0, 9);
    // Takes a point, not a vector: (3, 7, 9) minus the eye (3, 0, 9) is (0, 7, 0), scaled to (0,
    // 1, 0). Turning the up must leave position and target where they were, as the next two checks
    // show.
    camera->SetUpTowards({3, 7, 9});
    expectPoint(camera->GetUp(), 0, 1, 0);
    expectPoint(camera->GetPosition(), 3, 0, 9);
    expectPoint(camera->GetTarget(), 3, 0, 5);

    // A camera that lost its transform gets a new one from the next view operation.
    CQuorinSceneNode::SetTransform(nullptr, camera);
    camera->SetPosition(1, 2, 3);
    ASSERT_NE(camera->GetTransform(), nullptr);
    expectPoint(camera->GetPosition(), 1, 2, 3);
}

// The fit aims at the middle of the box and puts the eye on the +z side at twice the largest
// extent. For the wide box the extents are 2, 1 and 1, so the eye is at z = 0.5 + 2 * 2 = 4.5 and
// the top is 2.
TEST_F(CameraTest, FitToBoundingBox)
{
    struct Case
    {
        const char* label;
        // An empty optional stands for a null pointer passed to FitToBoundingBox.
        std::optional<CQuorinBoundingBox> box;
        CQuorin3DVertex target, position;
        double top;
    };
    // Sets both corners exactly as given, so a case can put the maximum below the minimum. The
    // validity is updated last, once both corners are in place.
    auto box = [](CQuorin3DVertex min, CQuorin3DVertex max)
    {
        CQuorinBoundingBox b;
        b.SetMin(min);
        b.SetMax(max);
        b.UpdateValidity();
        return b;
    };
    // A box holding one point has no extent to fit to. The expected target is therefore the middle
    // of the unit box, (0.5, 0.5, 0.5), and not (7, 7, 7).
    CQuorinBoundingBox point;
    point.Include({7, 7, 7});
    point.UpdateValidity();
    // In the negative case the extents are 1, -3 and 1. The largest is chosen by size without its
    // sign but used with it, so the top is -3 and the eye lands at z = 0.5 + 2 * -3 = -5.5, on the
    // other side of the box.
    const Case cases[] = {
        {"wide box", box({0, 0, 0}, {2, 1, 1}), {1, 0.5, 0.5}, {1, 0.5, 4.5}, 2},
        {"single point: the unit box", point, {0.5, 0.5, 0.5}, {0.5, 0.5, 2.5}, 1},
        {"no box: the unit box", std::nullopt, {0.5, 0.5, 0.5}, {0.5, 0.5, 2.5}, 1},
        {"negative largest extent",
         box({0, 0, 0}, {1, -3, 1}),
         {0.5, -1.5, 0.5},
         {0.5, -1.5, -5.5},
         -3},
        {"tie: the earlier axis", box({0, 0, 0}, {1, 1, 1}), {0.5, 0.5, 0.5}, {0.5, 0.5, 2.5}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case gets a new camera, so the projection set by one fit cannot hide a field that
        // the next fit fails to set.
        CQuorinCamera* camera = CQuorinCamera::Create(document);
        camera->FitToBoundingBox(c.box ? &*c.box : nullptr);
        const CQuorinProjectionMatrix& p = camera->GetProjection();
        // A new camera has kind 0, so this shows that the fit changes the kind as well as the
        // frustum.
        EXPECT_EQ(p.m_kind, 1);
        EXPECT_EQ(p.m_aspect, 4.0 / 3.0);
        EXPECT_EQ(p.m_top, c.top);
        EXPECT_EQ(p.m_bottom, -c.top);
        // The width follows from the height and the aspect: a top of 2 gives a left of -8/3. With
        // the top of -3 the signs turn over and left becomes 4.
        EXPECT_DOUBLE_EQ(p.m_left, -c.top * 4.0 / 3.0);
        EXPECT_DOUBLE_EQ(p.m_right, c.top * 4.0 / 3.0);
        expectPoint(camera->GetPosition(), c.position.GetX(), c.position.GetY(), c.position.GetZ());
        expectPoint(camera->GetTarget(), c.target.GetX(), c.target.GetY(), c.target.GetZ());
        expectPoint(camera->GetUp(), 0, 1, 0);
    }
}

// Vectors whose length is off by 5e-10 are kept bit for bit, while those off by 2e-9 are scaled to
// 1. Exact comparison is needed here, since a tolerance of 1e-9 would hide the difference.
TEST_F(CameraTest, UpAndDirectionKeepUnitLengthWithinTheBand)
{
    struct Case
    {
        double length;
        bool keptAsGiven;
    };
    const Case cases[] = {{1.0000000005, true},
                          {0.9999999995, true},
                          {1.000000002, false},
                          {0.999999998, false},
                          {2.0, false}};
    for (const Case& c : cases)
    {
        CQuorinViewMatrix view;
        view.SetUp({0, c.length, 0});
        view.SetDirection({0, 0, -c.length});
        EXPECT_EQ(view.GetUp(), CQuorin3DVertex(0, c.keptAsGiven ? c.length : 1.0, 0)) << c.length;
        EXPECT_EQ(view.GetDirection(), CQuorin3DVertex(0, 0, c.keptAsGiven ? -c.length : -1.0))
            << c.length;
    }
}

// When the given up is parallel to the view or zero, LookAt falls back on the direction the view
// had before the call. If that is parallel too, the x axis is used. The sign of the fallback
// depends on whether the up pointed along the view or against it: the earlier direction (0, 1, 0)
// gives (0, -1, 0) and (0, 1, 0).
TEST_F(CameraTest, LookAtOrthogonalisesEveryUp)
{
    const double h = std::sqrt(0.5);
    struct Case
    {
        const char* label;
        CQuorin3DVertex directionBefore, up, expectedUp;
    };
    // Every case looks from the origin down -z.
    const Case cases[] = {
        {"across the view", {0, 1, 0}, {1, 1, 0}, {h, h, 0}},
        {"along the view, longer", {0, 1, 0}, {0, 0, -3}, {0, -1, 0}},
        {"against the view", {0, 1, 0}, {0, 0, 2}, {0, 1, 0}},
        {"parallel, fallback parallel too", {0, 0, -1}, {0, 0, -1}, {1, 0, 0}},
        {"zero up", {0, 0, -1}, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CQuorinViewMatrix view;
        // Must come before LookAt, which replaces the direction and can use the earlier one as its
        // fallback up.
        view.SetDirection(c.directionBefore);
        view.LookAt({0, 0, 0}, c.up, {0, 0, -1}, true);
        expectPoint(view.GetDirection(), 0, 0, -1);
        expectPoint(view.GetUp(), c.expectedUp.GetX(), c.expectedUp.GetY(), c.expectedUp.GetZ());
        // The view's rotation is orthonormal: its inverse is its transpose.
        const CQuorinMatrix m = view.BuildMatrix();
        // Only the 3 by 3 rotation part is checked. The eye is at the origin, so no translation
        // adds to these products.
        const CQuorinMatrix product = m * m.GetTransposed();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(product(row, column), row == column ? 1.0 : 0.0, 1e-12);
    }

    // Without orthogonalise the up stays as given.
    CQuorinViewMatrix view;
    // The up keeps its length of 2, while the direction from (1, 0, 0) to (1, 0, -4) is still
    // scaled to length 1.
    view.LookAt({1, 0, 0}, {0, 2, 0}, {1, 0, -4}, false);
    EXPECT_EQ(view.GetUp(), CQuorin3DVertex(0, 2, 0));
    EXPECT_EQ(view.GetPosition(), CQuorin3DVertex(1, 0, 0));
    EXPECT_EQ(view.GetDirection(), CQuorin3DVertex(0, 0, -1));
}

TEST_F(CameraTest, BasicCameraAndItsOlderLayout)
{
    CQuorinBasicCamera basic;
    // Here the target comes first and the position second. The view direction is (0, -0.6, -0.8);
    // taking its share out of the up (0, 1, 0) leaves (0, 0.64, -0.48), which scaled to length 1
    // is (0, 0.8, -0.6).
    basic.LookAt({0, 0, 0}, {0, 3, 4}, true);
    EXPECT_EQ(basic.GetTargetDistance(), 5.0);
    expectPoint(basic.GetTarget(), 0, 0, 0);
    basic.GetProjection().m_kind = 1;
    basic.GetProjection().m_fieldOfView = 30.0;

    MemoryArchive archive;
    ASSERT_TRUE(basic.WriteOld(archive));
    // up (orthogonalised: (0, 0.8, -0.6)), position, target point, frustum, aspect, field of
    // view, kind.
    const std::vector<Value> expected = {0.0, 0.8,  -0.6, 0.0, 3.0,  4.0,       0.0,  0.0,
                                         0.0, -1.0, 1.0,  1.0, -1.0, 4.0 / 3.0, 30.0, 1};
    ASSERT_EQ(archive.values().size(), expected.size());
    // The doubles get a small tolerance because the orthogonalised up is computed, while the kind
    // must match exactly. Asking for a double where the archive holds another type throws, so a
    // change of type fails the test too.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::holds_alternative<double>(expected[i]))
            EXPECT_NEAR(std::get<double>(archive.values()[i]), std::get<double>(expected[i]), 1e-15)
                << "value " << i;
        else
            EXPECT_EQ(archive.values()[i], expected[i]) << "value " << i;

    CQuorinBasicCamera back;
    ASSERT_TRUE(back.ReadOld(archive));
    // The older layout holds the target as a point and no distance, so ReadOld has to work out 5
    // from the positions (0, 3, 4) and (0, 0, 0).
    EXPECT_EQ(back.GetTargetDistance(), 5.0);
    expectPoint(back.GetPosition(), 0, 3, 4);
    expectPoint(back.GetTarget(), 0, 0, 0);
    expectPoint(back.GetUp(), 0, 0.8, -0.6);
    EXPECT_EQ(back.GetProjection().m_kind, 1);
    EXPECT_EQ(back.GetProjection().m_fieldOfView, 30.0);
    expectMatrixNear(back.GetViewMatrix4x4(), basic.GetViewMatrix4x4());

    // Gives WriteOld and ReadOld the names the failure helper calls, so one helper covers both
    // layouts. It holds a reference, so its reads go into basic itself.
    struct OldForm
    {
        CQuorinBasicCamera& camera;
        bool Write(CQuorinArchive& a) const { return camera.WriteOld(a); }
        bool Read(CQuorinArchive& a) { return camera.ReadOld(a); }
    } oldForm{basic};
    quorin::test::expectEveryArchiveFailureStops(oldForm);
    quorin::test::expectEveryArchiveFailureStops(basic);
}

TEST_F(CameraTest, ArchiveFormsOfTheCamera)
{
    CQuorinCamera* camera = CQuorinCamera::Create(document);
    camera->SetTargetDistance(2.5);
    camera->GetProjection().m_left = -3;
    camera->GetProjection().m_kind = 1;

    MemoryArchive nodePart;
    // The qualified call writes just the scene node's part. The test can then spell out only what
    // the camera adds after it.
    ASSERT_TRUE(camera->CQuorinSceneNode::Write(nodePart));
    MemoryArchive archive;
    ASSERT_TRUE(camera->Write(archive));
    std::vector<Value> expected = nodePart.values();
    // Distance, left, right, top, bottom, aspect, field of view, kind. The distance and left were
    // changed above so that they differ from their neighbours and a swap would show.
    expected.insert(expected.end(), {2.5, -3.0, 1.0, 1.0, -1.0, 4.0 / 3.0, 45.0, 1});
    EXPECT_EQ(archive.values(), expected);

    const CQuorinReadArchiveVersionScope currentVersion(kQuorinArchiveVersion);
    CQuorinCamera* back = CQuorinCamera::Create(document);
    ASSERT_TRUE(back->Read(archive));
    // Values left over would mean that Read takes fewer than Write gave, which would put whatever
    // follows in an archive out of step.
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetTargetDistance(), 2.5);
    EXPECT_EQ(back->GetProjection().m_left, -3.0);
    EXPECT_EQ(back->GetProjection().m_kind, 1);
    quorin::test::expectEveryArchiveFailureStops(*camera);

    // The older layout: the entity part, up, position, target point, projection. Its view
    // becomes a new transform, equal to ResetView's.
    const std::wstring uuid = document->GetUUID().ToString().GetStdWString();
    MemoryArchive older;
    // The view follows directly on the name: this layout has no parent, transform, children or
    // node matrix. That is why Read has to build the transform from up, position and target.
    older.values() = {1,
                      uuid,
                      static_cast<int>(eQuorinTypeCamera),
                      false,
                      std::wstring(L"Cam"),
                      0.0,
                      1.0,
                      0.0,
                      0.0,
                      0.0,
                      5.0,
                      0.0,
                      0.0,
                      0.0,
                      -1.0,
                      1.0,
                      1.0,
                      -1.0,
                      1.5,
                      60.0,
                      0};
    // Transform nodes read a matrix from version 10001 on, yet a camera at 10010 still reads this
    // layout without one. Both versions must take exactly the same 21 values.
    for (int version : {10010, 10000})
    {
        SCOPED_TRACE(version);
        // The same archive serves both versions, and without this the second read would start at
        // its end.
        older.rewind();
        const CQuorinReadArchiveVersionScope readVersion(version);
        CQuorinCamera* old = CQuorinCamera::Create(document);
        const CQuorinTransform* before = old->GetTransform();
        ASSERT_TRUE(old->Read(older));
        EXPECT_TRUE(older.fullyRead());
        EXPECT_EQ(old->GetName(), CQuorinString(L"Cam"));
        EXPECT_EQ(old->GetTargetDistance(), 5.0);
        EXPECT_EQ(old->GetProjection().m_aspect, 1.5);
        EXPECT_EQ(old->GetProjection().m_fieldOfView, 60.0);
        ASSERT_NE(old->GetTransform(), nullptr);
        EXPECT_NE(old->GetTransform(), before);
        CQuorinCamera* reset = CQuorinCamera::Create(document);
        reset->ResetView();
        // Up, position and target in the archive are those ResetView sets, so the two matrices can
        // be compared exactly.
        EXPECT_EQ(old->GetTransform()->GetMatrix(), reset->GetTransform()->GetMatrix());
    }
    const CQuorinReadArchiveVersionScope olderVersion(10010);
    CQuorinCamera* failing = CQuorinCamera::Create(document);
    // Tries a failure at every value in turn. The camera's own Write gives the current layout, so
    // the older one is fed in by hand; after a failure Read must return false and make no further
    // call on the archive.
    for (int failAt = 1; failAt <= static_cast<int>(older.values().size()); ++failAt)
    {
        older.rewind();
        quorin::test::FailingArchive archiveThatFails(older, failAt);
        EXPECT_FALSE(failing->Read(archiveThatFails));
        EXPECT_EQ(archiveThatFails.callsAfterFailure(), 0);
    }
}

TEST_F(CameraTest, BoxesAndCopies)
{
    CQuorinCamera* camera = CQuorinCamera::Create(document);
    CQuorinBoundingBoxList boxes;
    // The box is centred on the origin although the new camera's position is (0, 0, 1): the view
    // does not move it.
    camera->GetBoundingBoxes(boxes, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].IsValid());
    EXPECT_EQ(boxes[0].GetMin(), CQuorin3DVertex(-0.001, -0.001, -0.001));
    EXPECT_EQ(boxes[0].GetMax(), CQuorin3DVertex(0.001, 0.001, 0.001));
    boxes.clear();
    // The second argument names entity types to leave out. The list was cleared before, so its
    // being empty shows that nothing was added.
    camera->GetBoundingBoxes(boxes, eQuorinTypeCamera);
    EXPECT_TRUE(boxes.empty());

    // A copied camera reports its source's view, through the shared transform.
    camera->SetName(CQuorinString(L"eye"));
    // Looks along +x from (0, 2, 0) at distance 4, so the copy must report the target (4, 2, 0).
    camera->SetView({1, 0, 0}, {0, 2, 0}, 4.0);
    camera->GetProjection().m_fieldOfView = 20.0;
    CQuorinDocument* copy = document->CreateCopy();
    CQuorinCamera* copied = copy->GetCamera(1);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetName(), CQuorinString(L"eye"));
    EXPECT_EQ(copied->GetTransform(), camera->GetTransform());
    expectPoint(copied->GetPosition(), 0, 2, 0);
    expectPoint(copied->GetTarget(), 4, 2, 0);
    EXPECT_EQ(copied->GetTargetDistance(), 4.0);
    EXPECT_EQ(copied->GetProjection().m_fieldOfView, 20.0);
    // The current camera of the copied document must be the copied camera, not the one it was
    // copied from.
    EXPECT_EQ(copy->GetCurrentCameraID(), copied->GetOwnID());
}

} // namespace
