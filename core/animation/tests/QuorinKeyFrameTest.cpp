// Key frames and their manager: filing, overlap, lookups between and beyond keys, aliases,
// applying each kind, the archive forms and the documents whose keys go with them.
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinTransform.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "core/animation/QuorinMatrixFactories.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace
{

using quorin::test::makeGeometry;
using quorin::test::makeObject;
using quorin::test::MemoryArchive;
using quorin::test::translation;
using Value = MemoryArchive::Value;
using Keys = std::vector<std::unique_ptr<CQuorinKeyFrameData>>;

// The tests file keys with the manager, look them up by entity ID and frame, apply them and pass
// them through an in-memory archive. GetOverlappingKeys takes ownership of a key, files it and
// hands back the keys it pushed out, so a test that needs those must keep the returned vector.
// Frames are set before a key is moved in, because the local pointer is empty afterwards. The
// manager is a shared instance reached through GetInstance, while the document is created anew for
// each test.
class KeyFrameTest : public quorin::test::CoreTest
{
protected:
    // The base set-up runs before the document is created. Both members are plain pointers that
    // nothing in this fixture deletes.
    void SetUp() override
    {
        CoreTest::SetUp();
        document = CQuorinDocument::Create(true);
        manager = CQuorinKeyFrameManager::GetInstance();
    }

    // A transform key over [first, last] holding one translation per frame along x.
    std::unique_ptr<CQuorinKeyFrameDataTransform> transformKey(const CQuorinEntity& entity,
                                                               int first, int last, double x)
    {
        // Create supplies the matrix for the first frame and the loop adds last - first more. For
        // frames 10 to 12 and x = 10 the key holds translations of 10, 11 and 12.
        auto key = CQuorinKeyFrameDataTransform::Create(translation(x, 0, 0), entity.GetOwnID());
        for (int f = first + 1; f <= last; ++f)
            key->GetMatrices().push_back(translation(x + (f - first), 0, 0));
        // The range is set by hand to match the matrices just added; pushing matrices and setting
        // frames are separate steps, as the stretched key in the first test shows.
        key->SetFrames(first, last);
        return key;
    }

    CQuorinDocument* document = nullptr;
    CQuorinKeyFrameManager* manager = nullptr;
};

// The cast is unchecked, so the caller must pass a transform key. Element (0, 3) is the x
// translation, since vectors are columns here.
double translationX(const CQuorinKeyFrameData& key)
{
    return static_cast<const CQuorinKeyFrameDataTransform&>(key).GetMatrix()(0, 3);
}

// Two keys leave a gap from frame 1 to 9, which lets one table of cases cover blending, a hit
// inside a key and clamping at both ends.
TEST_F(KeyFrameTest, LookupsBetweenAndBeyondKeys)
{
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    // An empty result means that nothing was displaced; the key itself is now held by the manager.
    EXPECT_TRUE(manager->GetOverlappingKeys(transformKey(*transform, 0, 0, 0)).empty());
    EXPECT_TRUE(manager->GetOverlappingKeys(transformKey(*transform, 10, 12, 10)).empty());
    const CQuorinID id = transform->GetOwnID();

    struct Case
    {
        int frame;
        double x;
        // The frame that the returned key reports, which need not be the frame asked for: in the
        // gap it is the earlier key's 0, and past the end it is clamped to 12.
        int current;
    };
    // 5: halfway between the keys; 10 and 11: inside the second key; 20: the second key at its
    // last frame; -3: the first key at its first frame.
    const Case cases[] = {{5, 5, 0}, {10, 10, 10}, {11, 11, 11}, {20, 12, 12}, {-3, 0, 0}};
    // For frame 5 the blend factor is (5 - 0) / (10 - 0) = 0.5, so x is halfway from 0 to 10.
    // Frame 11 takes the second matrix of the later key, x = 11, without blending.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        const std::unique_ptr<CQuorinKeyFrameData> key = manager->GetKeyFrameAt(id, c.frame);
        // Stops the test before the pointer is used, and the kind check below guards the unchecked
        // cast in translationX.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetKind(), CQuorinKeyFrameData::kKindTransform);
        EXPECT_DOUBLE_EQ(translationX(*key), c.x);
        EXPECT_EQ(key->GetCurrentFrame(), c.current);
    }
    // GetKeyAtFrame finds a filed key whose range covers the frame, so 11 finds the key starting
    // at 10. In the gap it gives null, where GetKeyFrameAt would build a blended key.
    EXPECT_EQ(manager->GetKeyAtFrame(id, 11)->GetFirstFrame(), 10);
    EXPECT_EQ(manager->GetKeyAtFrame(id, 5), nullptr);
    std::vector<CQuorinKeyFrameData*> keys;
    // The vector receives plain pointers in frame order. The manager still owns the keys, so
    // filing an overlapping key can make these pointers stale.
    manager->GetKeys(id, keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->GetFirstFrame(), 0);

    // Lookups never make a list.
    CQuorinTransform* other = CQuorinTransform::Create(document);
    // This lookup has to come before HasKeys, because the next check then shows that it left
    // nothing behind.
    EXPECT_EQ(manager->GetKeyFrameAt(other->GetOwnID(), 0), nullptr);
    EXPECT_FALSE(manager->HasKeys(other->GetOwnID()));
    EXPECT_TRUE(manager->HasKeys(id));

    // A one-frame key at 12 applies its single matrix whatever its current frame says.
    auto single = transformKey(*other, 12, 12, 7);
    single->SetCurrentFrame(99);
    single->Apply();
    EXPECT_EQ(other->GetMatrix(), translation(7, 0, 0));
    // Applying a key positioned beyond its matrices gives the identity.
    auto stretched = transformKey(*other, 0, 1, 3);
    // Widens the range to six frames while the key still has two matrices, so frame 4 has no
    // matrix of its own.
    stretched->SetFrames(0, 5);
    stretched->SetCurrentFrame(4);
    stretched->Apply();
    EXPECT_TRUE(other->GetMatrix().IsIdentity());
    // Clone(true) reduces the copy to the current frame: the range 0 to 5 becomes 4 to 4.
    auto one = stretched->Clone(true);
    EXPECT_EQ(one->GetFirstFrame(), 4);
    EXPECT_EQ(one->GetLastFrame(), 4);
    EXPECT_EQ(one->GetCurrentFrame(), 4);
}

// Overlap is tried first with a long key against a short one, then with two keys on the same
// frame; the alias part uses separate materials, so the earlier keys do not affect it.
TEST_F(KeyFrameTest, FilingRemovesOverlapsAndRecordsAliases)
{
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    const CQuorinID id = transform->GetOwnID();
    manager->GetOverlappingKeys(transformKey(*transform, 0, 10, 0));
    // A single shared frame displaces the whole key. The range 0 to 10 is neither trimmed nor
    // split around frame 5, so frames 0 to 4 and 6 to 10 lose their key too.
    Keys displaced = manager->GetOverlappingKeys(transformKey(*transform, 5, 5, 50));
    ASSERT_EQ(displaced.size(), 1u);
    EXPECT_EQ(displaced[0]->GetFirstFrame(), 0);
    EXPECT_EQ(displaced[0]->GetLastFrame(), 10);
    std::vector<CQuorinKeyFrameData*> keys;
    manager->GetKeys(id, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->GetFirstFrame(), 5);

    // Two one-frame keys at one frame: the second stays, the first comes back.
    displaced = manager->GetOverlappingKeys(transformKey(*transform, 5, 5, 60));
    ASSERT_EQ(displaced.size(), 1u);
    EXPECT_DOUBLE_EQ(translationX(*displaced[0]), 50);
    // The new key is found at the frame, while the displaced one above still carries its own x of
    // 50 and now belongs to the caller.
    EXPECT_DOUBLE_EQ(translationX(*manager->GetKeyAtFrame(id, 5)), 60);
    EXPECT_TRUE(manager->GetOverlappingKeys(nullptr).empty());

    // A key applied to another entity than it is filed under leads from that one to it.
    CQuorinMaterial* subject = CQuorinMaterial::Create(document);
    CQuorinMaterial* target = CQuorinMaterial::Create(document);
    // The arguments are the material, the subject to file under and the target to apply to. Here
    // the two IDs differ, which is what makes the alias.
    manager->GetOverlappingKeys(CQuorinKeyFrameDataMaterial::Create(
        subject->GetBasicMaterial(), subject->GetOwnID(), target->GetOwnID()));
    EXPECT_EQ(manager->ResolveAlias(target->GetOwnID()), subject->GetOwnID());
    EXPECT_EQ(manager->ResolveAlias(subject->GetOwnID()), subject->GetOwnID());
    // The key was filed under the subject, so this answer for the target depends on the alias
    // being followed.
    EXPECT_TRUE(manager->HasKeys(target->GetOwnID()));
    // A new key for the target is filed under the subject.
    auto aliased = CQuorinKeyFrameDataTransform::Create(CQuorinMatrix(), target->GetOwnID());
    // Create has already followed the alias, before the key is filed.
    EXPECT_EQ(aliased->GetSubjectID(), subject->GetOwnID());
}

// Two documents each get one key, then one document is cleared. The test relies on an index being
// handed out again, so that leftover keys could be mistaken for those of a new entity.
TEST_F(KeyFrameTest, KeysOfAClearedDocumentGo)
{
    CQuorinDocument* other = CQuorinDocument::Create(true);
    CQuorinTransform* kept = CQuorinTransform::Create(document);
    CQuorinTransform* doomed = CQuorinTransform::Create(other);
    manager->GetOverlappingKeys(transformKey(*kept, 0, 0, 1));
    manager->GetOverlappingKeys(transformKey(*doomed, 0, 0, 2));
    // Fixes the index that the new transform must get again further down; without that match the
    // later checks would prove nothing.
    ASSERT_EQ(doomed->GetIndex(), 1);

    other->Clear();
    // The default entities are made again first, so that the next transform created gets index 1
    // as before.
    other->CreateDefaultEntities();
    CQuorinTransform* fresh = CQuorinTransform::Create(other);
    ASSERT_EQ(fresh->GetIndex(), 1);
    EXPECT_FALSE(manager->HasKeys(fresh->GetOwnID()));
    EXPECT_EQ(manager->GetKeyFrameAt(fresh->GetOwnID(), 0), nullptr);
    // Clearing one document must leave the keys of another in place.
    ASSERT_TRUE(manager->HasKeys(kept->GetOwnID()));
    EXPECT_DOUBLE_EQ(translationX(*manager->GetKeyFrameAt(kept->GetOwnID(), 0)), 1);
}

// Both keys are filed under the first material, but the later one targets the second. Applying it
// must therefore move the objects as well as set the colour.
TEST_F(KeyFrameTest, MaterialKeysHandObjectsOver)
{
    CQuorinMaterial* first = CQuorinMaterial::Create(document);
    CQuorinMaterial* second = CQuorinMaterial::Create(document);
    std::vector<CQuorin3DObject*> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(makeObject(document, nullptr, nullptr, first));
    const CQuorinID subject = first->GetOwnID();

    CQuorinBasicGeneralMaterial red;
    red.SetDiffuseColor(1, 0, 0, 1);
    // Subject and target are the same here, so at frame 0 the objects belong to the first
    // material.
    auto atZero = CQuorinKeyFrameDataMaterial::Create(&red, subject, subject);
    atZero->SetFrames(0, 0);
    manager->GetOverlappingKeys(std::move(atZero));
    CQuorinBasicGeneralMaterial blue;
    blue.SetDiffuseColor(0, 0, 1, 1);
    // Still filed under the first material, so both keys form one sequence and can be blended,
    // although this one applies to the second.
    auto atTen = CQuorinKeyFrameDataMaterial::Create(&blue, subject, second->GetOwnID());
    atTen->SetFrames(10, 10);
    manager->GetOverlappingKeys(std::move(atTen));

    // Halfway, the colours meet and the earlier material's key names the target.
    auto middle = manager->GetKeyFrameAt(subject, 5);
    ASSERT_NE(middle, nullptr);
    const auto* blended = static_cast<const CQuorinKeyFrameDataMaterial&>(*middle).GetMaterial();
    EXPECT_EQ(static_cast<const CQuorinBasicGeneralMaterial*>(blended)->GetDiffuseColor(),
              CQuorinColor(0.5, 0, 0.5, 1));

    // At frame 0 the subject's key names the first material; applying the key of frame 10
    // moves its objects to the second.
    manager->SetCurrentFrame(0);
    manager->GetKeyAtFrame(subject, 10)->Apply();
    EXPECT_TRUE(first->GetUsers().IsEmpty());
    EXPECT_EQ(second->GetUsers().GetCount(), 3u);
    // The flag ends up set on the material that lost its users and clear on the one that took them
    // over.
    EXPECT_TRUE(first->GetSecondReservedFlag());
    EXPECT_FALSE(second->GetSecondReservedFlag());
    // The key's own colour reaches the target too, so the handover and the change of appearance
    // happen in one Apply.
    EXPECT_EQ(second->GetGeneralMaterial()->GetDiffuseColor(), CQuorinColor(0, 0, 1, 1));
    for (CQuorin3DObject* object : objects)
        EXPECT_EQ(object->GetMaterial(), second);
}

// Keys at frames 0 and 4 make frame 1 a quarter of the way. Distances and angles blend in
// proportion, but the projection kind has to be one or the other.
TEST_F(KeyFrameTest, CameraKeysInterpolate)
{
    CQuorinCamera* camera = CQuorinCamera::Create(document);
    const CQuorinID id = camera->GetOwnID();
    CQuorinBasicCamera a;
    a.LookAt({0, 0, 0}, {0, 0, 10}, false); // distance 10
    a.GetProjection().m_fieldOfView = 40;
    CQuorinBasicCamera b;
    b.LookAt({4, 0, 0}, {4, 0, 2}, false); // distance 2
    b.GetProjection().m_fieldOfView = 60;
    b.GetProjection().m_kind = 1;
    auto first = CQuorinKeyFrameDataCamera::Create(id, a);
    first->SetFrames(0, 0);
    auto second = CQuorinKeyFrameDataCamera::Create(id, b);
    // The gap of 4 frames gives t = 1 / 4 at frame 1: distance 10 + 0.25 * (2 - 10) = 8 and field
    // of view 40 + 0.25 * (60 - 40) = 45.
    second->SetFrames(4, 4);
    manager->GetOverlappingKeys(std::move(first));
    manager->GetOverlappingKeys(std::move(second));

    // t = 0.25: distance 8, target (1, 0, 0), eye line from (1, 0, 8) to the target, so the
    // eye sits 8 before the target: (1, 0, 8); field of view 45, kind still the earlier one.
    auto key = manager->GetKeyFrameAt(id, 1);
    ASSERT_NE(key, nullptr);
    auto& cameraKey = static_cast<CQuorinKeyFrameDataCamera&>(*key);
    const CQuorinBasicCamera& between = cameraKey.GetCamera();
    EXPECT_DOUBLE_EQ(between.GetTargetDistance(), 8);
    EXPECT_NEAR(between.GetTarget().GetX(), 1, 1e-12);
    EXPECT_NEAR(between.GetPosition().GetZ(), 8, 1e-12);
    EXPECT_DOUBLE_EQ(between.GetProjection().m_fieldOfView, 45);
    EXPECT_EQ(between.GetProjection().m_kind, 0);
    // At the midpoint the kind is already the later camera's 1, whereas at 0.25 it was still 0.
    EXPECT_EQ(InterpolateBasicCamera(a, b, 0.5).GetProjection().m_kind, 1);

    // The blended key is a separate object owned by the test, yet it carries the camera's ID and
    // can be applied like a filed one.
    key->Apply();
    EXPECT_NEAR(camera->GetPosition().GetX(), 1, 1e-12);
    EXPECT_NEAR(camera->GetPosition().GetZ(), 8, 1e-12);
    EXPECT_DOUBLE_EQ(camera->GetTargetDistance(), 8);

    // A camera key with two cameras cloned for one frame keeps both.
    cameraKey.GetCameras().push_back(b);
    EXPECT_EQ(static_cast<CQuorinKeyFrameDataCamera&>(*key->Clone(true)).GetCameras().size(), 2u);
}

// Storage is held by shared pointers, and the test drops the holders one after another to see that
// the table keeps what it shows.
TEST_F(KeyFrameTest, VertexKeysShareTheirStorageWithTheTable)
{
    CQuorinGeometry* geometry =
        makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}});
    makeObject(document, nullptr, geometry, nullptr);
    CQuorinVerticiesTable* table = geometry->GetVerticiesTable();
    auto moved = std::make_shared<CQuorinBasicVerticesTable>();
    moved->Add(CQuorin3DVertex(0, 0, 5));
    moved->Add(CQuorin3DVertex(1, 0, 5));
    moved->Add(CQuorin3DVertex(0, 1, 5));
    auto key = CQuorinKeyFrameDataVertices::Create(moved, table->GetOwnID());
    // Gives up the test's own share, so the key has to keep the storage alive by itself.
    moved.reset();
    // Vertex 1 of the geometry was (1, 0, 0); after this the table shows the key's (1, 0, 5).
    key->Apply();
    EXPECT_EQ(*table->GetVector(1), CQuorin3DVertex(1, 0, 5));

    // Dropped from the manager, the key dies; the table still shows its storage.
    manager->GetOverlappingKeys(std::move(key));
    // No frames were set on either key, and both lie at frame 0, so this second key displaces the
    // first.
    Keys dropped = manager->GetOverlappingKeys(
        CQuorinKeyFrameDataVertices::Create(table->GetOwnStorage(), table->GetOwnID()));
    ASSERT_EQ(dropped.size(), 1u);
    // Destroys the displaced key. From here the table's share is what keeps the moved vertices
    // readable, for the check below and for the writer.
    dropped.clear();
    EXPECT_EQ(*table->GetVector(2), CQuorin3DVertex(0, 1, 5));
    support::TempFolder folder;
    EXPECT_TRUE(CQuorinObjWriter().Write(
        document, CQuorinString((folder.path() + "/scene.obj").c_str()), nullptr));

    // A key whose storage is the table's own leaves the table without outside storage.
    manager->GetKeyAtFrame(table->GetOwnID(), 0)->Apply();
    // With no outside storage the table shows its own vertices again, so z goes back from 5 to 0.
    EXPECT_EQ(table->GetExternalStorage(), nullptr);
    EXPECT_EQ(*table->GetVector(2), CQuorin3DVertex(0, 1, 0));

    // Between two vertex keys the positions are interpolated; beyond them, copied.
    auto a = std::make_shared<CQuorinBasicVerticesTable>();
    a->Add(CQuorin3DVertex(0, 0, 0));
    a->Add(CQuorin3DVertex(9, 9, 9));
    auto b = std::make_shared<CQuorinBasicVerticesTable>();
    b->Add(CQuorin3DVertex(4, 0, 0));
    // The later frame and storage come before the earlier ones. At frame 1 of 0 to 4 the factor is
    // 0.25, so x is 0 + 0.25 * (4 - 0) = 1. The earlier storage's second vertex has no partner and
    // is left out.
    auto half = InterpolateVertexStorage(4, 0, b.get(), a.get(), 1);
    ASSERT_EQ(half->GetCount(), 1);
    EXPECT_EQ(*half->Get(0), CQuorin3DVertex(1, 0, 0));
    // Frame 9 lies past the later key, so the result is a copy of that key's single vertex.
    EXPECT_EQ(InterpolateVertexStorage(4, 0, b.get(), a.get(), 9)->GetCount(), 1);
    // A missing storage on one side gives null rather than a copy of the other, so callers have to
    // check the result.
    EXPECT_EQ(InterpolateVertexStorage(4, 0, b.get(), nullptr, 1), nullptr);
}

TEST_F(KeyFrameTest, ArchiveFormsOfEveryKind)
{
    const std::wstring uuid = document->GetUUID().ToString().GetStdWString();
    CQuorinTransform* transform = CQuorinTransform::Create(document); // transform 1
    const int transformType = eQuorinTypeTransform;
    // The ten values that open each key: two IDs of three values (index, document UUID, type), the
    // first, last and current frame, and a 0. The comparison after reading back skips exactly
    // these ten.
    auto base = [&](int first, int last, int current) -> std::vector<Value>
    { return {1, uuid, transformType, 1, uuid, transformType, first, last, current, 0}; };

    struct Case
    {
        const char* label;
        // The case owns its key, which makes the struct movable but not copyable; hence the
        // std::move into each entry.
        std::unique_ptr<CQuorinKeyFrameData> key;
        // What follows the ten common values and depends on the kind.
        std::vector<Value> tail;
    };
    std::vector<Case> cases;
    {
        auto key =
            CQuorinKeyFrameDataTransform::Create(translation(1, 2, 3), transform->GetOwnID());
        key->SetFrames(3, 3);
        // The matrix is written row by row, so the translation 1, 2, 3 appears as the last value
        // of each of the first three rows.
        cases.push_back(
            {"transform",
             std::move(key),
             {1, 1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 2.0, 0.0, 0.0, 1.0, 3.0, 0.0, 0.0, 0.0, 1.0}});
    }
    {
        auto storage = std::make_shared<CQuorinBasicVerticesTable>();
        storage->Add(CQuorin3DVertex(1, 2, 3));
        cases.push_back({"vertices",
                         CQuorinKeyFrameDataVertices::Create(storage, transform->GetOwnID()),
                         {1, 1, 1.0, 2.0, 3.0}});
    }
    {
        CQuorinBasicGeneralMaterial material;
        // Changes the separate alpha that follows the four colours; the fourth component of the
        // diffuse colour is still written as 1.
        material.SetAlpha(0.5);
        cases.push_back(
            {"material",
             CQuorinKeyFrameDataMaterial::Create(&material, transform->GetOwnID(),
                                                 transform->GetOwnID()),
             {std::wstring(L"CQuorinGeneralMaterial"), 8,
              // ambient, diffuse, specular, emission, alpha
              0.0, 0.0, 0.0, 1.0, 0.7, 0.7, 0.7, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.5,
              // one texture: layout 1, no name, angle, scales
              1, 1, std::wstring(), 0.0, 1.0, 1.0}});
    }
    {
        CQuorinBasicCamera camera;
        cases.push_back({"camera",
                         CQuorinKeyFrameDataCamera::Create(transform->GetOwnID(), camera),
                         {1, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, -1.0, 1.0, 1.0, -1.0,
                          4.0 / 3.0, 45.0, 0}});
    }
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<Value> expected = base(c.key->GetFirstFrame(), c.key->GetLastFrame(), 0);
        // Replaces the frames taken from the key's getters with plain numbers, so that this kind
        // is checked independently of them.
        if (c.key->GetKind() == CQuorinKeyFrameData::kKindTransform)
            expected = base(3, 3, 0);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        MemoryArchive archive;
        ASSERT_TRUE(c.key->Write(archive));
        // Must stop the test on a mismatch, because the loop below indexes both vectors by the
        // expected size.
        ASSERT_EQ(archive.values().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(archive.values()[i], expected[i]) << "value " << i;

        // The new key starts with an empty ID; its contents come from the archive.
        std::unique_ptr<CQuorinKeyFrameData> back =
            CQuorinKeyFrameData::CreateByKind(c.key->GetKind(), CQuorinID());
        ASSERT_TRUE(back->Read(archive));
        // Shows that Read takes as many values as Write produced; a leftover value would shift
        // whatever is read next.
        EXPECT_TRUE(archive.fullyRead());
        MemoryArchive again;
        ASSERT_TRUE(back->Write(again));
        EXPECT_EQ(std::vector<Value>(again.values().begin() + 10, again.values().end()), c.tail);
        // A failed read may leave a key emptied; it reads into a scratch copy, so every write
        // has the same calls.
        struct ReadIntoCopy
        {
            // A reference, so the case's key must outlive this wrapper. It does, as both live
            // within one pass of the loop.
            const CQuorinKeyFrameData& key;
            bool Write(CQuorinArchive& a) const { return key.Write(a); }
            bool Read(CQuorinArchive& a) { return key.Clone(false)->Read(a); }
        } readIntoCopy{*c.key};
        quorin::test::expectEveryArchiveFailureStops(readIntoCopy);
    }
    // An unknown kind gives null, which a reader must test before calling Read on the result.
    EXPECT_EQ(CQuorinKeyFrameData::CreateByKind(4, CQuorinID()), nullptr);

    // A material class that no creator knows fails the read.
    MemoryArchive unknown;
    // The common part is valid, so the read gets as far as the class name and fails there.
    unknown.values() = base(0, 0, 0);
    unknown.values().insert(unknown.values().end(), {std::wstring(L"CQuorinOtherMaterial"), 8});
    auto material =
        CQuorinKeyFrameData::CreateByKind(CQuorinKeyFrameData::kKindMaterial, CQuorinID());
    EXPECT_FALSE(material->Read(unknown));
}

// The empty form comes first, then one with a single key, then damaged input. The ID registry is
// switched on during a read and has to be off after each outcome.
TEST_F(KeyFrameTest, ManagerArchive)
{
    // Empty: three counts and frame words.
    manager->SetCurrentFrame(3);
    manager->SetSecondFrameWord(4);
    manager->SetEndFrame(5);
    MemoryArchive empty;
    ASSERT_TRUE(manager->Write(empty));
    // The three frame words close the archive in the order current, second, end, after the zero
    // counts.
    EXPECT_EQ(empty.values(), (std::vector<Value>{0, 0, 3, 4, 5}));
    manager->Clear();
    ASSERT_TRUE(manager->Read(empty));
    EXPECT_EQ(manager->GetEndFrame(), 5);
    EXPECT_FALSE(CQuorinID::IsRegistryEnabled());

    const std::wstring uuid = document->GetUUID().ToString().GetStdWString();
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    auto key = CQuorinKeyFrameDataTransform::Create(translation(1, 0, 0), transform->GetOwnID());
    key->SetFrames(2, 2);
    manager->GetOverlappingKeys(std::move(key));
    MemoryArchive archive;
    ASSERT_TRUE(manager->Write(archive));
    const int type = eQuorinTypeTransform;
    // One list, the ID it is filed under, and the values that precede its key; the last 0 is the
    // kind, here a transform.
    std::vector<Value> expected = {1, 1, uuid, type, 1, 2, 0};
    const std::vector<Value> keyForm = {1, uuid, type, 1, uuid, type, 2, 2, 0, 0, 1};
    expected.insert(expected.end(), keyForm.begin(), keyForm.end());
    const CQuorinMatrix m = translation(1, 0, 0);
    expected.insert(expected.end(), m.GetValues(), m.GetValues() + 16);
    // The alias part has an entry even though the key applies to its own subject, so both IDs are
    // the same. The frame words 3, 4, 5 still stand from the empty archive.
    expected.insert(expected.end(), {1, 1, uuid, type, 1, uuid, type, 3, 4, 5});
    EXPECT_EQ(archive.values(), expected);

    // Read back: IDs name the mapped document; the registry is off again afterwards, also
    // after an unknown kind.
    manager->Clear();
    ASSERT_TRUE(manager->Read(archive));
    EXPECT_FALSE(CQuorinID::IsRegistryEnabled());
    CQuorinID mapped;
    std::vector<CQuorinKeyFrameData*> keys;
    MemoryArchive probe;
    probe.values() = {1, uuid, type}; // mapped as the manager's read mapped it
    // The filed ID cannot be assumed equal to the transform's own, so the lookup uses an ID read
    // in the same way.
    ASSERT_TRUE(mapped.Read(probe));
    manager->GetKeys(mapped, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_DOUBLE_EQ(translationX(*keys[0]), 1);

    MemoryArchive badKind = archive;
    // The copy was taken after the archive had been read, so its read position has to be put back
    // to the start.
    badKind.rewind();
    // Position 6 follows the list count, the three ID values and two more; 9 is not a kind that
    // CreateByKind knows.
    badKind.values()[6] = 9; // the kind of the first key
    EXPECT_FALSE(manager->Read(badKind));
    EXPECT_FALSE(CQuorinID::IsRegistryEnabled());
    // Runs on the manager itself, so its contents are not relied on afterwards; the last check
    // asks just for the registry to be off.
    quorin::test::expectEveryArchiveFailureStops(*manager);
    EXPECT_FALSE(CQuorinID::IsRegistryEnabled());
}

} // namespace
