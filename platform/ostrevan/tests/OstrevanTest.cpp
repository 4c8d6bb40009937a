/*
 * Checks the release detection at two levels. The first test feeds hand-written INI files straight
 * to LatestProeVersion; the second goes through QuorinGetLatestProeVersion, which finds the
 * settings itself, so the config folder is redirected before the first call.
 */
#include "platform/ostrevan/Ostrevan.h"
#include "support/TempFolder.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

TEST(Ostrevan, NewestWildfireGenerationFromTheGroups)
{
    struct Case
    {
        const char* what;
        const char* ini;
        int generation;
    };
    // Keys outside a section form no child group, hence 0. "2.05" has a digit after ".0" and "3"
    // lacks ".0", so neither counts, but their groups exist and the answer is 1.
    const Case cases[] = {
        {"no groups", "", 0},
        {"only loose keys", "InstallDir=/opt/proe\n", 0},
        {"only older releases", "[Wildfire 1.0]\nInstallDir=/a\n[Pro 2001]\nInstallDir=/b\n", 1},
        {"not a whole generation", "[Wildfire 2.05]\nInstallDir=/a\n[Wildfire 3]\nx=1\n", 1},
        {"2.0 and 4.0 together", "[Wildfire 2.0]\nInstallDir=/a\n[Wildfire 4.0]\nInstallDir=/b\n",
         4},
        {"newest first, with a build suffix",
         "[Wildfire 3.0 M010]\nInstallDir=/a\n[Wildfire 2.0]\nInstallDir=/b\n", 3},
        {"a generation we have no importer for", "[Wildfire 5.0]\nInstallDir=/a\n", 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        support::TempFolder folder("ostrevan-");
        const std::string path = folder.pathOf("ENGINEER.conf");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // QSettings opens it.
        std::ofstream(path) << c.ini;
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        EXPECT_EQ(ostrevan::LatestProeVersion(settings), c.generation);
    }
}

// The entry reads the user's own settings, where Pro/ENGINEER's installer leaves them.
TEST(Ostrevan, EntryReadsTheUsersSettings)
{
    support::TempFolder config("ostrevan-config-");
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1), 0);
    EXPECT_EQ(QuorinGetLatestProeVersion(), 0);

    // The slash in the application name makes "Pro" a folder and ENGINEER.conf the file inside it.
    std::filesystem::create_directories(config.path() + "/PTC/Pro");
    std::ofstream(config.path() + "/PTC/Pro/ENGINEER.conf")
        << "[Wildfire 2.0]\nInstallDir=/opt/wf2\n[Wildfire 3.0]\nInstallDir=/opt/wf3\n";
    EXPECT_EQ(QuorinGetLatestProeVersion(), 3);
}

} // namespace
