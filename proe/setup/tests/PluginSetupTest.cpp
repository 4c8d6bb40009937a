// Runs the built installer against private settings and stand-in installations and compares the
// report with texts written out by hand.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string kStars = "**********************************************************\n";
const std::string kHelp =
    "The Protk.dat file is needed to allow Pro/E to locate the proper plug-ins\n"
    "The installer may fail to copy protk.dat to the appropriate location due to one of the "
    "following reasons:\n"
    "\n"
    "** The destination directory is write-protected.\n"
    "** A copy of protk.dat already exists in the destination location.\n"
    "** The installer was not able to find Pro/E information in the registry\n"
    "\n"
    "To complete the installation, please move the file protk.dat \n"
    "to location of the destination text directory. For example: C:\\Program "
    "Files\\proeWildfire 3.0\\text \n"
    "\n"
    "If the protk.dat file already exists, you need to merge the above mentioned protk.dat file "
    "with this file.\n"
    "Merging can be accomplished by copying the contents of the protk.dat text to the top of the "
    "destination file.\n";
const std::string kSuccess =
    kStars + "         Installing Velmorant Pro/E Plugin Succeeded      \n" + kStars + "\n";

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The failure report: banner, one block per message, the source paths when asked, help text.
std::string Results(const std::vector<std::string>& messages, const std::string& sourcesBlock = "")
{
    std::string text =
        kStars + "    Installing Velmorant Pro/E Plugin Install Results     \n" + kStars + "\n";
    for (const std::string& message : messages)
        text += kStars + message + "\n" + kStars + "\n";
    return text + sourcesBlock + kStars + "\n" + kHelp;
}

std::string Moving(const std::string& source, const std::string& destination)
{
    return "Moving the file \n" + source + "\nTo\n" + destination + "\nFailed.";
}

class PluginSetupTest : public ::testing::Test
{
protected:
    // A Velmorant folder with the three sources (each naming its generation).
    void SetUp() override
    {
        for (const char* wf : {"wf4", "wf3", "wf2"})
            Write(velmorant / "plugins" / wf / "protk.dat",
                  std::string("name velmorant ") + wf + "\n");
        SetVelmorant(velmorant.string());
    }

    void SetVelmorant(const std::string& folder)
    {
        Write(config / "Marrowick" / "Velmorant.conf",
              "[General]\nInstallationFolder=" + folder + "\n");
    }
    void SetProe(const std::string& ini) { Write(config / "PTC" / "Pro" / "ENGINEER.conf", ini); }

    // A stand-in install folder, with its text folder unless told otherwise.
    std::string Install(const std::string& name, bool withText = true)
    {
        const fs::path folder = root / name;
        fs::create_directories(withText ? folder / "text" : folder);
        return folder.string();
    }

    std::string Source(const char* wf) const
    {
        return (velmorant / "plugins" / wf / "protk.dat").string();
    }
    std::string Report() const { return Read(velmorant / "plugins" / "readme.txt"); }

    // Starts the installer on the private settings.
    void Start(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
        environment.insert("XDG_CONFIG_DIRS", QString::fromStdString((root / "system").string()));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(root.string()));
        process.start(PLUGIN_SETUP_PROGRAM, QStringList());
    }

    // Runs the installer; returns its standard error.
    std::string Run()
    {
        QProcess process;
        Start(process);
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        return process.readAllStandardError().toStdString();
    }

    support::TempFolder temp{"proe-setup-"};
    fs::path root = temp.path();
    fs::path config = root / "config";
    fs::path velmorant = root / "Velmorant";
};

TEST_F(PluginSetupTest, NoSupportedProeListsTheSourcesAndCopiesNothing)
{
    const std::string sources = kStars + "Protk.dat location for WF2 " + Source("wf2") + "\n" +
                                "Protk.dat location for WF3 " + Source("wf3") + "\n" +
                                "Protk.dat location for WF4 " + Source("wf4") + "\n" + kStars +
                                "\n";
    const std::string noProe = "The installer was not able to find Pro/E installation from the "
                               "registry, The installation should be finished manually\n";
    const std::string wf5 = Install("wf5");
    const std::string wf4 = Install("wf4");
    // Nothing is copied in any of these, so none may be reported as a success.
    const struct
    {
        const char* what;
        std::string settings;
    } cases[] = {
        {"no Pro/ENGINEER at all", ""},
        {"only a generation the plug-in does not support",
         "[Wildfire 5.0]\nInstallDir=" + wf5 + "\n[Wildfire 5.0 M040]\nInstallDir=" + wf5 + "\n"},
        {"a supported generation without an install folder", "[Wildfire 4.0]\nVersion=4\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetProe(c.settings);
        EXPECT_EQ(Run(), "");
        EXPECT_EQ(Report(), Results({noProe}, sources));
        EXPECT_FALSE(fs::exists(fs::path(wf5) / "text" / "protk.dat"));
        EXPECT_FALSE(fs::exists(fs::path(wf4) / "text" / "protk.dat"));
    }
}

TEST_F(PluginSetupTest, PlantedLinksAreReplacedOrRefusedNeverWrittenThrough)
{
    const fs::path victims = root / "victims";
    Write(victims / "report", "not yours: report\n");
    Write(victims / "protk", "not yours: protk\n");
    fs::create_directories(velmorant / "plugins");
    fs::create_symlink(victims / "report", velmorant / "plugins" / "readme.txt");
    // One installation whose protk.dat is a link to someone else's file, one where it is a
    // dangling link (a copy through it would make its target).
    const std::string linked = Install("linked");
    const std::string dangling = Install("dangling");
    fs::create_symlink(victims / "protk", fs::path(linked) / "text" / "protk.dat");
    fs::create_symlink(victims / "made-through-a-link", fs::path(dangling) / "text" / "protk.dat");
    SetProe("[Wildfire 4.0]\nInstallDir=" + linked + "\nInstallDirOther=" + dangling + "\n");
    EXPECT_EQ(Run(), "");

    EXPECT_EQ(Read(victims / "report"), "not yours: report\n");
    EXPECT_EQ(Read(victims / "protk"), "not yours: protk\n");
    EXPECT_FALSE(fs::exists(victims / "made-through-a-link"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(velmorant / "plugins" / "readme.txt")));
    EXPECT_EQ(Report(), Results({Moving(Source("wf4"), linked + "/text/protk.dat"),
                                 Moving(Source("wf4"), dangling + "/text/protk.dat")}));
}

TEST_F(PluginSetupTest, ExistingProtkIsKeptAndReported)
{
    const std::string install = Install("wf4");
    Write(fs::path(install) / "text" / "protk.dat", "theirs\n");
    SetProe("[Wildfire 4.0]\nInstallDir=" + install + "\n");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Read(fs::path(install) / "text" / "protk.dat"), "theirs\n");
    EXPECT_EQ(Report(), Results({Moving(Source("wf4"), install + "/text/protk.dat")}));
}

TEST_F(PluginSetupTest, EveryCopySucceedsAndUnknownGroupsAreIgnored)
{
    const std::string wf3 = Install("wf3");
    const std::string other = Install("other");
    SetProe("[Wildfire 3.0 M120]\nInstallDir=" + wf3 + "\n[Wildfire 1.0]\nInstallDir=" + other +
            "\n");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Report(), kSuccess);
    EXPECT_EQ(Read(fs::path(wf3) / "text" / "protk.dat"), Read(Source("wf3")));
    EXPECT_FALSE(fs::exists(fs::path(other) / "text" / "protk.dat"));
}

TEST_F(PluginSetupTest, EveryKeyAndGenerationIsTriedAndFailuresKeepTheirOrder)
{
    const std::string first = Install("first");
    const std::string second = Install("second");
    const std::string noText = Install("notext", false);
    const std::string wf2 = Install("wf2");
    // Two InstallDir keys in one group, a 2.0 and a 4.0 group, one folder without text/, one
    // empty and one relative value; the wf2 source is missing.
    SetProe("[Wildfire 2.0]\nInstallDir=" + wf2 + "\n[Wildfire 4.0]\nInstallDir=" + first +
            "\nInstallDirSecond=" + second + "\nInstallDirThird=" + noText +
            "\nInstallDirX=\nInstallDirY=relative\n");
    fs::remove(Source("wf2"));
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Read(fs::path(first) / "text" / "protk.dat"), Read(Source("wf4")));
    EXPECT_EQ(Read(fs::path(second) / "text" / "protk.dat"), Read(Source("wf4")));
    EXPECT_FALSE(fs::exists(fs::path(noText) / "text"));
    EXPECT_FALSE(fs::exists(fs::path(wf2) / "text" / "protk.dat"));
    EXPECT_EQ(Report(), Results({Moving(Source("wf2"), wf2 + "/text/protk.dat"),
                                 Moving(Source("wf4"), noText + "/text/protk.dat"),
                                 Moving(Source("wf4"), "/text/protk.dat"),
                                 Moving(Source("wf4"), "relative/text/protk.dat")}));
}

TEST_F(PluginSetupTest, ReportGoesToStandardErrorWhenItCannotBeWritten)
{
    const std::string install = Install("wf4");
    SetProe("[Wildfire 4.0]\nInstallDir=" + install + "\n");
    const std::string velmorantMessage =
        "The installer was not able to find the Velmorant installation from the registry, The "
        "installation should be finished manually\n";
    // No Velmorant folder in the settings, an empty one, a relative one (that would name the
    // real one from the installer's working folder): nothing is copied.
    for (const std::string& folder : {std::string("\n"), std::string(""), std::string("Velmorant")})
    {
        if (folder != "\n")
            SetVelmorant(folder);
        else
            fs::remove(config / "Marrowick" / "Velmorant.conf");
        EXPECT_EQ(Run(), Results({velmorantMessage}));
        EXPECT_FALSE(fs::exists(fs::path(install) / "text" / "protk.dat"));
    }
    // A plug-in folder that cannot take the report: the copy is made, the report printed.
    SetVelmorant(velmorant.string());
    fs::create_directories(velmorant / "plugins" / "readme.txt");
    EXPECT_EQ(Run(), kSuccess);
    EXPECT_EQ(Read(fs::path(install) / "text" / "protk.dat"), Read(Source("wf4")));
}

TEST_F(PluginSetupTest, AnInstallStoppedMidCopyLeavesNothingAndTheNextOneSucceeds)
{
    const std::string install = Install("wf4");
    const fs::path text = fs::path(install) / "text";
    SetProe("[Wildfire 4.0]\nInstallDir=" + install + "\n");
    const std::string whole = Read(Source("wf4"));
    // A source that sends half of the file and then nothing more: the copy is under way
    // until the signal ends it. Opened for reading too, so that neither side waits for the
    // other to open it.
    fs::remove(Source("wf4"));
    ASSERT_EQ(::mkfifo(Source("wf4").c_str(), 0600), 0);
    const int feed = ::open(Source("wf4").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(::write(feed, whole.data(), whole.size() / 2),
              static_cast<ssize_t>(whole.size() / 2));

    QProcess process;
    Start(process);
    ASSERT_TRUE(process.waitForStarted(60000));
    // The copy has begun once something appears in the text folder.
    for (int i = 0; i < 3000 && fs::is_empty(text); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::is_empty(text));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    ::close(feed);
    EXPECT_TRUE(fs::is_empty(text));

    fs::remove(Source("wf4"));
    Write(Source("wf4"), whole);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Report(), kSuccess);
    EXPECT_EQ(Read(text / "protk.dat"), whole);
}

} // namespace

// A settings file that is not a regular file (a named pipe no one writes would keep the open
// waiting for good) is named and read as missing settings; the installer goes on as without
// them. Pro/ENGINEER's organisation-wide file in a system folder is read as well.
TEST_F(PluginSetupTest, SettingsThatAreNotARegularFileAreNamedAndTakenAsMissing)
{
    const std::string noProe = "The installer was not able to find Pro/E installation from the "
                               "registry, The installation should be finished manually\n";
    const std::string noVelmorant =
        "The installer was not able to find the Velmorant installation from the registry, The "
        "installation should be finished manually\n";
    const std::string sources = kStars + "Protk.dat location for WF2 " + Source("wf2") + "\n" +
                                "Protk.dat location for WF3 " + Source("wf3") + "\n" +
                                "Protk.dat location for WF4 " + Source("wf4") + "\n" + kStars +
                                "\n";
    const std::string wf4 = Install("wf4");
    const fs::path proeFile = config / "PTC" / "Pro" / "ENGINEER.conf";
    const fs::path velmorantFile = config / "Marrowick" / "Velmorant.conf";
    const fs::path systemFile = root / "system" / "PTC.conf";
    struct Which
    {
        fs::path file;
        std::string report;      // in readme.txt
        std::string errorReport; // after the line that names the file on standard error
    };
    const Which files[] = {
        {proeFile, Results({noProe}, sources), ""},
        {velmorantFile, "", Results({noVelmorant})},
        {systemFile, Results({noProe}, sources), ""},
    };
    const struct
    {
        const char* what;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }},
        {"link to a device", [](const fs::path& file) { fs::create_symlink("/dev/null", file); }},
    };
    for (const Which& which : files)
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE(which.file.string() + ": " + kind.what);
            SetVelmorant(velmorant.string());
            SetProe("[Wildfire 4.0]\nInstallDir=" + wf4 + "\n");
            fs::remove_all(velmorant / "plugins" / "readme.txt");
            fs::create_directories(which.file.parent_path());
            fs::remove_all(which.file);
            kind.make(which.file);

            EXPECT_EQ(Run(), "cannot read \"" + which.file.string() +
                                 "\": it is not a regular file\n" + which.errorReport);
            EXPECT_EQ(Report(), which.report);
            EXPECT_FALSE(fs::exists(fs::path(wf4) / "text" / "protk.dat"));
            fs::remove_all(which.file);
        }
}
