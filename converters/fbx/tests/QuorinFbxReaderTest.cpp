// The FBX reader and the QuorinFBXTest program on fixtures of Blender, assimp and by hand.
#include "converters/fbx/QuorinFbxReader.h"
#include "converters/fbx/QuorinFbxReaderState.h"
#include "converters/fbx/tests/FbxBinaryBuilder.h"
#include "converters/fbx/tests/FbxReaderTestSupport.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/animation/QuorinKeyFrameData.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "core/tests/support/ConverterSafety.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/RunProgram.h"
#include "core/tests/support/TextureLines.h"
#include "support/ExpansionBudget.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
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

// Names come back in the order GetRootNodes lists them. The tests compare the whole vector, so a
// root that is extra, missing or out of order fails them.
std::vector<std::string> RootNames(CQuorinDocument* document)
{
    std::vector<CQuorinSceneNode*> roots;
    document->GetRootNodes(roots);
    std::vector<std::string> names;
    for (CQuorinSceneNode* node : roots)
        names.push_back(node->GetName().ToNarrow());
    return names;
}

// GoogleTest builds a new fixture object for each test, so every test has its own m_folder and can
// reuse plain file names such as "group.fbx" without meeting another test's files.
class FbxReaderTest : public quorin::test::CoreTest
{
protected:
    support::TempFolder m_folder{"fbxreader-"};
};

// Both files are held to one table of expected matrices, so whatever differs between the two
// exports must have no effect on names, parents or world matrices after the import.
TEST_F(FbxReaderTest, BlenderTreeBecomesTransformNodesWithBlendersWorldMatrices)
{
    // Each line of the table is a node name followed by the 16 numbers of its world matrix, row by
    // row.
    std::map<std::string, std::array<double, 16>> expected;
    std::ifstream in(DataPath("blender/nodes_world.txt"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // Indexing the map creates a zero-filled entry for a new name, and the loop then fills it
        // through the reference. A line with too few numbers leaves zeros at the end, which show
        // up later as wrong matrices.
        for (double& value : expected[name])
            fields >> value;
    }
    // If the table can't be opened, the loop above never runs and the size is 0. Stopping here
    // matters because expected[name] further down would quietly make an all-zero matrix for a name
    // that was never read.
    ASSERT_EQ(expected.size(), 4u);

    for (const char* file : {"blender/nodes_mZ_Y.fbx", "blender/nodes_X_Z.fbx"})
    {
        SCOPED_TRACE(file);
        CQuorinFbxReader reader;
        // The first option asks for animation keys, the second keeps the SDK manager alive in the
        // reader's state after the import.
        CQuorinDocument* document =
            reader.ImportWithOptions(false, true, CQuorinString(DataPath(file).c_str()));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(RootNames(document), (std::vector<std::string>{"Root", "Cam"}));
        CQuorinSceneNode* root = FindNode(document, "Root");
        CQuorinSceneNode* child = FindNode(document, "Child");
        CQuorinSceneNode* grandchild = FindNode(document, "Grandchild");
        // The parent and type checks below dereference these pointers, so a node that isn't found
        // must end the test here.
        ASSERT_TRUE(root && child && grandchild);
        EXPECT_EQ(child->GetParentNode(false), root);
        EXPECT_EQ(grandchild->GetParentNode(false), child);
        // Meshes are parts, the empty and the camera plain transform nodes.
        EXPECT_EQ(child->GetTypeName().GetStdWString(), L"Part");
        EXPECT_EQ(root->GetTypeName().GetStdWString(), L"Transform");
        EXPECT_EQ(FindNode(document, "Cam")->GetTypeName().GetStdWString(), L"Transform");
        // Blender's rotation orders and non-uniform scales down the chain arrive whole.
        for (const char* name : {"Root", "Child", "Grandchild"})
        {
            SCOPED_TRACE(name);
            const CQuorinMatrix world = FindNode(document, name)->GetWorldMatrix();
            // The table is row-major: world(1, 3), the Y of the translation, is compared with
            // element 4 * 1 + 3 = 7.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(world(r, c), expected[name][static_cast<std::size_t>(4 * r + c)],
                                1e-5);
        }
    }
}

// Wraps the given records in a minimal ASCII FBX 7.4 file. The axis settings declare Z as up, the
// orientation the reader converts to, so coordinates written in these scenes can be compared with
// the imported ones directly. Both texts go in as they are and must bring their own line ends.
std::string Scene74(const std::string& objects, const std::string& connections)
{
    return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\nGlobalSettings: "
           "{\n"
           " Properties70: {\n  P: \"UpAxis\", \"int\", \"Integer\", \"\",2\n"
           "  P: \"FrontAxis\", \"int\", \"Integer\", \"\",1\n  P: \"FrontAxisSign\", \"int\", "
           "\"Integer\", \"\",-1\n"
           " }\n}\nObjects: {\n" +
           objects + "}\nConnections: {\n" + connections + "}\n";
}

// The id is what the connection lines refer to, so it must be unique among the objects of a scene.
// The properties are finished "P:" lines, each with its line end. The subtype decides what the
// reader makes of the model: with "Null" it becomes a transform node, with an empty one it gets no
// node.
std::string Model(int id, const std::string& name, const std::string& subtype,
                  const std::string& properties)
{
    return " Model: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + subtype +
           "\" {\n  Properties70: {\n" + properties + "  }\n }\n";
}

// InheritType 1 is the SDK's eInheritRSrs: a node's global matrix is its parent's global matrix
// times its own local one, with no special handling of scale. The expected values in these tests
// are worked out by that rule.
const char* const kInherit = "   P: \"InheritType\", \"enum\", \"\", \"\",1\n";

TEST_F(FbxReaderTest, GroupWithoutAttributeGetsNoNodeAndItsChildIsARootWithItsGlobalMatrix)
{
    // Group moves by (10, 0, 0) and Light, below it, by (1, 2, 3). As Group is dropped, its offset
    // has to end up in Light or it would be lost.
    const std::string objects =
        Model(1, "Group", "",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",10,0,0\n") +
                  kInherit) +
        Model(2, "Light", "Null",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n") +
                  kInherit);
    // An "OO" line reads child first, then parent, and parent 0 is the scene's root. So Group
    // hangs from the root and Light from Group.
    const std::string path =
        WriteFile(m_folder, "group.fbx", Scene74(objects, " C: \"OO\",1,0\n C: \"OO\",2,1\n"));
    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(false, false, CQuorinString(path.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(RootNames(document), std::vector<std::string>{"Light"});
    const CQuorinMatrix world = FindNode(document, "Light")->GetWorldMatrix();
    // 10 from the dropped Group plus Light's own 1; a local matrix taken over unchanged would give
    // 1 here.
    EXPECT_DOUBLE_EQ(world(0, 3), 11.0);
    EXPECT_DOUBLE_EQ(world(1, 3), 2.0);
    EXPECT_DOUBLE_EQ(world(2, 3), 3.0);
    // Without keeping it, the SDK manager (and the scene the lists point into) is gone.
    EXPECT_EQ(reader.GetState()->GetSdkManager(), nullptr);
}

// A scale of 0 in X makes the parent's world matrix singular, so the child's local matrix can't be
// found as the inverse of the parent's world times the child's world. It has to come from the
// child's own properties, pivot included.
TEST_F(FbxReaderTest, ChildOfASingularParentGetsItsFullLocalMatrix)
{
    const std::string objects =
        Model(1, "Flat", "Null",
              std::string("   P: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",0,1,1\n") +
                  kInherit) +
        Model(2, "Child", "Null",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n"
                          "   P: \"RotationPivot\", \"Vector3D\", \"Vector\", \"\",1,0,0\n"
                          "   P: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,0,90\n") +
                  kInherit);
    const std::string path =
        WriteFile(m_folder, "flat.fbx", Scene74(objects, " C: \"OO\",1,0\n C: \"OO\",2,1\n"));
    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(false, true, CQuorinString(path.c_str()));
    ASSERT_NE(document, nullptr);
    CQuorinSceneNode* child = FindNode(document, "Child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParentNode(false), FindNode(document, "Flat"));
    // T · Rp · Rz(90) · Rp⁻¹: the pivot moves the origin to (1, -1, 0) before T.
    const CQuorinMatrix& local = child->GetTransform()->GetMatrix();
    // Traced for the origin: the inverse pivot takes it to (-1, 0, 0), the quarter turn to (0, -1,
    // 0), the pivot to (1, -1, 0), and the translation (1, 2, 3) to (2, 1, 3). Without the pivot
    // the result would be (1, 2, 3).
    EXPECT_NEAR(local(0, 3), 2.0, 1e-12);
    EXPECT_NEAR(local(1, 3), 1.0, 1e-12);
    EXPECT_NEAR(local(2, 3), 3.0, 1e-12);
    // This is the sine of 90 degrees, the X axis turned onto Y, so the rotation itself is checked
    // and not just the place of the origin.
    EXPECT_NEAR(local(1, 0), 1.0, 1e-12);
}

// One reader imports two files in a row with the manager kept, so the second import starts with a
// state that still holds the first one's manager and node list.
TEST_F(FbxReaderTest, EachImportStartsAfreshAndFreesTheKeptManager)
{
    CQuorinFbxReader reader;
    CQuorinDocument* first = reader.ImportWithOptions(
        false, true, CQuorinString(DataPath("blender/nodes_mZ_Y.fbx").c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reader.GetState()->GetSceneNodes().size(), 5u); // the root's place and four nodes
    ASSERT_NE(reader.GetState()->GetSdkManager(), nullptr);

    CQuorinDocument* second =
        reader.ImportWithOptions(false, true, CQuorinString(DataPath("hand/scene61.fbx").c_str()));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    const auto& nodes = reader.GetState()->GetSceneNodes();
    // One place for the root plus Group, Box and Cam. A list carried over from the first import
    // would still have its five entries and be longer than this.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0], nullptr);
    // The reader's list and the document's transform nodes share their indices: entry i is the
    // document's node i. Index 0 is the root's place and stays null, so the loop starts at 1.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i], second->GetTransformNode(static_cast<int>(i)));
    // The 6.1 scene: Group holds Box, the camera stands alone; the Y-up file is Z-up now.
    EXPECT_EQ(RootNames(second), (std::vector<std::string>{"Group", "Cam"}));
    const CQuorinMatrix box = FindNode(second, "Box")->GetWorldMatrix();
    EXPECT_NEAR(box(0, 3), 1.0, 1e-12);
    EXPECT_NEAR(box(1, 3), -3.0, 1e-12);
    EXPECT_NEAR(box(2, 3), 7.0, 1e-12);
}

// Builds a scene in which the mesh Mover has the mesh Child below it and the null Lamp stands
// alone, all three with curves. Together they cover merged key times, keys relative to a moving
// parent, and curves on a node that must get no keys.
std::string AnimatedScene()
{
    // FBX time counts 46186158000 ticks per second, and a thirtieth of that is 1539538600.
    constexpr long long kFrame = 1539538600LL; // 1/30 s
    // Takes fractions of a frame, so that keys can be put between frames: ticks(15.5) is
    // 23862848300.
    auto ticks = [](double frames)
    { return std::to_string(static_cast<long long>(std::llround(frames * kFrame))); };
    // One attribute record serves the whole curve: KeyAttrRefCount says how many keys share it,
    // and here that is all of them. Flag 4 makes the keys linear, which the expected values of the
    // tests rely on.
    auto curve = [](int id, const std::string& times, const std::string& values)
    {
        // The length of a list is its commas plus one, so "0,10,12,14" gives 4. An empty list
        // would be counted as 1, so each curve needs at least one key.
        const auto count = [](const std::string& list)
        { return std::to_string(1 + std::count(list.begin(), list.end(), ',')); };
        return " AnimationCurve: " + std::to_string(id) + ", \"AnimCurve::\", \"\" {\n" +
               "  KeyTime: *" + count(times) + " {\n   a: " + times + "\n  }\n" +
               "  KeyValueFloat: *" + count(values) + " {\n   a: " + values + "\n  }\n" +
               "  KeyAttrFlags: *1 {\n   a: 4\n  }\n" +
               "  KeyAttrDataFloat: *4 {\n   a: 0,0,0,0\n  }\n" +
               "  KeyAttrRefCount: *1 {\n   a: " + count(times) + "\n  }\n }\n";
    };
    // The curve nodes carry no values of their own. A component without a curve, such as Mover's
    // Y, therefore takes its value from the model's property.
    auto curveNode = [](int id, const char* name)
    {
        return " AnimationCurveNode: " + std::to_string(id) + ", \"AnimCurveNode::" + name +
               "\", \"\" {\n }\n";
    };
    const std::string objects =
        Model(1, "Mover", "Mesh",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,2,0\n") +
                  kInherit) +
        Model(2, "Lamp", "Null", kInherit) +
        Model(3, "Child", "Mesh",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,0,0\n") +
                  kInherit) +
        " AnimationStack: 20, \"AnimStack::Move\", \"\" {\n }\n"
        " AnimationLayer: 21, \"AnimLayer::Base\", \"\" {\n }\n" +
        curveNode(30, "T") + curveNode(31, "R") + curveNode(32, "T") + curveNode(33, "T") +
        // Mover: X keys at frames 0, 10, 15.5 and 15.75 (one frame twice); Z rotation keys at
        // frame 10, written one tick early, and 20.
        curve(40, "0," + ticks(10) + "," + ticks(15.5) + "," + ticks(15.75), "0,10,12,14") +
        curve(41, std::to_string(10 * kFrame - 1) + "," + ticks(20), "0,90") +
        curve(42, "0," + ticks(5), "0,3") + curve(43, ticks(10), "5");
    // "OP" lines join an object to a named property: curve node 30 drives Mover's translation and
    // curve 40 is its X channel. Curve nodes also need their "OO" link to layer 21, and the layer
    // its link to stack 20, to belong to the take.
    const std::string connections =
        " C: \"OO\",1,0\n C: \"OO\",2,0\n C: \"OO\",3,1\n C: \"OO\",21,20\n"
        " C: \"OO\",30,21\n C: \"OO\",31,21\n C: \"OO\",32,21\n C: \"OO\",33,21\n"
        " C: \"OP\",30,1, \"Lcl Translation\"\n C: \"OP\",31,1, \"Lcl Rotation\"\n"
        " C: \"OP\",32,2, \"Lcl Translation\"\n C: \"OP\",33,3, \"Lcl Translation\"\n"
        " C: \"OP\",40,30, \"d|X\"\n C: \"OP\",41,31, \"d|Z\"\n C: \"OP\",42,32, \"d|X\"\n"
        " C: \"OP\",43,33, \"d|X\"\n";
    return Scene74(objects, connections);
}

TEST_F(FbxReaderTest, TransformCurvesOfMeshNodesBecomeOneKeyPerFrame)
{
    const std::string path = WriteFile(m_folder, "moving.fbx", AnimatedScene());
    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(true, false, CQuorinString(path.c_str()));
    ASSERT_NE(document, nullptr);
    CQuorinSceneNode* mover = FindNode(document, "Mover");
    CQuorinSceneNode* child = FindNode(document, "Child");
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(child, nullptr);

    // Each entry pairs a frame with the matrix for it. Mover's two curves have six different key
    // times (0, one tick before 10, 10, 15.5, 15.75 and 20), which fall on the four frames
    // expected below.
    const auto keys = TransformKeys(mover);
    ASSERT_EQ(keys.size(), 4u);
    // The key one tick before frame 10 counts as frame 10 and not as 9, while 15.5 and 15.75 both
    // go down to 15. Plain truncation would put the early key on frame 9, and rounding would move
    // the other two to 16.
    const int frames[] = {0, 10, 15, 20};
    // X from its curve at each key's time, Y the property's 2; the rotation ramps from 0 at
    // frame 10 to 90 at 20 (about 49.5 degrees at the frame-15 key, taken at frame 15.5).
    const double x[] = {0.0, 10.0, 12.0, 14.0};
    // The ramp starts one tick before frame 10, so it is 10 frames and one tick long, and at frame
    // 15.5 it has run 5.5 frames and one tick. That gives 90 * 0.55, about 49.5 degrees. X at the
    // same key is 12, the value at 15.5, and not the 14 of 15.75.
    const double angle[] = {0.0, 0.0, 90.0 * (5.5 * 1539538600.0 + 1) / (10 * 1539538600.0 + 1),
                            90.0};
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].first, frames[i]);
        const CQuorinMatrix& m = keys[i].second;
        EXPECT_NEAR(m(0, 3), x[i], 1e-9);
        EXPECT_NEAR(m(1, 3), 2.0, 1e-9);
        EXPECT_NEAR(m(2, 3), 0.0, 1e-9);
        const double radians = angle[i] * M_PI / 180.0;
        // For a turn about Z the first column is (cos, sin, 0), so these two elements fix both the
        // size and the direction of the angle.
        EXPECT_NEAR(m(0, 0), std::cos(radians), 1e-7);
        EXPECT_NEAR(m(1, 0), std::sin(radians), 1e-7);
    }
    // The key at frame 0 holds what the static conversion put into the transform.
    const CQuorinMatrix& placed = mover->GetTransform()->GetMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(keys[0].second(r, c), placed(r, c), 1e-12);
    // The last transform key sets the end of the animation: the rotation's key at frame 20, later
    // than the last X key.
    EXPECT_EQ(CQuorinKeyFrameManager::GetInstance()->GetEndFrame(), 20);

    // The child's key holds its transform under the moved parent, not its world matrix.
    const auto childKeys = TransformKeys(child);
    // Child has one key, at frame 10, where Mover stands at (10, 2, 0) without a turn yet. Child's
    // world position is then (15, 2, 0), so the 5 and 0 below can only come from a matrix relative
    // to the parent.
    ASSERT_EQ(childKeys.size(), 1u);
    EXPECT_EQ(childKeys[0].first, 10);
    EXPECT_NEAR(childKeys[0].second(0, 3), 5.0, 1e-9);
    EXPECT_NEAR(childKeys[0].second(1, 3), 0.0, 1e-9);

    // An animated null is a transform node only: no keys.
    CQuorinSceneNode* lamp = FindNode(document, "Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(CQuorinKeyFrameManager::GetInstance()->HasKeys(lamp->GetTransform()->GetID()));
}

// Uses the same scene as the test above and turns off just the first option, so the curves are
// there to be read and the missing keys are due to the option.
TEST_F(FbxReaderTest, WithoutAnimationTheManagerStaysEmpty)
{
    const std::string path = WriteFile(m_folder, "still.fbx", AnimatedScene());
    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(false, false, CQuorinString(path.c_str()));
    ASSERT_NE(document, nullptr);
    CQuorinSceneNode* mover = FindNode(document, "Mover");
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(CQuorinKeyFrameManager::GetInstance()->HasKeys(mover->GetTransform()->GetID()));
    EXPECT_EQ(CQuorinKeyFrameManager::GetInstance()->GetEndFrame(), 0);
    // The static placement is the file's property value.
    EXPECT_NEAR(mover->GetTransform()->GetMatrix()(1, 3), 2.0, 1e-12);
}

// Builds one triangle with the points (0, 0, 0), (1, 0, 0) and (0, 1, 0) and two blend shape
// channels, one driven by a curve and one fixed. The last corner of a polygon is stored as -(index
// + 1), so the -3 is point 2 and closes the triangle.
std::string ShapedScene()
{
    constexpr long long kFrame = 1539538600LL; // 1/30 s
    // A shape lists the control points it moves and an X, Y, Z offset for each. The second channel
    // has as many full weights as its shape has points, so they act as a share per point: point 0
    // moves by 50 % of (2, 0, 0), point 2 by 100 % of (0, 4, 0).
    const std::string objects =
        Model(1, "Blob", "Mesh", kInherit) +
        " Geometry: 10, \"Geometry::Blob\", \"Mesh\" {\n"
        "  Vertices: *9 {\n   a: 0,0,0,1,0,0,0,1,0\n  }\n"
        "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n"
        " Deformer: 50, \"Deformer::Keys\", \"BlendShape\" {\n  Version: 100\n }\n"
        // Animated from 0 % at frame 0 to 100 % at frame 10; lifts point 1 by 3.
        " Deformer: 51, \"SubDeformer::Lift\", \"BlendShapeChannel\" {\n  Version: 100\n"
        "  DeformPercent: 0\n  FullWeights: *1 {\n   a: 100\n  }\n }\n"
        " Geometry: 52, \"Geometry::Lift\", \"Shape\" {\n  Version: 100\n"
        "  Indexes: *1 {\n   a: 1\n  }\n  Vertices: *3 {\n   a: 0,0,3\n  }\n }\n"
        // Fixed at 100 %, with a percentage per index as Blender writes them.
        " Deformer: 53, \"SubDeformer::Half\", \"BlendShapeChannel\" {\n  Version: 100\n"
        "  DeformPercent: 100\n  FullWeights: *2 {\n   a: 50,100\n  }\n }\n"
        " Geometry: 54, \"Geometry::Half\", \"Shape\" {\n  Version: 100\n"
        "  Indexes: *2 {\n   a: 0,2\n  }\n  Vertices: *6 {\n   a: 2,0,0,0,4,0\n  }\n }\n"
        " AnimationStack: 20, \"AnimStack::Lift\", \"\" {\n }\n"
        " AnimationLayer: 21, \"AnimLayer::Base\", \"\" {\n }\n"
        " AnimationCurveNode: 30, \"AnimCurveNode::DeformPercent\", \"\" {\n }\n"
        " AnimationCurve: 40, \"AnimCurve::\", \"\" {\n"
        "  KeyTime: *2 {\n   a: 0," +
        std::to_string(10 * kFrame) + "\n  }\n  KeyValueFloat: *2 {\n   a: 0,100\n  }\n }\n";
    // The chain runs from shape to channel to blend shape to mesh to model. The curve node is tied
    // to channel 51 alone, so channel 53 stays at its DeformPercent of 100 for the whole take.
    const std::string connections =
        " C: \"OO\",1,0\n C: \"OO\",10,1\n C: \"OO\",50,10\n C: \"OO\",51,50\n C: \"OO\",52,51\n"
        " C: \"OO\",53,50\n C: \"OO\",54,53\n C: \"OO\",21,20\n C: \"OO\",30,21\n"
        " C: \"OP\",30,51, \"DeformPercent\"\n C: \"OP\",40,30, \"d|DeformPercent\"\n";
    return Scene74(objects, connections);
}

TEST_F(FbxReaderTest, BlendShapesBecomeOneVertexKeyPerFrame)
{
    const std::string path = WriteFile(m_folder, "shaped.fbx", ShapedScene());
    CQuorinFbxReader reader;
    // The curve has keys at frames 0 and 10 only, yet every frame between them gets a vertex key,
    // because the shape is sampled frame by frame.
    const auto keys = ImportVertexKeys(reader, path, "Blob");
    // Frames 0 to 10, the last keyed frame of the take, each with its own key.
    ASSERT_EQ(keys.size(), 11u);
    for (std::size_t frame = 0; frame < keys.size(); ++frame)
    {
        SCOPED_TRACE(frame);
        // The static_cast below isn't checked at run time, so the kind must be known to be
        // vertices before the key is used as such.
        ASSERT_EQ(keys[frame]->GetKind(), CQuorinKeyFrameData::kKindVertices);
        EXPECT_EQ(keys[frame]->GetFirstFrame(), static_cast<int>(frame));
        EXPECT_EQ(keys[frame]->GetLastFrame(), static_cast<int>(frame));
        const auto storage =
            static_cast<CQuorinKeyFrameDataVertices*>(keys[frame])->GetCurrentStorage();
        ASSERT_NE(storage, nullptr);
        ASSERT_EQ(storage->GetCount(), 3);
        // Point 0 half of (2, 0, 0), point 2 all of (0, 4, 0); point 1 lifted by 3 · f / 10.
        const double expected[3][3] = {
            {1, 0, 0}, {1, 0, 0.3 * static_cast<double>(frame)}, {0, 5, 0}};
        // At frame 5 the curve stands at 50 %, so point 1 is at (1, 0, 1.5). Points 0 and 2 are
        // the same at each frame, at (1, 0, 0) and (0, 5, 0), as their channel has no curve.
        for (int v = 0; v < 3; ++v)
        {
            const CQuorin3DVertex* vertex = storage->Get(v);
            EXPECT_NEAR(vertex->GetX(), expected[v][0], 1e-9);
            EXPECT_NEAR(vertex->GetY(), expected[v][1], 1e-9);
            EXPECT_NEAR(vertex->GetZ(), expected[v][2], 1e-9);
        }
    }
    // Vertex keys leave the end frame alone; the static vertices stay the control points.
    EXPECT_EQ(CQuorinKeyFrameManager::GetInstance()->GetEndFrame(), 0);
    CQuorin3DVectorsTable* vertices = OnlyObjectVertices(reader.GetState()->GetDocument(), "Blob");
    ASSERT_NE(vertices, nullptr);
    EXPECT_DOUBLE_EQ(vertices->GetVector(1)->GetZ(), 0.0);

    // Without animation nothing is sampled.
    CQuorinFbxReader still;
    // The key frame manager is one instance shared by both readers, so the check below asks for
    // the ID of this import's own vertex table and not whether there are keys at all.
    CQuorinDocument* plain = still.ImportWithOptions(false, false, CQuorinString(path.c_str()));
    CQuorin3DVectorsTable* plainVertices = OnlyObjectVertices(plain, "Blob");
    ASSERT_NE(plainVertices, nullptr);
    EXPECT_FALSE(CQuorinKeyFrameManager::GetInstance()->HasKeys(plainVertices->GetID()));
}

// The loop checks no result. What it tests is that the import returns for a file cut anywhere,
// inside a name, a number or an array.
TEST_F(FbxReaderTest, CutAnimatedFilesImportCleanly)
{
    // Lengths run 0, 11, 22 and so on, always below the full size, so the empty file is covered
    // and the whole one is not. The step keeps the number of imports down while the cuts still
    // fall in all kinds of places.
    for (const std::string& text : {AnimatedScene(), ShapedScene()})
        for (std::size_t length = 0; length < text.size(); length += 11)
        {
            const std::string path = WriteFile(m_folder, "cut.fbx", text.substr(0, length));
            CQuorinFbxReader reader;
            // Whatever part is read converts; a damaged one gives no document or an empty one.
            reader.ImportWithOptions(true, false, CQuorinString(path.c_str()));
        }
    // A shape naming control points the mesh lacks, and offsets cut short, move nothing.
    std::string damaged = ShapedScene();
    // Point 7 is past the mesh's three points and -1 is below the first, so both ends of the range
    // are tried. The 7 is the length of the text searched for and must change with it; if the text
    // is no longer found, replace throws std::out_of_range and the test fails.
    damaged.replace(damaged.find("a: 0,2\n"), 7, "a: 7,-1\n");
    // With two numbers left, the offset of the shape's one point has no Z, so the point must stay
    // where it is. The 17 characters replaced are again exactly the text searched for.
    damaged.replace(damaged.find("*3 {\n   a: 0,0,3\n"), 17, "*2 {\n   a: 0,0\n");
    const std::string path = WriteFile(m_folder, "damaged-shape.fbx", damaged);
    CQuorinFbxReader reader;
    const auto keys = ImportVertexKeys(reader, path, "Blob");
    // The DeformPercent curve is undamaged, so the frames are still sampled from 0 to 10, though
    // no point moves.
    ASSERT_EQ(keys.size(), 11u);
    // Frame 10 is where the lift is at 100 %. With the shapes whole, the three values below would
    // be 1, 3 and 5; here they are the mesh's own 0, 0 and 1.
    const auto storage = static_cast<CQuorinKeyFrameDataVertices*>(keys[10])->GetCurrentStorage();
    ASSERT_EQ(storage->GetCount(), 3);
    EXPECT_DOUBLE_EQ(storage->Get(0)->GetX(), 0.0);
    EXPECT_DOUBLE_EQ(storage->Get(1)->GetZ(), 0.0);
    EXPECT_DOUBLE_EQ(storage->Get(2)->GetY(), 1.0);
}

// Every failure gives no document and a reason; a damaged body too, so that no empty scene
// takes the place of an older output.
TEST_F(FbxReaderTest, FailuresGiveNoDocumentAndAReason)
{
    // One reader goes through all the cases, so each failure must also replace the reason left by
    // the one before it.
    CQuorinFbxReader reader;
    // Neither the model nor the object list is closed, so the text ends inside the body although
    // its header is good.
    const std::string damagedBody =
        "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::A\", \"Null\" {\n";
    // Each case pairs a path with a piece of the reason expected for it. The version in the last
    // one is 2^64, one more than an unsigned 64-bit number can hold; the message must show it as
    // written and not wrapped round to 0.
    const std::pair<std::string, const char*> cases[] = {
        {WriteFile(m_folder, "x.fbx", "v 0 0 0\n"), "not an FBX file"},
        {m_folder.pathOf("missing.fbx"), "no such file"},
        {WriteFile(m_folder, "locked.fbx",
                   "; FBX 6.1.0 project file\nObjects: {\n}\nSummary: {\n PasswordProtection: "
                   "1\n}\n"),
         "the file is protected by a password"},
        {WriteFile(m_folder, "damaged.fbx", damagedBody), "at byte"},
        {WriteFile(m_folder, "future.fbx",
                   "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: "
                   "18446744073709551616\n}\n"),
         "FBX version 18446744073709551616 is not supported"},
    };
    for (const auto& [path, reason] : cases)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(reader.ImportWithOptions(false, true, CQuorinString(path.c_str())), nullptr);
        EXPECT_NE(reader.GetFailureReason().find(reason), std::string::npos)
            << reader.GetFailureReason();
        // The import was asked to keep the manager, but a failed one must leave none behind.
        EXPECT_EQ(reader.GetState()->GetSdkManager(), nullptr);
    }
    // A good import clears the reason.
    EXPECT_NE(
        reader.ImportWithOptions(false, true, CQuorinString(DataPath("hand/scene61.fbx").c_str())),
        nullptr);
    EXPECT_EQ(reader.GetFailureReason(), "");
    // Without state, no document.
    reader.FreeState();
    EXPECT_EQ(
        reader.ImportWithOptions(false, true, CQuorinString(DataPath("hand/scene61.fbx").c_str())),
        nullptr);
}

// Runs a program with its error output sent to a file, where the tests look for the message, and
// passes on the result of the support function.
int RunProgram(const std::vector<std::string>& arguments, const std::string& errorFile)
{
    quorin::test::ProgramRedirects redirects;
    redirects.standardError = errorFile;
    return quorin::test::RunProgram(arguments, redirects);
}

// Reads the bytes unchanged, since it also loads binary fixtures. A file that can't be opened
// gives an empty string, so a search in it finds nothing and the check fails with a plain message.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FbxProgramTest, ConvertsEveryFixtureAndWritesNothingForOtherFiles)
{
    support::TempFolder folder("fbxprogram-");
    int index = 0;
    for (const char* fixture :
         {"blender/nodes_mZ_Y.fbx", "blender/nodes_mX_mY.fbx", "assimp/two_materials_ascii.fbx",
          "assimp/two_materials_binary.fbx", "hand/scene61.fbx", "blender/meshes.fbx",
          "assimp/textured_ascii.fbx", "assimp/textured_binary.fbx", "hand/mesh61.fbx",
          "hand/offset74.fbx", "blender/animated.fbx"})
    {
        SCOPED_TRACE(fixture);
        // The running number gives each fixture its own output, so a file left by an earlier
        // conversion can't pass for the result of a later one.
        const std::string obj = folder.pathOf("out" + std::to_string(index++) + ".obj");
        EXPECT_EQ(RunProgram({QUORIN_FBX_PROGRAM, "unused", DataPath(fixture), obj},
                             folder.pathOf("err.txt")),
                  0);
        EXPECT_TRUE(std::filesystem::exists(obj));
        // The material file stands beside the OBJ file with the last four characters exchanged:
        // out0.obj goes with out0.mtl.
        EXPECT_TRUE(std::filesystem::exists(obj.substr(0, obj.size() - 4) + ".mtl"));
    }
    const std::string text = folder.pathOf("plain.fbx");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // program is started.
    std::ofstream(text) << "not an FBX file\n";
    const std::string obj = folder.pathOf("plain.obj");
    // The program returns 0 for a file it can't convert too. Its exit status doesn't tell success
    // from failure; the missing output and the message on standard error do.
    EXPECT_EQ(RunProgram({QUORIN_FBX_PROGRAM, "unused", text, obj}, folder.pathOf("err.txt")), 0);
    EXPECT_FALSE(std::filesystem::exists(obj));
    EXPECT_NE(ReadText(folder.pathOf("err.txt")).find("not an FBX file"), std::string::npos);

    // A damaged body: the message names the byte, and nothing is written.
    const std::string damaged = folder.pathOf("damaged.fbx");
    // The array announces two values and holds one. The header is good, so the error lies in the
    // body and the message has to give its position.
    std::ofstream(damaged) << "; FBX 7.4.0 project file\nObjects: {\n A: *2 { a: 1 }\n}\n";
    const std::string damagedObj = folder.pathOf("damaged.obj");
    EXPECT_EQ(
        RunProgram({QUORIN_FBX_PROGRAM, "unused", damaged, damagedObj}, folder.pathOf("err.txt")),
        0);
    EXPECT_FALSE(std::filesystem::exists(damagedObj));
    // The array starts at byte 40: 25 bytes of comment line, 11 of "Objects: {", " A: ".
    EXPECT_NE(ReadText(folder.pathOf("err.txt")).find("at byte 40"), std::string::npos)
        << ReadText(folder.pathOf("err.txt"));
}

// Run from a folder of its own, with the output elsewhere, on files from other machines: the
// texture lines name the images beside the FBX file, from the MTL file's folder. mesh61.fbx
// (6.1) names "C:\maps\wood.png", which is not here, and "maps\wood.png" beside it.
TEST(FbxProgramTest, TextureLinesNameTheImagesBesideTheFile)
{
    // The lines value is compared with the count ExpectTextureLinesResolve returns. It isn't the
    // number of images: the first two fixtures have three images and a count of 1.
    const struct
    {
        const char* fixture;
        std::vector<std::string> images;
        std::size_t lines;
    } cases[] = {
        {"assimp/textured_ascii.fbx", {"colour.png", "bump.png", "opacity.png"}, 1},
        {"assimp/textured_binary.fbx", {"colour.png", "bump.png", "opacity.png"}, 1},
        {"hand/mesh61.fbx", {"maps/wood.png", "stone.png"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        const quorin::test::ElsewhereFolders folders;
        folders.CopyIn(DataPath(c.fixture), "model.fbx");
        std::vector<std::filesystem::path> images;
        // The images are made before the program runs, beside model.fbx, so that it can find them
        // there. Their paths are kept as the files the texture lines must lead to.
        for (const std::string& image : c.images)
            images.push_back(folders.MakeIn(image));
        quorin::test::ProgramRedirects redirects;
        redirects.workingFolder = folders.Work();
        redirects.standardError = folders.Out("err.txt");
        ASSERT_EQ(
            quorin::test::RunProgram({QUORIN_FBX_PROGRAM, "unused", folders.InArgument("model.fbx"),
                                      folders.OutArgument("model.obj")},
                                     redirects),
            0);
        EXPECT_EQ(quorin::test::ExpectTextureLinesResolve(folders.Out("model.mtl"), images),
                  c.lines);
    }
}

// Describes this program to the checks shared by the converters: what to run, a fixture that
// converts, and the messages to expect for input that fails. What is particular to the FBX program
// belongs here, not in the tests below.
quorin::test::ConverterUnderTest FbxConverter()
{
    quorin::test::ConverterUnderTest fbx;
    fbx.program = QUORIN_FBX_PROGRAM;
    fbx.fixture = DataPath("assimp/two_materials_binary.fbx");
    fbx.extension = ".fbx";
    const std::string whole = ReadText(fbx.fixture);
    // The first half of a binary file keeps its header, so it is recognised as FBX and fails
    // later, in the body. That is why its reason names a byte, while foreign input is turned down
    // as no FBX file.
    fbx.cutBytes = whole.substr(0, whole.size() / 2);
    fbx.foreignReason = "not an FBX file";
    fbx.cutReason = " at byte ";
    return fbx;
}

TEST(FbxProgramSafety, OutputsNamingTheInputAreRefused)
{
    quorin::test::ExpectOutputsNamingTheInputRefused(FbxConverter());
}

TEST(FbxProgramSafety, FailedReadsWriteNothingAndSayWhy)
{
    quorin::test::ExpectFailedReadsToWriteNothing(FbxConverter());
}

TEST(FbxProgramSafety, InputsThatAreNoRegularFileAreReadOnceWithinTheBudget)
{
    quorin::test::ExpectInputsThatAreNoRegularFileRead(FbxConverter());
}

TEST(FbxProgramSafety, ShortCommandLinesPrintUsage)
{
    quorin::test::ExpectShortCommandLinesToPrintUsage(FbxConverter());
}

TEST(FbxProgramSafety, NoFileIsWrittenThroughALink)
{
    quorin::test::ExpectNoFileWrittenThroughALink(FbxConverter());
}

TEST(FbxProgramSafety, OutputsWithoutAFileNameAreRefused)
{
    quorin::test::ExpectOutputsWithoutAFileNameRefused(FbxConverter());
}

TEST(FbxProgramSafety, OutputsStayTheirOwnWithoutStandardStreamsAndKeepTheirModes)
{
    quorin::test::ExpectOutputsToStayTheirOwn(FbxConverter());
}

// One geometry of 2^18 triangles, its corners a zlib stream of a few kilobytes, used by
// `nodes` models.
fbxreadertest::Bytes SharedGeometryFile(int nodes)
{
    using fbxreadertest::FbxRecordBuilder;
    using fbxreadertest::ObjectName;
    // 2^18 is 262144 triangles, or 786432 corner indices. At four bytes each they take 3 MiB
    // unpacked, but as one triangle repeated they compress to a few kilobytes.
    constexpr std::uint32_t kTriangles = 1u << 18;
    fbxreadertest::Bytes vertices;
    for (double coordinate : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0})
    {
        // Put writes the low bytes of an integer, so the double's bit pattern is copied into one
        // first. Converting the value would write the integer 1 where the file needs the eight
        // bytes of 1.0.
        std::uint64_t bits;
        std::memcpy(&bits, &coordinate, 8);
        FbxRecordBuilder::Put(vertices, bits, 8);
    }
    // compressBound gives the largest size the result can have, and compress then puts the real
    // length into size. Cutting the buffer to it keeps unused bytes out of the file's array.
    uLongf size = compressBound(static_cast<uLong>(vertices.size()));
    fbxreadertest::Bytes stream(size);
    compress(stream.data(), &size, vertices.data(), static_cast<uLong>(vertices.size()));
    stream.resize(size);
    FbxRecordBuilder objects("Objects");
    // The counts 9 and 3 * kTriangles are numbers of elements after unpacking, not of stored
    // bytes, and must agree with what the two streams hold. The geometry has the id 100.
    objects.Child(
        FbxRecordBuilder("Geometry")
            .Long(100)
            .String(ObjectName("G", "Geometry"))
            .String("Mesh")
            .Child(FbxRecordBuilder("Vertices").CompressedArray('d', 9, stream))
            .Child(FbxRecordBuilder("PolygonVertexIndex")
                       .CompressedArray('i', 3 * kTriangles,
                                        fbxreadertest::ZlibInts({0, 1, -3}, kTriangles))));
    FbxRecordBuilder connections("Connections");
    connections.Child(FbxRecordBuilder("C").String("OO").Long(100).Long(1));
    // The models get the ids 1 to nodes, so nodes must stay below 100 or a model would take the
    // geometry's id. Each model is linked to the root and the one geometry to each model; no mesh
    // data is copied in the file.
    for (int n = 0; n < nodes; ++n)
    {
        objects.Child(FbxRecordBuilder("Model")
                          .Long(1 + n)
                          .String(ObjectName("M" + std::to_string(n), "Model"))
                          .String("Mesh"));
        connections.Child(FbxRecordBuilder("C").String("OO").Long(1 + n).Long(0));
        connections.Child(FbxRecordBuilder("C").String("OO").Long(100).Long(1 + n));
    }
    FbxRecordBuilder version("FBXHeaderExtension");
    version.Child(FbxRecordBuilder("FBXVersion").Long(7400));
    // The records are written in the order listed here, so the version comes first though it is
    // built last.
    return fbxreadertest::FbxBinaryFile({version, objects, connections});
}

// A geometry that many nodes use is drawn once per node: the scene is counted before anything
// is made. Under one node it converts; under twenty (2^18 triangles each, 2.2 GiB of scene
// from a file of a few kilobytes) it is refused at once: no document, and the program writes
// nothing and names the file.
TEST(FbxProgramTest, GeometryUsedByManyNodesIsCountedBeforeConverting)
{
    support::TempFolder folder("fbxprogram-");
    const auto write = [&](const std::string& name, const fbxreadertest::Bytes& bytes)
    {
        const std::string path = folder.pathOf(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::string once = write("once.fbx", SharedGeometryFile(1));
    const std::string many = write("many.fbx", SharedGeometryFile(20));
    // The file has to be small for the test to mean anything: its size gives no hint of the scene
    // it unpacks to.
    EXPECT_LT(std::filesystem::file_size(many), 16u * 1024u);

    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(false, false, CQuorinString(once.c_str()));
    ASSERT_NE(document, nullptr);
    CQuorin3DVectorsTable* vertices = OnlyObjectVertices(document, "M0");
    ASSERT_NE(vertices, nullptr);
    // 3 << 18 is 786432, three corners for each of the 262144 triangles, though the file holds
    // just three control points. The table grows with the corners, which is why the number of
    // triangles decides the size of the scene.
    EXPECT_EQ(vertices->GetVectorsCount(), 3 << 18);
    EXPECT_LE(reader.GetState()->GetPlannedBytes(), support::kExpansionBudget);

    // A steady clock isn't moved by changes of the system time, so the span measured here can't
    // come out too short or too long because of one.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.ImportWithOptions(false, false, CQuorinString(many.c_str())), nullptr);
    EXPECT_NE(reader.GetState()->GetRefusal().find("MiB a conversion may use"), std::string::npos);
    // Converting would build a few gigabytes; counting stops that at once.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              30.0);

    const std::string obj = folder.pathOf("many.obj");
    // A refused scene ends like a damaged file: status 0, no output, and the reason on standard
    // error, here with the input's path in quotes.
    EXPECT_EQ(RunProgram({QUORIN_FBX_PROGRAM, "unused", many, obj}, folder.pathOf("err.txt")), 0);
    EXPECT_FALSE(std::filesystem::exists(obj));
    EXPECT_NE(ReadText(folder.pathOf("err.txt")).find("\"" + many + "\": its scene would take"),
              std::string::npos);
}

} // namespace
