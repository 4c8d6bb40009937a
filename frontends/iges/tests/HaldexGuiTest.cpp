#include "frontends/iges/HaldexGUIApp.h"
#include "frontends/tests/GuiDriver.h"
#include "platform/haldex/Haldex.h"
#include "support/TempFolder.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using frontends::testing::Button;
using frontends::testing::Observations;
using frontends::testing::Step;
using frontends::testing::VisibleWindow;
using Clock = std::chrono::steady_clock;

namespace
{

const QString kTitle = QStringLiteral("Importing Data");
const std::string kLastLine =
    "no geometry converted and no output written: this converter only checks the IGES records";

// What the dialog shows: the bar's value and the text, its lines joined by '/'.
std::string Shown(QWidget& dialog)
{
    const QString text = dialog.findChild<QPlainTextEdit*>()->toPlainText();
    return std::to_string(dialog.findChild<QProgressBar*>()->value()) + " " +
           QString(text).replace('\n', '/').toStdString();
}

// Whole runs of HaldexGUI in a child process.
class HaldexGuiRun : public ::testing::Test
{
protected:
    void Run(std::vector<std::string> arguments, std::vector<Step> steps,
             std::function<void()> atQuit = {})
    {
        EXPECT_EXIT(
            {
                // A program that never ends fails instead of hanging the test; well beyond what
                // any run here takes, even under a sanitizer on a busy machine.
                ::alarm(60);
                arguments.insert(arguments.begin(), "HaldexGUI");
                std::vector<char*> argv;
                for (std::string& argument : arguments)
                    argv.push_back(argument.data());
                argv.push_back(nullptr);
                frontends::testing::DriveProgram(std::move(steps), std::move(atQuit));
                std::exit(CHaldexGUIApp(static_cast<int>(arguments.size()), argv.data()).Run());
            },
            ::testing::ExitedWithCode(0), "");
    }

    // A step that never ends: notes every change of what the dialog shows.
    Step WatchDialog()
    {
        return [this, last = std::string()]() mutable
        {
            if (QWidget* dialog = VisibleWindow(kTitle))
                if (const std::string shown = Shown(*dialog); shown != last)
                    seen.Add(last = shown);
            return false;
        };
    }

    std::function<void()> NoteLastState()
    {
        return [this]
        {
            QWidget* dialog = frontends::testing::Window(kTitle);
            seen.Add("at the end: " + (dialog != nullptr ? Shown(*dialog) : "no dialog") +
                     " lines " + std::to_string(getNumString()));
        };
    }

    support::TempFolder work{"haldexgui-"};
    Observations seen{work.pathOf("seen.txt")};
};

// Every state shown holds the earlier lines in order; the last shows all lines and 100.
TEST_F(HaldexGuiRun, ShowsTheConversionsLinesInOrderAndItsProgress)
{
    // About 2 s (205 records, 10 ms each): long enough to be seen midway.
    Run({"x", TEST_DATA_DIR "/model.igs", work.pathOf("out.obj"), "a", "b", "10"}, {WatchDialog()},
        NoteLastState());
    const std::vector<std::string> states = seen.Read();
    ASSERT_GE(states.size(), 3u);
    const std::string all = "Start section (S): 1 record/Global section (G): 4 records/"
                            "Directory Entry section (D): 132 records/"
                            "Parameter Data section (P): 67 records/"
                            "Terminate section (T): 1 record/" +
                            kLastLine + "/";
    EXPECT_EQ(states.back(), "at the end: 100 " + all + " lines 6");
    int lastBar = 0;
    for (std::size_t i = 0; i + 1 < states.size(); ++i)
    {
        SCOPED_TRACE(states[i]);
        const std::size_t blank = states[i].find(' ');
        const int bar = std::stoi(states[i].substr(0, blank));
        EXPECT_GE(bar, lastBar);
        lastBar = bar;
        EXPECT_TRUE(all.starts_with(states[i].substr(blank + 1)));
    }
}

// Fixed-format records of one section, numbered from 1.
std::string Records(char section, int count)
{
    std::string iges;
    for (int i = 1; i <= count; ++i)
    {
        char record[82];
        std::snprintf(record, sizeof record, "%-72s%c%7d\n", "text", section, i);
        iges += record;
    }
    return iges;
}

// Before the first line the bar already moves. The first line would come only at the end, 8 s
// away; the run ends as soon as the bar is seen.
TEST_F(HaldexGuiRun, BarFollowsProgressWithoutLines)
{
    std::ofstream(work.pathOf("long start.igs")) << Records('S', 40);
    Run({"x", work.pathOf("long start.igs"), "out.obj", "a", "b", "200"},
        {[this]
         {
             QWidget* dialog = VisibleWindow(kTitle);
             if (dialog == nullptr)
                 return false;
             const std::string shown = Shown(*dialog);
             if (!shown.ends_with(" ") || shown.starts_with("0 "))
                 return false;
             seen.Add("bar without lines: " + shown);
             QTest::mouseClick(Button(*dialog, "Cancel"), Qt::LeftButton);
             return true;
         }});
    const std::vector<std::string> states = seen.Read();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].starts_with("bar without lines: ")) << states[0];
}

// New lines are added to those shown, which stay as they are: a line the user selected stays
// selected when the next line comes.
TEST_F(HaldexGuiRun, NewLinesLeaveTheShownOnesAndTheirSelection)
{
    // The Start section's line comes with the second record, the Global section's 3 s later and
    // the Directory Entry section's 3 s after that: each step has seconds to see its line.
    std::ofstream(work.pathOf("two lines.igs"))
        << Records('S', 1) + Records('G', 30) + Records('D', 30);
    const auto edit = [] { return VisibleWindow(kTitle)->findChild<QPlainTextEdit*>(); };
    const auto shownLines = [&] { return edit()->toPlainText().count('\n'); };
    Run({"x", work.pathOf("two lines.igs"), "out.obj", "a", "b", "100"},
        {[&]
         {
             if (VisibleWindow(kTitle) == nullptr || shownLines() != 1)
                 return false;
             QTextCursor first = edit()->textCursor();
             first.movePosition(QTextCursor::Start);
             first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             edit()->setTextCursor(first);
             return true;
         },
         [&]
         {
             if (shownLines() < 2)
                 return false;
             seen.Add(Shown(*VisibleWindow(kTitle)));
             seen.Add("selected: " + edit()->textCursor().selectedText().toStdString());
             QTest::mouseClick(Button(*VisibleWindow(kTitle), "Cancel"), Qt::LeftButton);
             return true;
         }});
    const std::vector<std::string> states = seen.Read();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_NE(states[0].find(" Start section (S): 1 record/Global section (G): 30 records/"),
              std::string::npos)
        << states[0];
    EXPECT_EQ(states[1], "selected: Start section (S): 1 record");
}

TEST_F(HaldexGuiRun, OtherArgumentCountsEndWithoutConverting)
{
    const std::vector<std::vector<std::string>> lines = {
        {"x", TEST_DATA_DIR "/model.igs", "out.obj", "a", "b"},
        {"x", TEST_DATA_DIR "/model.igs", "out.obj", "a", "b", "c", "d"},
    };
    for (const auto& arguments : lines)
    {
        SCOPED_TRACE(arguments.size());
        std::remove(work.pathOf("seen.txt").c_str());
        // Ended by the event loop (a program that stayed would meet the alarm), with nothing
        // converted.
        Run(arguments, {}, NoteLastState());
        EXPECT_EQ(seen.Read(), std::vector<std::string>{"at the end: 0  lines 0"});
    }
}

// A name beyond Latin-1 reaches the library as it is, and its message shows it decoded.
TEST_F(HaldexGuiRun, NamesReachTheConverterAsTheyAre)
{
    const std::string missing = work.pathOf("modèle – 模型.igs");
    Run({"x", missing, "out.obj", "a", "b", "c"}, {}, NoteLastState());
    EXPECT_EQ(seen.Read(),
              std::vector<std::string>{"at the end: 100 cannot open \"" + missing +
                                       "\": No such file or directory/" + kLastLine + "/ lines 2"});
}

// The conversion would take 205 s; Cancel ends the program at once, without the event loop
// (whose end would note the last state).
TEST_F(HaldexGuiRun, CancelEndsAPausedConversionAtOnce)
{
    Run({"x", TEST_DATA_DIR "/model.igs", "out.obj", "a", "b", "1000"},
        {[this]
         {
             QWidget* dialog = VisibleWindow(kTitle);
             if (dialog == nullptr || dialog->findChild<QPlainTextEdit*>()->toPlainText().isEmpty())
                 return false;
             seen.Add(std::to_string(Clock::now().time_since_epoch().count()));
             QTest::mouseClick(Button(*dialog, "Cancel"), Qt::LeftButton);
             return true;
         }},
        NoteLastState());
    const std::vector<std::string> states = seen.Read();
    ASSERT_EQ(states.size(), 1u) << "ended by the event loop, not at once";
    const Clock::time_point pressed(Clock::duration(std::stoll(states[0])));
    EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(10));
}

} // namespace
