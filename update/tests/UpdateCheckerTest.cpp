#include "core/tests/support/RunProgram.h"
#include "support/SameFile.h"
#include "update/DownloadDialog.h"
#include "update/DownloadFolder.h"
#include "update/UpdateFlows.h"
#include "update/UpdateInfoDialog.h"
#include "update/tests/LoopbackServer.h"
#include "update/tests/TestFiles.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

using namespace update;
using update::test::LoopbackServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using update::test::Data;
using update::test::ReadFile;

namespace
{

std::string LowerCased(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Stands in for the desktop's browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }

public:
    std::vector<std::string> urls;
};

// Runs action once on the first visible dialog of the given type, as soon as it shows.
template <class Dialog> void WhenShown(std::function<void(Dialog&)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, action]
                     {
                         for (QWidget* widget : QApplication::topLevelWidgets())
                         {
                             auto* dialog = qobject_cast<Dialog*>(widget);
                             if (dialog != nullptr && dialog->isVisible())
                             {
                                 poll->stop();
                                 poll->deleteLater();
                                 action(*dialog);
                                 return;
                             }
                         }
                     });
    poll->start();
}

QPushButton* Button(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

QLabel* LabelStartingWith(QWidget& dialog, const QString& start)
{
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(start))
            return label;
    return nullptr;
}

QLabel* CountsLabel(QWidget& dialog)
{
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().endsWith(" bytes"))
            return label;
    return nullptr;
}

struct InstallCase
{
    const char* file;
    std::string key; // public key in the settings
    bool started;
    const char* reason;
};

struct RunResult
{
    int code = 0;
    int signal = 0; // that ended the program
    std::string out;
    std::string err;
};

class UpdateCheckerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "update_checker_tests";
        static char* argv[] = {name, nullptr};
        s_application = std::make_unique<QApplication>(argc, argv);
        s_server = std::make_unique<LoopbackServer>();
        const std::string installer = ReadFile(Data("installer.sh"));
        std::string changed = installer;
        changed[changed.size() / 2] ^= 0x01;
        const struct
        {
            const char* name;
            std::string content;
            const char* signature; // nullptr: none on the server
        } files[] = {
            {"rsa.sh", installer, "installer.sh.rsa.sig"},
            {"ec.sh", installer, "installer.sh.ec.sig"},
            {"ed25519.sh", installer, "installer.sh.ed25519.sig"},
            {"otherkey.sh", installer, "installer.sh.other-rsa.sig"},
            {"changed.sh", changed, "installer.sh.rsa.sig"},
            {"unsigned.sh", installer, ""},
            {"nosig.sh", installer, nullptr},
            {"empty.sh", "", "installer.sh.rsa.sig"},
        };
        for (const auto& file : files)
        {
            s_server->WriteFile(file.name, file.content);
            if (file.signature != nullptr)
                s_server->WriteFile(std::string(file.name) + ".sig",
                                    *file.signature ? ReadFile(Data(file.signature)) : "");
        }
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_application.reset();
    }

    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "kyv-update-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_temp = m_folder + "/temp";
        std::filesystem::create_directories(m_temp);
        // Written here, read by the checker as the system's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           QString::fromStdString(m_folder + "/settings"));
        ::setenv("XDG_CONFIG_DIRS", (m_folder + "/settings").c_str(), 1);
        SetSetting("UpdatePublicKey", ReadFile(Data("test-rsa.pub")));
        ::setenv("TEMP", m_temp.c_str(), 1);
        ::unsetenv("TMP");
        m_marker = m_folder + "/marker";
        ::setenv("KYV_UPDATE_TEST_MARKER", m_marker.c_str(), 1);
        ::unsetenv("KYV_UPDATE_TEST_SLEEP");
    }

    void TearDown() override
    {
        ::unsetenv("TEMP");
        ::unsetenv("KYV_UPDATE_TEST_MARKER");
        ::unsetenv("KYV_UPDATE_TEST_SLEEP");
        ::unsetenv("XDG_CONFIG_DIRS");
        std::filesystem::remove_all(m_folder);
    }

    static void SetSetting(const QString& key, const std::string& value)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, "Marrowick",
                           "Velmorant");
        if (value.empty())
            settings.remove(key);
        else
            settings.setValue(key, QString::fromStdString(value));
        settings.sync();
    }

    // Serves an update description and returns its URL.
    static std::string Description(const std::string& version, const std::string& win32,
                                   const std::string& win64 = "",
                                   const std::string& buyUrl = "https://Shop.Example/Buy?Id=7")
    {
        static int count = 0;
        const std::string name = "update" + std::to_string(++count) + ".xml";
        s_server->WriteFile(name, "<update>\n <win_version>" + version +
                                      "</win_version>\n <win32>" + win32 + "</win32>\n <win64>" +
                                      win64 + "</win64>\n <buy_upgrade_url>" + buyUrl +
                                      "</buy_upgrade_url>\n</update>\n");
        return s_server->Url("/files/" + name);
    }

    static std::string Link(const std::string& path) { return s_server->Url(path); }

    RunResult RunChecker(const std::vector<std::string>& args,
                         std::chrono::milliseconds installerWait = 30s,
                         const TransferLimits& limits = TransferLimits())
    {
        std::ostringstream out;
        std::ostringstream err;
        FlowContext context;
        context.out = &out;
        context.err = &err;
        context.limits = limits;
        context.installerWait = installerWait;
        // A dialog that never closes fails the test instead of hanging it. Every dialog here
        // closes within seconds of its cause; a minute is what only a hang takes.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout,
                         []
                         {
                             ADD_FAILURE() << "a dialog was still open";
                             QApplication::closeAllWindows();
                         });
        watchdog.start(60000);
        RunResult run;
        run.code = RunUpdateChecker(args, context);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // The private folders made under TEMP.
    std::vector<std::string> DownloadFolders() const
    {
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::directory_iterator(m_temp))
            folders.push_back(entry.path().string());
        return folders;
    }

    // The installer's process id, once it has written it; -1 when it has not within a time
    // that only an installer that never started takes.
    pid_t InstallerPid() const
    {
        for (int i = 0; i < 1500; ++i)
        {
            const std::string text = ReadFile(m_marker);
            if (!text.empty() && text.back() == '\n')
                return static_cast<pid_t>(std::stol(text));
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    // Runs the install flow for each case and checks the outcome.
    void CheckInstallCases(const std::vector<InstallCase>& cases);

    static std::unique_ptr<QApplication> s_application;
    static std::unique_ptr<LoopbackServer> s_server;
    std::string m_folder;
    std::string m_temp;
    std::string m_marker;
};

std::unique_ptr<QApplication> UpdateCheckerTest::s_application;
std::unique_ptr<LoopbackServer> UpdateCheckerTest::s_server;

const std::string kUsage =
    "Invalid argument\nUsage: kyv_update [-check <version>]/[-install] [-url <url>] [-32/-64]\n";

} // namespace

TEST_F(UpdateCheckerTest, CommandLines)
{
    const std::string old = Description("1.1.1", Link("/files/rsa.sh"));
    const std::string twoLinks =
        Description("2.0.0", Link("/files/nosig.sh"), Link("/files/rsa.sh"));
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> lines; // each must be in the output, in this order
        bool downloads = false;
    };
    const Case cases[] = {
        {{}, -1, {kUsage}},
        {{"-check"}, -1, {"Missing version tag after -check <version>\n"}},
        // What follows "-check" must read as a version, or every release would be newer.
        {{"-check", "", "-url", old}, -1, {"Not a version after -check: \n", kUsageLine}},
        {{"-check", "-install", "-url", old},
         -1,
         {"Not a version after -check: -install\n", kUsageLine}},
        {{"-check", "x.1.1", "-check", "2.0.0"}, -1, {"Not a version after -check: x.1.1\n"}},
        {{"-check", "2.0", "-url", old}, 0, {"No update available\n"}},
        {{"-check", "1.0.0", "-url"}, -1, {"Missing url after -url <url>\n"}},
        {{"-CHECK", "1.0.0"}, -1, {"Unknown argument: -CHECK\nUnknown argument: 1.0.0\n", kUsage}},
        {{"-check", "9.9.9", "-install", "-url", old},
         0,
         {"Check for newer version than 9.9.9 on url: " + old + "\n", "New version: 1.1.1\n",
          "No update available\n"}},
        // The install baseline is 1.1.1: a description naming 1.1.1 is nothing new.
        {{"-install", "-url", old}, 0, {"Download and install newest version\n", "BUFFER: \n"}},
        {{"-64", "-32", "-install", "-url", twoLinks},
         1,
         {"Download link: " + Link("/files/nosig.sh") + "\n",
          "Download file: " + m_temp + "/kyv_update-"},
         true},
        {{"-x", "-check", "1.0", "-check", "9.9.9", "-url", "http://127.0.0.1:1/", "-url", old},
         0,
         {"Unknown argument: -x\n", "Check for newer version than 9.9.9 on url: " + old + "\n",
          "No update available\n"}},
    };
    for (const Case& c : cases)
    {
        std::string joined;
        for (const auto& arg : c.args)
            joined += arg + " ";
        SCOPED_TRACE(joined);
        const RunResult run = RunChecker(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        ASSERT_EQ(run.out.rfind("kyv_update 1.0\n", 0), 0u) << run.out;
        std::size_t from = 0;
        for (const std::string& line : c.lines)
        {
            const std::size_t at = run.out.find(line, from);
            EXPECT_NE(at, std::string::npos) << "missing: " << line << "\nin: " << run.out;
            from = at == std::string::npos ? from : at + line.size();
        }
        // "-install" after "-check" runs the check: nothing is downloaded.
        EXPECT_EQ(Contains(run.out, "Download file"), c.downloads) << run.out;
    }
}

TEST_F(UpdateCheckerTest, TheUpdateUrlComesFromTheSettingsUnlessGiven)
{
    const std::string old = Description("1.0.0", "");
    SetSetting("UpdateUrl", old);
    RunResult run = RunChecker({"-check", "1.0.0"});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Contains(run.out, "on url: " + old + "\nBUFFER: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "No update available\n"));

    // Without either there is nothing to ask, which is no update, and standard error says why.
    SetSetting("UpdateUrl", "");
    run = RunChecker({"-check", "1.0.0"});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Contains(run.out, "on url: \nNo update available\n")) << run.out;
    EXPECT_EQ(run.err, "Update check failed: no update URL is configured\n");
}

TEST_F(UpdateCheckerTest, CheckFlowAnnouncesANewerReleaseAndOpensOnlyWebPages)
{
    UrlRecorder browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("file", &browser, "open");

    const std::string newer = Description("2.0.0", Link("/files/rsa.sh"));
    bool shown = false;
    WhenShown<UpdateInfoDialog>(
        [&](UpdateInfoDialog& dialog)
        {
            shown = true;
            EXPECT_EQ(dialog.windowTitle(), "Velmorant Update Information");
            EXPECT_NE(LabelStartingWith(dialog, "A new version of Velmorant is available"),
                      nullptr);
            ASSERT_NE(Button(dialog, "&Cancel"), nullptr);
            ASSERT_NE(Button(dialog, "&Visit webpage"), nullptr);
            Button(dialog, "&Visit webpage")->click();
        });
    RunResult run = RunChecker({"-check", "1.9.9", "-url", newer});
    EXPECT_TRUE(shown);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Contains(run.out, "Update available: 2.0.0\n")) << run.out;
    // The host name is case-insensitive and comes normalised; path and query keep their case.
    EXPECT_EQ(browser.urls, std::vector<std::string>{"https://shop.example/Buy?Id=7"});

    // A file: URL from the server is never handed to the desktop; the dialog closes all the same.
    const std::string local = Description("2.0.0", "", "", "file:///etc/passwd");
    WhenShown<UpdateInfoDialog>([](UpdateInfoDialog& dialog)
                                { Button(dialog, "&Visit webpage")->click(); });
    run = RunChecker({"-check", "1.0.0", "-url", local});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(browser.urls.size(), 1u);
    EXPECT_TRUE(Contains(run.err, "Not a web page: file:///etc/passwd")) << run.err;

    // Cancel closes without opening anything.
    WhenShown<UpdateInfoDialog>([](UpdateInfoDialog& dialog)
                                { Button(dialog, "&Cancel")->click(); });
    run = RunChecker({"-check", "1.0.0", "-url", newer});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(browser.urls.size(), 1u);

    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(UpdateCheckerTest, InstallFlowStartsAnInstallerWithAnAcceptedSignature)
{
    CheckInstallCases({
        {"rsa.sh", ReadFile(Data("test-rsa.pub")), true, ""},
        {"ec.sh", ReadFile(Data("test-ec.pub")), true, ""},
        {"ed25519.sh", ReadFile(Data("test-ed25519.pub")), true, ""},
    });
}

TEST_F(UpdateCheckerTest, InstallFlowRefusesAnInstallerWithoutAnAcceptedSignature)
{
    const std::string rsa = ReadFile(Data("test-rsa.pub"));
    CheckInstallCases({
        {"unsigned.sh", rsa, false, "no signature"},
        {"otherkey.sh", rsa, false, "does not match"},
        {"changed.sh", rsa, false, "does not match"},
        {"rsa.sh", "", false, "no public key"},
        {"nosig.sh", rsa, false, "no signature"},
    });
}

void UpdateCheckerTest::CheckInstallCases(const std::vector<InstallCase>& cases)
{
    for (const InstallCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.key.empty() ? " without a key" : ""));
        std::filesystem::remove(m_marker);
        for (const std::string& folder : DownloadFolders())
            std::filesystem::remove_all(folder);
        SetSetting("UpdatePublicKey", c.key);

        const std::string url = Description("1.1.2", Link(std::string("/files/") + c.file));
        const RunResult run = RunChecker({"-install", "-url", url});

        const std::size_t at = run.out.find("Download file: " + m_temp + "/kyv_update-");
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string target = run.out.substr(at + 15, run.out.find('\n', at) - at - 15);
        EXPECT_EQ(std::filesystem::path(target).filename(), c.file);
        if (c.started)
        {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_GT(InstallerPid(), 0);
            EXPECT_EQ(ReadFile(target), ReadFile(Data("installer.sh")));
            EXPECT_EQ(std::filesystem::status(target).permissions(),
                      std::filesystem::perms::owner_all);
            // The private folder.
            EXPECT_EQ(
                std::filesystem::status(std::filesystem::path(target).parent_path()).permissions(),
                std::filesystem::perms::owner_all);
        }
        else
        {
            EXPECT_EQ(run.code, 1);
            EXPECT_FALSE(std::filesystem::exists(m_marker));
            EXPECT_EQ(run.err.rfind("Installer refused: " + target + ": ", 0), 0u) << run.err;
            EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
            // The refused file, its signature and its private folder are gone.
            EXPECT_TRUE(DownloadFolders().empty());
        }
    }
}

TEST_F(UpdateCheckerTest, InstallFlowRefusesLinksWithoutAFileName)
{
    const std::vector<std::string> links{Link("/files/"), Link("/files/."), Link("/files/.."),
                                         "rsa.sh"};
    for (const std::string& link : links)
    {
        const RunResult run = RunChecker({"-install", "-url", Description("9.0.0", link)});
        EXPECT_EQ(run.code, 1) << link;
        EXPECT_TRUE(Contains(run.err, "Installer refused: " + link + ": ")) << run.err;
        EXPECT_FALSE(Contains(run.out, "Download file")) << run.out;
    }
    EXPECT_TRUE(DownloadFolders().empty());
}

TEST_F(UpdateCheckerTest, TheDownloadFolderIsMadeWhereTempOrTmpSay)
{
    const std::string url = Description("1.1.2", Link("/files/rsa.sh"));
    struct Case
    {
        const char* name;
        const char* temp;
        const char* tmp;
        std::string prefix; // of the private folder
    };
    const std::string base = m_folder + "/base";
    std::filesystem::create_directories(base);
    const Case cases[] = {
        {"TEMP", "/temp", "/tmp-unused", m_temp + "/kyv_update-"},
        {"TEMP with a slash", "/temp/", nullptr, m_temp + "/kyv_update-"},
        // No separator is added after a backslash; on this system it is part of the name.
        {"TEMP with a backslash", "/base/pre\\", nullptr, base + "/pre\\kyv_update-"},
        {"TMP", nullptr, "/temp", m_temp + "/kyv_update-"},
        {"neither", nullptr, nullptr, base + "/kyv_update-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_marker);
        if (c.temp != nullptr)
            ::setenv("TEMP", (m_folder + c.temp).c_str(), 1);
        else
            ::unsetenv("TEMP");
        if (c.tmp != nullptr)
            ::setenv("TMP", (m_folder + c.tmp).c_str(), 1);
        else
            ::unsetenv("TMP");
        ::setenv("TMPDIR", base.c_str(), 1);
        const RunResult run = RunChecker({"-install", "-url", url});
        ::unsetenv("TMP");
        ::unsetenv("TMPDIR");
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string line = "Download file: " + c.prefix;
        const std::size_t at = run.out.find(line);
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string target = run.out.substr(at + 15, run.out.find('\n', at) - at - 15);
        EXPECT_EQ(target.size(), c.prefix.size() + 6 + std::string("/rsa.sh").size()) << target;
        EXPECT_TRUE(std::filesystem::exists(target)) << target;
        EXPECT_GT(InstallerPid(), 0);
    }
}

TEST_F(UpdateCheckerTest, ProgressMovesWithAThrottledServer)
{
    // 40 pieces of 1500 bytes, 100 ms apart: the dialog's 500 ms ticks see it under way even
    // when the machine is busy.
    const std::string url = Description("1.1.2", Link("/throttle/60000/1500/100/0/slow.bin"));
    std::vector<int> values;
    std::vector<std::string> labels;
    std::string title;
    std::string pathLabel;
    std::string lastLabel;
    WhenShown<DownloadDialog>(
        [&](DownloadDialog& dialog)
        {
            title = dialog.windowTitle().toStdString();
            if (QLabel* label = LabelStartingWith(dialog, "Download installation to "))
                pathLabel = label->text().toStdString();
            auto* sample = new QTimer(&dialog);
            QObject::connect(sample, &QTimer::timeout,
                             [&values, &labels, &dialog]
                             {
                                 values.push_back(dialog.findChild<QProgressBar*>()->value());
                                 if (QLabel* counts = CountsLabel(dialog))
                                     labels.push_back(counts->text().toStdString());
                             });
            sample->start(100);
            // What the dialog shows as it closes.
            QObject::connect(&dialog, &QDialog::finished, &dialog,
                             [&lastLabel, &dialog]
                             {
                                 if (QLabel* counts = CountsLabel(dialog))
                                     lastLabel = counts->text().toStdString();
                             });
        });
    const RunResult run = RunChecker({"-install", "-url", url});
    // Complete, then refused: the throttled server has no signature.
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(Contains(run.err, "no signature")) << run.err;
    EXPECT_EQ(title, "Update Dialog");
    const std::size_t at = run.out.find("Download file: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(pathLabel, "Download installation to " +
                             run.out.substr(at + 15, run.out.find('\n', at) - at - 15));
    EXPECT_EQ(lastLabel, "60000 of 60000 bytes");
    bool between = false;
    for (int value : values)
        between = between || (value > 0 && value < 100);
    EXPECT_TRUE(between);
    bool partCount = false;
    for (const std::string& label : labels)
    {
        int received = -1;
        partCount = partCount || (std::sscanf(label.c_str(), "%d of 60000 bytes", &received) == 1 &&
                                  received > 0 && received < 60000);
    }
    EXPECT_TRUE(partCount);
}

TEST_F(UpdateCheckerTest, AFailedDownloadEndsTheFlowAndSaysWhy)
{
    // Long enough for the description from the loopback server on a busy machine; the silent
    // server would take five minutes.
    TransferLimits impatient;
    impatient.lowSpeedTime = 3s;
    struct Case
    {
        const char* name;
        std::string link;
        const char* reason; // part of the reason after the link
        TransferLimits limits = TransferLimits();
    };
    const Case cases[] = {
        {"server error", Link("/status/500"), "500"},
        {"redirect to a local file", Link("/redirect?to=file:///etc/hostname"), "file"},
        {"connection lost", Link("/short"), "99000 bytes remaining"},
        {"server that goes silent", Link("/silent"), "too slow", impatient},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_marker);
        const RunResult run =
            RunChecker({"-install", "-url", Description("1.1.2", c.link)}, 30s, c.limits);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Contains(run.out, "Download file: ")) << run.out;
        EXPECT_EQ(run.err.rfind("Download failed: " + c.link + ": ", 0), 0u) << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(m_marker));
        EXPECT_TRUE(DownloadFolders().empty());
    }
}

TEST_F(UpdateCheckerTest, CancelStopsTheTransferAtAnyMoment)
{
    struct Case
    {
        const char* name;
        std::string link;
        std::string file;
        bool whole; // the installer had arrived
    };
    const Case cases[] = {
        // A million bytes in pieces of 1000, 100 ms apart: 100 s if nothing stops it.
        {"during the installer", Link("/throttle/1000000/1000/100/0/big.bin"), "big.bin", false},
        // The installer arrives at once, its signature never: only the signature's own limits
        // (a minute) would end it.
        {"during the signature", Link("/slowsig/rsa.sh"), "rsa.sh", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : DownloadFolders())
            std::filesystem::remove_all(folder);
        Clock::time_point clicked;
        WhenShown<DownloadDialog>(
            [&](DownloadDialog& dialog)
            {
                auto* sample = new QTimer(&dialog);
                QObject::connect(sample, &QTimer::timeout,
                                 [&clicked, &dialog, sample]
                                 {
                                     QLabel* counts = CountsLabel(dialog);
                                     if (counts != nullptr && !counts->text().startsWith("0 of"))
                                     {
                                         sample->stop();
                                         clicked = Clock::now();
                                         Button(dialog, "&Cancel")->click();
                                     }
                                 });
                sample->start(50);
            });
        const RunResult run = RunChecker({"-install", "-url", Description("1.1.2", c.link)});
        // Well under what the transfer left running would take.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - clicked).count(), 30.0);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(std::filesystem::exists(m_marker));
        // What arrived stays where it is.
        const auto folders = DownloadFolders();
        ASSERT_EQ(folders.size(), 1u);
        const auto size = std::filesystem::file_size(folders[0] + "/" + c.file);
        if (c.whole)
        {
            EXPECT_EQ(size, ReadFile(Data("installer.sh")).size());
        }
        else
        {
            EXPECT_GT(size, 0u);
            EXPECT_LT(size, 1000000u);
        }
    }
}

TEST_F(UpdateCheckerTest, AnInstallerOutlastingTheWaitKeepsRunning)
{
    ::setenv("KYV_UPDATE_TEST_SLEEP", "120", 1);
    const std::string url = Description("1.1.2", Link("/files/rsa.sh"));
    const auto start = Clock::now();
    const RunResult run = RunChecker({"-install", "-url", url}, 300ms);
    // Waiting for the installer's end would take its two minutes.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 60.0);
    EXPECT_EQ(run.code, 0) << run.err;
    const pid_t pid = InstallerPid();
    ASSERT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0); // still running
    ::kill(pid, SIGKILL);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

namespace
{

// Starts the built program with its output in files, the interrupting signals at their default
// (a test run in the background may have inherited SIGINT ignored). Returns its process id, or
// -1 when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& args, const std::string& folder)
{
    std::vector<std::string> arguments{KYV_UPDATE_PROGRAM};
    arguments.insert(arguments.end(), args.begin(), args.end());
    quorin::test::ProgramRedirects redirects;
    // Where a program that Qt aborts would leave a core file.
    redirects.workingFolder = folder;
    redirects.standardOutput = folder + "/stdout";
    redirects.standardError = folder + "/stderr";
    return quorin::test::StartProgram(arguments, redirects);
}

// Waits for the program started by StartProgram; returns its exit status (or the signal that
// ended it) and its output. Every run here ends within seconds of its cause; one still running
// after the limit (a minute unless a test waits for a run that must not block) hangs, and is
// killed and reported.
RunResult WaitForProgram(pid_t pid, const std::string& folder,
                         std::chrono::seconds limit = std::chrono::seconds(60))
{
    RunResult run;
    if (pid < 0)
    {
        run.code = -1000;
        return run;
    }
    int status = 0;
    const auto deadline = Clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) != pid)
    {
        if (Clock::now() >= deadline)
        {
            ADD_FAILURE() << "kyv_update did not end";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = ReadFile(folder + "/stdout");
    run.err = ReadFile(folder + "/stderr");
    return run;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& folder)
{
    return WaitForProgram(StartProgram(args, folder), folder);
}

// The lines of standard error that the program itself reports; the offscreen platform of the
// tests adds notes of its own.
std::string ReportLines(const std::string& err)
{
    static const char* const kStarts[] = {
        "Download failed: ",     "Installer refused: ", "Installer not started: ",
        "Update check failed: ", "Not a web page: ",    "cannot remove "};
    std::string lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        for (const char* start : kStarts)
            if (line.rfind(start, 0) == 0)
                lines += line + "\n";
    return lines;
}

} // namespace

TEST_F(UpdateCheckerTest, TheProgramPrintsAndEndsWithItsExitCodes)
{
    // Keep the machine's own system-scope settings out of the child.
    ::setenv("XDG_CONFIG_DIRS", (m_folder + "/settings").c_str(), 1);
    const std::string old = Description("1.0.0", Link("/files/rsa.sh"));
    const std::string missing = s_server->Url("/status/404");
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err; // the start of the one report line, or "" for none
    };
    const Case cases[] = {
        {{}, 255, "kyv_update 1.0\n" + kUsage, ""},
        {{"-check"}, 255, "kyv_update 1.0\nMissing version tag after -check <version>\n", ""},
        {{"-url"}, 255, "kyv_update 1.0\nMissing url after -url <url>\n", ""},
        {{"-check", "abc", "-url", old},
         255,
         "kyv_update 1.0\nNot a version after -check: abc\n" + std::string(kUsageLine),
         ""},
        {{"-check", "1.0.0", "-url", old},
         0,
         "kyv_update 1.0\nCheck for newer version than 1.0.0 on url: " + old + "\nBUFFER: \n" +
             LowerCased(ReadFile(s_server->Root() + "/" + old.substr(old.rfind('/') + 1))) +
             "\nNew version: 1.0.0\nDownload link: " + Link("/files/rsa.sh") +
             "\nNo update available\n",
         ""},
        // A check that cannot ask keeps its answer and says why on standard error.
        {{"-check", "1.0.0", "-url", missing},
         0,
         "kyv_update 1.0\nCheck for newer version than 1.0.0 on url: " + missing +
             "\nNo update available\n",
         "Update check failed: " + missing + ": The requested URL returned error: 404"},
        {{"-check", "1.0.0"},
         0,
         "kyv_update 1.0\nCheck for newer version than 1.0.0 on url: \nNo update available\n",
         "Update check failed: no update URL is configured\n"},
        {{"-CHECK", "-install", "-url", missing},
         0,
         "kyv_update 1.0\nUnknown argument: -CHECK\nDownload and install newest version\n",
         "Update check failed: " + missing + ": "},
    };
    for (const Case& c : cases)
    {
        const RunResult run = RunProgram(c.args, m_folder);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, c.out);
        const std::string report = ReportLines(run.err);
        if (c.err.empty())
        {
            EXPECT_EQ(report, "");
        }
        else
        {
            EXPECT_EQ(report.rfind(c.err, 0), 0u) << run.err;
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << run.err;
        }
    }
    ::unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(UpdateCheckerTest, TheProgramEndsEveryDownloadAndSaysWhyOneFailed)
{
    ::setenv("XDG_CONFIG_DIRS", (m_folder + "/settings").c_str(), 1);
    struct Case
    {
        const char* name;
        std::string link;
        int code;
        std::string err; // the start of the one report line, or "" for none
    };
    const std::string refused = "http://127.0.0.1:1/setup.sh";
    const Case cases[] = {
        {"installer not found", Link("/files/missing.sh"), 1,
         "Download failed: " + Link("/files/missing.sh") +
             ": The requested URL returned error: 404"},
        {"connection refused", refused, 1, "Download failed: " + refused + ": "},
        {"zero bytes", Link("/files/empty.sh"), 1,
         "Download failed: " + Link("/files/empty.sh") + ": the server sent no bytes\n"},
        // No length announced: the end of the transfer completes it.
        {"signed, sent chunked", Link("/chunked/rsa.sh"), 0, ""},
        {"bad signature", Link("/files/changed.sh"), 1, "Installer refused: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_marker);
        for (const std::string& folder : DownloadFolders())
            std::filesystem::remove_all(folder);
        const RunResult run =
            RunProgram({"-install", "-url", Description("1.1.2", c.link)}, m_folder);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "Download file: " + m_temp + "/kyv_update-")) << run.out;
        const std::string report = ReportLines(run.err);
        if (c.err.empty())
        {
            EXPECT_EQ(report, "");
            EXPECT_GT(InstallerPid(), 0);
            EXPECT_EQ(DownloadFolders().size(), 1u);
        }
        else
        {
            EXPECT_EQ(report.rfind(c.err, 0), 0u) << run.err;
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << run.err;
            EXPECT_FALSE(std::filesystem::exists(m_marker));
            // Nothing of the download stays behind.
            EXPECT_TRUE(DownloadFolders().empty());
        }
    }
    ::unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(UpdateCheckerTest, AnInterruptedDownloadLeavesNothingBehind)
{
    ::setenv("XDG_CONFIG_DIRS", (m_folder + "/settings").c_str(), 1);
    // A million bytes in pieces of 1000, 100 ms apart: 100 s if nothing stops it.
    const std::string url = Description("1.1.2", Link("/throttle/1000000/1000/100/0/big.bin"));
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
    {
        SCOPED_TRACE(::strsignal(signal));
        const pid_t pid = StartProgram({"-install", "-url", url}, m_folder);
        ASSERT_GT(pid, 0);
        // Interrupted once part of the installer has arrived.
        bool arriving = false;
        for (int i = 0; i < 3000 && !arriving; ++i)
        {
            for (const std::string& folder : DownloadFolders())
            {
                std::error_code error;
                const auto size = std::filesystem::file_size(folder + "/big.bin", error);
                arriving = arriving || (!error && size > 0);
            }
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(arriving);
        ::kill(pid, signal);
        const RunResult run = WaitForProgram(pid, m_folder);
        EXPECT_EQ(run.signal, signal) << run.out << run.err;
        EXPECT_TRUE(DownloadFolders().empty());
    }
    ::unsetenv("XDG_CONFIG_DIRS");
}

namespace
{

// Sets and unsets environment variables for one scope and puts them back as they were.
class EnvironmentScope
{
public:
    EnvironmentScope() = default;
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;
    ~EnvironmentScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
    }

    // value nullptr unsets it.
    void Set(const std::string& name, const char* value)
    {
        if (std::none_of(m_saved.begin(), m_saved.end(),
                         [&name](const auto& saved) { return saved.first == name; }))
        {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old)
                                                      : std::optional<std::string>());
        }
        if (value != nullptr)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Whether text can go to a terminal as it is: valid UTF-8 holding no control character (C0,
// DEL, C1) but the line break. Decoded by Qt, not by the code under test.
::testing::AssertionResult TerminalSafe(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), text.size()));
    if (decoder.hasError())
        return ::testing::AssertionFailure()
               << "not valid UTF-8: " << support::printable_path(text);
    for (const QChar c : decoded)
    {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\n') || (u >= 0x7f && u <= 0x9f))
            return ::testing::AssertionFailure() << "control character " << static_cast<int>(u)
                                                 << " in: " << support::printable_path(text);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(UpdateCheckerTest, WithoutADisplayNothingIsMadeInTheTemporaryFolder)
{
    const std::string url = Description("1.1.2", Link("/files/rsa.sh"));
    // A shell on a machine without a display: Qt picks its default platform, and without a
    // runtime folder named it would make one under TMPDIR.
    EnvironmentScope environment;
    for (const char* name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "TEMP", "TMP"})
        environment.Set(name, nullptr);
    environment.Set("TMPDIR", m_temp.c_str());
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        const char* display;
        bool install;
    };
    const Case cases[] = {
        {"install, no DISPLAY", {"-install", "-url", url}, nullptr, true},
        // A display that no server answers.
        {"install, a DISPLAY without a server", {"-install", "-url", url}, ":7391", true},
        // The check says what it found and ends as Qt ends it.
        {"check, no DISPLAY", {"-check", "1.0.0", "-url", url}, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        environment.Set("DISPLAY", c.display);
        const RunResult run = RunProgram(c.args, m_folder);
        EXPECT_FALSE(run.signal == 0 && run.code == 0) << run.out << run.err;
        EXPECT_EQ(DownloadFolders(), std::vector<std::string>()) << run.out << run.err;
        if (c.install)
        {
            EXPECT_FALSE(Contains(run.out, "Download file: ")) << run.out;
            EXPECT_TRUE(Contains(run.err, "Download not started: no display could be opened\n"))
                << run.err;
        }
        else
        {
            EXPECT_EQ(run.signal, SIGABRT) << run.out << run.err;
            EXPECT_TRUE(Contains(run.out, "Update available: 1.1.2\n")) << run.out;
        }
    }
}

TEST_F(UpdateCheckerTest, TextFromTheServerReachesTheTerminalWithoutControlCharacters)
{
    struct Case
    {
        const char* name;
        std::string hostile;
        std::string echoed;  // in the echoed description (before it is lower-cased)
        std::string inValue; // in a value, from which white space is removed
    };
    const Case cases[] = {
        {"retitle and clear", "\x1b]0;TITLE\x07\x1b[2J", "\\x1b]0;TITLE\\x07\\x1b[2J",
         "\\x1b]0;TITLE\\x07\\x1b[2J"},
        {"bell and carriage return",
         "a\x07"
         "b\rc",
         "a\\x07b\\rc", "a\\x07bc"},
        {"delete and NUL",
         std::string("a\x7f"
                     "b\0c",
                     5),
         "a\\x7fb\\x00c", "a\\x7fb\\x00c"},
        {"C1 CSI in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J", "\\xc2\\x9b2J"},
        {"C1 CSI as one byte",
         "\x9b"
         "2J",
         "\\x9b2J", "\\x9b2J"},
        {"invalid UTF-8", "\xff\xc3(\xc0\xaf\xed\xa0\x80", "\\xff\\xc3(\\xc0\\xaf\\xed\\xa0\\x80",
         "\\xff\\xc3(\\xc0\\xaf\\xed\\xa0\\x80"},
        {"printable UTF-8", "\xc3\xa9\xe6\x97\xa5\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe6\x97\xa5\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe6\x97\xa5\xe2\x82\xac\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string link = Link("/files/x") + c.hostile + ".sh";
        const std::string printedLink = Link("/files/x") + c.inValue + ".sh";
        const std::string url = Description("3" + c.hostile, link);

        WhenShown<UpdateInfoDialog>([](UpdateInfoDialog& dialog)
                                    { Button(dialog, "&Cancel")->click(); });
        const RunResult check = RunChecker({"-check", "1.0.0", "-url", url});
        EXPECT_EQ(check.code, 0) << check.err;
        for (const std::string& line :
             {"<win_version>3" + LowerCased(c.echoed) + "</win_version>\n",
              "New version: 3" + c.inValue + "\n", "Download link: " + printedLink + "\n",
              "Update available: 3" + c.inValue + "\n"})
            EXPECT_TRUE(Contains(check.out, line)) << support::printable_path(line) << " not in "
                                                   << support::printable_path(check.out);
        EXPECT_TRUE(TerminalSafe(check.out));
        EXPECT_TRUE(TerminalSafe(check.err));

        // A version that cannot be read is quoted in the reason.
        const RunResult unreadable =
            RunChecker({"-check", "1.0.0", "-url", Description("x" + c.hostile, link)});
        EXPECT_EQ(unreadable.code, 0);
        EXPECT_TRUE(Contains(unreadable.err, "cannot be read: x" + c.inValue + "\n"))
            << support::printable_path(unreadable.err);
        EXPECT_TRUE(TerminalSafe(unreadable.out));
        EXPECT_TRUE(TerminalSafe(unreadable.err));

        // The installer's file name comes from the link; no server has it.
        const RunResult install = RunChecker({"-install", "-url", url});
        EXPECT_EQ(install.code, 1);
        EXPECT_TRUE(Contains(install.out, "/x" + c.inValue + ".sh\n"))
            << support::printable_path(install.out);
        EXPECT_EQ(install.err.rfind("Download failed: " + printedLink + ": ", 0), 0u)
            << support::printable_path(install.err);
        EXPECT_TRUE(TerminalSafe(install.out));
        EXPECT_TRUE(TerminalSafe(install.err));
    }
}

TEST_F(UpdateCheckerTest, ASettingsFileThatIsNotARegularFileIsNeitherOpenedNorWaitedFor)
{
    const std::string old = Description("1.0.0", "");
    const std::string content = "[General]\nUpdateUrl=" + old + "\n";
    enum class Kind
    {
        None,
        Regular,
        NamedPipe,
        Folder,
        LinkToDevice,
        LinkToRegular,
    };
    struct Case
    {
        const char* name;
        Kind application;  // Marrowick/Velmorant.conf
        Kind organisation; // Marrowick.conf, read after it
        bool urlRead;
        const char* refused; // the file named as not read, or nullptr
    };
    const Case cases[] = {
        {"a named pipe", Kind::NamedPipe, Kind::None, false, "Marrowick/Velmorant.conf"},
        // Like a file that cannot be read: the next file still is.
        {"a named pipe before a file", Kind::NamedPipe, Kind::Regular, true,
         "Marrowick/Velmorant.conf"},
        {"a named pipe after a file", Kind::Regular, Kind::NamedPipe, true, "Marrowick.conf"},
        {"a folder", Kind::Folder, Kind::None, false, "Marrowick/Velmorant.conf"},
        {"a link to a device", Kind::LinkToDevice, Kind::None, false, "Marrowick/Velmorant.conf"},
        {"a link to a file", Kind::LinkToRegular, Kind::None, true, nullptr},
    };
    int count = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string config = m_folder + "/config" + std::to_string(++count);
        std::filesystem::create_directories(config + "/Marrowick");
        for (const auto& [path, kind] :
             {std::pair{config + "/Marrowick/Velmorant.conf", c.application},
              std::pair{config + "/Marrowick.conf", c.organisation}})
        {
            switch (kind)
            {
            case Kind::None:
                break;
            case Kind::Regular:
                std::ofstream(path) << content;
                break;
            case Kind::NamedPipe:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Kind::Folder:
                std::filesystem::create_directory(path);
                break;
            case Kind::LinkToDevice:
                std::filesystem::create_symlink("/dev/null", path);
                break;
            case Kind::LinkToRegular:
                std::ofstream(path + ".real") << content;
                std::filesystem::create_symlink(path + ".real", path);
                break;
            }
        }
        ::setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
        // Opening a pipe that no one writes waits for good; a start takes a second or two.
        const RunResult run = WaitForProgram(StartProgram({"-check", "1.0.0"}, m_folder), m_folder,
                                             std::chrono::seconds(20));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "on url: " + (c.urlRead ? old : std::string()) + "\n"))
            << run.out;
        if (c.refused != nullptr)
            EXPECT_TRUE(Contains(run.err, "cannot read \"" + config + "/" + c.refused +
                                              "\": it is not a regular file\n"))
                << run.err;
        else
            EXPECT_FALSE(Contains(run.err, "cannot read")) << run.err;
    }
}

#include "UpdateCheckerTest.moc"
