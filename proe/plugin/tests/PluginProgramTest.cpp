// End to end: the plug-in installer registers the built plug-in with a stand-in Pro/ENGINEER
// installation, the stand-in `proe` host loads it from there, opens a part, presses the menu
// button and quits; a second application in protk.dat answers the dialog.
#include "core/tests/support/RunProgram.h"
#include "proe/common/tests/StandInInstallation.h"
#include "proe/plugin/tests/PluginTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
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
    ~Environment()
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Runs the program with its standard input read from a file.
int RunWithInput(const std::vector<std::string>& arguments, const std::string& input,
                 const std::string& errors)
{
    const int saved = ::dup(0);
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(fd, 0);
    ::close(fd);
    const int status = quorin::test::RunProgram(arguments, {"", "", errors});
    ::dup2(saved, 0);
    ::close(saved);
    return status;
}

TEST(PluginProgram, InstalledPluginExportsThePartAndStartsTheRenderer)
{
    proe::testing::StandInInstallation proe;
    support::TempFolder root("velmorant-program-");
    const std::string velmorant = root.path() + "/velmorant";
    for (const char* generation : {"wf4", "wf3", "wf2"})
    {
        const std::string dat = std::string("/plugins/") + generation + "/protk.dat";
        WriteFile(velmorant + dat, ReadFile(VELMORANT_INSTALL_DIR + dat));
    }
    WriteRecordingRenderer(velmorant + "/bin/velmorant");
    WriteFile(proe.configFolder() + "/Marrowick/Velmorant.conf",
              "[General]\nInstallationFolder=" + velmorant + "\n");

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

} // namespace
