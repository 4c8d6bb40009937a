// The whole importer entry in a child process of the test, with Cancel clicked once the
// progress dialog shows a chosen message: while Pro/ENGINEER starts, in the middle of a
// surface, and after a failed start. The child must end with exit code 0, leave an older
// output as it was, no temporary file and no Pro/ENGINEER behind.
#include "core/tests/support/VirtualScreen.h"
#include "proe/importer/ImporterEntry.h"
#include "proe/importer/ProgressDlg.h"
#include "proe/importer/tests/ImporterTestSupport.h"
#include "support/ProgramStart.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proe::testing
{
namespace
{

namespace fs = std::filesystem;

// Once the dialog shows the message (and after the given wait), prints the dialog's messages
// on standard error as "shown: a; b; c" and clicks Cancel. Runs beside the entry. When ready is
// given, the click also waits until it holds.
void CancelOnMessage(const QString& message, int waitMs = 0, std::function<bool()> ready = {})
{
    std::thread(
        [message, waitMs, ready]
        {
            while (!GuiReady())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [message, waitMs, ready]
                {
                    auto* poll = new QTimer(QCoreApplication::instance());
                    QObject::connect(
                        poll, &QTimer::timeout,
                        [poll, message, waitMs, ready]
                        {
                            if (ready && !ready())
                                return;
                            for (QWidget* widget : QApplication::topLevelWidgets())
                            {
                                auto* dialog = qobject_cast<ProgressDlg*>(widget);
                                if (!dialog)
                                    continue;
                                auto* list = dialog->findChild<QListWidget*>("listWidget");
                                QStringList shown;
                                for (int i = 0; i < list->count(); ++i)
                                    shown << list->item(i)->text();
                                if (!shown.contains(message))
                                    return;
                                poll->stop();
                                QTest::qWait(waitMs);
                                std::fprintf(stderr, "shown: %s\n",
                                             shown.join("; ").toUtf8().constData());
                                QTest::mouseClick(dialog->findChild<QPushButton*>("pushButton"),
                                                  Qt::LeftButton);
                            }
                        });
                    poll->start(20);
                },
                Qt::QueuedConnection);
        })
        .detach();
}

// The entry as Quillon4 runs it, without the pause before the cleanup.
int RunEntry(const std::string& model, const std::string& out)
{
    std::string args[] = {"Quillon4", "x", model, out};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    return RunImporter(4, argv, ProeBuild::Quillon4, ImporterOptions{std::chrono::milliseconds(0)});
}

// Files of this process and its children may grow to the limit. The entry runs here as it runs
// in the program, which takes a write beyond the limit as a failed one from its start on; the
// programs it starts get SIGXFSZ at its default, as a shell leaves it.
void LimitFileSize(rlim_t bytes)
{
    support::prepare_program();
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A run that returns instead of being ended by the cancel step exits with 3.
[[noreturn]] void RunAndExpectCancel(const std::string& model, const std::string& out)
{
    RunEntry(model, out);
    std::_Exit(3);
}

using ImporterCancel = ImporterTest;

const std::string kCanceled = "* The operation was canceled; no output was written\n";

// An older output of the run's name, and the user's own wood.tif beside it, where the run would
// put the TIFF copy of a texture wood.TX3: a cancelled or failed run must leave them as they are.
void WriteOlderOutput(const std::string& out)
{
    WriteFile(out, "older obj\n");
    WriteFile(out.substr(0, out.size() - 3) + "mtl", "older mtl\n");
    WriteFile(fs::path(out).replace_filename("wood.tif").string(), "the user's own wood.tif\n");
}

void ExpectOlderOutput(const std::string& out)
{
    EXPECT_EQ(ReadFile(out), "older obj\n");
    EXPECT_EQ(ReadFile(out.substr(0, out.size() - 3) + "mtl"), "older mtl\n");
    EXPECT_EQ(ReadFile(fs::path(out).replace_filename("wood.tif").string()),
              "the user's own wood.tif\n");
}

// A part whose first surface carries the TX3 texture wood.TX3 (an image beside it), followed by
// the given surface.
std::string TexturedPart(const std::string& folder, const std::string& then)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    EXPECT_TRUE(image.save(QString::fromStdString(folder + "/wood.TX3"), "PNG"));
    return R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
                               "textures": {"color": {"name": "wood.TX3"}}},
       "mesh": {"points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "uv": [[0, 0], [1, 0], [0, 1]],
                "triangles": [[0, 1, 2]]}}, )" +
           then + "]}";
}

// Whether the TIFF copy of wood.TX3 waits under its temporary name in the folder.
bool TextureCopyWaits(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".wood.tif.", 0) == 0)
            return true;
    return false;
}

TEST_F(ImporterCancel, WhileProEngineerStartsStopsIt)
{
    // Pro/ENGINEER takes 30 s to start: a cancel that waited for it would show.
    UseEnvironment({{"TARVIX_PROE_CONSOLE_EXE", installation.installFolder() +
                                                    "/bin/proe -g:no_graphics -i:rpc_input "
                                                    "--start-delay 30000"}});
    const std::string out = output + "/plate.obj";
    WriteOlderOutput(out);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            CancelOnMessage("Trying to connect to Pro/ENGINEER");
            RunAndExpectCancel(models + "/plate.prt", out);
        },
        ::testing::ExitedWithCode(0), "shown: Trying to connect to Pro/ENGINEER\n");
    // Still starting, it would sleep on, holding the child's standard error open.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_FALSE(ProeLeft());
    EXPECT_EQ(ReadFile(output + "/plate.log"), LogHeader(models + "/plate.prt", out) + kCanceled);
    ExpectOlderOutput(out);
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_EQ(TrailsIn(rendererBin), std::vector<std::string>{}) << "the trail of the start";
}

TEST_F(ImporterCancel, InTheMiddleOfASurfaceLeavesTheOlderOutput)
{
    // slow.prt: its second surface takes 30 s in Pro/ENGINEER, so a cancel that waited for the
    // surface would show. Cancelled once the first surface's texture copy waits.
    UseEnvironment();
    WriteFile(models + "/slow.prt", TexturedPart(models, R"({"id": 2, "delay_ms": 30000,
       "mesh": {"points": [[0, 0, 1], [1, 0, 1], [0, 1, 1]],
                "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]], "triangles": [[0, 1, 2]]}})"));
    const std::string out = output + "/slow.obj";
    WriteOlderOutput(out);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            CancelOnMessage("Reading the model succeeded", 0,
                            [this] { return TextureCopyWaits(output); });
            RunAndExpectCancel(models + "/slow.prt", out);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_FALSE(ProeLeft());
    ExpectOlderOutput(out);
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(output + "/slow.log"), LogHeader(models + "/slow.prt", out) +
                                                  kConnectionBox + "\n" + kReadingSucceededBox +
                                                  "\n" + kClosingBox + "\n" + kCanceled);
    EXPECT_EQ(TrailsIn(rendererBin), std::vector<std::string>{});
}

using quorin::test::VirtualScreen;

// After a failed start the dialog stays, with its messages, for the user to close, where a
// screen shows it (an X server's here); where none does, no one could, and the run ends by
// itself.
TEST_F(ImporterCancel, AfterAFailedStartTheDialogWaitsForItWhereItIsSeen)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> environment;
        bool seen; // ended by Cancel, else by itself
    };
    const std::string none = work.pathOf("none");
    const VirtualScreen screen;
    const std::pair<std::string, std::string> platform = {"QT_QPA_PLATFORM", "xcb"};
    const std::pair<std::string, std::string> display = {"DISPLAY", screen.display()};
    const Case cases[] = {
        {"message program missing", {{"TARVIX_PROE_COMM_MSG_EXE", none}, platform, display}, true},
        {"Pro/ENGINEER ends at once",
         {{"TARVIX_PROE_CONSOLE_EXE", "/bin/false"}, platform, display},
         true},
        {"offscreen", {{"TARVIX_PROE_COMM_MSG_EXE", none}}, false},
        {"minimal", {{"TARVIX_PROE_COMM_MSG_EXE", none}, {"QT_QPA_PLATFORM", "minimal"}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UseEnvironment(c.environment);
        const std::string out = output + "/plate.obj";
        if (c.seen)
            EXPECT_EXIT(
                {
                    CancelOnMessage("Check the availability of a Pro/ENGINEER License", 500);
                    RunAndExpectCancel(models + "/plate.prt", out);
                },
                ::testing::ExitedWithCode(0),
                "shown: Trying to connect to Pro/ENGINEER; Failed to start Pro/ENGINEER; Check the "
                "availability of a Pro/ENGINEER License\n");
        else
            EXPECT_EXIT(
                {
                    // A dialog that waited would wait for ever.
                    std::thread(
                        []
                        {
                            std::this_thread::sleep_for(std::chrono::seconds(60));
                            std::fputs("still waiting\n", stderr);
                            std::_Exit(5);
                        })
                        .detach();
                    const int code = RunEntry(models + "/plate.prt", out);
                    std::fprintf(stderr, "the entry returned %d\n", code);
                    std::_Exit(code == 0 ? 4 : code);
                },
                ::testing::ExitedWithCode(4), "the entry returned 0\n");
        const auto message = c.environment.find("TARVIX_PROE_COMM_MSG_EXE");
        EXPECT_EQ(ReadFile(output + "/plate.log"),
                  LogHeader(models + "/plate.prt", out,
                            message == c.environment.end() ? "" : message->second) +
                      kFailedToStartBox + (c.seen ? kCanceled : ""));
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
        EXPECT_FALSE(ProeLeft());
    }
}

TEST_F(ImporterCancel, AFinishedRunReturnsFromTheEntryWithoutTheCancelStep)
{
    // The cancel step would end the process from inside the entry, half a second later.
    UseEnvironment();
    const std::string out = output + "/plate.obj";
    EXPECT_EXIT(
        {
            const int code = RunEntry(models + "/plate.prt", out);
            std::fprintf(stderr, "the entry returned %d\n", code);
            std::_Exit(code == 0 ? 4 : code);
        },
        ::testing::ExitedWithCode(4), "the entry returned 0\n");
    EXPECT_NE(ReadFile(out).find("\nf "), std::string::npos);
    EXPECT_FALSE(ProeLeft());
}

TEST_F(ImporterCancel, AnOutputThatCannotBeWrittenWholeLeavesTheOlderOne)
{
    // The files may grow to 4 KiB: the log and the texture's TIFF copy fit, the cylinder's OBJ
    // (144 vertices) does not.
    UseEnvironment();
    WriteFile(models + "/can.prt",
              TexturedPart(models, R"({"id": 2, "cylinder": {"radius": 1, "height": 2}})"));
    const std::string out = output + "/can.obj";
    WriteOlderOutput(out);
    EXPECT_EXIT(
        {
            LimitFileSize(4096);
            std::exit(RunEntry(models + "/can.prt", out));
        },
        ::testing::ExitedWithCode(0), "cannot write \"" + out + "\": File too large");
    EXPECT_EQ(ReadFile(output + "/can.log"), LogHeader(models + "/can.prt", out) + kConnectionBox +
                                                 "\n" + kReadingSucceededBox + "\n" +
                                                 kGeneratingFailedBox + "\n* cannot write \"" +
                                                 out + "\": File too large\n" + kClosingBox + "\n");
    ExpectOlderOutput(out);
    EXPECT_EQ(TemporariesLeft(output), std::vector<std::string>{});
    EXPECT_FALSE(ProeLeft());
    EXPECT_TRUE(PrivateFoldersLeft().empty());
}

} // namespace
} // namespace proe::testing
