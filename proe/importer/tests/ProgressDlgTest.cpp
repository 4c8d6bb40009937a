// The progress dialog on its own: messages from another thread, before and after the dialog is
// up, shown in order on the 200 ms tick; the moving bar; the cancel action.
#include "proe/importer/ProgressDlg.h"
#include "proe/common/tests/TestApplication.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace proe
{
namespace
{

// How long a test waits for a tick's effect: only a tick that never comes uses it up, a busy
// machine's late tick does not.
constexpr int kEventWaitMs = 30000;

// Gives each test a fresh dialog registered with the progress functions. Their state lives outside
// the dialog and outlasts it, so it is reset on both sides of a test.
class ProgressDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is constructed.
        testing::TestApplication();
        ResetProgressState();
        s_cancels = 0;
        dialog = std::make_unique<ProgressDlg>();
        SetProgressDialog(dialog.get());
        dialog->show();
    }
    void TearDown() override
    {
        // Reset while the dialog still exists, because SetProgressDialog was given a plain pointer
        // and the fixture keeps the ownership.
        ResetProgressState();
        dialog.reset();
    }

    QStringList Shown() const
    {
        auto* list = dialog->findChild<QListWidget*>("listWidget");
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        return shown;
    }

    // Static because SetCancelAction is given a plain function address with no object, which is
    // also why the counter is static and SetUp has to zero it.
    static void CountCancel() { ++s_cancels; }

    std::unique_ptr<ProgressDlg> dialog;
    static std::atomic<int> s_cancels;
};

std::atomic<int> ProgressDialog::s_cancels{0};

TEST_F(ProgressDialog, MessagesPostedBeforeTheDialogIsUpWaitAndAppear)
{
    dialog->startTimer200();
    std::atomic<bool> posted{false};
    std::thread worker(
        [&]
        {
            PostProgressMessage("Trying to connect to Pro/ENGINEER");
            PostProgressMessage("Connection to Pro/ENGINEER was established");
            posted = true;
        });
    // 300 ms is longer than one 200 ms tick, so the list is not empty merely because no tick was
    // due.
    QTest::qWait(300);
    EXPECT_FALSE(posted) << "the worker waits for the dialog";
    EXPECT_TRUE(Shown().isEmpty());
    // Has to come before the join: the worker is blocked in its post until the dialog is ready,
    // and joining first would hang.
    SetGuiReady();
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown().size() == 2; }, kEventWaitMs));
    EXPECT_EQ(Shown(), QStringList({"Trying to connect to Pro/ENGINEER",
                                    "Connection to Pro/ENGINEER was established"}));
}

TEST_F(ProgressDialog, MessagesBetweenTwoTicksAppearTogetherInOrder)
{
    SetGuiReady();
    dialog->startTimer200();
    QTest::qWait(250); // just past a tick
    std::thread worker(
        []
        {
            for (const char* text : {"one", "two", "three"})
                PostProgressMessage(text);
        });
    // The join runs no event loop, so no tick can be handled between the posts and the check that
    // the list is still empty.
    worker.join();
    EXPECT_TRUE(Shown().isEmpty()) << "shown on the tick, not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Shown().isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(Shown(), QStringList({"one", "two", "three"}));
    PostProgressMessage("four");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown().size() == 4; }, kEventWaitMs));
    EXPECT_EQ(Shown().last(), "four");
}

TEST_F(ProgressDialog, TheBarCyclesOnTheTick)
{
    auto* bar = dialog->findChild<QProgressBar*>("progressBar");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    dialog->startTimer200();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 1; }, kEventWaitMs));
    // Jumps to the end, since counting there at 200 ms a step would take about 20 s. The next tick
    // then has to give 0, not 101.
    bar->setValue(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, kEventWaitMs))
        << "back to the start";
}

TEST_F(ProgressDialog, CancelButtonEscapeAndCloseRunTheCancelAction)
{
    auto* button = dialog->findChild<QPushButton*>("pushButton");
    EXPECT_EQ(button->text(), "&Cancel");
    // Without an action nothing happens and the dialog stays.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    // From here each of the three ways must add exactly one to the count, so one that ran the
    // action twice would fail too.
    SetCancelAction(&CountCancel);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(s_cancels, 1);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(s_cancels, 2);
    dialog->close();
    EXPECT_EQ(s_cancels, 3);
    EXPECT_TRUE(dialog->isVisible()) << "the cancel action ends the program, not the window";
}

} // namespace
} // namespace proe
