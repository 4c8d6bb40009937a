/*
 * Checks how the installed release, the install folders and the tool paths are worked out from
 * settings files and from what lies on the disk. Most tests write a small INI file into a
 * temporary folder and hand the settings object to the function under test. The calls without an
 * argument open the user's own settings, so their tests first point Qt's user folder at the
 * temporary one. That redirection holds for the whole process, and a later test that needs it sets
 * its own.
 */
#include "proe/common/ProeInstallation.h"
#include "support/TempFolder.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace
{

// Settings read from an INI file written by hand, as the installer of Pro/ENGINEER leaves it.
struct Registry
{
    support::TempFolder folder{"proe-registry-"};
    // Replaces the text of an earlier call, since the file name is fixed. The file lives as long
    // as this object, so the object must outlive the settings that read it.
    std::string Write(const std::string& text)
    {
        const std::string path = folder.pathOf("ENGINEER.conf");
        std::ofstream(path) << text;
        return path;
    }
};

// Both answers come from the same settings: the release from the names of the groups, the folder
// from a key inside the last group.
TEST(ProeInstallation, ReleaseAndInstallFolderFromTheGroups)
{
    struct Case
    {
        const char* what;
        const char* ini;
        int release;
        // Empty when no usable folder is found, which can happen although a release is known.
        std::optional<std::string> last;
    };
    // Groups count in name order, not file order: Creo is written after Wildfire 5.0, yet /opt/wf5
    // is expected. No group at all gives release 0, while groups without a known name give 1. The
    // key need only contain InstallDir, so InstallDirA and Setup/InstallDir are found as well.
    const Case cases[] = {
        {"no groups", "", 0, std::nullopt},
        {"only loose keys", "InstallDir=/opt/proe\n", 0, std::nullopt},
        {"unmatched groups", "[Wildfire 5.0]\nInstallDir=/opt/wf5\n[Creo]\nInstallDir=/opt/c\n", 1,
         std::string("/opt/wf5")},
        {"several releases: the newest wins, the last group is started",
         "[Wildfire 2.0]\nInstallDir=/opt/wf2\n[Wildfire 3.0]\nInstallDir=/opt/wf3\n"
         "[Wildfire 4.0]\nInstallDir=/opt/wf4\n",
         4, std::string("/opt/wf4")},
        {"release 3 beside an older one",
         "[Wildfire 2.0]\nInstallDir=/a\n[Wildfire 3.0 M010]\n"
         "InstallDir=/b\n",
         3, std::string("/b")},
        {"two InstallDir keys in one group: the first in key order",
         "[Wildfire 4.0]\nInstallDirB=/second\nInstallDirA=/first\n", 4, std::string("/first")},
        {"key nested below the group", "[Wildfire 4.0]\nSetup\\InstallDir=/nested\nOther=/x\n", 4,
         std::string("/nested")},
        {"no InstallDir key", "[Wildfire 4.0]\nPath=/x\n", 4, std::nullopt},
        {"empty value", "[Wildfire 4.0]\nInstallDir=\n", 4, std::nullopt},
        {"relative value", "[Wildfire 4.0]\nInstallDir=opt/proe\n", 4, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Registry registry;
        QSettings settings(QString::fromStdString(registry.Write(c.ini)), QSettings::IniFormat);
        EXPECT_EQ(proe::InstalledRelease(settings), c.release);
        EXPECT_EQ(proe::LastInstallFolder(settings), c.last);
    }
}

TEST(ProeInstallation, InstallFolderOfANamedGroup)
{
    Registry registry;
    QSettings settings(
        QString::fromStdString(registry.Write(
            "[Wildfire 2.0]\nInstallDir=/opt/wf2\n[Wildfire 4.0]\nInstallDir=/w4\n")),
        QSettings::IniFormat);
    EXPECT_EQ(proe::InstallFolder(settings, "Wildfire 2.0"), "/opt/wf2");
    EXPECT_EQ(proe::InstallFolder(settings, "Wildfire 4.0"), "/w4");
    // An absent group gives no value; the folder of another group does not stand in for it.
    EXPECT_EQ(proe::InstallFolder(settings, "Wildfire 3.0"), std::nullopt);
}

// The importer, the plug-in and the installer all take the renderer's folder from here.
TEST(ProeInstallation, RendererFolderOnlyWhenAbsolute)
{
    struct Case
    {
        const char* ini;
        std::string folder;
    };
    // Qt reads the keys of [General] as keys outside any group. A missing, empty or relative
    // folder comes back as an empty string here, not as an empty optional.
    const Case cases[] = {
        {"", ""},
        {"[General]\nInstallationFolder=\n", ""},
        {"[General]\nInstallationFolder=velmorant\n", ""},
        {"[General]\nInstallationFolder=./velmorant\n", ""},
        {"[General]\nInstallationFolder=/opt/velmorant\n", "/opt/velmorant"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        Registry registry;
        const QSettings settings(QString::fromStdString(registry.Write(c.ini)),
                                 QSettings::IniFormat);
        EXPECT_EQ(proe::RendererInstallFolder(settings), c.folder);
    }

    Registry registry;
    // The stream below creates the file but not its folder.
    ASSERT_EQ(::mkdir(registry.folder.pathOf("Marrowick").c_str(), 0700), 0);
    std::ofstream(registry.folder.pathOf("Marrowick") + "/Velmorant.conf")
        << "[General]\nInstallationFolder=/opt/v\n";
    // On Unix, Qt looks for a user's native settings under this path as
    // organization/application.conf. It must be set before the call below creates its settings
    // object.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(registry.folder.path()));
    EXPECT_EQ(proe::RendererInstallFolder(), "/opt/v");
}

TEST(ProeInstallation, ProgramAndToolsUnderTheInstallFolder)
{
    support::TempFolder install("proe-install-");
    const std::string root = install.path();
    EXPECT_EQ(proe::ProgramPath(root), root + "/bin/proe");
    // Neither tools folder: the second is named (a missing tool is found out when it is run).
    EXPECT_EQ(proe::ToolPath(root, "pro_comm_msg"), root + "/x86e_win64/obj/pro_comm_msg");
    // The folders alone must not change the answer; what counts is whether the tool itself is
    // there.
    ASSERT_EQ(::mkdir((root + "/i486_nt").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/i486_nt/obj").c_str(), 0700), 0);
    EXPECT_EQ(proe::ToolPath(root, "pro_comm_msg"), root + "/x86e_win64/obj/pro_comm_msg");
    const int fd = ::open((root + "/i486_nt/obj/pro_comm_msg").c_str(), O_CREAT | O_WRONLY, 0700);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(proe::ToolPath(root, "pro_comm_msg"), root + "/i486_nt/obj/pro_comm_msg");
    // The choice is made for each tool: pro_comm_msg is now found in i486_nt, but convert_image is
    // not there and still gets the second folder.
    EXPECT_EQ(proe::ToolPath(root, "convert_image"), root + "/x86e_win64/obj/convert_image");
}

TEST(ProeInstallation, DefaultSettingsAreTheUsersPtcFile)
{
    Registry registry;
    ASSERT_EQ(::mkdir(registry.folder.pathOf("PTC").c_str(), 0700), 0);
    // The slash in the application's name makes a further folder, so the file lies one level
    // deeper than the renderer's.
    ASSERT_EQ(::mkdir((registry.folder.pathOf("PTC") + "/Pro").c_str(), 0700), 0);
    std::ofstream(registry.folder.pathOf("PTC") + "/Pro/ENGINEER.conf")
        << "[Wildfire 3.0]\nInstallDir=/opt/proe3\n";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(registry.folder.path()));
    EXPECT_EQ(proe::InstalledRelease(), 3);
    EXPECT_EQ(proe::LastInstallFolder(), "/opt/proe3");
    EXPECT_EQ(proe::InstalledGroups(), std::vector<std::string>{"Wildfire 3.0"});
}

} // namespace
