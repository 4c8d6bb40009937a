#pragma once
// What the importer's run tests share: a stand-in Pro/ENGINEER installation registered in
// private settings, a renderer installation whose "bin" folder the runs work in, folders for
// models and output, the importer programs started as a caller starts them, the log's texts
// written out by hand, and a look for Pro/ENGINEER processes left behind.
#include "core/tests/support/RunProgram.h"
#include "platform/protoolkit/tests/TestFiles.h"
#include "proe/common/tests/StandInInstallation.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace proe::testing
{

using protoolkit::testing::ReadFile;
using protoolkit::testing::WriteFile;

// The frame line of a 75-wide box.
inline std::string Stars75()
{
    return std::string(75, '*') + " \n";
}
// A 75-wide box around one text line, given whole with its frame: "*   text   * \n".
inline std::string Box(const std::string& line)
{
    return Stars75() + line + Stars75();
}

extern const std::string kConnectionBox;
extern const std::string kReadingSucceededBox;
extern const std::string kReadingFailedBox;
extern const std::string kGeneratingSucceededBox;
extern const std::string kGeneratingFailedBox;
extern const std::string kClosingBox;
extern const std::string kFailedToStartBox;
extern const std::string kOpeningFailedBox;

// One start of an importer program.
struct Invocation
{
    Invocation(std::string program, std::vector<std::string> arguments,
               std::map<std::string, std::string> environment = {}, std::string folder = {})
        : program(std::move(program)), arguments(std::move(arguments)),
          environment(std::move(environment)), folder(std::move(folder))
    {
    }
    std::string program; // "Quillon4", "Quillon3" or "Quillon2"
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment; // on top of the fixture's
    std::string folder;                             // the working folder, the test's when empty
};
struct Outcome
{
    int exitCode = -1;
    std::string standardError;
    std::chrono::milliseconds took{0};
};

class ImporterTest : public ::testing::Test
{
protected:
    ImporterTest();

    // Starts the programs together (as separate callers would) and waits for all of them.
    std::vector<Outcome> Run(const std::vector<Invocation>& invocations);
    Outcome Run(const Invocation& invocation) { return Run(std::vector{invocation}).front(); }

    // Sets the fixture's environment in this process (for the importer run in a test's own
    // child process).
    void UseEnvironment(const std::map<std::string, std::string>& extra = {});

    // Starts QUILLON_FOLDER/program as a shell starts it (quorin::test::StartProgram), in the
    // test's environment without its own TARVIX_ and PRO_ variables, with the fixture's
    // environment and then the given variables on top (removed where they have no value). Its
    // process id, or -1.
    pid_t StartImporter(const std::string& program, const std::vector<std::string>& arguments,
                        const std::map<std::string, std::optional<std::string>>& variables,
                        quorin::test::ProgramRedirects redirects) const;

    // The log's first lines for a model and an output (and a message program other than the
    // installation's).
    std::string LogHeader(const std::string& model, const std::string& output,
                          const std::string& messageProgram = "") const;

    // Whether a Pro/ENGINEER started from the stand-in installation is still running (waits
    // for one that is ending as long as a busy machine may take; only a fault pays the wait).
    bool ProeLeft() const;
    // Whether the installation's image converter is running, at once: one that an interrupted
    // run ended has been waited for.
    bool ConverterLeft() const;
    // Files whose names start with "quillon-" or "proe-texture-" in the runs' temporary folder
    // (private working folders and texture converters' folders not removed).
    std::vector<std::string> PrivateFoldersLeft() const;
    // The private temporary files of written files (".NAME.XXXXXXXX.part") left in a folder.
    static std::vector<std::string> TemporariesLeft(const std::string& folder);
    // The names of the "trail.txt.*" files in a folder, in order.
    static std::vector<std::string> TrailsIn(const std::string& folder);

    StandInInstallation installation;
    support::TempFolder work{"quillon-test-"};
    std::string models, output, rendererBin, temporary;
    std::map<std::string, std::string> environment;
};

// Writes the model descriptions the run tests share into the folder: "plate.prt", "bolt.prt",
// "sub.asm", "drive.asm", "can.prt" (a cylinder), "slow.prt" (its second surface takes 30 s,
// far longer than any run here may wait for it) and "slower.prt" (its second and last surface
// takes a minute: a Pro/ENGINEER or importer left running by a stopped run would still be
// there when a test looks for one).
void WriteModels(const std::string& folder);

// The private working folders ("quillon-*") of runs in the folder.
std::vector<std::string> WorkingFoldersIn(const std::string& folder);
// Whether a trail file in one of the folders tells that Pro/ENGINEER has tessellated a surface:
// a run of "slower.prt" is then in the middle of its surfaces.
bool FirstSurfaceDone(const std::vector<std::string>& folders);
// The running processes whose command line (its arguments, each ended by a zero byte) the test
// takes; an ended one that is not reaped yet has no command line.
std::vector<pid_t> ProcessesWhere(const std::function<bool(const std::string&)>& commandLineTest);

} // namespace proe::testing
