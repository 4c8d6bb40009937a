// End to end: the plug-in installer registers the built plug-in with a stand-in Pro/ENGINEER
// installation, the stand-in `proe` host loads it from there, opens a part, presses the menu
// button and quits; a second application in protk.dat answers the dialog.
#include "core/tests/support/RunProgram.h"
#include "proe/common/tests/StandInInstallation.h"
#include "proe/plugin/tests/PluginTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace
{
namespace fs = std::filesystem;
using namespace plugin::testing;

// Sets environment variables for the programs the test starts and restores them afterwards.
class Environment
{
public:
    void Set(const std::string& name, const std::string& value)
    {
        if (!m_saved.count(name))
        {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Set(name, "");
        unsetenv(name.c_str());
    }
    ~Environment()
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Starts the program with its standard input read from a file.
pid_t StartWithInput(const std::vector<std::string>& arguments, const std::string& input,
                     const std::string& errors)
{
    const int saved = ::dup(0);
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(fd, 0);
    ::close(fd);
    const pid_t pid = quorin::test::StartProgram(arguments, {"", "", errors});
    ::dup2(saved, 0);
    ::close(saved);
    return pid;
}

// Runs the program with its standard input read from a file.
int RunWithInput(const std::vector<std::string>& arguments, const std::string& input,
                 const std::string& errors)
{
    const pid_t pid = StartWithInput(arguments, input, errors);
    if (pid < 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stand-in Velmorant installation with a recording renderer, and the built plug-in registered
// with a stand-in Pro/ENGINEER installation beside a second application that answers its
// dialogs.
struct InstalledPlugin
{
    InstalledPlugin()
    {
        for (const char* generation : {"wf4", "wf3", "wf2"})
        {
            const std::string dat = std::string("/plugins/") + generation + "/protk.dat";
            WriteFile(velmorant + dat, ReadFile(VELMORANT_INSTALL_DIR + dat));
        }
        WriteRecordingRenderer(velmorant + "/bin/velmorant");
        WriteFile(proe.configFolder() + "/Marrowick/Velmorant.conf",
                  "[General]\nInstallationFolder=" + velmorant + "\n");
    }
    // What the installer writes into Pro/ENGINEER's text folder, and the answerer.
    void Register() const
    {
        std::ofstream(proe.installFolder() + "/text/protk.dat")
            << ReadFile(std::string(VELMORANT_INSTALL_DIR) + "/plugins/wf4/protk.dat")
            << "name answerer\nexec_file " DIALOG_ANSWERER "\ntext_dir " << root.path()
            << "\nend\n";
    }

    proe::testing::StandInInstallation proe;
    support::TempFolder root{"velmorant-program-"};
    std::string velmorant = root.path() + "/velmorant";
};

TEST(PluginProgram, InstalledPluginExportsThePartAndStartsTheRenderer)
{
    const InstalledPlugin installed;
    const proe::testing::StandInInstallation& proe = installed.proe;
    const support::TempFolder& root = installed.root;
    const std::string& velmorant = installed.velmorant;

    Environment environment;
    environment.Set("XDG_CONFIG_HOME", proe.configFolder());
    ASSERT_EQ(quorin::test::RunProgram({PLUGIN_SETUP_PROGRAM}), 0);
    const std::string registration = proe.installFolder() + "/text/protk.dat";
    ASSERT_EQ(ReadFile(registration),
              ReadFile(std::string(VELMORANT_INSTALL_DIR) + "/plugins/wf4/protk.dat"));
    std::ofstream(registration, std::ios::app)
        << "name answerer\nexec_file " DIALOG_ANSWERER "\ntext_dir " << root.path() << "\nend\n";

    const std::string model = root.path() + "/models/plate.prt";
    WriteFile(model, kPlate);
    WriteFile(root.path() + "/commands", "open " + model + "\npress UserMenu MainBtn1\nquit\n");
    fs::create_directories(root.path() + "/out");
    environment.Set("TARVIX_TEMP_FOLDER", root.path() + "/out");
    environment.Set("VELMORANT_RECORD", root.path() + "/record");
    environment.Set("ANSWER_UP_AXIS", "pZ_radioButton");

    const std::string errors = root.path() + "/errors";
    EXPECT_EQ(RunWithInput({proe.installFolder() + "/bin/proe"}, root.path() + "/commands", errors),
              0);
    // Qt's own notes may be there; none of ours.
    const std::string complaints = ReadFile(errors);
    for (const char* ours : {"proe:", "velmorant:", "message box:", "cannot", "answerer:"})
        EXPECT_EQ(complaints.find(ours), std::string::npos) << complaints;
    const std::string obj = root.path() + "/out/Velmorant_Pro.obj";
    EXPECT_EQ(ReadFile(obj), "mtllib " + root.path() + "/out/Velmorant_Pro.mtl\n\n" + kPlateUpZ);
    EXPECT_EQ(ReadFile(root.path() + "/out/Velmorant_Pro.mtl"), kPlateMtl);
    EXPECT_EQ(AwaitRecord(root.path() + "/record"),
              (std::vector<std::string>{velmorant + "/bin/velmorant", "-import", obj}));
}

// The whole files of a folder, by name; without the temporaries of an export under way
// (".NAME.XXXXXXXX.part") when asked.
std::map<std::string, std::string> FilesIn(const std::string& folder, bool temporaries = true)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (temporaries || name.front() != '.')
            files[name] = ReadFile(entry.path().string());
    }
    return files;
}

// The private export folders ("velmorant-*") in the folder.
std::vector<std::string> ExportFoldersIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("velmorant-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// Whether an export's temporary waits in one of the private export folders.
bool ExportUnderWay(const std::string& folder)
{
    for (const std::string& exportFolder : ExportFoldersIn(folder))
        for (const auto& entry : fs::directory_iterator(exportFolder))
            if (entry.path().filename().string().front() == '.')
                return true;
    return false;
}

// The host stopped by an interrupting signal while the plug-in exports, without
// TARVIX_TEMP_FOLDER, a part whose second surface takes half a minute: the export folder that
// this export made goes with it. One made by an earlier export that finished holds that
// export's files for its renderer: it stays, with them as they were.
TEST(PluginProgram, AnInterruptedExportTakesTheFolderItMadeAndNoOther)
{
    const InstalledPlugin installed;
    installed.Register();
    const std::string& root = installed.root.path();
    const std::string tmp = root + "/tmp";
    const std::string record = root + "/record";
    WriteFile(root + "/models/plate.prt", kPlate);
    WriteFile(root + "/models/slow.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
                         "triangles": [[0,1,2]]}},
      {"id": 2, "delay_ms": 30000,
       "mesh": {"points": [[0,0,1],[1,0,1],[0,1,1]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
                "triangles": [[0,1,2]]}}]})");
    Environment environment;
    environment.Set("XDG_CONFIG_HOME", installed.proe.configFolder());
    environment.Set("TMPDIR", tmp);
    environment.Unset("TARVIX_TEMP_FOLDER");
    environment.Set("VELMORANT_RECORD", record);
    environment.Set("ANSWER_UP_AXIS", "pZ_radioButton");

    for (const bool earlierExport : {false, true})
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) +
                         (earlierExport ? ", after a finished export" : ""));
            fs::remove_all(tmp);
            fs::create_directories(tmp);
            fs::remove(record);
            const std::string press = "press UserMenu MainBtn1\n";
            WriteFile(root + "/commands",
                      (earlierExport ? "open " + root + "/models/plate.prt\n" + press : "") +
                          "open " + root + "/models/slow.prt\n" + press + "quit\n");
            const pid_t host = StartWithInput({installed.proe.installFolder() + "/bin/proe"},
                                              root + "/commands", root + "/errors");
            ASSERT_GT(host, 0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
            const auto waitFor = [&](const std::function<bool()>& done)
            {
                while (!done() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return done();
            };
            std::map<std::string, std::string> earlierFiles;
            if (earlierExport)
            {
                // The renderer starts once the first export is in place.
                EXPECT_TRUE(waitFor([&] { return fs::exists(record); }))
                    << ReadFile(root + "/errors");
                const std::vector<std::string> folders = ExportFoldersIn(tmp);
                ASSERT_EQ(folders.size(), 1u);
                // The next export may have begun.
                earlierFiles = FilesIn(folders.front(), false);
                EXPECT_EQ(earlierFiles.size(), 2u);
            }
            EXPECT_TRUE(waitFor([&] { return ExportUnderWay(tmp); })) << ReadFile(root + "/errors");
            ::kill(host, signalNumber);
            int status = 0;
            ::waitpid(host, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;

            const std::vector<std::string> left = ExportFoldersIn(tmp);
            if (earlierExport)
            {
                ASSERT_EQ(left.size(), 1u);
                EXPECT_EQ(FilesIn(left.front()), earlierFiles);
            }
            else
                EXPECT_EQ(left, std::vector<std::string>{});
        }
}

// Under a file-size limit (`ulimit -f`), with SIGXFSZ at its default as a shell leaves it, the
// host with the plug-in exporting and the installer fail their writes as on a full disk: the
// reason ("File too large") or the report on standard error, the older files kept, no temporary
// and no export folder of the run's own left, and the program ends as after any failed write.
TEST(PluginProgram, AFileSizeLimitFailsAWriteAsAFullDiskDoes)
{
    const InstalledPlugin installed;
    const std::string& root = installed.root.path();
    const std::string tmp = root + "/tmp";
    fs::create_directories(tmp);
    Environment environment;
    environment.Set("XDG_CONFIG_HOME", installed.proe.configFolder());
    environment.Set("TMPDIR", tmp);
    environment.Unset("TARVIX_TEMP_FOLDER");
    environment.Set("VELMORANT_RECORD", root + "/record");
    environment.Set("ANSWER_UP_AXIS", "pZ_radioButton");

    // The installer: the registration it copies (about 100 bytes) and its report do not fit in
    // 10 bytes; the report goes to standard error instead (a pipe, which no limit cuts).
    const std::string readme = installed.velmorant + "/plugins/readme.txt";
    WriteFile(readme, "older report\n");
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const int savedError = ::dup(2);
    ::dup2(report[1], 2);
    ::close(report[1]);
    const pid_t setup = quorin::test::StartProgram({PLUGIN_SETUP_PROGRAM}, {"", "", "", 10});
    ::dup2(savedError, 2);
    ::close(savedError);
    ASSERT_GT(setup, 0);
    std::string reported;
    char buffer[4096];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        reported.append(buffer, static_cast<size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(setup, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = installed.proe.installFolder() + "/text";
    EXPECT_EQ(FilesIn(text), (std::map<std::string, std::string>{}))
        << "no protk.dat, no temporary";
    EXPECT_EQ(ReadFile(readme), "older report\n");
    EXPECT_NE(reported.find("Moving the file \n" + installed.velmorant +
                            "/plugins/wf4/protk.dat\nTo\n" + text + "/protk.dat\nFailed."),
              std::string::npos)
        << reported;

    // The host: the cylinder's OBJ file (a hundred vertices) does not fit in 2 KiB.
    installed.Register();
    const std::string model = root + "/models/can.prt";
    WriteFile(model, R"({"type": "part", "surfaces": [
      {"id": 1, "cylinder": {"radius": 1, "height": 2}}]})");
    WriteFile(root + "/commands", "open " + model + "\npress UserMenu MainBtn1\nquit\n");
    const std::string errors = root + "/errors";
    const pid_t host = [&]
    {
        const int saved = ::dup(0);
        const int fd = ::open((root + "/commands").c_str(), O_RDONLY | O_CLOEXEC);
        ::dup2(fd, 0);
        ::close(fd);
        const pid_t pid = quorin::test::StartProgram({installed.proe.installFolder() + "/bin/proe"},
                                                     {"", "", errors, 2048});
        ::dup2(saved, 0);
        ::close(saved);
        return pid;
    }();
    ASSERT_GT(host, 0);
    ::waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string said = ReadFile(errors);
    const size_t at = said.find("velmorant: cannot write \"" + tmp + "/velmorant-");
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_NE(said.find("/Velmorant_Pro.obj\": File too large\n", at), std::string::npos) << said;
    EXPECT_EQ(ExportFoldersIn(tmp), std::vector<std::string>{});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(root + "/record")) << "a renderer was shown a failed export";
}

} // namespace
