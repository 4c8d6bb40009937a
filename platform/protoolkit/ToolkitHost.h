#pragma once
// The host side of our stand-in Pro/ENGINEER: it loads the applications that the installation's
// text/protk.dat registers, keeps the menu bar, the commands and the windows that the
// applications' toolkit calls (ProToolkitDll.h) work on, opens models in windows, presses menu
// buttons and ends the applications. One host per process, used from one thread.
//
// protk.dat holds one record per application:
//     name velmorant
//     exec_file /opt/velmorant/plugins/velmorant.so
//     text_dir /opt/velmorant/plugins/text
//     end
// Both paths must be absolute: a relative library would be looked up wherever Pro/ENGINEER
// happens to be started.
#include "platform/protoolkit/ProToolkitDll.h"

#include <optional>
#include <string>
#include <vector>

namespace protoolkit::host
{

struct ApplicationRecord
{
    std::string name;
    std::string execFile;
    std::string textDir;
};

struct MenuButton
{
    std::string name;
    std::string label;
    std::string help;
    uiCmdCmdId command = 0;
    int owner = -1; // the application that added it, -1 for Pro/ENGINEER's own
};

struct Menu
{
    std::string name;
    std::string label;
    std::vector<MenuButton> buttons;
    int owner = -1;
};

// The menus Pro/ENGINEER brings along, in menu-bar order.
const std::vector<std::string>& BuiltInMenus();

// The records of a protk.dat file; faulty records are reported on standard error and left out.
// A missing file registers nothing.
std::vector<ApplicationRecord> ReadRegistrations(const std::string& path);

// Loads and starts one application: the library is opened and its start-up entry called. An
// application that cannot be loaded or whose start-up fails is reported on standard error; what
// it registered is taken back and its library closed.
bool StartApplication(const ApplicationRecord& application);
// Starts every application of <installFolder>/text/protk.dat, in order; the number started.
int LoadApplications(const std::string& installFolder);
// The names of the started applications, in start order.
std::vector<std::string> StartedApplications();
// Calls the termination entries in reverse start order and closes the libraries; their menus,
// buttons and commands go with them.
void TerminateApplications();

// Registrations made while a scope lives belong to an application whose message files lie in
// textFolder (the start-up of an application, or a test registering without a library).
class ApplicationScope
{
public:
    ApplicationScope(const std::string& name, const std::string& textFolder);
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;
    int id() const { return m_id; }

private:
    int m_id;
};

const std::vector<Menu>& MenuBar();
const Menu* FindMenu(const std::string& name);
const MenuButton* FindButton(const std::string& menu, const std::string& button);
// The command's name, empty when there is no such command.
std::string CommandName(uiCmdCmdId command);

// The window that Pro/ENGINEER shows from the start, empty until the first model opens in it.
constexpr int kBaseWindow = 0;

// Loads the model (in process) and shows it: in the base window while that is empty, else in a
// new window. The window becomes current and active and its model the current model. The
// window, or nothing when the model cannot be loaded (reported by the load).
std::optional<int> OpenModel(const std::string& path);
int CurrentWindow();
int ActiveWindow();
// How often the window was repainted through ProWindowRepaint; -1 for no such window.
int RepaintCount(int window);

struct PressOutcome
{
    bool found = false; // the menu holds the button
    bool ran = false;   // the access function answered ACCESS_AVAILABLE and the action ran
    int status = 0;     // what the action returned
};
// Presses a button: its command's action runs when its access function makes it available.
PressOutcome PressButton(const std::string& menu, const std::string& button);

// Ends the applications and brings back a fresh host: the built-in menus, the empty base
// window, no commands (tests).
void ResetHost();

} // namespace protoolkit::host

namespace protoolkit::detail
{
// Whether rep is a representation that ProSimprepSelect handed out for the assembly.
bool IsSelectedRepresentation(ProSimprep rep, ProSolid assembly);
} // namespace protoolkit::detail
