// Node trees and world matrices of files written by Blender and assimp, compared with what
// those tools say about the same scenes.
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace
{

using fbxtest::LoadedScene;

// Each line holds a name and sixteen numbers, separated by white space, so a name can't contain a
// space. A later line with the same name replaces the earlier one, and a file that can't be opened
// gives an empty map.
std::map<std::string, std::array<double, 16>> ReadWorldMatrices(const std::string& path)
{
    std::map<std::string, std::array<double, 16>> result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // Starts at zero, so the entries a short line does not reach stay zero.
        std::array<double, 16> m{};
        for (double& value : m)
            fields >> value;
        result[name] = m;
    }
    return result;
}

// The parameter is the name of a scene file in the "blender" data folder.
class BlenderAxesTest : public testing::TestWithParam<const char*>
{
};

// Runs once for each file. All of them are held against the same matrices, so the axis setting a
// file was written with must not show after ConvertToZUp.
TEST_P(BlenderAxesTest, WorldMatricesEqualBlendersInEveryAxisSetting)
{
    const auto expected = ReadWorldMatrices(fbxtest::DataPath("blender/nodes_world.txt"));
    // Also stops the test when the text file is missing, as the map would then be empty.
    ASSERT_EQ(expected.size(), 4u);
    LoadedScene loaded(fbxtest::DataPath(std::string("blender/") + GetParam()));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // Must come before the matrices are read, since it changes the scene in place to the axes the
    // expected values are in.
    loaded.ConvertToZUp();

    // The tree: Root (a null) holds Child, which holds Grandchild; the camera is a root too.
    KFbxNode* root = loaded.FindNode("Root");
    KFbxNode* child = loaded.FindNode("Child");
    KFbxNode* grandchild = loaded.FindNode("Grandchild");
    KFbxNode* camera = loaded.FindNode("Cam");
    ASSERT_TRUE(root && child && grandchild && camera);
    EXPECT_EQ(root->GetParent(), loaded.scene->GetRootNode());
    EXPECT_EQ(child->GetParent(), root);
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(camera->GetParent(), loaded.scene->GetRootNode());
    EXPECT_EQ(root->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eNULL);
    EXPECT_EQ(child->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eMESH);
    EXPECT_EQ(grandchild->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eMESH);
    EXPECT_EQ(camera->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eCAMERA);

    for (const char* name : {"Root", "Child", "Grandchild"})
    {
        SCOPED_TRACE(name);
        const KFbxXMatrix global = loaded.FindNode(name)->GetGlobalFromCurrentTake(KTime(0));
        const auto& m = expected.at(name);
        // The text lists each matrix row by row: entry (1, 3) is number 4 * 1 + 3 = 7, counted
        // from zero.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(global.GetColumnForm(r, c), m[static_cast<std::size_t>(4 * r + c)],
                            1e-5)
                    << "entry " << r << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(SixSettings, BlenderAxesTest,
                         testing::Values("nodes_mZ_Y.fbx", "nodes_Y_Z.fbx", "nodes_mY_Z.fbx",
                                         "nodes_Z_Y.fbx", "nodes_X_Z.fbx", "nodes_mX_mY.fbx"));

} // namespace
