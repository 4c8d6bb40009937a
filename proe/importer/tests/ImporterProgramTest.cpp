// The importer programs as a caller starts them, on a stand-in Pro/ENGINEER found through
// private settings, with the OBJ, MTL and log compared with texts worked out by hand from the
// model descriptions (up axis +Y writes a point (x, y, z) as "x -z y").
#include "core/tests/support/RunProgram.h"
#include "proe/importer/tests/ImporterTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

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
        std::string name = {}; // of the output, "can<row>" when empty
    };
    const Case cases[] = {
        {{"50", "2"}, 8}, // chord 0.5: cos(pi / n) >= 0.5, n = 3
        // Output names of 250 bytes, as long as a file name may be but for 5: their temporaries
        // beside them must not be longer.
        {{"50", "2"}, 8, std::string(246, 'n')},
        {{"10", "2"}, 16},   // chord 0.1: pi / n <= acos(0.9) = 0.451, n = 7
        {{"50", "0.5"}, 10}, // the angle rules: n >= 4
        // The defaults 0.1 and 0.1: chord 0.001, pi / n <= 0.0447, n = 71.
        {{}, 144},
        {{"50"}, 144},           // a factor without an angle control is not read
        {{"0", "abc"}, 144},     // not positive numbers keep the defaults
        {{"-3", "2.0deg"}, 144}, // the angle's leading number, 2, gives way to the chord
    };
    const auto base = [&](size_t k)
    { return output + "/" + (cases[k].name.empty() ? "can" + std::to_string(k) : cases[k].name); };
    std::vector<Invocation> invocations;
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        std::vector<std::string> arguments{"x", models + "/can.prt", base(k) + ".obj"};
        arguments.insert(arguments.end(), cases[k].tessellation.begin(),
                         cases[k].tessellation.end());
        invocations.push_back({"Quillon2", arguments, {}});
    }
    const std::vector<Outcome> outcomes = Run(invocations);
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(outcomes[k].exitCode, 0) << outcomes[k].standardError;
        EXPECT_EQ(VertexLines(ReadFile(base(k) + ".obj")), cases[k].vertices);
        EXPECT_TRUE(fs::is_regular_file(base(k) + ".mtl"));
        EXPECT_TRUE(fs::is_regular_file(base(k) + ".log"));
    }
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_TRUE(PrivateFoldersLeft().empty());
}

TEST_F(ImporterProgram, WithoutAReleaseWritesTheRegistryBoxOnly)
{
    fs::create_directories(work.pathOf("empty-config"));
    WriteFile(output + "/plate.obj", "older obj\n");
    const Outcome outcome = Run({"Quillon4",
                                 {"x", models + "/plate.prt", output + "/plate.obj"},
                                 {{"XDG_CONFIG_HOME", work.pathOf("empty-config")}}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.standardError.find("cannot convert \"" + models +
                                         "/plate.prt\": no Pro/ENGINEER installation was found: "
                                         "TARVIX_PROE_PATH is not set and no installed release is "
                                         "registered\n"),
              std::string::npos)
        << outcome.standardError;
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
    EXPECT_EQ(ReadFile(output + "/plate.obj"), "older obj\n");
    EXPECT_FALSE(fs::exists(output + "/plate.mtl"));
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(rendererBin)) << "Pro/ENGINEER never started";
}

TEST_F(ImporterProgram, AModelThatCannotBeReadLeavesTheOlderOutputAndSaysWhy)
{
    struct Case
    {
        const char* name;
        const char* program;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "Quillon4", "no such file"},
        {"empty", "Quillon3", "the file is empty"},
        {"random", "Quillon2", "Pro/ENGINEER does not read it as a part or an assembly"},
        {"folder", "Quillon4", "it is a folder"},
    };
    // The user's own trail file stays; the run's goes, as at the end of any run.
    WriteFile(rendererBin + "/trail.txt.1", "mine");
    WriteFile(models + "/empty.prt", "");
    WriteFile(models + "/random.prt", std::string("\x7f\x01\xfe{garbage\0\x80", 13));
    fs::create_directories(models + "/folder.prt");
    // One after the other: runs side by side may not all work in the renderer's folder.
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string model = models + "/" + c.name + ".prt";
        const std::string out = output + "/" + c.name;
        WriteFile(out + ".obj", "older obj\n");
        WriteFile(out + ".mtl", "older mtl\n");
        const Outcome outcome = Run({c.program, {"x", model, out + ".obj"}});
        const std::string reason = "cannot read \"" + model + "\": " + c.reason;
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(outcome.standardError.find(reason + "\n"), std::string::npos)
            << outcome.standardError;
        EXPECT_EQ(ReadFile(out + ".log"), LogHeader(model, out + ".obj") + kConnectionBox + "\n" +
                                              kReadingFailedBox + "\n* Reading Error = -4\n* " +
                                              reason + "\n");
        EXPECT_EQ(ReadFile(out + ".obj"), "older obj\n");
        EXPECT_EQ(ReadFile(out + ".mtl"), "older mtl\n");
        EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
        EXPECT_EQ(TrailsIn(rendererBin), std::vector<std::string>{"trail.txt.1"});
    }
    EXPECT_EQ(ReadFile(rendererBin + "/trail.txt.1"), "mine");
    // Trail files that are to be kept stay.
    const Outcome kept = Run({"Quillon4",
                              {"x", models + "/random.prt", output + "/random.obj"},
                              {{"TARVIX_KEEP_TRAIL", "1"}}});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(TrailsIn(rendererBin), (std::vector<std::string>{"trail.txt.1", "trail.txt.2"}));
    EXPECT_FALSE(ProeLeft());
}

TEST_F(ImporterProgram, AnOutputThatNamesTheModelIsRefusedBeforeAnythingIsWritten)
{
    const std::string plate = ReadFile(models + "/plate.prt");
    const std::string here = fs::current_path().string();
    struct Case
    {
        const char* what;
        std::string model;
        std::string output;  // as given on the command line
        std::string refused; // the file named in the refusal
        std::string log;     // the log that tells it, empty when the log is the model
    };
    std::vector<Case> cases = {
        {"the same path", models + "/same.prt", models + "/same.prt", models + "/same.prt",
         models + "/same.log"},
        {"a relative spelling", models + "/rel.prt",
         fs::relative(models + "/rel.prt", here).string(),
         here + "/" + fs::relative(models + "/rel.prt", here).string(), models + "/rel.log"},
        {"a spelling through ..", models + "/dots.prt", output + "/../models/dots.prt",
         output + "/../models/dots.prt", models + "/dots.log"},
        {"a link to it", models + "/linked.prt", output + "/link.prt", output + "/link.prt",
         output + "/link.log"},
        {"its MTL is the model", models + "/lib.mtl", models + "/lib.obj", models + "/lib.mtl",
         models + "/lib.log"},
        {"its MTL is a link to the model", models + "/ml.prt", output + "/ml.obj",
         output + "/ml.mtl", output + "/ml.log"},
        {"its log is the model", models + "/notes.log", models + "/notes.obj",
         models + "/notes.log", ""},
    };
    for (const Case& c : cases)
        WriteFile(c.model, plate);
    fs::create_symlink(models + "/linked.prt", output + "/link.prt");
    fs::create_symlink(models + "/ml.prt", output + "/ml.mtl");
    std::vector<Invocation> invocations;
    for (const Case& c : cases)
        invocations.push_back({"Quillon4", {"x", c.model, c.output}, {}});
    const std::vector<Outcome> outcomes = Run(invocations);

    for (size_t k = 0; k < cases.size(); ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string refusal =
            "cannot write \"" + c.refused + "\": it is the model being read";
        EXPECT_EQ(outcomes[k].exitCode, 0);
        EXPECT_NE(outcomes[k].standardError.find(refusal + "\n"), std::string::npos)
            << outcomes[k].standardError;
        EXPECT_EQ(ReadFile(c.model), plate) << "the model stays byte for byte";
        if (!c.log.empty())
        {
            EXPECT_EQ(ReadFile(c.log), kOpeningFailedBox + "\n* " + refusal + "\n");
        }
    }
    EXPECT_TRUE(fs::is_symlink(output + "/link.prt"));
    EXPECT_TRUE(fs::is_symlink(output + "/ml.mtl"));
    for (const char* name : {"/lib.obj", "/notes.obj", "/notes.mtl"})
        EXPECT_FALSE(fs::exists(models + name)) << name;
    EXPECT_FALSE(fs::exists(output + "/ml.obj"));
    EXPECT_EQ(TemporariesLeft(models), std::vector<std::string>{});
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(rendererBin)) << "Pro/ENGINEER never started";
}

TEST_F(ImporterProgram, PlantedLinksAreReplacedAndTheirTargetsNeverWritten)
{
    // A part whose surface carries a TX3 colour texture, converted to wood.tif beside the
    // output.
    WriteFile(models + "/tex.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
                               "textures": {"color": {"name": "wood.TX3"}}},
       "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "uv": [[0, 0], [1, 0], [0, 1]],
                "triangles": [[0, 1, 2]]}}]})");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(models + "/wood.TX3"), "PNG"));

    // Links at every file the run writes: three to files of someone else's, one dangling (a
    // write through it would make its target).
    const std::string victims = work.pathOf("victims");
    fs::create_directories(victims);
    for (const char* name : {"obj", "mtl", "log"})
    {
        WriteFile(victims + "/" + name, std::string("not yours: ") + name);
        fs::create_symlink(victims + "/" + name, output + "/tex." + name);
    }
    fs::create_symlink(victims + "/made-through-a-link", output + "/wood.tif");

    const Outcome outcome = Run({"Quillon4", {"x", models + "/tex.prt", output + "/tex.obj"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;

    for (const char* name : {"obj", "mtl", "log"})
        EXPECT_EQ(ReadFile(victims + "/" + name), std::string("not yours: ") + name);
    EXPECT_FALSE(fs::exists(victims + "/made-through-a-link"));
    for (const char* name : {"tex.obj", "tex.mtl", "tex.log", "wood.tif"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output + "/" + name))) << name;
    EXPECT_NE(ReadFile(output + "/tex.obj").find("\nf 1/1/1 2/2/2 3/3/3\n"), std::string::npos);
    EXPECT_NE(ReadFile(output + "/tex.mtl").find("\nmap_Kd wood.tif\n"), std::string::npos);
    const std::string tiff = ReadFile(output + "/wood.tif");
    EXPECT_TRUE(tiff.rfind(std::string("II*\0", 4), 0) == 0 ||
                tiff.rfind(std::string("MM\0*", 4), 0) == 0)
        << "a TIFF";
    const std::string log = ReadFile(output + "/tex.log");
    EXPECT_EQ(log.substr(log.size() - kClosingBox.size() - 1), kClosingBox + "\n");
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_TRUE(PrivateFoldersLeft().empty());
}

TEST_F(ImporterProgram, OutputThatCannotBeWrittenStartsNothing)
{
    fs::create_directories(output + "/folder.mtl");
    const std::string pipe = output + "/pipe.obj";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<Outcome> outcomes = Run({
        {"Quillon4", {"x", models + "/plate.prt", work.pathOf("none") + "/plate.obj"}},
        {"Quillon4", {"x", models + "/plate.prt", output + "/folder.obj"}},
        {"Quillon4", {"x", models + "/plate.prt", output + "/plate.mtl"}},
        {"Quillon4", {"x", models + "/plate.prt", output + "/plate.log"}},
        {"Quillon4", {"x", models + "/plate.prt", pipe}},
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
    // A pipe (or a device) is never replaced by a file.
    const std::string notRegular = "cannot open \"" + pipe + "\": it is not a regular file";
    EXPECT_NE(outcomes[4].standardError.find(notRegular + "\n"), std::string::npos)
        << outcomes[4].standardError;
    EXPECT_EQ(ReadFile(output + "/pipe.log"), kOpeningFailedBox + "\n* " + notRegular + "\n");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_FALSE(fs::exists(output + "/plate.mtl"));
    EXPECT_FALSE(fs::exists(output + "/plate.log"));
    EXPECT_TRUE(fs::is_empty(rendererBin)) << "Pro/ENGINEER never started";
}

// An output without a file name names a folder: with it, the MTL file and the log would be
// hidden files or a file called "log" in that folder. An output with a line break would break
// the "mtllib" line that names its MTL file, and no output at all has nowhere to go. Each build
// refuses them before anything is opened, on standard error and in the error log beside the
// output (in the working folder when there is none), as the converters do.
TEST_F(ImporterProgram, AnOutputWithoutAFileNameIsRefusedBeforeAnythingIsOpened)
{
    struct Case
    {
        std::string output; // the argument; "@" stands for the folder the program runs in
        std::string reason; // the same
    };
    const Case cases[] = {
        {"@/", "the output \"@/\" names a folder, not a file"},
        {"@/.", "the output \"@/.\" names a folder, not a file"},
        {"@/..", "the output \"@/..\" names a folder, not a file"},
        {"a\nb.obj", "the output \"@/a\\nb.obj\" holds a line break or another control "
                     "character, which no OBJ or MTL line can name"},
        {"", "no output path was given"},
    };
    const auto in = [](std::string text, const std::string& folder)
    {
        if (const size_t at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, folder);
        return text;
    };
    const std::vector<std::string> programs = {"Quillon4", "Quillon3", "Quillon2"};
    std::map<std::string, std::string> logs;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        std::vector<Invocation> invocations;
        for (const std::string& program : programs)
        {
            const std::string folder = output + "/" + program;
            fs::create_directories(folder);
            invocations.push_back(
                {program, {"x", models + "/plate.prt", in(c.output, folder)}, {}, folder});
        }
        const std::vector<Outcome> outcomes = Run(invocations);
        for (size_t k = 0; k < programs.size(); ++k)
        {
            const std::string line = "cannot convert \"" + models +
                                     "/plate.prt\": " + in(c.reason, output + "/" + programs[k]) +
                                     "\n";
            EXPECT_EQ(outcomes[k].exitCode, 0);
            EXPECT_EQ(outcomes[k].standardError, line) << programs[k];
            logs[programs[k]] += line;
        }
    }
    for (const std::string& program : programs)
    {
        SCOPED_TRACE(program);
        const std::string folder = output + "/" + program;
        std::vector<std::string> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{"error_log.txt"}) << "no log, no hidden file";
        EXPECT_EQ(ReadFile(folder + "/error_log.txt"), logs[program]);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::is_empty(rendererBin)) << "Pro/ENGINEER never started";
}

// Under a file-size limit (`ulimit -f`), with SIGXFSZ at its default as a shell leaves it, a
// write past the limit fails as it does on a full disk: every build says "File too large" on
// standard error and in its log where the log fits, keeps the older output, leaves no temporary,
// no private folder of its own and no Pro/ENGINEER, and ends with 0 as after any failed write.
TEST_F(ImporterProgram, AFileSizeLimitFailsAWriteAsAFullDiskDoes)
{
    // Pro/ENGINEER works in a private folder of the run's own.
    WriteFile(installation.configFolder() + "/Marrowick/Velmorant.conf",
              "[General]\nInstallationFolder=" + work.pathOf("no-renderer") + "\n");
    UseEnvironment();
    struct Case
    {
        const char* what;
        rlim_t limit;
        bool logFits;
    };
    // The cylinder's OBJ (144 vertices) is larger than 4 KiB; the log's header and first box
    // are larger than 400 bytes (and its standard error smaller).
    const Case cases[] = {{"the OBJ does not fit", 4096, true},
                          {"neither the OBJ nor the log fits", 400, false}};
    const std::vector<std::string> programs = {"Quillon4", "Quillon3", "Quillon2"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<pid_t> runs;
        for (const std::string& program : programs)
        {
            const std::string folder = output + "/" + program;
            fs::create_directories(folder);
            for (const char* extension : {".obj", ".mtl", ".log"})
                WriteFile(folder + "/can" + extension, std::string("older ") + extension + "\n");
            runs.push_back(quorin::test::StartProgram(
                {std::string(QUILLON_FOLDER) + "/" + program, "x", models + "/can.prt",
                 folder + "/can.obj"},
                {work.path(), "", work.pathOf(program + ".stderr"), c.limit}));
        }
        for (size_t k = 0; k < programs.size(); ++k)
        {
            SCOPED_TRACE(programs[k]);
            ASSERT_GT(runs[k], 0);
            int status = 0;
            ::waitpid(runs[k], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            const std::string folder = output + "/" + programs[k];
            const std::string out = folder + "/can.obj";
            const std::string said = ReadFile(work.pathOf(programs[k] + ".stderr"));
            const std::string failure = "cannot write \"" + out + "\": File too large";
            EXPECT_NE(said.find(failure + "\n"), std::string::npos) << said;
            if (c.logFits)
                EXPECT_EQ(ReadFile(folder + "/can.log"),
                          LogHeader(models + "/can.prt", out) + kConnectionBox + "\n" +
                              kReadingSucceededBox + "\n" + kGeneratingFailedBox + "\n* " +
                              failure + "\n" + kClosingBox + "\n");
            else
            {
                EXPECT_NE(said.find("cannot write \"" + folder + "/can.log\": File too large\n"),
                          std::string::npos)
                    << said;
                EXPECT_EQ(ReadFile(folder + "/can.log"), "older .log\n");
            }
            EXPECT_EQ(ReadFile(out), "older .obj\n");
            EXPECT_EQ(ReadFile(folder + "/can.mtl"), "older .mtl\n");
            EXPECT_EQ(TemporariesLeft(folder), std::vector<std::string>{});
        }
        EXPECT_EQ(PrivateFoldersLeft(), std::vector<std::string>{});
        EXPECT_FALSE(ProeLeft());
    }
}

// Whether a thread of the process waits in opening a named pipe for a writer.
bool WaitsForAPipeWriter(pid_t process)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator(tasks, gone))
        if (ReadFile(entry.path().string() + "/wchan") == "wait_for_partner")
            return true;
    return false;
}

// A settings file that blocks its reader (a named pipe that no one writes) may hold a run up
// before anything is in place: an interrupting signal still ends the run at once, as the signal
// would, and takes its temporaries with it. A run that does not wait for the pipe at all ends
// by itself, leaving none either.
TEST_F(ImporterProgram, ASignalEndsARunThatWaitsForASettingsFile)
{
    const std::string settings = installation.configFolder() + "/Marrowick/Velmorant.conf";
    fs::remove(settings);
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    UseEnvironment();
    const pid_t run = quorin::test::StartProgram(
        {std::string(QUILLON_FOLDER) + "/Quillon4", "x", models + "/plate.prt", output + "/b.obj"},
        {work.path(), "", work.pathOf("stderr")});
    ASSERT_GT(run, 0);
    // Generous bounds: a run that is stuck for good fails the test instead of hanging it.
    const auto ended = [run](std::chrono::seconds bound, int* status)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (::waitpid(run, status, WNOHANG) == run)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    int status = 0;
    bool over = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(over = ::waitpid(run, &status, WNOHANG) == run) && !WaitsForAPipeWriter(run) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!over)
    {
        ASSERT_TRUE(WaitsForAPipeWriter(run)) << "neither waiting for the pipe nor ended";
        ::kill(run, SIGTERM);
        over = ended(std::chrono::seconds(20), &status);
        if (!over)
        {
            ::kill(run, SIGKILL);
            ::waitpid(run, &status, 0);
        }
        EXPECT_TRUE(over) << "SIGTERM did not end the run";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    }
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_EQ(PrivateFoldersLeft(), std::vector<std::string>{});
    EXPECT_FALSE(ProeLeft());
}

// Whether the image converter works in its own folder below the folder: the run is then in the
// middle of a texture conversion.
bool ConverterWorking(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("proe-texture-", 0) == 0)
            return true;
    return false;
}

// The lines of a text, each with its line end.
std::set<std::string> LinesOf(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// Stopped by an interrupting signal while Pro/ENGINEER starts, while it takes its time over a
// surface or while the image converter turns a large texture into a TIFF, every build ends as
// the signal would, with the older output as it was and without Pro/ENGINEER, the converter,
// its folder or Pro/ENGINEER's trail file: a private folder the run worked in goes with the
// trail in it; in the renderer's folder the run's trail goes and the user's own stays. Nor does
// it say anything about the files and programs that the signal's clean-up took away: its
// standard error holds nothing that a run that went through would not print too, and no error
// log is made.
TEST_F(ImporterProgram, AnInterruptedRunLeavesTheOlderOutputAndNothingOfItsOwn)
{
    UseEnvironment();
    // A texture the converter takes seconds over: a run is stopped long before it is done.
    QImage large(3000, 3000, QImage::Format_RGB32);
    large.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(large.save(QString::fromStdString(models + "/large.TX3"), "PNG"));
    WriteFile(models + "/large.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
                               "textures": {"color": {"name": "large.TX3"}}},
       "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "uv": [[0, 0], [1, 0], [0, 1]],
                "triangles": [[0, 1, 2]]}}]})");
    const std::string out = output + "/slow";
    const std::pair<const char*, std::string> older[] = {
        {".obj", "older obj\n"}, {".mtl", "older mtl\n"}, {".log", "older log\n"}};
    for (const auto& [extension, text] : older)
        WriteFile(out + extension, text);
    WriteFile(rendererBin + "/trail.txt.1", "mine");
    const std::vector<std::string> programs = {"Quillon4", "Quillon3", "Quillon2"};
    // What a run that goes through prints (Qt's notes on the platform, say): an interrupted run
    // may have printed as much by the signal, and nothing else.
    std::map<std::string, std::set<std::string>> whole;
    {
        std::vector<Invocation> invocations;
        for (const std::string& program : programs)
            invocations.push_back(
                {program, {"x", models + "/plate.prt", output + "/" + program + ".obj"}});
        const std::vector<Outcome> outcomes = Run(invocations);
        for (size_t k = 0; k < programs.size(); ++k)
        {
            ASSERT_EQ(outcomes[k].exitCode, 0) << outcomes[k].standardError;
            whole[programs[k]] = LinesOf(outcomes[k].standardError);
        }
    }
    const std::string errorLogs[] = {output + "/error_log.txt", models + "/error_log.txt",
                                     rendererBin + "/error_log.txt", work.pathOf("error_log.txt")};
    enum class Moment
    {
        Starting,   // Pro/ENGINEER takes its time over its start
        Surfaces,   // in the middle of the surfaces
        Converting, // in the middle of a texture conversion
    };
    struct Row
    {
        bool inRendererFolder; // else in a private folder of the run's own
        Moment moment;
    };
    const std::string proeProgram = installation.installFolder() + "/bin/proe";
    const std::string slowStart = proeProgram + " -g:no_graphics -i:rpc_input --start-delay 30000";
    for (const Row row : {Row{false, Moment::Surfaces}, Row{true, Moment::Surfaces},
                          Row{false, Moment::Converting}, Row{false, Moment::Starting}})
    {
        // Without a renderer folder to work in, each run makes a private folder for
        // Pro/ENGINEER.
        WriteFile(installation.configFolder() + "/Marrowick/Velmorant.conf",
                  "[General]\nInstallationFolder=" +
                      work.pathOf(row.inRendererFolder ? "velmorant" : "no-renderer") + "\n");
        UseEnvironment(
            row.moment == Moment::Starting
                ? std::map<std::string, std::string>{{"TARVIX_PROE_CONSOLE_EXE", slowStart}}
                : std::map<std::string, std::string>{});
        const auto working = [&]
        {
            return row.inRendererFolder ? std::vector<std::string>{rendererBin}
                                        : WorkingFoldersIn(temporary);
        };
        const auto atTheMoment = [&]
        {
            switch (row.moment)
            {
            case Moment::Starting:
                return !ProcessesWhere([&](const std::string& commandLine)
                                       { return commandLine.rfind(proeProgram, 0) == 0; })
                            .empty();
            case Moment::Surfaces:
                return FirstSurfaceDone(working());
            default:
                return ConverterWorking(temporary);
            }
        };
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            for (const std::string& program : programs)
            {
                if (row.moment == Moment::Converting && program == "Quillon2")
                    continue; // its MTL file names the TX3 texture as it is
                SCOPED_TRACE(program + " " + strsignal(signalNumber) +
                             (row.inRendererFolder ? " in the renderer's folder" : "") +
                             (row.moment == Moment::Starting     ? " starting"
                              : row.moment == Moment::Converting ? " converting"
                                                                 : ""));
                const std::string errors = work.pathOf("stderr");
                const pid_t run = quorin::test::StartProgram(
                    {std::string(QUILLON_FOLDER) + "/" + program, "x",
                     models + (row.moment == Moment::Converting ? "/large.prt" : "/slower.prt"),
                     out + ".obj"},
                    {work.path(), "", errors});
                ASSERT_GT(run, 0);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
                while (!atTheMoment() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                EXPECT_TRUE(atTheMoment()) << ReadFile(errors);
                ::kill(run, signalNumber);
                int status = 0;
                ::waitpid(run, &status, 0);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;

                const std::string said = ReadFile(errors);
                for (const std::string& line : LinesOf(said))
                    EXPECT_TRUE(whole[program].count(line)) << "said: " << line;
                for (const std::string& log : errorLogs)
                    EXPECT_FALSE(fs::exists(log)) << log;
                for (const auto& [extension, text] : older)
                    EXPECT_EQ(ReadFile(out + extension), text) << extension;
                EXPECT_FALSE(fs::exists(output + "/large.tif"));
                EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
                EXPECT_FALSE(ConverterLeft());
                EXPECT_EQ(PrivateFoldersLeft(), std::vector<std::string>{});
                EXPECT_EQ(TrailsIn(rendererBin), std::vector<std::string>{"trail.txt.1"});
                EXPECT_EQ(ReadFile(rendererBin + "/trail.txt.1"), "mine");
                EXPECT_FALSE(ProeLeft());
                // The next row starts clean.
                for (const std::string& left : PrivateFoldersLeft())
                    fs::remove_all(left);
                for (const std::string& left : TrailsIn(rendererBin))
                    if (left != "trail.txt.1")
                        fs::remove(rendererBin + "/" + left);
            }
    }
}

} // namespace
} // namespace proe::testing
