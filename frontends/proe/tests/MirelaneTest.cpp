/*
 * Runs the whole program in a child process for each run, with small shell scripts in place of the
 * importers, and checks what they recorded. The child, the scripts and the test process share
 * results through files in the work folder: the scripts note their arguments in files of their
 * own, and everyone adds lines to seen.txt, whose order shows which event came first. Settings,
 * importers and environment variables must be in place before Run, because the child inherits
 * them. Several runs in one test share these files, so the loops clear them between rows.
 */
#include "frontends/proe/MirelaneApp.h"
#include "frontends/tests/GuiDriver.h"
#include "support/TempFolder.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using frontends::testing::Button;
using frontends::testing::Observations;
using frontends::testing::Step;
using frontends::testing::VisibleMessageBox;
using frontends::testing::VisibleWindow;

namespace
{

// The steps find the dialog by this title, so it must match the window's exactly.
const QString kTitle = QStringLiteral("Importing Pro/ENGINEER");
// The spaces around the line breaks belong to the text, since the tests compare the whole message.
const std::string kNoInstallation =
    "A valid Pro/ENGINEER installation can't be found. \n Please make sure that Pro/ENGINEER is "
    "installed,\n and consult the user manual for further instructions";
const std::string kTooOld = "Only Pro/ENGINEER Wildfire 2.0 and later is supported. \n Please "
                            "upgrade your Pro/ENGINEER installation, \n or consult the user manual "
                            "for further instructions";

// An exit handler takes no arguments, so the path reaches it through a global. Run sets it inside
// the child.
std::string g_seenPath;

// Registered with atexit, so it runs within std::exit, after the application's Run has returned. A
// child killed by a signal leaves no such line.
void NoteProgramEnd()
{
    Observations(g_seenPath).Add("Mirelane ended");
}

// Whole runs of Mirelane in a child process, pointed at a folder of recording importers and at
// private settings.
class MirelaneRun : public ::testing::Test
{
protected:
    // Environment changes outlive a test in this process, so a version left by an earlier test
    // would decide the importer here. The private settings folder keeps the probe away from the
    // user's own settings.
    void SetUp() override
    {
        ::unsetenv("TARVIX_PROE_VER");
        ::setenv("XDG_CONFIG_HOME", work.pathOf("config").c_str(), 1);
        std::filesystem::create_directories(work.pathOf("config"));
        std::filesystem::create_directories(workingFolder);
    }

    // An importer that writes its working folder and its arguments, one a line, and after a
    // pause "done"; it notes its end beside what the child saw.
    void AddRecordingImporter(const std::string& name, const char* pause = "0")
    {
        const std::string path = programs.pathOf(name);
        // The first redirection truncates the record and the later one appends, so a record holds
        // the latest run only. "done" is missing if the script is stopped during its pause. The
        // paths stand in single quotes in the script, so the folder's path must not contain one.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                            << work.pathOf(name + ".txt") << "'\n"
                            << "sleep " << pause << "\n"
                            << "echo done >> '" << work.pathOf(name + ".txt") << "'\n"
                            << "echo " << name << " ended >> '" << work.pathOf("seen.txt") << "'\n";
        // The stream above is a temporary and closes at the end of its statement, so the script is
        // complete before it becomes executable.
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }

    // The tests take an empty list as the sign that the importer did not start, since the script
    // writes its working folder first.
    std::vector<std::string> Recorded(const std::string& name) const
    {
        return Observations(work.pathOf(name + ".txt")).Read();
    }

    // Opening the file truncates it, so each call replaces the earlier settings, and an empty text
    // leaves a file without entries.
    void InstallProe(const std::string& ini)
    {
        std::filesystem::create_directories(work.pathOf("config") + "/PTC/Pro");
        std::ofstream(work.pathOf("config") + "/PTC/Pro/ENGINEER.conf") << ini;
    }

    // Runs Mirelane with the arguments in the child, where the steps act on its windows; its
    // standard error holds the text given.
    void Run(const std::vector<std::string>& arguments, std::vector<Step> steps,
             const std::string& standardError = "")
    {
        // Passes only if the child exits with code 0 and its standard error contains the text; the
        // empty default matches whatever was written. A failed ASSERT inside returns from the
        // statement, which a death test reports as a failure. The change of working folder stays
        // in the child.
        EXPECT_EXIT(
            {
                // A program that never ends fails instead of hanging the test. Only a hang trips
                // it: a whole run takes a few seconds, also on a busy machine with the sanitizers.
                ::alarm(300);
                ASSERT_EQ(::chdir(workingFolder.c_str()), 0);
                std::vector<std::string> line{"Mirelane"};
                line.insert(line.end(), arguments.begin(), arguments.end());
                std::vector<char*> argv;
                for (std::string& argument : line)
                    argv.push_back(argument.data());
                argv.push_back(nullptr);
                g_seenPath = work.pathOf("seen.txt");
                std::atexit(&NoteProgramEnd);
                frontends::testing::DriveProgram(std::move(steps));
                std::exit(CMirelaneApp(static_cast<int>(line.size()), argv.data(), programs.path())
                              .Run());
            },
            ::testing::ExitedWithCode(0), ::testing::HasSubstr(standardError));
    }

    // Steps: wait for the dialog, act on it (slider keys, then Import).
    Step OnDialog(std::function<void(QWidget&)> action)
    {
        // The action is captured by value because the step runs long after this call has returned.
        // False means that the dialog is not up yet and the step is not done; true completes it.
        return [action]
        {
            QWidget* dialog = VisibleWindow(kTitle);
            if (dialog == nullptr)
                return false;
            action(*dialog);
            return true;
        };
    }

    Step PressImport()
    {
        return OnDialog([](QWidget& dialog)
                        { QTest::mouseClick(Button(dialog, "&Import"), Qt::LeftButton); });
    }

    // Notes the text of the message box that comes up and presses its OK button.
    Step NoteMessageBox()
    {
        // This runs in the child, on its copy of the fixture; the note still reaches the test
        // because it goes to a file.
        return [this]
        {
            QMessageBox* box = VisibleMessageBox();
            if (box == nullptr)
                return false;
            // The file is read back line by line, so line breaks become bars to keep a message one
            // entry. The text is noted before OK is pressed, since that lets the program go on to
            // its end.
            seen.Add(QString(box->text()).replace('\n', "|").toStdString());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            return true;
        };
    }

    // Gives an expected message the form NoteMessageBox writes: "found. \n Please" becomes "found.
    // | Please".
    static std::string Bars(std::string text)
    {
        std::replace(text.begin(), text.end(), '\n', '|');
        return text;
    }

    support::TempFolder programs{"mirelane-programs-"};
    support::TempFolder work{"mirelane-work-"};
    // Uses work in its initializer, as seen does, so both must be declared after it. The space in
    // the name shows up any splitting of the path.
    std::string workingFolder = work.pathOf("working folder");
    Observations seen{work.pathOf("seen.txt")};
};

// The probe finds Wildfire 4.0; the slider gives the quality shown and the two values passed.
TEST_F(MirelaneRun, SliderGivesTheTessellationValues)
{
    struct Case
    {
        // Without a key the slider stays where the dialog puts it at the start.
        std::optional<Qt::Key> key;
        const char* label;
        const char* chordFactor;
        const char* angleControl;
    };
    // The label and the chord factor part at the upper end: 1.00 is shown but 0.990000 is passed.
    // The two values add up to 1.01 in the middle (0.50 + 0.51) and at the upper end (0.99 +
    // 0.02), but to 1.00 at the lower end (0.01 + 0.99), so neither goes above 0.99.
    const Case cases[] = {
        {Qt::Key_End, "1.00", "0.990000", "0.020000"},
        {Qt::Key_Home, "0.01", "0.010000", "0.990000"},
        {std::nullopt, "0.50", "0.500000", "0.510000"},
    };
    // Two generations are installed, but only the newer one has an importer here, so choosing 2.0
    // would start nothing.
    InstallProe("[Wildfire 2.0]\nInstallDir=/opt/wf2\n[Wildfire 4.0]\nInstallDir=/opt/wf4\n");
    AddRecordingImporter("Quillon4");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(work.pathOf("Quillon4.txt"));
        // Lines are only added to this file, so those of the previous row would otherwise be
        // counted again.
        std::filesystem::remove(work.pathOf("seen.txt"));
        Run({"x", "model.prt", "out.obj"},
            {OnDialog(
                [this, key = c.key](QWidget& dialog)
                {
                    if (key)
                        QTest::keyClick(dialog.findChild<QSlider*>(), *key);
                    // keyClick delivers the key before it returns, so the label already shows the
                    // new quality.
                    seen.Add(dialog.findChild<QLabel*>("qualityValue")->text().toStdString());
                    QTest::mouseClick(Button(dialog, "&Import"), Qt::LeftButton);
                })});
        // The importer's end must come before Mirelane's, which shows that Mirelane waited for it.
        EXPECT_EQ(seen.Read(),
                  (std::vector<std::string>{c.label, "Quillon4 ended", "Mirelane ended"}));
        EXPECT_EQ(Recorded("Quillon4"),
                  (std::vector<std::string>{workingFolder, "x", "model.prt", "out.obj",
                                            c.chordFactor, c.angleControl, "done"}));
    }
}

// The variable names the build without asking the probe (which would say 4); the arguments
// arrive exactly, the working folder is Mirelane's, and Mirelane ends only after the importer.
TEST_F(MirelaneRun, VariableChoosesTheImporterAndArgumentsPassUnchanged)
{
    InstallProe("[Wildfire 4.0]\nInstallDir=/opt/wf4\n");
    AddRecordingImporter("Quillon4");
    // The pause makes the order telling: a Mirelane that did not wait would note its end about 0.3
    // seconds before the importer.
    AddRecordingImporter("Quillon3", "0.3");
    ::setenv("TARVIX_PROE_VER", "3", 1);
    const std::string model = work.pathOf("my \"best\" model's part.prt");
    // A shell would split this at the spaces and treat the semicolon as the start of a new
    // command; it must arrive as one argument.
    const std::string output = "out dir/it's \"done\" ; rm -rf x.obj";
    // QApplication takes "-style" and the word after it out of the arguments it is given, yet both
    // must reach the importer. The fourth argument is not passed on.
    Run({"-style", model, output, "ignored"}, {PressImport()});
    EXPECT_EQ(Recorded("Quillon3"),
              (std::vector<std::string>{workingFolder, "-style", model, output, "0.500000",
                                        "0.510000", "done"}));
    EXPECT_TRUE(Recorded("Quillon4").empty());
    EXPECT_EQ(seen.Read(), (std::vector<std::string>{"Quillon3 ended", "Mirelane ended"}));
}

TEST_F(MirelaneRun, ProbeWithoutUsableInstallationShowsItsMessageAndEnds)
{
    struct Case
    {
        const char* what;
        const char* ini;
        std::string message;
    };
    const Case cases[] = {
        {"nothing installed", "", kNoInstallation},
        {"only older releases", "[Wildfire 1.0]\nInstallDir=/opt/wf1\n", kTooOld},
    };
    // Importers for the unsuitable generations exist too, so a wrong choice would leave a record
    // instead of failing to start.
    AddRecordingImporter("Quillon4");
    AddRecordingImporter("Quillon1");
    AddRecordingImporter("Quillon0");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallProe(c.ini);
        std::filesystem::remove(work.pathOf("seen.txt"));
        Run({"x", "model.prt", "out.obj"}, {PressImport(), NoteMessageBox()});
        EXPECT_EQ(seen.Read(), (std::vector<std::string>{Bars(c.message), "Mirelane ended"}));
    }
    // The records are not removed between the rows, so one check at the end covers both.
    for (const char* importer : {"Quillon4", "Quillon1", "Quillon0"})
        EXPECT_TRUE(Recorded(importer).empty()) << importer;
}

// A settings file of Pro/ENGINEER's that is not a regular file (a named pipe no one writes would
// keep the probe waiting in the open for good) is named, and the probe finds no installation.
TEST_F(MirelaneRun, ProbeOnSettingsThatAreNotARegularFileFindsNoInstallation)
{
    const std::string system = work.pathOf("system");
    std::filesystem::create_directories(system);
    const char* before = std::getenv("XDG_CONFIG_DIRS");
    // Copied into a string because a later setenv may invalidate the pointer from getenv. SetUp
    // does not touch this variable, so the test has to put it back itself.
    const std::optional<std::string> systemBefore =
        before ? std::optional<std::string>(before) : std::nullopt;
    ASSERT_EQ(::setenv("XDG_CONFIG_DIRS", system.c_str(), 1), 0);
    // A link to /dev/null in place of the user's file would read as empty settings and bring up
    // the same message box, so the text on standard error is what tells a refused file from an
    // empty one.
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"named pipe", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"folder", [](const std::string& file) { std::filesystem::create_directory(file); }},
        {"link to a device",
         [](const std::string& file) { std::filesystem::create_symlink("/dev/null", file); }},
    };
    AddRecordingImporter("Quillon4");
    // A sound installation beside the file that is not: it is not read either.
    InstallProe("[Wildfire 4.0]\nInstallDir=/opt/wf4\n");
    // The first file takes the place of the sound user settings. With the second, those stay
    // intact, and the probe must still report no installation.
    for (const std::string& file :
         {work.pathOf("config") + "/PTC/Pro/ENGINEER.conf", system + "/PTC.conf"})
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE(file + ": " + kind.what);
            // remove_all also accepts a path that does not exist, as the system file at first, and
            // it removes a link without touching its target.
            std::filesystem::remove_all(file);
            kind.make(file);
            std::filesystem::remove(work.pathOf("seen.txt"));
            Run({"x", "model.prt", "out.obj"}, {PressImport(), NoteMessageBox()},
                "cannot read \"" + file + "\": it is not a regular file\n");
            EXPECT_EQ(seen.Read(),
                      (std::vector<std::string>{Bars(kNoInstallation), "Mirelane ended"}));
            // Must come before the settings are written again: opening a pipe for writing would
            // wait for a reader, a folder cannot be opened as a file, and a link would send the
            // text to the device.
            std::filesystem::remove_all(file);
            InstallProe("[Wildfire 4.0]\nInstallDir=/opt/wf4\n");
        }
    EXPECT_TRUE(Recorded("Quillon4").empty());
    if (systemBefore)
        ::setenv("XDG_CONFIG_DIRS", systemBefore->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_DIRS");
}

// The variable and the importer are both ready, so the missing third argument alone keeps the
// import from starting. The second step finds the dialog still open and ends the program through
// Cancel.
TEST_F(MirelaneRun, FewerThanThreeArgumentsStartNothing)
{
    ::setenv("TARVIX_PROE_VER", "4", 1);
    AddRecordingImporter("Quillon4");
    Run({"x", "model.prt"}, {PressImport(), OnDialog(
                                                [this](QWidget& dialog)
                                                {
                                                    seen.Add("still shown");
                                                    QTest::mouseClick(Button(dialog, "&Cancel"),
                                                                      Qt::LeftButton);
                                                })});
    EXPECT_EQ(seen.Read(), (std::vector<std::string>{"still shown", "Mirelane ended"}));
    EXPECT_TRUE(Recorded("Quillon4").empty());
}

// A build that is not there is named in a message instead of ending without a word.
TEST_F(MirelaneRun, MissingImporterIsNamed)
{
    struct Case
    {
        // Null leaves the variable unset, so the generation comes from the probe; "7" names one
        // directly, with empty settings.
        const char* variable;
        const char* ini;
        const char* importer;
    };
    const Case cases[] = {
        {"7", "", "Quillon7"},
        {nullptr, "[Wildfire 5.0]\nInstallDir=/opt/wf5\n", "Quillon5"},
    };
    // A fallback to an importer that does exist would show in this one's record.
    AddRecordingImporter("Quillon4");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.importer);
        // SetUp runs once for the test, not for each row, so the second row has to remove the
        // first one's value.
        if (c.variable != nullptr)
            ::setenv("TARVIX_PROE_VER", c.variable, 1);
        else
            ::unsetenv("TARVIX_PROE_VER");
        InstallProe(c.ini);
        std::filesystem::remove(work.pathOf("seen.txt"));
        Run({"x", "model.prt", "out.obj"}, {PressImport(), NoteMessageBox()});
        EXPECT_EQ(seen.Read(),
                  (std::vector<std::string>{"cannot start \"" + programs.pathOf(c.importer) +
                                                "\": No such file or directory",
                                            "Mirelane ended"}));
    }
    EXPECT_TRUE(Recorded("Quillon4").empty());
}

// Version, importer and arguments are complete, so an import could start; Cancel alone prevents
// it, and the program still exits with code 0.
TEST_F(MirelaneRun, CancelEndsWithoutImporting)
{
    ::setenv("TARVIX_PROE_VER", "4", 1);
    AddRecordingImporter("Quillon4");
    Run({"x", "model.prt", "out.obj"},
        {OnDialog([](QWidget& dialog)
                  { QTest::mouseClick(Button(dialog, "&Cancel"), Qt::LeftButton); })});
    EXPECT_TRUE(Recorded("Quillon4").empty());
    EXPECT_EQ(seen.Read(), std::vector<std::string>{"Mirelane ended"});
}

} // namespace
