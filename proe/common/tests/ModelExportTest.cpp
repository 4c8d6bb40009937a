// The part and per-component export steps: which surfaces each build writes, part numbers in
// the order met, and each instance placed by its own matrix.
#include "proe/common/ModelExport.h"

#include "platform/protoolkit/ProModelStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

// Gives the whole file as text, or an empty string if it cannot be opened.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shown and a hidden triangle, without an appearance: the part's default material.
const char* const kBracket = R"({"type": "part", "surfaces": [
  {"id": 1, "mesh": {"points": [[1,0,0],[2,0,0],[1,1,0]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
                     "triangles": [[0,1,2]]}},
  {"id": 2, "hidden": true,
   "mesh": {"points": [[2,0,0],[3,0,0],[2,1,0]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
            "triangles": [[0,1,2]]}}]})";

// Writes the models into one folder and the exports into another. The same state serves every Run
// of a test, so whatever StartExport does not reset carries over from one export to the next.
class ModelExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Models of an earlier test must not stay in the session, because the names are the same
        // in each test.
        protoolkit::ResetSession();
        std::ofstream(models.pathOf("bracket.prt")) << kBracket;
        // The bracket twice, the second moved by 10 in y, and a sub-assembly holding it once.
        std::ofstream(models.pathOf("frame.asm")) << R"({"type": "assembly", "features": [
          {"id": 5, "model": "bracket"}]})";
        // The translation stands in the fourth row of a matrix: [0,10,0,1] moves a point by 10 in
        // y, so (1,0,0) becomes (1,10,0).
        std::ofstream(models.pathOf("drive.asm")) << R"({"type": "assembly", "features": [
          {"id": 3, "model": "bracket"},
          {"id": 4, "model": "bracket", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,10,0,1]]},
          {"id": 6, "model": "frame", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,5,1]]}]})";
        state.chordHeight = 0.1;
        state.angleControl = 0.5;
        // With this axis the coordinates reach the file unturned, so the expected vertices can be
        // read straight off the meshes and matrices.
        state.upAxis = 5;
    }
    void TearDown() override { protoolkit::ResetSession(); }

    // Widens the path character by character, which is right for plain ASCII paths. A failed load
    // is recorded and gives a null model.
    ProMdl Load(const std::string& name)
    {
        const std::string path = models.pathOf(name);
        ProMdl model = nullptr;
        EXPECT_EQ(ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &model),
                  PRO_TK_NO_ERROR);
        return model;
    }

    // Exports one model from start to finish and returns the text of the OBJ file. Both outputs
    // are opened before StartExport and committed before the file is read back. The ending of the
    // name decides between the assembly walk and the single part.
    std::string Run(proe::ProeBuild build, const char* name)
    {
        EXPECT_TRUE(state.obj.open(out.pathOf("x.obj")));
        EXPECT_TRUE(state.mtl.open(out.pathOf("x.mtl")));
        state.StartExport();
        ProMdl model = Load(name);
        if (std::string(name).find(".asm") != std::string::npos)
            proe::ExportAssembly(state, build, model, nullptr);
        else
            EXPECT_EQ(proe::ExportPart(state, build, model), PRO_TK_NO_ERROR);
        EXPECT_TRUE(state.obj.commit());
        EXPECT_TRUE(state.mtl.commit());
        return ReadFile(out.pathOf("x.obj"));
    }

    support::TempFolder models, out;
    proe::ImportState state;
};

// A face names its corners as vertex//normal, counted from 1 through the whole file.
const char* const kShown = "v 1 0 0\nv 2 0 0\nv 1 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                           "\nusemtl  pro_default_mtl_0\nf 1//1 2//2 3//3\n\n";
// Valid only after kShown: the first surface used up numbers 1 to 3, so this one starts at 4.
const char* const kHidden = "v 2 0 0\nv 3 0 0\nv 2 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                            "\nusemtl  pro_default_mtl_0\nf 4//4 5//5 6//6\n\n";

// All four builds run on the same state, and the indices must start at 1 again in each export.
TEST_F(ModelExport, PartOnItsOwnKeepsHiddenSurfacesExceptInThePlugin)
{
    const std::pair<proe::ProeBuild, std::string> cases[] = {
        {proe::ProeBuild::Quillon4, std::string(kShown) + kHidden},
        {proe::ProeBuild::Quillon3, std::string(kShown) + kHidden},
        {proe::ProeBuild::Quillon2, std::string(kShown) + kHidden},
        {proe::ProeBuild::Plugin, kShown},
    };
    for (const auto& [build, expected] : cases)
    {
        EXPECT_EQ(Run(build, "bracket.prt"), expected) << static_cast<int>(build);
        // A part exported on its own takes no number from the counter, hence the 0 at the end of
        // its material name.
        EXPECT_EQ(state.partNumber, 0);
    }
}

// Both builds walk the same assembly. Vertices are written anew for each instance, already placed,
// while the material name repeats with the part number. Quillon4 gives 3 instances of one surface
// and 9 vertices, Quillon3 gives 3 of two surfaces and 18, with both surfaces of an instance
// before the next instance.
TEST_F(ModelExport, ComponentsShareTheirPartNumberWithTheirOwnMatrices)
{
    // The bracket is one part wherever it is met: part 1 in the first export; the
    // sub-assembly's instance lies at z = 5. Quillon4 leaves the hidden surface out.
    EXPECT_EQ(Run(proe::ProeBuild::Quillon4, "drive.asm"),
              "v 1 0 0\nv 2 0 0\nv 1 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_1\nf 1//1 2//2 3//3\n\n"
              "v 1 10 0\nv 2 10 0\nv 1 11 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_1\nf 4//4 5//5 6//6\n\n"
              "v 1 0 5\nv 2 0 5\nv 1 1 5\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_1\nf 7//7 8//8 9//9\n\n");
    // Three instances use the material, yet it is defined once.
    EXPECT_EQ(ReadFile(out.pathOf("x.mtl")),
              "newmtl  pro_default_mtl_1\nKa 0.3 0.3 0.3\nKd 0.3 0.3 0.3\nKs 0.6 0.6 0.6\n\n\n");

    // Quillon3 keeps it; the part counter goes on across exports, so the bracket is part 2.
    EXPECT_EQ(Run(proe::ProeBuild::Quillon3, "drive.asm"),
              "v 1 0 0\nv 2 0 0\nv 1 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_2\nf 1//1 2//2 3//3\n\n"
              "v 2 0 0\nv 3 0 0\nv 2 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_2\nf 4//4 5//5 6//6\n\n"
              "v 1 10 0\nv 2 10 0\nv 1 11 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_2\nf 7//7 8//8 9//9\n\n"
              "v 2 10 0\nv 3 10 0\nv 2 11 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_2\nf 10//10 11//11 12//12\n\n"
              "v 1 0 5\nv 2 0 5\nv 1 1 5\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_2\nf 13//13 14//14 15//15\n\n"
              "v 2 0 5\nv 3 0 5\nv 2 1 5\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "\nusemtl  pro_default_mtl_2\nf 16//16 17//17 18//18\n\n");
}

} // namespace
