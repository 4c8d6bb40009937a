// The importer programs as a caller starts them, on a stand-in Pro/ENGINEER found through
// private settings, with the OBJ, MTL and log compared with texts worked out by hand from the
// model descriptions (up axis +Y writes a point (x, y, z) as "x -z y").
#include "proe/importer/tests/ImporterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace proe::testing
{
namespace
{

namespace fs = std::filesystem;

int VertexLines(const std::string& obj)
{
    int count = 0;
    for (size_t at = 0; (at = obj.find("\nv ", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

const std::string kPlateMaterial = "newmtl MTL_1\n"
                                   "Ka 0.5 0.25 0.125\n"
                                   "Kd 0.8 0.4 0.2\n"
                                   "Ks 0.2 0.1 0.05\n"
                                   "\n\n";
const std::string kBoltMaterial = "newmtl MTL_2\n"
                                  "Ka 0 0 1\n"
                                  "Kd 0 0 1\n"
                                  "Ks 0 0 0\n"
                                  "\n\n";

using ImporterProgram = ImporterTest;

TEST_F(ImporterProgram, WritesAPartWithItsMaterialsTexturesAndLog)
{
    // A file name with a byte that is not UTF-8 reaches Pro/ENGINEER unchanged.
    const std::string model = models + "/br\xE9"
                                       "cket.prt";
    WriteFile(model, R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 0.5, "diffuse": 0.8, "specular": 0.2,
                               "color": [1, 0.5, 0.25]},
       "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}},
      {"id": 2, "hidden": true,
       "mesh": {"points": [[0, 0, 1], [1, 0, 1], [0, 1, 1]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}},
      {"id": 3, "appearance": {"ambient": 0.2, "diffuse": 0.6, "specular": 0.4,
                               "color": [0.5, 0.5, 0.5],
                               "textures": {"color": {"name": "wood.png", "offset": [0.25, 0],
                                                      "angle": 0, "scale": [2, 1]}}},
       "mesh": {"points": [[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1], [0, 0, 1]],
                "uv": [[0, 0], [1, 0], [1, 1], [0, 1]],
                "triangles": [[0, 1, 2], [0, 2, 3]]}}]})");
    // The user's own trail files stay; the run's own go.
    WriteFile(output + "/trail.txt.1", "mine");
    WriteFile(rendererBin + "/trail.txt.1", "mine too");

    const Outcome outcome = Run({"Quillon4", {"x", model, output + "/bracket.obj"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;

    // Surface 1 has its own appearance; surface 2 (hidden, but a part read on its own writes
    // every surface) has none and neither has the part: the default material of part 0.
    // Surface 3's colour texture: U = 2 (u - 0.5) - 0.25 + 0.5, written U and -v.
    EXPECT_EQ(ReadFile(output + "/bracket.obj"), "mtllib bracket.mtl\n\n"
                                                 "v 0 -0 0\nv 1 -0 0\nv 0 -0 1\n"
                                                 "vn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                                                 "\nusemtl MTL_1\n"
                                                 "f 1//1 2//2 3//3\n\n"
                                                 "v 0 -1 0\nv 1 -1 0\nv 0 -1 1\n"
                                                 "vn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                                                 "\nusemtl  pro_default_mtl_0\n"
                                                 "f 4//4 5//5 6//6\n\n"
                                                 "v 0 -0 0\nv 2 -0 0\nv 2 -0 2\nv 0 -0 2\n"
                                                 "vn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                                                 "vt -0.75 -0\nvt 1.25 -0\nvt 1.25 -1\n"
                                                 "vt -0.75 -1\n"
                                                 "\nusemtl MTL_2\n"
                                                 "f 7/1/7 8/2/8 9/3/9\n"
                                                 "f 7/1/7 9/3/9 10/4/10\n\n");
    EXPECT_EQ(ReadFile(output + "/bracket.mtl"), kPlateMaterial + "newmtl  pro_default_mtl_0\n"
                                                                  "Ka 0.3 0.3 0.3\n"
                                                                  "Kd 0.3 0.3 0.3\n"
                                                                  "Ks 0.6 0.6 0.6\n"
                                                                  "\n\n"
                                                                  "newmtl MTL_2\n"
                                                                  "Ka 0.1 0.1 0.1\n"
                                                                  "Kd 0.3 0.3 0.3\n"
                                                                  "Ks 0.2 0.2 0.2\n"
                                                                  "map_Kd wood.png\n"
                                                                  "\n\n");
    EXPECT_EQ(ReadFile(output + "/bracket.log"), LogHeader(model, output + "/bracket.obj") +
                                                     kConnectionBox + "\n" + kReadingSucceededBox +
                                                     "\n" + kGeneratingSucceededBox + "\n" +
                                                     kClosingBox + "\n");

    EXPECT_FALSE(ProeLeft());
    EXPECT_EQ(ReadFile(output + "/trail.txt.1"), "mine");
    EXPECT_EQ(ReadFile(rendererBin + "/trail.txt.1"), "mine too");
    EXPECT_FALSE(fs::exists(rendererBin + "/trail.txt.2")) << "the run's trail is removed";
    EXPECT_GE(outcome.took, std::chrono::milliseconds(2000)) << "the pause before the cleanup";
}

TEST_F(ImporterProgram, WalksAnAssemblyAsEachBuildDoes)
{
    // drive.asm: the plate at (0, 0, 5); sub.asm at (0, 10, 0) with the bolt at (1, 0, 0);
    // the plate again at (2, 0, 0); the bolt invisible at (0, 0, -1), hidden at (0, 0, -2) and
    // out of the representation; a feature that is no component. The bolt's second surface is
    // hidden; its material is the part's.
    const std::vector<Outcome> outcomes =
        Run({{"Quillon4", {"x", models + "/drive.asm", output + "/q4.obj"}},
             {"Quillon3", {"x", models + "/drive.asm", output + "/q3.obj"}}});
    for (const Outcome& outcome : outcomes)
        EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;

    const std::string plateAt005 = "v 0 -5 0\nv 1 -5 0\nv 0 -5 1\n"
                                   "vn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                                   "\nusemtl MTL_1\nf 1//1 2//2 3//3\n\n";
    const std::string boltNormals = "vn 0 -0 1\nvn 0 -0 1\nvn 0 -0 1\n\nusemtl MTL_2\n";
    const std::string boltAt1100 =
        "v 1 -0 10\nv 1 -1 10\nv 2 -0 10\n" + boltNormals + "f 4//4 5//5 6//6\n\n";
    auto plateAt200 = [](int first)
    {
        const std::string a = std::to_string(first), b = std::to_string(first + 1),
                          c = std::to_string(first + 2);
        return "v 2 -0 0\nv 3 -0 0\nv 2 -0 1\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
               "\nusemtl MTL_1\nf " +
               a + "//" + a + " " + b + "//" + b + " " + c + "//" + c + "\n\n";
    };
    EXPECT_EQ(ReadFile(output + "/q4.obj"),
              "mtllib q4.mtl\n\n" + plateAt005 + boltAt1100 + plateAt200(7));

    // Quillon3 writes hidden surfaces and the invisible and hidden components too.
    EXPECT_EQ(ReadFile(output + "/q3.obj"),
              "mtllib q3.mtl\n\n" + plateAt005 + boltAt1100 + "v 1 -2 10\nv 1 -3 10\nv 2 -2 10\n" +
                  boltNormals + "f 7//7 8//8 9//9\n\n" + plateAt200(10) +
                  "v 0 1 0\nv 0 -0 0\nv 1 1 0\n" + boltNormals + "f 13//13 14//14 15//15\n\n" +
                  "v 0 -1 0\nv 0 -2 0\nv 1 -1 0\n" + boltNormals + "f 16//16 17//17 18//18\n\n" +
                  "v 0 2 0\nv 0 1 0\nv 1 2 0\n" + boltNormals + "f 19//19 20//20 21//21\n\n" +
                  "v 0 -0 0\nv 0 -1 0\nv 1 -0 0\n" + boltNormals + "f 22//22 23//23 24//24\n\n");

    // One material per part, shared by every use of it.
    for (const char* name : {"/q4.mtl", "/q3.mtl"})
        EXPECT_EQ(ReadFile(output + name), kPlateMaterial + kBoltMaterial) << name;
    EXPECT_EQ(ReadFile(output + "/q4.log"), LogHeader(models + "/drive.asm", output + "/q4.obj") +
                                                kConnectionBox + "\n" + kReadingSucceededBox +
                                                "\n" + kGeneratingSucceededBox + "\n" +
                                                kClosingBox + "\n");
    EXPECT_FALSE(ProeLeft());
}

TEST_F(ImporterProgram, CylinderSegmentsFollowTheChordFactorAndAngleControl)
{
    // can.prt: a cylinder of radius 1 and height 2, so the chord height is 2 x 0.005 x factor;
    // n segments give 2 (n + 1) vertices, n the least with 1 - cos(pi / n) <= chord height and
    // 2 pi / n <= angle x pi.
    struct Case
    {
        std::vector<std::string> tessellation;
        int vertices;
    };
    const Case cases[] = {
        {{"50", "2"}, 8},    // chord 0.5: cos(pi / n) >= 0.5, n = 3
        {{"10", "2"}, 16},   // chord 0.1: pi / n <= acos(0.9) = 0.451, n = 7
        {{"50", "0.5"}, 10}, // the angle rules: n >= 4
        // The defaults 0.1 and 0.1: chord 0.001, pi / n <= 0.0447, n = 71.
        {{}, 144},
        {{"50"}, 144},           // a factor without an angle control is not read
        {{"0", "abc"}, 144},     // not positive numbers keep the defaults
        {{"-3", "2.0deg"}, 144}, // the angle's leading number, 2, gives way to the chord
    };
    std::vector<Invocation> invocations;
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        std::vector<std::string> arguments{"x", models + "/can.prt",
                                           output + "/can" + std::to_string(k) + ".obj"};
        arguments.insert(arguments.end(), cases[k].tessellation.begin(),
                         cases[k].tessellation.end());
        invocations.push_back({"Quillon2", arguments, {}});
    }
    const std::vector<Outcome> outcomes = Run(invocations);
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(outcomes[k].exitCode, 0) << outcomes[k].standardError;
        EXPECT_EQ(VertexLines(ReadFile(output + "/can" + std::to_string(k) + ".obj")),
                  cases[k].vertices);
    }
    EXPECT_TRUE(PrivateFoldersLeft().empty());
}

TEST_F(ImporterProgram, WithoutAReleaseWritesTheRegistryBoxOnly)
{
    fs::create_directories(work.pathOf("empty-config"));
    const Outcome outcome = Run({"Quillon4",
                                 {"x", models + "/plate.prt", output + "/plate.obj"},
                                 {{"XDG_CONFIG_HOME", work.pathOf("empty-config")}}});
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string stars = std::string(83, '*') + " \n";
    EXPECT_EQ(ReadFile(output + "/plate.log"),
              stars +
                  "* The application failed to get the location for the Pro/ENGINEER exe to be "
                  "used  * \n"
                  "* The location is defined by the environment variable TARVIX_PROE_PATH       "
                  "     * \n"
                  "* If this variable was not defined, the location is obtained by checking      "
                  "    * \n"
                  "* the registry for the latest installed version                               "
                  "    * \n" +
                  stars);
    EXPECT_EQ(ReadFile(output + "/plate.obj"), "");
    EXPECT_EQ(ReadFile(output + "/plate.mtl"), "");
    EXPECT_TRUE(fs::is_empty(rendererBin)) << "Pro/ENGINEER never started";
}

TEST_F(ImporterProgram, AModelThatCannotBeReadEndsAtOnce)
{
    const Outcome outcome =
        Run({"Quillon4", {"x", models + "/missing.prt", output + "/missing.obj"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadFile(output + "/missing.log"),
              LogHeader(models + "/missing.prt", output + "/missing.obj") + kConnectionBox + "\n" +
                  kReadingFailedBox + "\n* Reading Error = -4\n");
    EXPECT_EQ(ReadFile(output + "/missing.obj"), "");
    EXPECT_EQ(ReadFile(output + "/missing.mtl"), "");
    // Ended at once: no pause (2 s) and no trail cleanup.
    EXPECT_LT(outcome.took, std::chrono::milliseconds(2400));
    EXPECT_TRUE(fs::exists(rendererBin + "/trail.txt.1"));
    EXPECT_FALSE(ProeLeft());
}

TEST_F(ImporterProgram, OutputThatCannotBeWrittenStartsNothing)
{
    fs::create_directories(output + "/folder.mtl");
    const std::vector<Outcome> outcomes = Run({
        {"Quillon4", {"x", models + "/plate.prt", work.pathOf("none") + "/plate.obj"}},
        {"Quillon4", {"x", models + "/plate.prt", output + "/folder.obj"}},
        {"Quillon4", {"x", models + "/plate.prt", output + "/plate.mtl"}},
        {"Quillon4", {"x", models + "/plate.prt", output + "/plate.log"}},
    });
    for (const Outcome& outcome : outcomes)
        EXPECT_EQ(outcome.exitCode, 0);

    EXPECT_NE(outcomes[0].standardError.find("cannot open \"" + work.pathOf("none") +
                                             "/plate.obj\": No such file or directory"),
              std::string::npos)
        << outcomes[0].standardError;
    // The log opens, so it tells what went wrong.
    const std::string folderMtl = output + "/folder.mtl";
    EXPECT_EQ(ReadFile(output + "/folder.log"),
              kOpeningFailedBox + "\n* cannot open \"" + folderMtl + "\": Is a directory\n");
    EXPECT_NE(outcomes[1].standardError.find("cannot open \"" + folderMtl + "\""),
              std::string::npos);
    // Its material library or log would be the output itself.
    for (int k : {2, 3})
        EXPECT_NE(outcomes[k].standardError.find("would be the file itself"), std::string::npos)
            << outcomes[k].standardError;
    EXPECT_FALSE(fs::exists(output + "/plate.mtl"));
    EXPECT_FALSE(fs::exists(output + "/plate.log"));
    EXPECT_TRUE(fs::is_empty(rendererBin)) << "Pro/ENGINEER never started";
}

} // namespace
} // namespace proe::testing
