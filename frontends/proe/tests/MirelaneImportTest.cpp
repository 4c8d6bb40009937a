// Mirelane as a user runs it where Pro/ENGINEER Wildfire 4.0 is installed: the probe finds the
// release in the settings, Import starts the real Quillon4 from Mirelane's own folder, and the
// importer drives the stand-in Pro/ENGINEER through the model. Mirelane runs in a child process,
// its Import button pressed as a user would.
#include "frontends/proe/MirelaneApp.h"
#include "frontends/tests/GuiDriver.h"
#include "proe/importer/tests/ImporterTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using frontends::testing::Button;
using frontends::testing::Observations;
using frontends::testing::VisibleWindow;
using proe::testing::FirstSurfaceDone;
using proe::testing::ProcessesWhere;
using proe::testing::ReadFile;
using proe::testing::WorkingFoldersIn;
using proe::testing::WriteFile;

std::string g_seenPath;
std::string g_logPath;
std::string g_completeLog;

// At Mirelane's end: whether a process it started is still there (running or not yet waited
// for), and whether the importer had finished its log.
void NoteProgramEnd()
{
    const bool childLeft = ::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
    Observations(g_seenPath)
        .Add(std::string("Mirelane ended, ") + (childLeft ? "a child left" : "no child left") +
             (ReadFile(g_logPath) == g_completeLog ? ", log complete" : ", log unfinished"));
}

// In the child: Mirelane with the arguments "x", the model and the output, Import pressed.
[[noreturn]] void RunMirelane(const std::string& model, const std::string& obj)
{
    // A program that never ends fails instead of hanging the test. Only a hang trips it: a
    // whole run takes a few seconds, also on a busy machine with the sanitizers.
    ::alarm(300);
    std::string line[] = {"Mirelane", "x", model, obj};
    char* argv[] = {line[0].data(), line[1].data(), line[2].data(), line[3].data(), nullptr};
    std::atexit(&NoteProgramEnd);
    frontends::testing::DriveProgram(
        {[]
         {
             QWidget* dialog = VisibleWindow(QStringLiteral("Importing Pro/ENGINEER"));
             if (dialog == nullptr)
                 return false;
             QTest::mouseClick(Button(*dialog, "&Import"), Qt::LeftButton);
             return true;
         }});
    // The folder the build puts Mirelane in: the importer must lie beside it.
    std::exit(CMirelaneApp(4, argv, std::string(MIRELANE_FOLDER)).Run());
}

int CountLines(const std::string& text, const std::string& start)
{
    int count = 0;
    for (size_t at = text.find("\n" + start); at != std::string::npos;
         at = text.find("\n" + start, at + 1))
        ++count;
    return count;
}

// The runs set the fixture's environment in this process, where Mirelane's child process takes
// it from; it is put back afterwards, since the next test makes its folders under TMPDIR.
class MirelaneImport : public proe::testing::ImporterTest
{
protected:
    MirelaneImport()
    {
        for (const auto& entry : environment)
            if (const char* value = std::getenv(entry.first.c_str()))
                m_before[entry.first] = value;
    }

    void TearDown() override
    {
        for (const auto& entry : environment)
        {
            const auto before = m_before.find(entry.first);
            if (before == m_before.end())
                ::unsetenv(entry.first.c_str());
            else
                ::setenv(entry.first.c_str(), before->second.c_str(), 1);
        }
    }

private:
    std::map<std::string, std::string> m_before;
};

TEST_F(MirelaneImport, ImportRunsTheRealImporterOnTheStandInProe)
{
    // A triangle with its own appearance; a cylinder of radius 1 and height 2 without one. The
    // model's smallest extent is 2, so Mirelane's 0.500000 gives the chord height
    // 2 x 0.005 x 0.5 = 0.005: 1 - cos(pi / n) <= 0.005 first holds for n = 32 (0.00482; n = 31
    // gives 0.00513), and 0.510000 allows any n >= 4. The importer's own defaults would give 71.
    const std::string model = models + "/bracket.prt";
    WriteFile(model, R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 0.5, "diffuse": 0.8, "specular": 0.2,
                               "color": [1, 0.5, 0.25]},
       "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}},
      {"id": 2, "cylinder": {"radius": 1, "height": 2}}]})");
    const std::string obj = output + "/bracket.obj";
    // The stand-in installation is registered as "Wildfire 4.0" in the private settings, which
    // both Mirelane's probe and the importer read.
    UseEnvironment();
    ::unsetenv("TARVIX_PROE_VER");
    g_seenPath = work.pathOf("seen.txt");
    g_logPath = output + "/bracket.log";
    g_completeLog = LogHeader(model, obj) + proe::testing::kConnectionBox + "\n" +
                    proe::testing::kReadingSucceededBox + "\n" +
                    proe::testing::kGeneratingSucceededBox + "\n" + proe::testing::kClosingBox +
                    "\n";

    EXPECT_EXIT(RunMirelane(model, obj), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(Observations(g_seenPath).Read(),
              std::vector<std::string>{"Mirelane ended, no child left, log complete"});
    EXPECT_EQ(ReadFile(g_logPath), g_completeLog);

    // Up axis +Y writes a point (x, y, z) as "x -z y". The cylinder's vertices follow the
    // triangle's three: ring 0 at 4..36, ring 1 at 37..69; segment j has the triangles
    // (j, j + 1, 34 + j) and (j, 34 + j, 33 + j) counted from 4.
    const std::string written = ReadFile(obj);
    const std::string head = "mtllib bracket.mtl\n\n"
                             "v 0 -0 0\nv 1 -0 0\nv 0 -0 1\n"
                             "vn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                             "\nusemtl MTL_1\n"
                             "f 1//1 2//2 3//3\n\n"
                             "v 1 -0 0\n";
    EXPECT_EQ(written.substr(0, head.size()), head);
    EXPECT_NE(written.find("\nusemtl  pro_default_mtl_0\nf 4//4 5//5 38//38\nf 4//4 38//38 "
                           "37//37\n"),
              std::string::npos);
    EXPECT_TRUE(written.ends_with("f 35//35 36//36 69//69\nf 35//35 69//69 68//68\n\n"));
    EXPECT_EQ(CountLines(written, "v "), 3 + 2 * 33);
    EXPECT_EQ(CountLines(written, "f "), 1 + 2 * 32);

    EXPECT_EQ(ReadFile(output + "/bracket.mtl"), "newmtl MTL_1\n"
                                                 "Ka 0.5 0.25 0.125\n"
                                                 "Kd 0.8 0.4 0.2\n"
                                                 "Ks 0.2 0.1 0.05\n"
                                                 "\n\n"
                                                 "newmtl  pro_default_mtl_0\n"
                                                 "Ka 0.3 0.3 0.3\n"
                                                 "Kd 0.3 0.3 0.3\n"
                                                 "Ks 0.6 0.6 0.6\n"
                                                 "\n\n");
    EXPECT_FALSE(ProeLeft());
}

// Stopped by an interrupting signal while the importer it started takes its time over a
// surface, Mirelane passes the signal on, waits for the importer to take back what it made, and
// ends as the signal would: the older output stays as it was, and no importer, Pro/ENGINEER or
// private working folder is left to replace it later.
TEST_F(MirelaneImport, AnInterruptedRunEndsTheImporterAndLeavesTheOlderOutput)
{
    // No renderer folder to work in: the importer makes a private folder for Pro/ENGINEER.
    WriteFile(installation.configFolder() + "/Marrowick/Velmorant.conf",
              "[General]\nInstallationFolder=" + work.pathOf("no-renderer") + "\n");
    UseEnvironment();
    ::unsetenv("TARVIX_PROE_VER");
    // Its second surface takes a minute: an importer left running would still be there when
    // the test looks for it.
    const std::string model = models + "/slower.prt";
    const std::string out = output + "/slow";
    const std::pair<const char*, std::string> older[] = {
        {".obj", "older obj\n"}, {".mtl", "older mtl\n"}, {".log", "older log\n"}};
    for (const auto& [extension, text] : older)
        WriteFile(out + extension, text);
    g_seenPath = work.pathOf("seen.txt");
    g_logPath = out + ".log";

    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signalNumber));
        const pid_t run = ::fork();
        if (run == 0)
        {
            // At their defaults, as a user's Mirelane has them, whatever this test inherited.
            for (const int defaulted : {SIGINT, SIGTERM, SIGHUP})
                ::signal(defaulted, SIG_DFL);
            RunMirelane(model, out + ".obj");
        }
        ASSERT_GT(run, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
        const auto atTheMoment = [&] { return FirstSurfaceDone(WorkingFoldersIn(temporary)); };
        while (!atTheMoment() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(atTheMoment());
        ::kill(run, signalNumber);
        int status = 0;
        ::waitpid(run, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;

        const std::vector<pid_t> importers =
            ProcessesWhere([&](const std::string& commandLine)
                           { return commandLine.find('\0' + model + '\0') != std::string::npos; });
        EXPECT_EQ(importers, std::vector<pid_t>{});
        for (const pid_t left : importers)
            ::kill(left, SIGTERM); // the rows that follow, and the folders, stay its own
        EXPECT_FALSE(ProeLeft());
        for (const auto& [extension, text] : older)
            EXPECT_EQ(ReadFile(out + extension), text) << extension;
        EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
        EXPECT_EQ(PrivateFoldersLeft(), std::vector<std::string>{});
        EXPECT_EQ(Observations(g_seenPath).Read(), std::vector<std::string>{});
        for (const std::string& left : PrivateFoldersLeft())
            std::filesystem::remove_all(left); // the next row starts clean
    }
}

} // namespace
