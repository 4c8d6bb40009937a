// The render options dialog driven as a user would: slider, text, radio buttons and buttons.
#include "proe/common/RenderDlg.h"
#include "proe/common/tests/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace
{

// Holds a dialog and the three variables it writes its answer to. The members are built in the
// order they are declared, so the application comes first and the variables exist before the
// dialog takes their addresses.
class RenderDialog : public ::testing::Test
{
protected:
    // Before any widget of the fixture.
    QApplication& app = proe::testing::TestApplication();

    // A missing widget is recorded as a failure and still returned as null. ASSERT cannot be used
    // here, because it returns without a value.
    template <typename Widget> Widget* Find(const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QSlider* Slider() { return Find<QSlider>("horizontalSlider"); }
    QLineEdit* Text() { return Find<QLineEdit>("tess_val_label"); }
    void Click(const char* button) { Find<QAbstractButton>(button)->click(); }

    // What the caller had before the dialog: none of it is the dialog's own start.
    int upAxis = -7;
    double tessellation = -7.5;
    int cancelled = -7;
    RenderDlg dialog{&upAxis, &tessellation, &cancelled};
};

// Other code and the tests below find the widgets by these object names, so a renamed one shows up
// here first.
TEST_F(RenderDialog, FormHasItsNamesAndTexts)
{
    EXPECT_EQ(dialog.objectName(), "RenderDlgClass");
    EXPECT_EQ(dialog.windowTitle(), "velmorant ");
    EXPECT_EQ(dialog.size(), QSize(338, 300));
    const std::pair<const char*, const char*> texts[] = {
        {"pX_radioButton", "+X"},
        {"mX_radioButton", "-X"},
        {"pY_radioButton", "+Y"},
        {"mY_radioButton", "-Y"},
        {"pZ_radioButton", "+Z"},
        {"mZ_radioButton", "-Z"},
        {"label", "Fine"},
        {"label_2", "Coarse"},
        {"Render_pushButton", "Render"},
        {"Cancel_pushButton", "Cancel"},
        {"tess_val_label", "0.5"},
    };
    for (const auto& [name, text] : texts)
    {
        QObject* widget = dialog.findChild<QObject*>(name);
        ASSERT_NE(widget, nullptr) << name;
        // Reading "text" as a property treats labels, buttons and the line edit alike.
        EXPECT_EQ(widget->property("text").toString(), text) << name;
    }
    EXPECT_EQ(Find<QGroupBox>("groupBox")->title(), "Up vector");
    EXPECT_EQ(Find<QGroupBox>("groupBox_2")->title(), "Tesselation");
    EXPECT_TRUE(Find<QRadioButton>("pY_radioButton")->isChecked());
    EXPECT_EQ(Slider()->minimum(), 1);
    EXPECT_EQ(Slider()->maximum(), 100);
    // The slider stands at 50 while the text says 0.5 and not 0.50: the dialog's own two-digit
    // text appears only once the slider moves.
    EXPECT_EQ(Slider()->value(), 50);
    EXPECT_EQ(Text()->maximumWidth(), 80);
}

TEST_F(RenderDialog, SliderPositionsGiveTheirQualities)
{
    struct Case
    {
        int position;
        const char* text;
        double quality;
    };
    // From 50 up the quality is the shown value, with 0.99 as its upper limit. From 20 to 49 it is
    // a fifth of it (0.49 * 0.2 = 0.098), from 10 to 19 a tenth (0.19 * 0.1 = 0.019), and below 10
    // a twentieth (0.09 * 0.05 = 0.0045).
    const Case cases[] = {
        {50, "0.50", 0.5},   {49, "0.49", 0.098}, {20, "0.20", 0.04},
        {19, "0.19", 0.019}, {10, "0.10", 0.01},  {9, "0.09", 0.0045},
        {1, "0.01", 0.0005}, {99, "0.99", 0.99},  {100, "1.00", 0.99},
    };
    for (const Case& c : cases)
    {
        // A new dialog for each row, because Render ends the one it is clicked in.
        RenderDlg own(&upAxis, &tessellation, &cancelled);
        auto* slider = own.findChild<QSlider*>("horizontalSlider");
        // Start elsewhere, so that even position 50 moves the slider and writes its text.
        slider->setValue(c.position == 50 ? 51 : 50);
        slider->setValue(c.position);
        EXPECT_EQ(own.findChild<QLineEdit*>("tess_val_label")->text(), c.text) << c.position;
        QTest::mouseClick(own.findChild<QPushButton*>("Render_pushButton"), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(tessellation, c.quality) << c.position;
        EXPECT_EQ(upAxis, 3) << c.position;
        EXPECT_EQ(cancelled, 0) << c.position;
        EXPECT_EQ(own.result(), 1) << c.position;
    }
}

// The text and the slider drive each other, so the text must not be written back while the user is
// typing. 0.57 gives 56 because 0.57 * 100 lies just below 57 in binary and the fraction is cut
// off.
TEST_F(RenderDialog, TypedTextMovesTheSliderWithoutRewritingItself)
{
    struct Case
    {
        const char* text;
        int position;
    };
    // Not a number (or not a finite one) counts as 0.5; below 0.01 as 0.01; huge numbers stop
    // at the end of the slider.
    const Case cases[] = {
        {"0.57", 56}, {"0.3", 30},  {" 0.75 ", 75}, {"abc", 50},    {"", 50},
        {"0,5", 50},  {"nan", 50},  {"inf", 50},    {"1e300", 100}, {"7", 100},
        {"0", 1},     {"0.001", 1}, {"-3", 1},      {"-1e300", 1},
    };
    for (const Case& c : cases)
    {
        // Moved away first, so that a text which is ignored cannot pass by finding the slider
        // already in place.
        Slider()->setValue(c.position == 40 ? 41 : 40);
        Text()->setText(c.text);
        EXPECT_EQ(Slider()->value(), c.position) << c.text;
        EXPECT_EQ(Text()->text(), c.text) << "the text stays as typed";
    }

    // Typed key by key, 0.57 ends at 56; the text shows 0.56 only once the slider moves again.
    Text()->clear();
    QTest::keyClicks(Text(), "0.57");
    EXPECT_EQ(Slider()->value(), 56);
    EXPECT_EQ(Text()->text(), "0.57");
    // The slider already stands at 56, and setting the same value again would send no signal. The
    // detour by 57 makes it one.
    Slider()->setValue(57);
    Slider()->setValue(56);
    EXPECT_EQ(Text()->text(), "0.56");
    Click("Render_pushButton");
    // The result comes from the slider's position, so the typed 0.57 is returned as 0.56.
    EXPECT_DOUBLE_EQ(tessellation, 0.56);
}

TEST_F(RenderDialog, UpAxisFollowsTheCheckedButton)
{
    const std::pair<const char*, int> axes[] = {
        {"pX_radioButton", 1}, {"mX_radioButton", 2}, {"pY_radioButton", 3},
        {"mY_radioButton", 4}, {"pZ_radioButton", 5}, {"mZ_radioButton", 6},
    };
    for (const auto& [button, axis] : axes)
    {
        RenderDlg own(&upAxis, &tessellation, &cancelled);
        own.findChild<QRadioButton*>(button)->click();
        QTest::mouseClick(own.findChild<QPushButton*>("Render_pushButton"), Qt::LeftButton);
        EXPECT_EQ(upAxis, axis) << button;
    }
}

// The slider is moved first, to show that a changed setting is dropped as well.
TEST_F(RenderDialog, CancelWritesOnlyCancelled)
{
    Slider()->setValue(10);
    Click("Cancel_pushButton");
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(upAxis, -7);
    EXPECT_EQ(tessellation, -7.5);
    EXPECT_EQ(dialog.result(), 0);
}

// The result is 0 as with Cancel, but the cancelled flag keeps the caller's value. A caller who
// must tell this case apart has to set the flag before opening the dialog.
TEST_F(RenderDialog, TitleBarCloseWritesNothing)
{
    Click("pZ_radioButton");
    Slider()->setValue(80);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(upAxis, -7);
    EXPECT_EQ(tessellation, -7.5);
    EXPECT_EQ(cancelled, -7);
}

// The callback takes no arguments, so its count is kept outside the fixture and each test that
// uses it sets it back to 0.
int g_updates = 0;
void CountUpdate()
{
    ++g_updates;
}

TEST_F(RenderDialog, TimerCallsTheCallbackUntilRender)
{
    g_updates = 0;
    dialog.setUpdateCallback(CountUpdate);
    QElapsedTimer clock;
    clock.start();
    // Render after the third call; Cancel (and a failure below) if it never comes.
    QTimer poll;
    // Runs inside the event loop of exec below, which is the only way to press a button while that
    // call blocks.
    QObject::connect(&poll, &QTimer::timeout,
                     [this]
                     {
                         if (g_updates >= 3)
                             Click("Render_pushButton");
                     });
    poll.start(5);
    // The fallback only ends a run whose calls never come; a slow machine does not reach it.
    QTimer::singleShot(60000, &dialog, [this] { Click("Cancel_pushButton"); });
    // exec returns 1 for Render and 0 for Cancel, so the fallback shows up as a failure here.
    EXPECT_EQ(dialog.exec(), 1);
    // Three calls 200 ms apart (Qt's coarse timers may fire up to 5 % early).
    EXPECT_GE(clock.elapsed(), 3 * 190);
    const int atRender = g_updates;
    // At 200 ms a call, this leaves time for two more if the timer were still running.
    QTest::qWait(450);
    EXPECT_EQ(g_updates, atRender) << "Render stops the timer";
}

// This slot accepts the dialog and writes the same three values as the Render button, but leaves
// the timer alone.
TEST_F(RenderDialog, PlainRenderKeepsTheTimerRunning)
{
    dialog.setUpdateCallback(CountUpdate);
    dialog.show();
    Click("mX_radioButton");
    dialog.on_pushButton_clicked();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(upAxis, 2);
    EXPECT_DOUBLE_EQ(tessellation, 0.5);
    EXPECT_EQ(cancelled, 0);
    // Set back after the dialog has closed, so that only later calls can satisfy the wait.
    g_updates = 0;
    EXPECT_TRUE(QTest::qWaitFor([] { return g_updates >= 1; }, 60000)) << "the timer goes on";
}

} // namespace
