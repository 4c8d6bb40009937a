// HaldexGUI as a program on a real X server, started without standard error (and output): the
// X connection must not take descriptor 2, where Qt's warnings would be written into the X
// protocol stream and the program would wait for good.
#include "frontends/proe/tests/ScreenRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using frontends::testing::EndProgram;
using frontends::testing::StartOnScreen;
using frontends::testing::VirtualScreen;
using frontends::testing::WaitForEndOr;

TEST(HaldexGuiOnScreen, ClosedStandardStreamsLeaveTheConversionToEnd)
{
    const VirtualScreen screen;
    const support::TempFolder work("haldexgui-screen-");
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{1, 2}})
    {
        SCOPED_TRACE("without " + std::to_string(closed.size()) + " standard streams");
        const pid_t run = StartOnScreen({HALDEXGUI_PROGRAM, "x", TEST_DATA_DIR "/model.igs",
                                         work.pathOf("model.obj"), "a", "b", "1"},
                                        {{"QT_QPA_PLATFORM", "xcb"},
                                         {"DISPLAY", screen.display()},
                                         // Qt warns at its start without a runtime folder.
                                         {"XDG_RUNTIME_DIR", std::nullopt}},
                                        closed);
        ASSERT_GT(run, 0);
        EXPECT_EQ(WaitForEndOr(run, [] { return false; }), std::optional<int>(0));
        EndProgram(run);
    }
}

} // namespace
