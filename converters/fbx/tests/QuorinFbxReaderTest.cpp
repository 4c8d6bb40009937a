// The FBX reader and the QuorinFBXTest program on fixtures of Blender, assimp and by hand.
#include "converters/fbx/QuorinFbxReader.h"
#include "converters/fbx/QuorinFbxReaderState.h"
#include "converters/fbx/tests/FbxReaderTestSupport.h"
#include "core/QuorinDocument.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>


namespace
{

using fbxreadertest::DataPath;
using fbxreadertest::FindNode;

std::string WriteFile(const support::TempFolder& folder, const std::string& name,
                      const std::string& text)
{
    const std::string path = folder.pathOf(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> RootNames(CQuorinDocument* document)
{
    std::vector<CQuorinSceneNode*> roots;
    document->GetRootNodes(roots);
    std::vector<std::string> names;
    for (CQuorinSceneNode* node : roots)
        names.push_back(node->GetName().ToNarrow());
    return names;
}

class FbxReaderTest : public quorin::test::CoreTest
{
protected:
    support::TempFolder m_folder{"fbxreader-"};
};

TEST_F(FbxReaderTest, BlenderTreeBecomesTransformNodesWithBlendersWorldMatrices)
{
    std::map<std::string, std::array<double, 16>> expected;
    std::ifstream in(DataPath("blender/nodes_world.txt"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        for (double& value : expected[name])
            fields >> value;
    }
    ASSERT_EQ(expected.size(), 4u);

    for (const char* file : {"blender/nodes_mZ_Y.fbx", "blender/nodes_X_Z.fbx"})
    {
        SCOPED_TRACE(file);
        CQuorinFbxReader reader;
        CQuorinDocument* document =
            reader.ImportWithOptions(false, true, CQuorinString(DataPath(file).c_str()));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(RootNames(document), (std::vector<std::string>{"Root", "Cam"}));
        CQuorinSceneNode* root = FindNode(document, "Root");
        CQuorinSceneNode* child = FindNode(document, "Child");
        CQuorinSceneNode* grandchild = FindNode(document, "Grandchild");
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
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(world(r, c), expected[name][static_cast<std::size_t>(4 * r + c)],
                                1e-5);
        }
    }
}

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

std::string Model(int id, const std::string& name, const std::string& subtype,
                  const std::string& properties)
{
    return " Model: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + subtype +
           "\" {\n  Properties70: {\n" + properties + "  }\n }\n";
}

const char* const kInherit = "   P: \"InheritType\", \"enum\", \"\", \"\",1\n";

TEST_F(FbxReaderTest, GroupWithoutAttributeGetsNoNodeAndItsChildIsARootWithItsGlobalMatrix)
{
    const std::string objects =
        Model(1, "Group", "",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",10,0,0\n") +
                  kInherit) +
        Model(2, "Light", "Null",
              std::string("   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n") +
                  kInherit);
    const std::string path =
        WriteFile(m_folder, "group.fbx", Scene74(objects, " C: \"OO\",1,0\n C: \"OO\",2,1\n"));
    CQuorinFbxReader reader;
    CQuorinDocument* document = reader.ImportWithOptions(false, false, CQuorinString(path.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(RootNames(document), std::vector<std::string>{"Light"});
    const CQuorinMatrix world = FindNode(document, "Light")->GetWorldMatrix();
    EXPECT_DOUBLE_EQ(world(0, 3), 11.0);
    EXPECT_DOUBLE_EQ(world(1, 3), 2.0);
    EXPECT_DOUBLE_EQ(world(2, 3), 3.0);
    // Without keeping it, the SDK manager (and the scene the lists point into) is gone.
    EXPECT_EQ(reader.GetState()->GetSdkManager(), nullptr);
}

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
    EXPECT_NEAR(local(0, 3), 2.0, 1e-12);
    EXPECT_NEAR(local(1, 3), 1.0, 1e-12);
    EXPECT_NEAR(local(2, 3), 3.0, 1e-12);
    EXPECT_NEAR(local(1, 0), 1.0, 1e-12);
}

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
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0], nullptr);
    for (std::size_t i = 1; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i], second->GetTransformNode(static_cast<int>(i)));
    // The 6.1 scene: Group holds Box, the camera stands alone; the Y-up file is Z-up now.
    EXPECT_EQ(RootNames(second), (std::vector<std::string>{"Group", "Cam"}));
    const CQuorinMatrix box = FindNode(second, "Box")->GetWorldMatrix();
    EXPECT_NEAR(box(0, 3), 1.0, 1e-12);
    EXPECT_NEAR(box(1, 3), -3.0, 1e-12);
    EXPECT_NEAR(box(2, 3), 7.0, 1e-12);
}

TEST_F(FbxReaderTest, FailuresGiveNoDocumentOrAnEmptyOne)
{
    CQuorinFbxReader reader;
    const std::string notFbx = WriteFile(m_folder, "x.fbx", "v 0 0 0\n");
    EXPECT_EQ(reader.ImportWithOptions(false, true, CQuorinString(notFbx.c_str())), nullptr);
    EXPECT_EQ(reader.Import(CQuorinString(m_folder.pathOf("missing.fbx").c_str())), nullptr);
    const std::string locked = WriteFile(
        m_folder, "locked.fbx",
        "; FBX 6.1.0 project file\nObjects: {\n}\nSummary: {\n PasswordProtection: 1\n}\n");
    EXPECT_EQ(reader.ImportWithOptions(false, true, CQuorinString(locked.c_str())), nullptr);
    // A damaged body: an empty document all the same.
    const std::string damaged =
        WriteFile(m_folder, "damaged.fbx",
                  "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::A\", \"Null\" {\n");
    CQuorinDocument* document =
        reader.ImportWithOptions(false, true, CQuorinString(damaged.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeTransformNode), 1);
    // Without state, no document.
    reader.FreeState();
    EXPECT_EQ(
        reader.ImportWithOptions(false, true, CQuorinString(DataPath("hand/scene61.fbx").c_str())),
        nullptr);
}

using quorin::test::RunProgram;

std::string ReadText(const std::string& path)
{
    return quorin::test::ReadFileText(path);
}

TEST(FbxProgramTest, ConvertsEveryFixtureAndWritesNothingForOtherFiles)
{
    support::TempFolder folder("fbxprogram-");
    int index = 0;
    for (const char* fixture :
         {"blender/nodes_mZ_Y.fbx", "blender/nodes_mX_mY.fbx", "assimp/two_materials_ascii.fbx",
          "assimp/two_materials_binary.fbx", "hand/scene61.fbx", "blender/meshes.fbx",
          "assimp/textured_ascii.fbx", "assimp/textured_binary.fbx", "hand/mesh61.fbx",
          "hand/offset74.fbx"})
    {
        SCOPED_TRACE(fixture);
        const std::string obj = folder.pathOf("out" + std::to_string(index++) + ".obj");
        EXPECT_EQ(RunProgram({QUORIN_FBX_PROGRAM, "unused", DataPath(fixture), obj},
                             folder.pathOf("err.txt")),
                  0);
        EXPECT_TRUE(std::filesystem::exists(obj));
        EXPECT_TRUE(std::filesystem::exists(obj.substr(0, obj.size() - 4) + ".mtl"));
    }
    const std::string text = folder.pathOf("plain.fbx");
    std::ofstream(text) << "not an FBX file\n";
    const std::string obj = folder.pathOf("plain.obj");
    EXPECT_EQ(RunProgram({QUORIN_FBX_PROGRAM, "unused", text, obj}, folder.pathOf("err.txt")), 0);
    EXPECT_FALSE(std::filesystem::exists(obj));
    EXPECT_NE(ReadText(folder.pathOf("err.txt")).find("not an FBX file"), std::string::npos);

    // A damaged body: the message names the byte, and an empty scene is written.
    const std::string damaged = folder.pathOf("damaged.fbx");
    std::ofstream(damaged) << "; FBX 7.4.0 project file\nObjects: {\n A: *2 { a: 1 }\n}\n";
    const std::string damagedObj = folder.pathOf("damaged.obj");
    EXPECT_EQ(
        RunProgram({QUORIN_FBX_PROGRAM, "unused", damaged, damagedObj}, folder.pathOf("err.txt")),
        0);
    EXPECT_TRUE(std::filesystem::exists(damagedObj));
    // The array starts at byte 40: 25 bytes of comment line, 11 of "Objects: {", " A: ".
    EXPECT_NE(ReadText(folder.pathOf("err.txt")).find("at byte 40"), std::string::npos)
        << ReadText(folder.pathOf("err.txt"));
}

} // namespace
