// The FBX reader's vertex animation: Blender's moved, shape-keyed and skinned objects against
// Blender's own frames; skins by hand in every link mode with a geometric offset; PC2 and Maya
// caches written here and named by hand-written files; damaged animated files.
#include "converters/fbx/QuorinFbxReader.h"
#include "converters/fbx/QuorinFbxReaderState.h"
#include "converters/fbx/QuorinFbxVertexSampler.h"
#include "converters/fbx/tests/FbxReaderTestSupport.h"
#include "core/tests/support/CoreTest.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace
{

using fbxreadertest::DataPath;
using fbxreadertest::FindNode;
using fbxreadertest::ImportVertexKeys;
using fbxreadertest::OnlyObjectVertices;
using fbxreadertest::TransformKeys;
using fbxreadertest::WriteFile;

constexpr long long kFrame = 1539538600LL; // 1/30 s

class FbxAnimationTest : public quorin::test::CoreTest
{
protected:
    // Writes the bytes to the path below the test's folder and returns the whole path.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        const std::string path = m_folder.path() + "/" + relative;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
    {
        return Write(relative, std::string(bytes.begin(), bytes.end()));
    }

    support::TempFolder m_folder{"fbxanimation-"};
};

// Blender's frames: each object's matrix_world and its corners' world positions per frame.
struct BlenderFrames
{
    std::map<std::pair<int, std::string>, std::array<double, 16>> matrices;
    std::map<std::pair<int, std::string>, std::vector<std::array<double, 3>>> corners;
};

BlenderFrames ReadBlenderFrames(const std::string& path)
{
    BlenderFrames frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string kind, name;
        int frame = 0;
        fields >> kind >> frame >> name;
        if (kind == "M")
            for (double& value : frames.matrices[{frame, name}])
                fields >> value;
        else
        {
            std::array<double, 3> corner{};
            fields >> corner[0] >> corner[1] >> corner[2];
            frames.corners[{frame, name}].push_back(corner);
        }
    }
    return frames;
}

// The key's storage at its frame placed by the object's world matrix.
std::vector<std::array<double, 3>> PlacedCorners(CQuorinKeyFrameData* key,
                                                 const CQuorinMatrix& world)
{
    std::vector<std::array<double, 3>> placed;
    const auto storage = static_cast<CQuorinKeyFrameDataVertices*>(key)->GetCurrentStorage();
    for (int i = 0; storage && i < storage->GetCount(); ++i)
    {
        const CQuorin3DVertex* v = storage->Get(i);
        const double p[4] = {v->GetX(), v->GetY(), v->GetZ(), 1.0};
        std::array<double, 3> out{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                out[static_cast<std::size_t>(r)] += world(r, c) * p[c];
        placed.push_back(out);
    }
    return placed;
}

CQuorinMatrix ObjectWorld(CQuorinDocument* document, const std::string& name)
{
    std::vector<CQuorinSceneNode*> children;
    FindNode(document, name)->GetChildren(children);
    return children.at(0)->GetWorldMatrix();
}

TEST_F(FbxAnimationTest, BlenderAnimationBecomesKeysEqualToBlendersFrames)
{
    const BlenderFrames blender = ReadBlenderFrames(DataPath("blender/animated_frames.txt"));
    ASSERT_EQ(blender.matrices.size(), 63u);
    CQuorinFbxReader reader;
    CQuorinDocument* document =
        reader.Import(CQuorinString(DataPath("blender/animated.fbx").c_str()));
    ASSERT_NE(document, nullptr);

    // Blender bakes a key on every frame (frame 11 one tick early): 21 transform keys, each
    // Blender's matrix at its frame.
    CQuorinSceneNode* mover = FindNode(document, "Mover");
    ASSERT_NE(mover, nullptr);
    const auto keys = TransformKeys(mover);
    ASSERT_EQ(keys.size(), 21u);
    for (int frame = 0; frame <= 20; ++frame)
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(keys[static_cast<std::size_t>(frame)].first, frame);
        const auto& expected = blender.matrices.at({frame, "Mover"});
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(keys[static_cast<std::size_t>(frame)].second(r, c),
                            expected[static_cast<std::size_t>(4 * r + c)], 1e-5);
    }
    EXPECT_EQ(CQuorinKeyFrameManager::GetInstance()->GetEndFrame(), 20);
    // A mesh only moved as a whole has no vertex keys.
    EXPECT_FALSE(CQuorinKeyFrameManager::GetInstance()->HasKeys(
        OnlyObjectVertices(document, "Mover")->GetID()));

    // The shape-keyed and the skinned mesh: one vertex key per frame whose corners, placed by
    // the object's world matrix, are where Blender puts them.
    for (const char* name : {"Shaped", "Skinned"})
    {
        SCOPED_TRACE(name);
        std::vector<CQuorinKeyFrameData*> vertexKeys;
        CQuorinKeyFrameManager::GetInstance()->GetKeys(OnlyObjectVertices(document, name)->GetID(),
                                                       vertexKeys);
        ASSERT_EQ(vertexKeys.size(), 21u);
        const CQuorinMatrix world = ObjectWorld(document, name);
        for (int frame = 0; frame <= 20; ++frame)
        {
            SCOPED_TRACE(frame);
            CQuorinKeyFrameData* key = vertexKeys[static_cast<std::size_t>(frame)];
            EXPECT_EQ(key->GetFirstFrame(), frame);
            const auto placed = PlacedCorners(key, world);
            const auto& expected = blender.corners.at({frame, name});
            ASSERT_EQ(placed.size(), expected.size());
            for (std::size_t i = 0; i < placed.size(); ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(placed[i][c], expected[i][c], 1e-4) << "corner " << i;
        }
        if (std::string(name) == "Shaped")
        {
            // "Lift" is at 50 % at frame 5, 100 % at frame 10: every corner half way.
            const auto none = PlacedCorners(vertexKeys[0], world);
            const auto half = PlacedCorners(vertexKeys[5], world);
            const auto full = PlacedCorners(vertexKeys[10], world);
            for (std::size_t i = 0; i < half.size(); ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(half[i][c], (none[i][c] + full[i][c]) / 2.0, 1e-4);
        }
    }
}

TEST_F(FbxAnimationTest, WithoutAnimationTheAnimatedFixturesFileNoKeys)
{
    // As the converter program imports: no animation, the SDK manager kept.
    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(
        false, true, CQuorinString(DataPath("blender/animated.fbx").c_str()));
    ASSERT_NE(document, nullptr);
    CQuorinKeyFrameManager* manager = CQuorinKeyFrameManager::GetInstance();
    for (int i = 1; i < document->GetEntityCount(eQuorinTypeTransform); ++i)
        EXPECT_FALSE(manager->HasKeys(document->GetTransform(i)->GetID()));
    for (int i = 1; i < document->GetEntityCount(eQuorinTypeVerticiesTable); ++i)
        EXPECT_FALSE(manager->HasKeys(document->GetVerticiesTable(i)->GetID()));
    EXPECT_EQ(manager->GetEndFrame(), 0);
}

// A Z-up 7.4 scene with the objects and connections given.
std::string Scene74(const std::string& objects, const std::string& connections,
                    long long timelineStop = 0)
{
    return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n"
           "GlobalSettings: {\n Properties70: {\n  P: \"UpAxis\", \"int\", \"Integer\", \"\",2\n"
           "  P: \"FrontAxis\", \"int\", \"Integer\", \"\",1\n"
           "  P: \"FrontAxisSign\", \"int\", \"Integer\", \"\",-1\n"
           "  P: \"TimeSpanStop\", \"KTime\", \"Time\", \"\"," +
           std::to_string(timelineStop) + "\n }\n}\nObjects: {\n" + objects +
           "}\nConnections: {\n" + connections + "}\n";
}

// A triangle mesh model and its geometry; the model's properties as given.
std::string TriangleMesh(int modelId, int geometryId, const std::string& name,
                         const std::string& points, const std::string& properties = "")
{
    return " Model: " + std::to_string(modelId) + ", \"Model::" + name +
           "\", \"Mesh\" {\n  Properties70: {\n" + properties +
           "  }\n }\n Geometry: " + std::to_string(geometryId) + ", \"Geometry::" + name +
           "\", \"Mesh\" {\n  Vertices: *9 {\n   a: " + points +
           "\n  }\n  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n";
}

// "Arm", placed one unit up by its geometric offset, is skinned to "Bone" by two clusters:
// A holds points 0 and 1 at weight 0.5, B point 0 at 0.5 (bind matrices the identity). The
// bone turns about Z from 0 at frame 0 to 90 degrees at frame 10. "Still" has no deformer.
std::string SkinnedScene()
{
    const std::string objects =
        TriangleMesh(1, 10, "Arm", "1,0,0,0,2,0,0,0,0",
                     "   P: \"GeometricTranslation\", \"Vector3D\", \"Vector\", \"\",0,0,1\n") +
        TriangleMesh(3, 11, "Still", "0,0,0,1,0,0,0,1,0") +
        " Model: 2, \"Model::Bone\", \"LimbNode\" {\n }\n"
        " Deformer: 50, \"Deformer::Skin\", \"Skin\" {\n }\n"
        " Deformer: 51, \"SubDeformer::A\", \"Cluster\" {\n"
        "  Indexes: *2 {\n   a: 0,1\n  }\n  Weights: *2 {\n   a: 0.5,0.5\n  }\n }\n"
        " Deformer: 52, \"SubDeformer::B\", \"Cluster\" {\n"
        "  Indexes: *1 {\n   a: 0\n  }\n  Weights: *1 {\n   a: 0.5\n  }\n }\n"
        " AnimationStack: 20, \"AnimStack::Bend\", \"\" {\n }\n"
        " AnimationLayer: 21, \"AnimLayer::Base\", \"\" {\n }\n"
        " AnimationCurveNode: 30, \"AnimCurveNode::R\", \"\" {\n }\n"
        " AnimationCurve: 40, \"AnimCurve::\", \"\" {\n  KeyTime: *2 {\n   a: 0," +
        std::to_string(10 * kFrame) +
        "\n  }\n  KeyValueFloat: *2 {\n   a: 0,90\n  }\n  KeyAttrFlags: *1 {\n   a: 4\n  }\n"
        "  KeyAttrDataFloat: *4 {\n   a: 0,0,0,0\n  }\n  KeyAttrRefCount: *1 {\n   a: 2\n  }\n"
        " }\n";
    const std::string connections =
        " C: \"OO\",1,0\n C: \"OO\",10,1\n C: \"OO\",3,0\n C: \"OO\",11,3\n C: \"OO\",2,0\n"
        " C: \"OO\",50,10\n C: \"OO\",51,50\n C: \"OO\",52,50\n C: \"OO\",2,51\n C: \"OO\",2,52\n"
        " C: \"OO\",21,20\n C: \"OO\",30,21\n C: \"OP\",30,2, \"Lcl Rotation\"\n"
        " C: \"OP\",40,30, \"d|Z\"\n";
    return Scene74(objects, connections);
}

void ExpectPoint(const KFbxVector4& point, double x, double y, double z)
{
    EXPECT_NEAR(point[0], x, 1e-9);
    EXPECT_NEAR(point[1], y, 1e-9);
    EXPECT_NEAR(point[2], z, 1e-9);
}

TEST_F(FbxAnimationTest, SkinsDeformInEveryLinkModeWithoutApplyingTheOffsetTwice)
{
    const std::string path = WriteFile(m_folder, "skinned.fbx", SkinnedScene());
    CQuorinFbxReader reader;
    const auto keys = ImportVertexKeys(reader, path, "Arm");
    ASSERT_EQ(keys.size(), 11u);
    CQuorinDocument* document = reader.GetState()->GetDocument();
    EXPECT_FALSE(CQuorinKeyFrameManager::GetInstance()->HasKeys(
        OnlyObjectVertices(document, "Still")->GetID()));
    // Normalize: point 0 (weights 0.5 + 0.5) and point 1 (0.5 alone) turn with the bone about
    // the axis through the node's origin; point 2 has no weight. In the object's space, so
    // that its transform (the offset) places them one unit up.
    const CQuorinMatrix world = ObjectWorld(document, "Arm");
    const auto half = PlacedCorners(keys[5], world);
    const double r = std::sqrt(0.5);
    const std::array<double, 3> expectedHalf[] = {{r, r, 1}, {-2 * r, 2 * r, 1}, {0, 0, 1}};
    const auto full = PlacedCorners(keys[10], world);
    const std::array<double, 3> expectedFull[] = {{0, 1, 1}, {-2, 0, 1}, {0, 0, 1}};
    ASSERT_EQ(full.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(half[i][c], expectedHalf[i][c], 1e-6) << i;
            EXPECT_NEAR(full[i][c], expectedFull[i][c], 1e-6) << i;
        }

    // The other link modes at frame 10, the bone a quarter turn Rz: total one adds the
    // unweighted rest of a point in place, additive chains the clusters' blends
    // (0.5 Rz + 0.5)² of point 0.
    fbxtest::LoadedScene loaded(path);
    ASSERT_TRUE(loaded.ok);
    KFbxMesh* mesh = loaded.FindNode("Arm")->GetMesh();
    auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN));
    const struct
    {
        KFbxCluster::ELinkMode mode;
        std::array<double, 3> point0;
        std::array<double, 3> point1;
    } modes[] = {
        {KFbxCluster::eNORMALIZE, {0, 1, 0}, {-2, 0, 0}},
        {KFbxCluster::eTOTAL1, {0, 1, 0}, {-1, 1, 0}},
        {KFbxCluster::eADDITIVE, {0, 0.5, 0}, {-1, 1, 0}},
    };
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.mode);
        for (int c = 0; c < skin->GetClusterCount(); ++c)
            skin->GetCluster(c)->SetLinkMode(m.mode);
        quorin::fbx::VertexSampler sampler(*mesh);
        ASSERT_EQ(sampler.GetFrameCount(), 11);
        std::vector<KFbxVector4> positions;
        ASSERT_TRUE(sampler.Sample(10, positions));
        ASSERT_EQ(positions.size(), 3u);
        ExpectPoint(positions[0], m.point0[0], m.point0[1], m.point0[2]);
        ExpectPoint(positions[1], m.point1[0], m.point1[1], m.point1[2]);
        ExpectPoint(positions[2], 0, 0, 0);
    }
}

// "Blob" with a vertex cache deformer naming the cache; "Plain" with one naming a channel the
// cache lacks. The timeline ends at frame 4.
std::string CachedScene(int fileType, const std::string& fileName)
{
    auto deformer = [](int id, const char* channel)
    {
        return " Deformer: " + std::to_string(id) + ", \"Deformer::Cache" + std::to_string(id) +
               "\", \"VertexCacheDeformer\" {\n  Properties70: {\n"
               "   P: \"ChannelName\", \"KString\", \"\", \"\", \"" +
               channel + "\"\n   P: \"Active\", \"bool\", \"\", \"\",1\n  }\n }\n";
    };
    const std::string objects = TriangleMesh(1, 10, "Blob", "0,0,0,1,0,0,0,1,0") +
                                TriangleMesh(2, 11, "Plain", "0,0,0,1,0,0,0,1,0") +
                                deformer(50, "BlobShape") + deformer(51, "Other") +
                                " Cache: 60, \"Cache::Blob\", \"\" {\n  Properties70: {\n"
                                "   P: \"CacheFileName\", \"KString\", \"\", \"\", \"" +
                                fileName + "\"\n   P: \"CacheFileType\", \"enum\", \"\", \"\"," +
                                std::to_string(fileType) + "\n  }\n }\n";
    const std::string connections =
        " C: \"OO\",1,0\n C: \"OO\",10,1\n C: \"OO\",2,0\n C: \"OO\",11,2\n C: \"OO\",50,10\n"
        " C: \"OO\",51,11\n C: \"OO\",60,50\n C: \"OO\",60,51\n";
    return Scene74(objects, connections, 4 * kFrame);
}

// The cache's position of point k in sample s: (s, k, -s).
std::array<double, 3> CachedPoint(int sample, int point)
{
    return {static_cast<double>(sample), static_cast<double>(point), -static_cast<double>(sample)};
}

void ExpectCachedKeys(const std::vector<CQuorinKeyFrameData*>& keys, std::size_t count)
{
    ASSERT_EQ(keys.size(), count);
    for (std::size_t frame = 0; frame < count; ++frame)
    {
        const auto storage =
            static_cast<CQuorinKeyFrameDataVertices*>(keys[frame])->GetCurrentStorage();
        ASSERT_EQ(storage->GetCount(), 3);
        for (int k = 0; k < 3; ++k)
        {
            const auto expected = CachedPoint(static_cast<int>(frame), k);
            EXPECT_NEAR(storage->Get(k)->GetX(), expected[0], 1e-6);
            EXPECT_NEAR(storage->Get(k)->GetY(), expected[1], 1e-6);
            EXPECT_NEAR(storage->Get(k)->GetZ(), expected[2], 1e-6);
        }
    }
}

TEST_F(FbxAnimationTest, VertexCachesBecomeOneKeyPerFrameUntilTheyEnd)
{
    std::filesystem::create_directories(m_folder.path() + "/caches");
    const std::string path = WriteFile(m_folder, "cached.fbx", CachedScene(1, "caches\\blob.pc2"));
    // Six samples of three points; the timeline wants frames 0 to 4.
    std::vector<std::array<float, 3>> points;
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 3; ++k)
        {
            const auto p = CachedPoint(s, k);
            points.push_back(
                {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        }
    const auto pc2 = fbxtest::PointCacheBytes(3, 0.0f, 1.0f, 6, points);
    Write("caches/blob.pc2", pc2);
    {
        CQuorinFbxReader reader;
        ExpectCachedKeys(ImportVertexKeys(reader, path, "Blob"), 5);
        // The other mesh's channel is no PC2 matter: a PC2 cache serves every mesh naming it.
        EXPECT_TRUE(CQuorinKeyFrameManager::GetInstance()->HasKeys(
            OnlyObjectVertices(reader.GetState()->GetDocument(), "Plain")->GetID()));
    }
    // Cut inside sample 2 (32 + 2 · 36 + 20 bytes): frames 0 and 1 stay.
    Write("caches/blob.pc2", std::vector<std::uint8_t>(pc2.begin(), pc2.begin() + 124));
    {
        CQuorinFbxReader reader;
        ExpectCachedKeys(ImportVertexKeys(reader, path, "Blob"), 2);
    }

    // The same positions from a Maya cache of one MCC file, its channel found by name; the
    // mesh whose channel the cache lacks is not sampled.
    const std::string mayaPath = WriteFile(m_folder, "maya.fbx", CachedScene(2, "caches/blob.xml"));
    std::vector<fbxtest::MayaCacheSample> samples;
    for (int s = 0; s < 5; ++s)
    {
        std::vector<std::array<double, 3>> positions;
        for (int k = 0; k < 3; ++k)
            positions.push_back(CachedPoint(s, k));
        samples.push_back({200 * s, {{"BlobShape_normals", positions}, {"BlobShape", positions}}});
    }
    const std::string xml =
        fbxtest::MayaCacheXml("OneFile", "mcc", 0, 800, 200,
                              {{"BlobShape_normals", 200, 0, 800}, {"BlobShape", 200, 0, 800}});
    Write("caches/blob.xml", xml);
    Write("caches/blob.mc", fbxtest::MayaCacheBytes(false, false, 0, 800, samples));
    {
        CQuorinFbxReader reader;
        ExpectCachedKeys(ImportVertexKeys(reader, mayaPath, "Blob"), 5);
        EXPECT_FALSE(CQuorinKeyFrameManager::GetInstance()->HasKeys(
            OnlyObjectVertices(reader.GetState()->GetDocument(), "Plain")->GetID()));
    }
    // A missing cache file: a message, no keys.
    std::filesystem::remove(m_folder.path() + "/caches/blob.mc");
    CQuorinFbxReader reader;
    EXPECT_TRUE(ImportVertexKeys(reader, mayaPath, "Blob").empty());
}

TEST_F(FbxAnimationTest, TakesTooLongForTheVertexBudgetAreRefused)
{
    // Keys up to frame 100 000 000 on a triangle's shape: 3 corners of 24 bytes a frame,
    // 7 GB in all, beyond the budget: no vertex key, nothing allocated for them.
    const std::string objects =
        TriangleMesh(1, 10, "Blob", "0,0,0,1,0,0,0,1,0") +
        " Deformer: 50, \"Deformer::Keys\", \"BlendShape\" {\n }\n"
        " Deformer: 51, \"SubDeformer::Lift\", \"BlendShapeChannel\" {\n  DeformPercent: 0\n }\n"
        " Geometry: 52, \"Geometry::Lift\", \"Shape\" {\n"
        "  Indexes: *1 {\n   a: 1\n  }\n  Vertices: *3 {\n   a: 0,0,3\n  }\n }\n"
        " AnimationStack: 20, \"AnimStack::Long\", \"\" {\n }\n"
        " AnimationLayer: 21, \"AnimLayer::Base\", \"\" {\n }\n"
        " AnimationCurveNode: 30, \"AnimCurveNode::DeformPercent\", \"\" {\n }\n"
        " AnimationCurve: 40, \"AnimCurve::\", \"\" {\n  KeyTime: *2 {\n   a: 0," +
        std::to_string(100000000LL * kFrame) +
        "\n  }\n  KeyValueFloat: *2 {\n   a: 0,100\n  }\n }\n";
    const std::string connections =
        " C: \"OO\",1,0\n C: \"OO\",10,1\n C: \"OO\",50,10\n C: \"OO\",51,50\n C: \"OO\",52,51\n"
        " C: \"OO\",21,20\n C: \"OO\",30,21\n C: \"OP\",30,51, \"DeformPercent\"\n"
        " C: \"OP\",40,30, \"d|DeformPercent\"\n";
    const std::string path = WriteFile(m_folder, "long.fbx", Scene74(objects, connections));
    CQuorinFbxReader reader;
    EXPECT_TRUE(ImportVertexKeys(reader, path, "Blob").empty());
}

TEST_F(FbxAnimationTest, DamagedAnimatedFilesImportCleanly)
{
    // Blender's binary file cut and changed along its length; the hand-written skin and
    // cache files cut everywhere. Whatever is read converts.
    std::ifstream in(DataPath("blender/animated.fbx"), std::ios::binary);
    const std::string blender((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(blender.size(), 50000u);
    std::filesystem::create_directories(m_folder.path() + "/caches");
    Write("caches/blob.pc2", std::string(64, 'x')); // not a point cache: refused
    for (std::size_t at = 0; at < blender.size(); at += 509)
    {
        CQuorinFbxReader reader;
        reader.ImportWithOptions(
            true, false,
            CQuorinString(WriteFile(m_folder, "cut.fbx", blender.substr(0, at)).c_str()));
        std::string changed = blender;
        changed[at] = static_cast<char>(changed[at] ^ 0x5A);
        reader.ImportWithOptions(
            true, false, CQuorinString(WriteFile(m_folder, "changed.fbx", changed).c_str()));
    }
    for (const std::string& text : {SkinnedScene(), CachedScene(1, "caches/blob.pc2")})
        for (std::size_t length = 0; length < text.size(); length += 13)
        {
            CQuorinFbxReader reader;
            reader.ImportWithOptions(
                true, false,
                CQuorinString(WriteFile(m_folder, "cut.fbx", text.substr(0, length)).c_str()));
        }
}

} // namespace
