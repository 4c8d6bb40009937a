/*
 * Builds the surroundings an importer run needs and inspects what the run leaves behind. The
 * fixture's constructor lays out folders, model descriptions and a settings file under temporary
 * folders, and records the matching variables in the environment map. StartImporter merges that
 * map into a child's environment, and Run starts a batch of such children before it waits for them
 * and collects their results. The other lookups read folders and /proc afresh on each call, so a
 * test can poll them while a run is still going.
 */
#include "proe/importer/tests/ImporterTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace proe::testing
{

namespace fs = std::filesystem;

// Box checks and pads nothing, so the spaces inside each literal set the width of 75, and the
// blank before the line end belongs to the text. The strings are built at program start, so no
// static initializer in another file may read them.
const std::string kConnectionBox =
    Box("*                Connection to Pro/ENGINEER established                   * \n");
const std::string kReadingSucceededBox =
    Box("*                     Reading the model succeeded                         * \n");
const std::string kReadingFailedBox =
    Box("*                       Reading the model failed                          * \n");
const std::string kGeneratingSucceededBox =
    Box("*                   Generating the obj file succeeded                     * \n");
const std::string kGeneratingFailedBox =
    Box("*                    Generating the obj file failed                       * \n");
const std::string kClosingBox =
    Box("*                           Closing Pro/ENGINEER                          * \n");
const std::string kFailedToStartBox =
    Box("*                     Failed to start Pro/ENGINEER                        * \n");
const std::string kOpeningFailedBox =
    Box("*                     Opening the output files failed                     * \n");

ImporterTest::ImporterTest()
{
    // The paths come first because the folder loop, WriteModels and the settings below use them.
    models = work.pathOf("models");
    output = work.pathOf("out");
    rendererBin = work.pathOf("velmorant") + "/bin";
    temporary = work.pathOf("tmp");
    for (const std::string& folder : {models, output, rendererBin, temporary})
        fs::create_directories(folder);
    WriteModels(models);
    fs::create_directories(installation.configFolder() + "/Marrowick");
    // InstallationFolder names the parent of rendererBin, not the "bin" folder itself.
    // XDG_CONFIG_HOME below points to this same configuration folder, so programs that follow it
    // find this file instead of the user's own settings.
    WriteFile(installation.configFolder() + "/Marrowick/Velmorant.conf",
              "[General]\nInstallationFolder=" + work.pathOf("velmorant") + "\n");
    // TMPDIR must stay equal to temporary, because PrivateFoldersLeft looks there for what a run
    // did not remove. The offscreen platform lets Qt programs run without a display.
    environment = {
        {"XDG_CONFIG_HOME", installation.configFolder()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"TMPDIR", temporary},
    };
}

void ImporterTest::UseEnvironment(const std::map<std::string, std::string>& extra)
{
    // Clearing comes first so that values from the developer's shell cannot leak in, while the
    // fixture or extra may still set the same names afterwards. Unlike StartImporter, which goes
    // by prefix, this list is fixed: a new variable has to be added here.
    for (const char* name : {"TARVIX_PROE_PATH", "TARVIX_PROE_EXE", "TARVIX_PROE_CONSOLE_EXE",
                             "TARVIX_PROE_COMM_MSG_EXE", "TARVIX_KEEP_TRAIL", "PRO_COMM_MSG_EXE",
                             "PRO_IMAGE_CONVERT_EXE"})
        ::unsetenv(name);
    for (const auto& [name, value] : environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    // Runs last and overwrites, so extra wins over the fixture for the same name.
    for (const auto& [name, value] : extra)
        ::setenv(name.c_str(), value.c_str(), 1);
}

pid_t ImporterTest::StartImporter(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::optional<std::string>>& variables,
    quorin::test::ProgramRedirects redirects) const
{
    // Keyed by name, so each later step replaces what an earlier one decided: removal first, then
    // the fixture, then the caller.
    std::map<std::string, std::optional<std::string>> changes;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        // An entry such as "PRO_COMM_MSG_EXE=/x" becomes the key "PRO_COMM_MSG_EXE" without a
        // value, which means removal. The prefix has to stand at the very start of the entry.
        if (entry.rfind("TARVIX_", 0) == 0 || entry.rfind("PRO_", 0) == 0)
            changes[entry.substr(0, entry.find('='))] = std::nullopt;
    }
    for (const auto& [name, value] : environment)
        changes[name] = value;
    for (const auto& [name, value] : variables)
        changes[name] = value;
    // Replaces an environment the caller may have put into redirects; the parameter is a copy, so
    // the caller's own object stays as it was.
    redirects.environment = quorin::test::EnvironmentWith(changes);
    std::vector<std::string> line{std::string(QUILLON_FOLDER) + "/" + program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return quorin::test::StartProgram(line, redirects);
}

std::vector<Outcome> ImporterTest::Run(const std::vector<Invocation>& invocations)
{
    struct Started
    {
        pid_t pid = -1;
        std::string errors;
        std::chrono::steady_clock::time_point begun;
    };
    std::vector<Started> started(invocations.size());
    // Every program is started before the first wait, so the runs overlap. Waiting inside this
    // loop would turn them into a sequence.
    for (size_t k = 0; k < invocations.size(); ++k)
    {
        const Invocation& call = invocations[k];
        // Invocation holds plain strings, so through Run a variable can be set or replaced but not
        // removed; removal needs StartImporter.
        std::map<std::string, std::optional<std::string>> variables(call.environment.begin(),
                                                                    call.environment.end());
        // The index keeps concurrent programs from writing into one file. The next call of Run
        // uses the same names again, which is why the text is read into the outcome before
        // returning.
        started[k].errors = work.pathOf("stderr" + std::to_string(k));
        quorin::test::ProgramRedirects redirects;
        redirects.standardError = started[k].errors;
        redirects.workingFolder = call.folder;
        started[k].begun = std::chrono::steady_clock::now();
        started[k].pid = StartImporter(call.program, call.arguments, variables, redirects);
    }
    std::vector<Outcome> outcomes(invocations.size());
    for (size_t k = 0; k < invocations.size(); ++k)
    {
        // A program that did not start keeps the defaults of Outcome: exit code -1, no text, 0 ms.
        if (started[k].pid < 0)
            continue;
        int status = 0;
        // A signal to the test process can interrupt the wait, which is then repeated; otherwise
        // status would be read before the child had ended.
        while (::waitpid(started[k].pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        // Waits go in list order, so this span also covers waiting for earlier entries: if the
        // first takes 5 s and the second 1 s, both report about 5 s.
        outcomes[k].took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started[k].begun);
        // A program ended by a signal has no exit code and gets -1, the same value as one that
        // never started.
        outcomes[k].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcomes[k].standardError = ReadFile(started[k].errors);
    }
    return outcomes;
}

std::string ImporterTest::LogHeader(const std::string& model, const std::string& out,
                                    const std::string& messageProgram) const
{
    const std::string install = installation.installFolder();
    // The parentheses around the choice are needed because + binds tighter than ?:. The closing
    // double line end leaves a blank line after the header.
    return "Pro/ENGINEER   path : " + install + "/bin/proe\n" + "Pro/MSG path : PRO_COMM_MSG_EXE=" +
           (messageProgram.empty() ? install + "/i486_nt/obj/pro_comm_msg" : messageProgram) +
           "\n" + "ProEngineer Input file : " + model + "\n" + "output file            : " + out +
           "\n\n";
}

namespace
{

// Whether a process started as the program (by that path) runs.
bool Running(const std::string& program)
{
    // Comparing only the start ignores the arguments, which follow the program path after a zero
    // byte. An empty command line never matches.
    return !ProcessesWhere([&](const std::string& commandLine)
                           { return commandLine.rfind(program, 0) == 0; })
                .empty();
}

} // namespace

bool ImporterTest::ProeLeft() const
{
    const std::string program = installation.installFolder() + "/bin/proe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        // Looks before checking the time, so at least one look happens and the result is from the
        // latest one. True comes back only when a process is still found after 30 s.
        const bool found = Running(program);
        if (!found || std::chrono::steady_clock::now() > deadline)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ImporterTest::ConverterLeft() const
{
    return Running(installation.installFolder() + "/i486_nt/obj/convert_image");
}

std::vector<std::string> ImporterTest::PrivateFoldersLeft() const
{
    // Looks at direct entries only and returns full paths in no fixed order. No name can start
    // with both prefixes, so an entry is listed once.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temporary))
        for (const char* prefix : {"quillon-", "proe-texture-"})
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                left.push_back(entry.path().string());
    return left;
}

std::vector<std::string> ImporterTest::TemporariesLeft(const std::string& folder)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        // The length test keeps the subtraction from wrapping below zero, which would make substr
        // throw. It also leaves out a file named just ".part", while ".a.obj.part" counts.
        if (name.front() == '.' && name.size() > 5 && name.substr(name.size() - 5) == ".part")
            left.push_back(name);
    }
    return left;
}

std::vector<std::string> ImporterTest::TrailsIn(const std::string& folder)
{
    std::vector<std::string> trails;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("trail.txt.", 0) == 0)
            trails.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. The sort is by text, so "trail.txt.10" comes before
    // "trail.txt.2".
    std::sort(trails.begin(), trails.end());
    return trails;
}

void WriteModels(const std::string& folder)
{
    // The appearance sits on the surface here, but on the part in "bolt.prt". The three colour
    // values differ, so mixed-up channels would show.
    WriteFile(folder + "/plate.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 0.5, "diffuse": 0.8, "specular": 0.2,
                               "color": [1, 0.5, 0.25]},
       "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}}]})");
    WriteFile(folder + "/bolt.prt", R"({"type": "part",
      "appearance": {"ambient": 1, "diffuse": 1, "specular": 0, "color": [0, 0, 1]},
      "surfaces": [
      {"id": 1, "mesh": {"points": [[0, 0, 0], [0, 0, 1], [1, 0, 0]],
                         "normals": [[0, 1, 0], [0, 1, 0], [0, 1, 0]], "triangles": [[0, 1, 2]]}},
      {"id": 2, "hidden": true,
       "mesh": {"points": [[0, 0, 2], [0, 0, 3], [1, 0, 2]],
                "normals": [[0, 1, 0], [0, 1, 0], [0, 1, 0]], "triangles": [[0, 1, 2]]}}]})");
    // The fourth matrix row holds the offset. Bolt lies at (1, 0, 0) in this assembly, which
    // "drive.asm" places at (0, 10, 0), so together it ends up at (1, 10, 0).
    WriteFile(folder + "/sub.asm", R"({"type": "assembly", "features": [
      {"id": 10, "model": "bolt", "matrix": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [1, 0, 0, 1]]}]})");
    // Plate appears twice with different offsets. Features 4 to 6 each mark a bolt in another way
    // (not visible, hidden, not in the simplified representation), and feature 7 names no model.
    WriteFile(folder + "/drive.asm", R"({"type": "assembly", "features": [
      {"id": 1, "model": "plate", "matrix": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 5, 1]]},
      {"id": 2, "model": "sub", "matrix": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 10, 0, 1]]},
      {"id": 3, "model": "plate", "matrix": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [2, 0, 0, 1]]},
      {"id": 4, "model": "bolt", "visible": false,
       "matrix": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, -1, 1]]},
      {"id": 5, "model": "bolt", "hidden": true,
       "matrix": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, -2, 1]]},
      {"id": 6, "model": "bolt", "in_simprep": false},
      {"id": 7, "type": 917}]})");
    WriteFile(
        folder + "/can.prt",
        R"({"type": "part", "surfaces": [{"id": 1, "cylinder": {"radius": 1, "height": 2}}]})");
    // The delayed surface lies between two quick ones, so a run stopped during the delay has one
    // surface behind it and one still to come.
    WriteFile(folder + "/slow.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                         "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}},
      {"id": 2, "delay_ms": 30000,
       "mesh": {"points": [[0, 0, 1], [1, 0, 1], [0, 1, 1]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}},
      {"id": 3, "mesh": {"points": [[0, 0, 2], [1, 0, 2], [0, 1, 2]],
                         "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}}]})");
    // The 60 s delay outlasts the 30 s that ProeLeft waits, so a process left behind in it does
    // not end by itself before that deadline.
    WriteFile(folder + "/slower.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                         "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}},
      {"id": 2, "delay_ms": 60000,
       "mesh": {"points": [[0, 0, 1], [1, 0, 1], [0, 1, 1]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}}]})");
}

// Returns full paths, which FirstSurfaceDone can take as they are.
std::vector<std::string> WorkingFoldersIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("quillon-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// The line end is part of the searched text, so a line only partly written does not count yet. An
// empty list gives false, which lets a test poll before the working folder exists.
bool FirstSurfaceDone(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("trail.txt.", 0) == 0 &&
                ReadFile(entry.path().string()).find("prodb_surface_tessellation\n") !=
                    std::string::npos)
                return true;
    return false;
}

std::vector<pid_t> ProcessesWhere(const std::function<bool(const std::string&)>& commandLineTest)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        // Only the entries of /proc made up entirely of digits are processes; the name is then the
        // process id.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Kernel threads have an empty command line too, so the test function must cope with an
        // empty string.
        if (commandLineTest(ReadFile(entry.path().string() + "/cmdline")))
            found.push_back(std::stoi(name));
    }
    return found;
}

} // namespace proe::testing
