// Deformers and shapes of our FBX layer: skins and clusters with their bind matrices, vertex
// cache deformers, shapes stored inside 6.1 and 7.1 geometries with their weights, and the
// order of the objects connected to each.
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace
{

using fbxtest::LoadedScene;

// FBX time units in one second. As the time of the second key in the 6.1 and 7.1 texts below, it
// puts Seconds(0.5) halfway between their two keys.
constexpr long long kSecond = 46186158000LL;

// Goes through KTime's own conversion instead of kSecond, so the weight checks also fail if the
// two disagree on the length of a second.
KTime Seconds(double seconds)
{
    KTime time;
    time.SetSecondDouble(seconds);
    return time;
}

// A 7.4 scene: the mesh "Arm" with a skin of two clusters on "Bone" (the second without
// indices), and a vertex cache deformer naming a PC2 cache.
const char* const kSkinned74 = R"(; FBX 7.4.0 project file
FBXHeaderExtension: {
 FBXVersion: 7400
}
Objects: {
 Model: 1, "Model::Arm", "Mesh" {
 }
 Geometry: 10, "Geometry::Arm", "Mesh" {
  Vertices: *9 {
   a: 1,0,0,0,2,0,0,0,0
  }
  PolygonVertexIndex: *3 {
   a: 0,1,-3
  }
 }
 Model: 2, "Model::Bone", "LimbNode" {
 }
 Deformer: 50, "Deformer::Skin", "Skin" {
  Version: 101
 }
 Deformer: 51, "SubDeformer::Cluster Bone", "Cluster" {
  Version: 100
  Indexes: *3 {
   a: 0,2,7
  }
  Weights: *2 {
   a: 0.5,1
  }
  Transform: *16 {
   a: 1,0,0,0,0,1,0,0,0,0,1,0,1,0,0,1
  }
  TransformLink: *16 {
   a: 0,1,0,0,-1,0,0,0,0,0,1,0,1,2,3,1
  }
 }
 Deformer: 52, "SubDeformer::Cluster Loose", "Cluster" {
  Version: 100
  Transform: *4 {
   a: 2,0,0,0
  }
 }
 Deformer: 60, "Deformer::Cached", "VertexCacheDeformer" {
  Properties70: {
   P: "ChannelName", "KString", "", "", "ArmShape"
   P: "Active", "bool", "", "",0
  }
 }
 Cache: 61, "Cache::Arm", "" {
  Properties70: {
   P: "CacheFileName", "KString", "", "", "caches\arm.pc2"
   P: "CacheFileType", "enum", "", "",1
  }
 }
}
Connections: {
 C: "OO",1,0
 C: "OO",10,1
 C: "OO",2,0
 C: "OO",50,10
 C: "OO",51,50
 C: "OO",52,50
 C: "OO",2,51
 C: "OO",60,10
 C: "OO",61,60
}
)";

// Follows the connections down from the mesh: geometry 10 holds skin 50 and cache deformer 60, the
// skin holds clusters 51 and 52, and cluster 51 has the bone as its link. The first cluster
// carries data and the second almost none, so both the values read and the defaults are checked.
TEST(FbxDeformerTest, SkinsClustersAndVertexCacheDeformersOfAGeometry)
{
    LoadedScene loaded(fbxtest::WriteTempFile("skinned74.fbx", std::string(kSkinned74)));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    KFbxMesh* mesh = loaded.FindNode("Arm")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Without a type the count covers both deformers. With a type, the count and the index of
    // GetDeformer run within that type, so index 1 is past the end for skins and gives null
    // although the mesh has a second deformer.
    ASSERT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    EXPECT_EQ(mesh->GetDeformerCount(KFbxDeformer::eVERTEX_CACHE), 1);
    EXPECT_EQ(mesh->GetDeformer(1, KFbxDeformer::eSKIN), nullptr);

    // The cast relies on the type filter: GetDeformer was asked for a skin, so the pointer can be
    // taken as a KFbxSkin.
    auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN));
    ASSERT_EQ(skin->GetClusterCount(), 2);
    const KFbxCluster* cluster = skin->GetCluster(0);
    EXPECT_EQ(cluster->GetLink(), loaded.FindNode("Bone"));
    // The cluster's text states neither a link mode nor an associate model, so these two checks
    // fix the defaults.
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eNORMALIZE);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    // Indices and weights pair up as far as both go; the layer does not judge the indices.
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
    // Three indices (0, 2, 7) meet two weights (0.5, 1), which leaves the pairs (0, 0.5) and (2,
    // 1). The 7 goes because it has no weight, not because the mesh has just three control points.
    EXPECT_EQ(cluster->GetControlPointIndices()[1], 2);
    EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[0], 0.5);

    // TransformLink turns a quarter about Z and moves by (1, 2, 3); Transform moves by (1, 0, 0)
    // before it. The transform matrix is TransformLink · Transform: translation
    // Rz(90)·(1, 0, 0) + (1, 2, 3) = (1, 3, 3).
    KFbxXMatrix matrix;
    cluster->GetTransformMatrix(matrix);
    // Get takes the row first, and the translation sits in row 3, just as it is laid out in the
    // sixteen numbers of the file.
    EXPECT_NEAR(matrix.Get(3, 0), 1.0, 1e-12);
    EXPECT_NEAR(matrix.Get(3, 1), 3.0, 1e-12);
    EXPECT_NEAR(matrix.Get(3, 2), 3.0, 1e-12);
    // Row 1 shows where the Y axis goes: the quarter turn about Z sends it to -X, hence -1 in
    // column 0. A turn the other way would give +1.
    EXPECT_NEAR(matrix.Get(1, 0), -1.0, 1e-12);
    // The link matrix comes back without Transform multiplied in. Its row 0 is (0, 1, 0), the X
    // axis turned onto Y.
    cluster->GetTransformLinkMatrix(matrix);
    EXPECT_NEAR(matrix.Get(3, 0), 1.0, 1e-12);
    EXPECT_NEAR(matrix.Get(0, 1), 1.0, 1e-12);

    // A cluster with no link, no indices and a matrix cut short: nothing and the identity.
    const KFbxCluster* loose = skin->GetCluster(1);
    EXPECT_EQ(loose->GetLink(), nullptr);
    EXPECT_EQ(loose->GetControlPointIndicesCount(), 0);
    // The variable still holds the link matrix, with 0 at (0, 0) and 1 at (3, 0), so the identity
    // must really be written, not just left alone. The four numbers in the file start with 2, so a
    // 1 at (0, 0) also shows that the short array is not copied in part.
    loose->GetTransformMatrix(matrix);
    EXPECT_DOUBLE_EQ(matrix.Get(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(matrix.Get(3, 0), 0.0);

    // Index 0 again, although this deformer is connected after the skin: the index counts vertex
    // cache deformers alone.
    auto* cached =
        static_cast<KFbxVertexCacheDeformer*>(mesh->GetDeformer(0, KFbxDeformer::eVERTEX_CACHE));
    EXPECT_FALSE(cached->IsActive());
    EXPECT_STREQ(cached->GetCacheChannel(), "ArmShape");
    // The cache is a separate object, number 61, reached through its connection to the deformer.
    // Its file type 1 must read as ePC2.
    ASSERT_NE(cached->GetCache(), nullptr);
    EXPECT_EQ(cached->GetCache()->GetCacheFileFormat(), KFbxCache::ePC2);
    // The scene text is a raw string, so the file holds a single backslash. The name must come
    // back with it, neither taken as an escape nor turned into a slash.
    EXPECT_STREQ(cached->GetCache()->GetCacheFileName(), "caches\\arm.pc2");
}

// Writes the same mesh in two file versions and puts both through the same checks, so the two ways
// of storing shapes and weights must give equal results. The skin exists in the 6.1 text alone and
// is checked at the end.
TEST(FbxDeformerTest, ShapesInsideOlderGeometriesWithTheirWeights)
{
    // 6.1: the shape inside the mesh model, its weight a model property animated by a take
    // channel of the shape's name; a skin connected to the model itself.
    const std::string at1 = std::to_string(kSecond);
    // Objects have no ids here and are connected by name. The channel has a default of 25 and two
    // linear keys, 0 at time 0 and 100 at one second, so a weight of 25 would mean that the keys
    // were not used.
    const std::string file61 =
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel: \"Model::Blob\", \"Mesh\" {\n\t\tProperties60:  {\n"
        "\t\t\tProperty: \"Up\", \"Number\", \"A+N\",25\n\t\t}\n"
        "\t\tVertices: 0,0,0,1,0,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,-3\n"
        "\t\tShape: \"Up\" {\n\t\t\tIndexes: 1,9\n\t\t\tVertices: 0,0,2,5,5,5\n\t\t}\n"
        "\t\tShape: \"Flat\" {\n\t\t\tIndexes: 2\n\t\t\tVertices: 0,-1,0\n\t\t}\n\t}\n"
        "\tModel: \"Model::Bone\", \"Limb\" {\n\t}\n"
        "\tDeformer: \"Deformer::Skin Blob\", \"Skin\" {\n\t}\n"
        "\tDeformer: \"SubDeformer::Cluster Bone\", \"Cluster\" {\n\t\tIndexes: 0,1\n"
        "\t\tWeights: 1,0.5\n\t}\n}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::Blob\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Model::Bone\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Deformer::Skin Blob\", \"Model::Blob\"\n"
        "\tConnect: \"OO\", \"SubDeformer::Cluster Bone\", \"Deformer::Skin Blob\"\n"
        "\tConnect: \"OO\", \"Model::Bone\", \"SubDeformer::Cluster Bone\"\n}\n"
        "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
        "\t\tModel: \"Model::Blob\" {\n\t\t\tChannel: \"Up\" {\n\t\t\t\tDefault: 25\n"
        "\t\t\t\tKeyVer: 4005\n\t\t\t\tKey: 0,0,L," +
        at1 + ",100,L\n\t\t\t}\n\t\t}\n\t}\n}\n";
    // 7.1: the shape inside the geometry, its weight a geometry property animated by a curve
    // node connected to the geometry under the shape's name.
    const std::string file71 = R"(; FBX 7.1.0 project file
FBXHeaderExtension: {
 FBXVersion: 7100
}
Objects: {
 Model: 1, "Model::Blob", "Mesh" {
 }
 Geometry: 10, "Geometry::Blob", "Mesh" {
  Properties70: {
   P: "Up", "Number", "", "A",25
  }
  Vertices: *9 {
   a: 0,0,0,1,0,0,0,1,0
  }
  PolygonVertexIndex: *3 {
   a: 0,1,-3
  }
  Shape: "Up" {
   Indexes: *2 {
    a: 1,9
   }
   Vertices: *6 {
    a: 0,0,2,5,5,5
   }
  }
  Shape: "Flat" {
   Indexes: *1 {
    a: 2
   }
   Vertices: *3 {
    a: 0,-1,0
   }
  }
 }
 AnimationStack: 20, "AnimStack::Take 001", "" {
 }
 AnimationLayer: 21, "AnimLayer::Base", "" {
 }
 AnimationCurveNode: 30, "AnimCurveNode::Up", "" {
 }
 AnimationCurve: 40, "AnimCurve::", "" {
  KeyTime: *2 {
   a: 0,)" + at1 + R"(
  }
  KeyValueFloat: *2 {
   a: 0,100
  }
 }
}
Connections: {
 C: "OO",1,0
 C: "OO",10,1
 C: "OO",21,20
 C: "OO",30,21
 C: "OP",30,10, "Up"
 C: "OP",40,30, "d|Up"
}
)";
    // Each pass writes its text to the same file name. That works because LoadedScene finishes the
    // import in its constructor and the file is replaced before the next load.
    for (const std::string& text : {file61, file71})
    {
        LoadedScene loaded(fbxtest::WriteTempFile("inline.fbx", text));
        ASSERT_TRUE(loaded.ok) << loaded.error;
        KFbxMesh* mesh = loaded.FindNode("Blob")->GetMesh();
        ASSERT_NE(mesh, nullptr);
        // Both shapes count, including "Flat", which has no weight property, and they keep the
        // order in which the geometry lists them.
        ASSERT_EQ(mesh->GetShapeCount(), 2);
        const KFbxShape* up = mesh->GetShape(0);
        EXPECT_EQ(up->name, "Up");
        // The index beyond the control points is dropped.
        ASSERT_EQ(up->offsets.size(), 1u);
        // The indices 1 and 9 come with the offsets (0, 0, 2) and (5, 5, 5). With three control
        // points, 9 is out of range and its offset must go with it, leaving index 1 paired with z
        // = 2.
        EXPECT_EQ(up->offsets[0].first, 1);
        EXPECT_DOUBLE_EQ(up->offsets[0].second[2], 2.0);
        // Halfway between the keys 0 and 100 the weight is 50. The static property value of 25
        // would show up here if the curve had not been matched to the shape by name.
        EXPECT_NEAR(mesh->GetShapeChannel(0)->Evaluate(Seconds(0.5)), 50.0, 1e-9);
        // Without a property or curve of its name a shape weighs nothing.
        EXPECT_EQ(mesh->GetShape(1)->name, "Flat");
        EXPECT_DOUBLE_EQ(mesh->GetShapeChannel(1)->Evaluate(Seconds(0.5)), 0.0);
    }
    // Loads the 6.1 text once more for its skin, which the 7.1 text does not have.
    LoadedScene loaded(fbxtest::WriteTempFile("inline61.fbx", file61));
    KFbxMesh* mesh = loaded.FindNode("Blob")->GetMesh();
    // The skin is connected to the model "Blob", as this file has no separate geometry object, yet
    // it must be found among the deformers of the mesh.
    ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    const KFbxCluster* cluster =
        static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN))->GetCluster(0);
    EXPECT_EQ(cluster->GetLink(), loaded.FindNode("Bone"));
    // Indices 0 and 1 pair with the weights 1 and 0.5, so the second weight is 0.5.
    EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[1], 0.5);
}

// Builds a scene in which id order and connection order disagree, then checks that clusters,
// shapes and blend targets come out in connection order. A reader that sorted by id, or mixed the
// connections of two skins, would give other bones or offsets.
TEST(FbxDeformerTest, DeformersAndShapesFollowTheConnectionOrderOfEachObject)
{
    // Two skinned meshes whose clusters are connected against the order of their ids and
    // interleaved with each other, a blend-shape channel whose full target (the last one
    // connected) has the lower id, and a connection from an object the file lacks.
    auto object = [](const char* kind, int id, const std::string& name, const char* subtype,
                     const std::string& body = {})
    {
        // The braces are written even when the body is empty, so clusters and bones without data
        // are still complete blocks.
        return " " + std::string(kind) + ": " + std::to_string(id) + ", \"" + name + "\", \"" +
               subtype + "\" {\n" + body + " }\n";
    };
    auto array = [](const char* name, const std::string& values)
    {
        // The text format puts the number of values before the array. It is taken from the commas,
        // so "0,1,-3" gives *3; an empty string would give *1, so values must hold at least one
        // number.
        const auto count = std::count(values.begin(), values.end(), ',') + 1;
        return "  " + std::string(name) + ": *" + std::to_string(count) + " {\n   a: " + values +
               "\n  }\n";
    };
    // Both meshes use this one body, so what tells them apart is their connections, not their
    // data.
    const std::string triangle =
        array("Vertices", "0,0,0,1,0,0,0,1,0") + array("PolygonVertexIndex", "0,1,-3");
    auto shape = [&](int id, const char* name, const char* index, const char* offset)
    {
        return object("Geometry", id, std::string("Geometry::") + name, "Shape",
                      array("Indexes", index) + array("Vertices", offset));
    };
    // The ids are chosen to go against the connections: skin A gets clusters 59 then 53, skin B
    // gets 61 then 58, and the blend shape gets channels 75 then 71.
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n"
                       "Objects: {\n" +
                       object("Model", 1, "Model::A", "Mesh") +
                       object("Model", 2, "Model::B", "Mesh") +
                       object("Model", 3, "Model::BoneA", "LimbNode") +
                       object("Model", 4, "Model::BoneB", "LimbNode") +
                       object("Geometry", 10, "Geometry::A", "Mesh", triangle) +
                       object("Geometry", 20, "Geometry::B", "Mesh", triangle) +
                       object("Deformer", 50, "Deformer::SkinA", "Skin") +
                       object("Deformer", 60, "Deformer::SkinB", "Skin") +
                       object("Deformer", 59, "SubDeformer::A1", "Cluster") +
                       object("Deformer", 53, "SubDeformer::A2", "Cluster") +
                       object("Deformer", 61, "SubDeformer::B1", "Cluster") +
                       object("Deformer", 58, "SubDeformer::B2", "Cluster") +
                       object("Deformer", 70, "Deformer::Blend", "BlendShape") +
                       object("Deformer", 75, "SubDeformer::Lift", "BlendShapeChannel") +
                       object("Deformer", 71, "SubDeformer::Sink", "BlendShapeChannel") +
                       shape(90, "Half", "0", "0,0,0.5") + shape(85, "Full", "0", "0,0,1") +
                       shape(86, "Down", "1", "0,0,-1") + "}\nConnections: {\n";
    // Pairs of source and destination, written to the file in this order. For skin 50 the sources
    // are 999, 59 and 53; as no object 999 exists, its clusters must be 59 and 53, linked to BoneA
    // and BoneB. Skin 60 gets 61 and 58, linked to BoneB and BoneA. Each bone thus serves a
    // cluster in both skins.
    const std::pair<int, int> connections[] = {
        {1, 0},    {2, 0},   {3, 0},   {4, 0},   {10, 1},  {20, 2},  {60, 20}, {50, 10},
        {999, 50}, {59, 50}, {61, 60}, {53, 50}, {58, 60}, {3, 59},  {4, 53},  {4, 61},
        {3, 58},   {70, 10}, {75, 70}, {90, 75}, {71, 70}, {86, 71}, {85, 75}};
    for (const auto& [source, destination] : connections)
        text += " C: \"OO\"," + std::to_string(source) + "," + std::to_string(destination) + "\n";
    text += "}\n";
    LoadedScene loaded(fbxtest::WriteTempFile("order.fbx", text));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    KFbxNode* boneA = loaded.FindNode("BoneA");
    KFbxNode* boneB = loaded.FindNode("BoneB");
    // The bones expected for clusters 0 and 1 of each skin. Sorting by id would swap both pairs:
    // 53 before 59 puts BoneB first in A, and 58 before 61 puts BoneA first in B.
    const struct
    {
        const char* mesh;
        const char* skin;
        KFbxNode* links[2];
    } skins[] = {{"A", "SkinA", {boneA, boneB}}, {"B", "SkinB", {boneB, boneA}}};
    for (const auto& expected : skins)
    {
        SCOPED_TRACE(expected.mesh);
        KFbxMesh* mesh = loaded.FindNode(expected.mesh)->GetMesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
        auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN));
        EXPECT_STREQ(skin->GetName(), expected.skin);
        // A count of 2 also shows that the connection from the absent object 999 adds no empty
        // cluster to SkinA.
        ASSERT_EQ(skin->GetClusterCount(), 2);
        EXPECT_EQ(skin->GetCluster(0)->GetLink(), expected.links[0]);
        EXPECT_EQ(skin->GetCluster(1)->GetLink(), expected.links[1]);
    }

    KFbxMesh* mesh = loaded.FindNode("A")->GetMesh();
    ASSERT_EQ(mesh->GetShapeCount(), 2);
    // The shape takes the name of its channel, "Lift", not that of its target geometry, "Full".
    EXPECT_EQ(mesh->GetShape(0)->name, "Lift");
    ASSERT_EQ(mesh->GetShape(0)->offsets.size(), 1u);
    // Channel 75 has the targets 90 (z 0.5) and 85 (z 1), connected in that order. The value 1
    // shows that the last one connected was taken; the highest id would give 0.5.
    EXPECT_DOUBLE_EQ(mesh->GetShape(0)->offsets[0].second[2], 1.0);
    EXPECT_EQ(mesh->GetShape(1)->name, "Sink");
    ASSERT_EQ(mesh->GetShape(1)->offsets.size(), 1u);
    // "Down" moves control point 1 while the targets of "Lift" move point 0, so the index proves
    // that each channel kept its own target.
    EXPECT_EQ(mesh->GetShape(1)->offsets[0].first, 1);
    // The blend shape is connected to geometry 10 alone, so mesh B must have no shapes although
    // its skin shares bones with A.
    EXPECT_EQ(loaded.FindNode("B")->GetMesh()->GetShapeCount(), 0);
}

} // namespace
