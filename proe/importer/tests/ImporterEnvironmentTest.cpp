// The importer programs in environments a caller may give them: settings files that are not
// regular files, and standard streams closed. Each run is started as a shell starts a program
// (its own process, every signal at its default) and waited for with a bound that only a
// program that waits for good reaches.
#include "proe/importer/tests/ImporterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace proe::testing
{
namespace
{

namespace fs = std::filesystem;

// Far beyond what a run takes on a busy machine with the sanitizers: only a run that waits for
// good reaches it.
constexpr std::chrono::seconds kHangBound{240};

struct Start
{
    std::string program; // "Quillon4", ...
    std::vector<std::string> arguments;
    // On top of the fixture's environment; nothing removes a variable.
    std::map<std::string, std::optional<std::string>> environment;
    std::vector<int> closed;   // standard descriptors the program starts without
    std::string standardError; // where descriptor 2 goes when it is open
};

struct Ended
{
    bool inTime = false;
    int exitCode = -1;
};

class ImporterEnvironment : public ImporterTest
{
protected:
    pid_t Launch(const Start& start)
    {
        // Qt warns at the start of every run without a runtime folder: text for standard error
        // that must never reach an output.
        std::map<std::string, std::optional<std::string>> variables{
            {"XDG_RUNTIME_DIR", std::nullopt}};
        for (const auto& [name, value] : start.environment)
            variables[name] = value;
        quorin::test::ProgramRedirects redirects;
        redirects.standardError = start.standardError;
        for (const int closed : start.closed)
            redirects.closedStreams |= 1u << closed;
        return StartImporter(start.program, start.arguments, variables, redirects);
    }

    // Starts the runs together and waits for each until the bound; one still running then is
    // killed (with what it started: the stand-in Pro/ENGINEER ends with its importer).
    std::vector<Ended> RunAll(const std::vector<Start>& starts)
    {
        std::vector<pid_t> pids;
        for (const Start& start : starts)
            pids.push_back(Launch(start));
        const auto deadline = std::chrono::steady_clock::now() + kHangBound;
        std::vector<Ended> ended(starts.size());
        for (size_t k = 0; k < pids.size(); ++k)
        {
            if (pids[k] < 0)
                continue;
            int status = 0;
            for (;;)
            {
                const pid_t got = ::waitpid(pids[k], &status, WNOHANG);
                if (got == pids[k])
                {
                    ended[k].inTime = true;
                    ended[k].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    break;
                }
                if (got < 0 && errno != EINTR)
                    break;
                if (std::chrono::steady_clock::now() > deadline)
                {
                    ::kill(pids[k], SIGKILL);
                    ::waitpid(pids[k], &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return ended;
    }

    std::string CompleteLog(const std::string& model, const std::string& obj) const
    {
        return LogHeader(model, obj) + kConnectionBox + "\n" + kReadingSucceededBox + "\n" +
               kGeneratingSucceededBox + "\n" + kClosingBox + "\n";
    }
};

// A settings file that is not a regular file (a named pipe that no one writes kept the importer
// waiting in the open for good, inside a section where the interrupting signals wait) is named
// and read as missing: without TARVIX_PROE_PATH no installation is found, and without
// Velmorant's folder Pro/ENGINEER works in a private folder. With TARVIX_PROE_PATH,
// Pro/ENGINEER's settings are not read at all.
TEST_F(ImporterEnvironment, SettingsThatAreNotARegularFileAreNamedAndTakenAsMissing)
{
    const std::string install = installation.installFolder();
    const std::string model = models + "/plate.prt";
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"named pipe", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"folder", [](const std::string& file) { fs::create_directory(file); }},
        {"link to a device",
         [](const std::string& file) { fs::create_symlink("/dev/null", file); }},
    };
    struct Case
    {
        std::string what, badFile, folder;
        bool withPath, named, converted;
    };
    std::vector<Case> cases;
    std::vector<Start> starts;
    int number = 0;
    for (const char* which : {"PTC/Pro/ENGINEER.conf", "Marrowick/Velmorant.conf"})
        for (const bool withPath : {true, false})
            for (const auto& kind : kinds)
            {
                // Settings of its own for each run: a copy of the fixture's with one file broken.
                const std::string folder = work.pathOf("case" + std::to_string(number++));
                const std::string config = folder + "/config";
                fs::create_directories(folder + "/out");
                fs::copy(installation.configFolder(), config, fs::copy_options::recursive);
                const std::string badFile = config + "/" + which;
                fs::remove(badFile);
                kind.make(badFile);
                const bool proeSettings = std::string(which).starts_with("PTC");
                Case c{std::string(which) + (withPath ? " with " : " without ") +
                           "TARVIX_PROE_PATH, " + kind.what,
                       badFile,
                       folder,
                       withPath,
                       !(proeSettings && withPath),
                       !(proeSettings && !withPath)};
                std::map<std::string, std::optional<std::string>> variables{
                    {"XDG_CONFIG_HOME", config}};
                if (withPath)
                    variables["TARVIX_PROE_PATH"] = install;
                starts.push_back({"Quillon4",
                                  {"x", model, folder + "/out/b.obj"},
                                  variables,
                                  {},
                                  folder + "/stderr"});
                cases.push_back(c);
            }
    const std::vector<Ended> ended = RunAll(starts);
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ended[k].inTime);
        EXPECT_EQ(ended[k].exitCode, 0);
        const std::string errors = ReadFile(c.folder + "/stderr");
        const std::string line = "cannot read \"" + c.badFile + "\": it is not a regular file\n";
        EXPECT_EQ(errors.find(line) != std::string::npos, c.named) << errors;
        EXPECT_EQ(errors.find(line), errors.rfind(line)) << "named once: " << errors;
        const std::string obj = c.folder + "/out/b.obj";
        if (c.converted)
        {
            EXPECT_TRUE(ReadFile(obj).starts_with("mtllib b.mtl\n"));
            EXPECT_EQ(ReadFile(c.folder + "/out/b.log"), CompleteLog(model, obj));
        }
        else
        {
            EXPECT_NE(errors.find("no Pro/ENGINEER installation was found"), std::string::npos)
                << errors;
            EXPECT_FALSE(fs::exists(obj));
        }
        EXPECT_EQ(TemporariesLeft(c.folder + "/out"), std::vector<std::string>{});
    }
    EXPECT_EQ(PrivateFoldersLeft(), std::vector<std::string>{});
    EXPECT_FALSE(ProeLeft());
}

// Started with standard streams closed (`2>&-`, `>&- 2>&-`, `<&- >&- 2>&-`), each importer
// writes the same files as with them open: Qt's start-up warnings, meant for standard error,
// never land at the top of the OBJ, MTL or log file that took a free standard descriptor.
TEST_F(ImporterEnvironment, ClosedStandardStreamsLeaveTheOutputsAsTheyAre)
{
    const std::string model = models + "/plate.prt";
    const std::vector<std::vector<int>> closings = {{}, {2}, {1, 2}, {0, 1, 2}};
    std::vector<Start> starts;
    std::vector<std::string> folders;
    for (const char* program : {"Quillon4", "Quillon3", "Quillon2"})
        for (size_t k = 0; k < closings.size(); ++k)
        {
            const std::string folder =
                work.pathOf(std::string(program) + "-closed-" + std::to_string(k));
            fs::create_directories(folder);
            folders.push_back(folder);
            starts.push_back({program,
                              {"x", model, folder + "/b.obj"},
                              {{"TARVIX_PROE_PATH", installation.installFolder()}},
                              closings[k],
                              folder + "/stderr"});
        }
    const std::vector<Ended> ended = RunAll(starts);
    for (size_t k = 0; k < starts.size(); ++k)
    {
        const std::string& folder = folders[k];
        const size_t open = k - k % closings.size();
        const std::string& reference = folders[open];
        SCOPED_TRACE(starts[k].program + " started without " +
                     std::to_string(starts[k].closed.size()) + " streams");
        EXPECT_TRUE(ended[k].inTime);
        EXPECT_EQ(ended[k].exitCode, 0);
        const std::string obj = ReadFile(folder + "/b.obj");
        const std::string mtl = ReadFile(folder + "/b.mtl");
        EXPECT_TRUE(obj.starts_with("mtllib b.mtl\n")) << obj.substr(0, 200);
        EXPECT_TRUE(mtl.starts_with("newmtl ")) << mtl.substr(0, 200);
        EXPECT_EQ(ReadFile(folder + "/b.log"), CompleteLog(model, folder + "/b.obj"));
        EXPECT_EQ(obj, ReadFile(reference + "/b.obj"));
        EXPECT_EQ(mtl, ReadFile(reference + "/b.mtl"));
        EXPECT_EQ(TemporariesLeft(folder), std::vector<std::string>{});
        if (k == open)
        {
            // The warnings are there to be misplaced: the run with its streams open has them on
            // standard error.
            const std::string errors = ReadFile(folder + "/stderr");
            EXPECT_NE(errors.find("QStandardPaths: XDG_RUNTIME_DIR not set"), std::string::npos)
                << errors;
        }
    }
    EXPECT_FALSE(ProeLeft());
}

} // namespace
} // namespace proe::testing
