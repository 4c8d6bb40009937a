// Mirelane as a program on a real X server, started without standard error (and output): the X
// connection must not take descriptor 2, where Qt's warnings would be written into the X
// protocol stream and the dialog would never appear.
#include "frontends/proe/tests/ScreenRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace
{

using frontends::testing::EndProgram;
using frontends::testing::StartOnScreen;
using frontends::testing::VirtualScreen;
using frontends::testing::WaitForEndOr;

int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0; // a window may go while it is looked at
}

std::string Title(Display* display, Window window)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return title;
}

// Whether a window with the title is shown on the screen.
bool WindowShown(Display* display, Window parent, const std::string& title)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned int k = 0; k < count && !found; ++k)
    {
        XWindowAttributes attributes;
        const bool shown = XGetWindowAttributes(display, children[k], &attributes) != 0 &&
                           attributes.map_state == IsViewable;
        found = (shown && Title(display, children[k]) == title) ||
                WindowShown(display, children[k], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

TEST(MirelaneOnScreen, ClosedStandardStreamsLeaveTheDialogToAppear)
{
    const VirtualScreen screen;
    Display* display = XOpenDisplay(screen.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(&IgnoreErrors);
    const support::TempFolder work("mirelane-screen-");
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{1, 2}})
    {
        SCOPED_TRACE("without " + std::to_string(closed.size()) + " standard streams");
        const pid_t run =
            StartOnScreen({MIRELANE_PROGRAM, "x", work.pathOf("model.prt"), work.pathOf("out.obj")},
                          {{"QT_QPA_PLATFORM", "xcb"},
                           {"DISPLAY", screen.display()},
                           // Qt warns at its start without a runtime folder.
                           {"XDG_RUNTIME_DIR", std::nullopt},
                           {"XDG_CONFIG_HOME", work.path()}},
                          closed);
        ASSERT_GT(run, 0);
        bool shown = false;
        const std::optional<int> ended = WaitForEndOr(
            run,
            [&]
            { return WindowShown(display, DefaultRootWindow(display), "Importing Pro/ENGINEER"); },
            &shown);
        EXPECT_TRUE(shown) << (ended ? "ended with " + std::to_string(*ended) : "still waiting");
        EndProgram(run);
    }
    XCloseDisplay(display);
}

} // namespace
