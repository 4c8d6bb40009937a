// What the importer works out before it starts: output names, tessellation arguments, the part
// test, Pro/ENGINEER's location, the working folder, the log boxes and the trail cleanup.
#include "proe/importer/ImporterConfiguration.h"
#include "proe/importer/ImportLog.h"
#include "proe/importer/ImportWorker.h"
#include "proe/importer/tests/ImporterTestSupport.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace proe
{
namespace
{

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// The name is cut after the last slash or backslash, then at the first dot of what is left; that
// dot stays, and mtl or log goes behind it. So /out/model.tar.obj is cut to "/out/model." and
// gives /out/model.mtl, with tar dropped. Where there is no dot none is added: /out/model gives
// /out/modelmtl. The folder keeps its final separator and is empty for a bare file name.
TEST(OutputNames, FollowTheFirstDotOfTheFileName)
{
    struct Case
    {
        std::string output, mtl, log, mtlFile, folder;
    };
    const Case cases[] = {
        {"/out/model.obj", "/out/model.mtl", "/out/model.log", "model.mtl", "/out/"},
        // A dot in a folder name is not the output's.
        {"/a/my.data/model.obj", "/a/my.data/model.mtl", "/a/my.data/model.log", "model.mtl",
         "/a/my.data/"},
        {"model.obj", "model.mtl", "model.log", "model.mtl", ""},
        {"/out/model.tar.obj", "/out/model.mtl", "/out/model.log", "model.mtl", "/out/"},
        {"/out/model", "/out/modelmtl", "/out/modellog", "modelmtl", "/out/"},
        {"C:\\out\\model.obj", "C:\\out\\model.mtl", "C:\\out\\model.log", "model.mtl",
         "C:\\out\\"},
        {"/out/model.tar.mtl", "/out/model.mtl", "/out/model.log", "model.mtl", "/out/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        const std::optional<OutputNames> names = DeriveOutputNames(c.output);
        // An empty result ends the whole test here, before the lines below would read a value that
        // is not there.
        ASSERT_TRUE(names);
        EXPECT_EQ(names->mtlPath, c.mtl);
        EXPECT_EQ(names->logPath, c.log);
        EXPECT_EQ(names->mtlFileName, c.mtlFile);
        EXPECT_EQ(names->outputFolder, c.folder);
    }
    // Its material library or log would be the output itself.
    for (const char* output : {"/out/model.mtl", "model.log", "/out/x.y/model.mtl"})
        EXPECT_FALSE(DeriveOutputNames(output)) << output;
}

// LeadingNumber reads a number from the start of the text; TessellationSetting takes the fallback
// when there is none or it is not above zero. So -1 is a number for the first, while the second
// answers 0.1. Blanks before the number and letters after it do no harm, but inf, nan and 1e999,
// which is too large for a double, count as no number.
TEST(TessellationArguments, TakeTheLeadingPositiveNumber)
{
    struct Case
    {
        const char* text;
        std::optional<double> leading;
        double setting; // with the fallback 0.1
    };
    const Case cases[] = {
        {"0.5", 0.5, 0.5},   {"  2.5mm", 2.5, 2.5}, {"+3", 3, 3},     {"1e-3", 0.001, 0.001},
        {".25", 0.25, 0.25}, {"-1", -1, 0.1},       {"0", 0, 0.1},    {"abc", {}, 0.1},
        {"", {}, 0.1},       {"inf", {}, 0.1},      {"nan", {}, 0.1}, {"1e999", {}, 0.1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The comparison is exact: the text 1e-3 must give the very double that the literal 0.001
        // gives. For abc both sides are empty optionals, which compare equal.
        EXPECT_EQ(LeadingNumber(c.text), c.leading);
        EXPECT_EQ(TessellationSetting(c.text, 0.1), c.setting);
    }
}

// The ending may be in capitals and may be followed by a version number, as in bracket.prt.3. A
// folder called x.prt must not turn the drive.asm inside it into a part, whether the path has
// slashes or backslashes.
TEST(PartTest, LooksAtTheFileNameOnly)
{
    for (const char* part : {"/models/bracket.prt", "/models/BRACKET.PRT", "/models/bracket.prt.3",
                             "bracket.Prt", "C:\\models\\bracket.prt"})
        EXPECT_TRUE(IsPartPath(part)) << part;
    for (const char* assembly : {"/models/drive.asm", "/models/x.prt/drive.asm",
                                 "/models/drive.asm.1", "C:\\a.prt\\b.asm"})
        EXPECT_FALSE(IsPartPath(assembly)) << assembly;
}

class LocateProeTest : public ::testing::Test
{
protected:
    // The variables belong to the whole process, so a value from the caller's shell would
    // otherwise decide where Pro/ENGINEER is found.
    void SetUp() override
    {
        for (const char* name : {"TARVIX_PROE_PATH", "TARVIX_PROE_EXE", "TARVIX_PROE_CONSOLE_EXE",
                                 "TARVIX_PROE_COMM_MSG_EXE"})
            ::unsetenv(name);
    }
    // Leaves none of the variables behind for tests that run later in the same process.
    void TearDown() override { SetUp(); }

    // Settings of their own in a folder of their own, so that no cached file is read.
    void Register(const std::string& text)
    {
        // GoogleTest builds a new fixture object for each test, so the count starts again at 0.
        // FromTheSettings registers seven times and gets config1 to config7.
        const std::string config = folder.pathOf("config" + std::to_string(++m_configs));
        fs::create_directories(config + "/PTC/Pro");
        WriteFile(config + "/PTC/Pro/ENGINEER.conf", text);
        // QSettings objects that already exist keep their old path, so Register has to come before
        // the LocateProe call that should see the text.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(config));
    }

    support::TempFolder folder{"quillon-locate-"};

private:
    int m_configs = 0;
};

TEST_F(LocateProeTest, FromTheVariables)
{
    Register(""); // no release: the variables alone must do
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> variables;
        std::string install, program;
        std::vector<std::string> start;
        std::string message;
    };
    // The test creates none of these folders, so the expected paths follow from the variables'
    // text. With the program alone, the install folder is two levels up: /opt/wf3/bin/proe3 gives
    // /opt/wf3. With both, the program comes from one variable and the message program from the
    // other's folder. A start command replaces the default arguments too; it is split at blanks,
    // where double quotes hold a word together and single quotes are ordinary characters.
    const Case cases[] = {
        {"install folder",
         {{"TARVIX_PROE_PATH", "/opt/wf4"}},
         "/opt/wf4",
         "/opt/wf4/bin/proe",
         {"/opt/wf4/bin/proe", "-g:no_graphics", "-i:rpc_input"},
         "/opt/wf4/x86e_win64/obj/pro_comm_msg"},
        {"program only: the install folder holds its folder",
         {{"TARVIX_PROE_EXE", "/opt/wf3/bin/proe3"}},
         "/opt/wf3",
         "/opt/wf3/bin/proe3",
         {"/opt/wf3/bin/proe3", "-g:no_graphics", "-i:rpc_input"},
         "/opt/wf3/x86e_win64/obj/pro_comm_msg"},
        {"both",
         {{"TARVIX_PROE_PATH", "/opt/wf4"}, {"TARVIX_PROE_EXE", "/opt/wf3/bin/proe3"}},
         "/opt/wf4",
         "/opt/wf3/bin/proe3",
         {"/opt/wf3/bin/proe3", "-g:no_graphics", "-i:rpc_input"},
         "/opt/wf4/x86e_win64/obj/pro_comm_msg"},
        {"start command and message program, relative paths",
         {{"TARVIX_PROE_PATH", "wf4"},
          {"TARVIX_PROE_CONSOLE_EXE", "\"my proe/bin/proe\" -g:no_graphics 'a b'"},
          {"TARVIX_PROE_COMM_MSG_EXE", "msg/pro_comm_msg"}},
         "/start/wf4",
         "/start/wf4/bin/proe",
         {"/start/my proe/bin/proe", "-g:no_graphics", "'a", "b'"}, // no shell
         "/start/msg/pro_comm_msg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the variables of the case before. Otherwise the second case, which sets the
        // program alone, would still have /opt/wf4 as its install folder.
        SetUp();
        for (const auto& [name, value] : c.variables)
            ::setenv(name.c_str(), value.c_str(), 1);
        // The argument is the folder that relative paths start from: wf4 becomes /start/wf4, and
        // the quoted program in the start command becomes /start/my proe/bin/proe.
        const std::optional<ProeLocation> location = LocateProe("/start");
        ASSERT_TRUE(location);
        EXPECT_EQ(location->installFolder, c.install);
        EXPECT_EQ(location->programPath, c.program);
        EXPECT_EQ(location->startCommand, c.start);
        EXPECT_EQ(location->messageProgram, c.message);
    }
}

TEST_F(LocateProeTest, FromTheSettings)
{
    const std::string install = folder.pathOf("wf");
    fs::create_directories(install + "/i486_nt/obj");
    // The file exists under i486_nt, so the message program is expected there and not under
    // x86e_win64, as in FromTheVariables.
    WriteFile(install + "/i486_nt/obj/pro_comm_msg", "");

    Register("[Wildfire 4.0]\nInstallDir=" + install + "\n");
    std::optional<ProeLocation> location = LocateProe("/start");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->installFolder, install);
    EXPECT_EQ(location->programPath, install + "/bin/proe");
    EXPECT_EQ(location->messageProgram, install + "/i486_nt/obj/pro_comm_msg");

    // A release that is no Wildfire 2.0 to 4.0 still runs with its folder.
    Register("[Creo 1.0]\nInstallDir=" + install + "\n");
    location = LocateProe("/start");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->installFolder, install);

    // No release, and folders that are no existing absolute folder, count as none.
    for (const std::string& text : std::vector<std::string>{
             "", "[Wildfire 4.0]\nInstallDir=wf\n", "[Wildfire 4.0]\nInstallDir=\n",
             "[Wildfire 4.0]\nInstallDir=" + install + "/missing\n",
             "[Wildfire 4.0]\nInstallDir=" + install + "/i486_nt/obj/pro_comm_msg\n"})
    {
        Register(text);
        // SetUp has cleared the variables, so the settings are the one source left and the result
        // must be empty.
        EXPECT_FALSE(LocateProe("/start")) << text;
    }
}

TEST(WorkingFolder, TheRenderersBinWhenItCanBeWrittenElseAPrivateOne)
{
    support::TempFolder renderers("quillon-renderers-");
    // The renderer's folder is the outer one; the inner bin or bin64 is what should be chosen.
    // Each layout gets a tree of its own, so that one cannot stand in for the other.
    const std::string bin = renderers.pathOf("bin") + "/bin";
    const std::string bin64 = renderers.pathOf("bin64") + "/bin64";
    const std::string taken = renderers.pathOf("taken") + "/bin";
    fs::create_directories(bin);
    fs::create_directories(bin64);
    fs::create_directories(taken);
    // A regular file holds the name of the folder used to try whether bin can be written. Unlike
    // removed write permission, this also stops a test run as root.
    WriteFile(taken + "/Tarvixdi", "the test folder cannot be made");

    ::setenv("TMPDIR", renderers.path().c_str(), 1);
    struct Case
    {
        std::string renderer, expected; // empty: a private folder
    };
    const Case cases[] = {
        {renderers.pathOf("bin"), bin},
        {renderers.pathOf("bin64"), bin64},
        {renderers.pathOf("taken"), ""},
        {renderers.pathOf("missing"), ""},
        {"", ""},
        {"relative", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        const std::optional<WorkingFolder> folder = ChooseWorkingFolder(c.renderer);
        ASSERT_TRUE(folder);
        if (c.expected.empty())
        {
            EXPECT_TRUE(folder->isPrivate);
            // Searching backwards from position 0 can match at the very start alone, so this asks
            // whether the path begins with the TMPDIR set above.
            EXPECT_EQ(folder->path.rfind(renderers.path() + "/quillon-", 0), 0u) << folder->path;
            EXPECT_EQ(fs::status(folder->path).permissions(), fs::perms::owner_all);
            // This removes an empty folder but throws on a filled one, so the private folder must
            // also be handed over empty.
            fs::remove(folder->path);
        }
        else
        {
            EXPECT_EQ(folder->path, c.expected);
            EXPECT_FALSE(folder->isPrivate);
            EXPECT_FALSE(fs::exists(c.expected + "/Tarvixdi")) << "the test folder is removed";
        }
    }
    // The failed try must not have removed or changed the file that was in its way.
    EXPECT_EQ(ReadFile(taken + "/Tarvixdi"), "the test folder cannot be made");
    ::unsetenv("TMPDIR");
}

// The second argument is the number of blanks before the text; the rest is filled up to the
// closing star. The first text has 63 characters, so 1 + 4 + 63 + 6 + 1 gives 75; the second has
// 20, so 1 + 29 + 20 + 24 + 1 does. The blank after the last star comes on top of the 75.
TEST(LogBoxes, FrameTheTextAt75Columns)
{
    const std::string stars = std::string(75, '*') + " \n";
    EXPECT_EQ(LogBox("The program encountered a problem while generating the obj file", 4),
              stars +
                  "*    The program encountered a problem while generating the obj file      "
                  "* \n" +
                  stars);
    EXPECT_EQ(LogBox("Closing Pro/ENGINEER", 29),
              stars +
                  "*                             Closing Pro/ENGINEER                        "
                  "* \n" +
                  stars);
}

TEST(TrailCleanup, RemovesOnlyTrailFilesMadeSinceTheStart)
{
    support::TempFolder folder("quillon-trail-");
    WriteFile(folder.pathOf("trail.txt.1"), "before");
    // Near misses that must be neither listed nor removed: a name without the second dot here, and
    // a folder whose name starts like a trail file's below.
    WriteFile(folder.pathOf("trail.txtx"), "no trail");
    WriteFile(folder.pathOf("elsewhere"), "linked");
    fs::create_directory(folder.pathOf("trail.txt.d"));
    // The names are taken before the run's files appear; RemoveNewTrailFiles spares what is in
    // this set, so taking it later would protect the new trails as well.
    const std::set<std::string> before = TrailFiles(folder.path());
    EXPECT_EQ(before, std::set<std::string>{"trail.txt.1"});

    WriteFile(folder.pathOf("trail.txt.2"), "run");
    // A number of two digits has to be recognised too.
    WriteFile(folder.pathOf("trail.txt.10"), "run");
    // The link has a new trail name and leads to a file outside the pattern; neither the link nor
    // its target may go.
    fs::create_symlink(folder.pathOf("elsewhere"), folder.pathOf("trail.txt.3"));
    RemoveNewTrailFiles(folder.path(), before);
    EXPECT_EQ(ReadFile(folder.pathOf("trail.txt.1")), "before");
    EXPECT_FALSE(fs::exists(folder.pathOf("trail.txt.2")));
    EXPECT_FALSE(fs::exists(folder.pathOf("trail.txt.10")));
    EXPECT_TRUE(fs::is_symlink(folder.pathOf("trail.txt.3"))) << "only regular files";
    EXPECT_EQ(ReadFile(folder.pathOf("elsewhere")), "linked");
    EXPECT_TRUE(fs::exists(folder.pathOf("trail.txtx")));
    EXPECT_TRUE(fs::is_directory(folder.pathOf("trail.txt.d")));
}

} // namespace
} // namespace proe
