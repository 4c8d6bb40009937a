// The stand-in host: applications loaded from protk.dat, the menu bar, commands and windows,
// and the toolkit calls through which applications reach them.
#include "platform/protoolkit/ToolkitHost.h"

#include "platform/protoolkit/ProModelStore.h"
#include "support/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <dlfcn.h>

namespace protoolkit::host
{
namespace
{

// Keeps the state of a simulated Pro/ENGINEER session in one Host and lets plug-in libraries
// change it through C calls. StartApplication calls a library's start-up entry while the
// application's id is on the running stack; toolkit calls made from there read that stack to find
// the message folder and to stamp an owner on menus, buttons and commands. PressButton pushes a
// command's owner again around its action. Forget removes registrations by owner, which has to
// happen before the library is closed, because commands hold pointers into its code. Windows tie
// numbers to models, and showing one also changes the session's current model.
struct Command
{
    std::string name;
    uiCmdCmdActFn action = nullptr;
    uiCmdAccessFn access = nullptr;
    int owner = -1;
};

// An application's index in Host::applications is its id and the owner value in menus, buttons and
// commands. Entries of failed or ended applications therefore stay in place until ResetHost, so
// that later ids do not shift.
struct Application
{
    std::string name;
    std::string textDir;
    void* library = nullptr;
    // Stays null when the library exports no termination entry; ending the application then skips
    // the call.
    ProUserTerminateEntry terminate = nullptr;
    // Set as the last step of a successful start. Entries made by an ApplicationScope alone keep
    // false, so TerminateApplications does not try to close a library for them.
    bool started = false;
};

struct Window
{
    Model* model = nullptr;
    int repaints = 0;
};

struct Host
{
    Host() { Reset(); }

    // Leaves applications alone, because clearing them here would lose the handles of libraries
    // still open; ResetHost terminates them first and clears the list afterwards.
    void Reset()
    {
        menus.clear();
        for (const std::string& name : BuiltInMenus())
            menus.push_back(Menu{name, name, {}, -1});
        commands.clear();
        // Ids start at 1, so the default command 0 of a MenuButton matches no registered command.
        nextCommand = 1;
        windows.clear();
        windows[kBaseWindow] = Window{};
        current = active = kBaseWindow;
        running.clear();
    }

    std::vector<Menu> menus;
    std::map<uiCmdCmdId, Command> commands;
    uiCmdCmdId nextCommand = 1;
    std::map<int, Window> windows;
    int current = kBaseWindow;
    int active = kBaseWindow;
    // Every application ever entered, by id; those with a library are loaded.
    std::vector<Application> applications;
    // The applications whose code runs now (start-up or command), innermost last.
    std::vector<int> running;
};

// Built on first use, so the built-in menus and the base window exist before a caller can see the
// host.
Host& TheHost()
{
    static Host host;
    return host;
}

void Report(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    // Cannot fail here, since a non-blank character was found above. For " a b " first is 1 and
    // last is 3, which gives the three characters "a b".
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold for non-ASCII bytes.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Null, for a null or unknown name. The pointer leads into the menus vector, so adding or removing
// a menu can invalidate it.
Menu* MenuNamed(const char* name)
{
    if (!name)
        return nullptr;
    for (Menu& menu : TheHost().menus)
        if (menu.name == name)
            return &menu;
    return nullptr;
}

// The innermost entry wins, so a nested start-up or command registers under its own id. The result
// is -1 when nothing runs, and also when the running command was itself registered outside an
// application.
int RunningApplication()
{
    const Host& host = TheHost();
    return host.running.empty() ? -1 : host.running.back();
}

// The text of a key in a message file of the running application; nothing when no
// application runs, the file is not a plain name in its text folder, or the key is missing.
std::optional<std::string> Message(const wchar_t* file, const char* key)
{
    Host& host = TheHost();
    const int running = RunningApplication();
    if (!file || !key || running < 0 || static_cast<size_t>(running) >= host.applications.size())
        return std::nullopt;
    const std::string name = support::wide_to_utf8(file);
    // A slash or a dot name could lead out of the application's text folder, so such names count
    // as not found.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    std::ifstream in(host.applications[static_cast<size_t>(running)].textDir + "/" + name);
    std::string keyLine, textLine;
    // Entries are pairs of lines, key then text, and the first matching key wins. With the lines
    // K1, Hello, K2 the key K1 gives "Hello", "Hello" itself is not taken for a key, and K2 is not
    // found because its text line is absent. An unreadable file ends the loop at once.
    while (std::getline(in, keyLine) && std::getline(in, textLine))
    {
        if (!keyLine.empty() && keyLine.back() == '\r')
            keyLine.pop_back();
        if (!textLine.empty() && textLine.back() == '\r')
            textLine.pop_back();
        if (keyLine == key)
            return textLine;
    }
    return std::nullopt;
}

// Places an entry before or after its neighbour; null or empty neighbour: last or first.
template <typename Entry>
ProError Place(std::vector<Entry>& entries, Entry entry, const char* neighbour, bool after)
{
    if (!neighbour || !*neighbour)
    {
        entries.insert(after ? entries.end() : entries.begin(), std::move(entry));
        return PRO_TK_NO_ERROR;
    }
    auto at = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.name == neighbour; });
    if (at == entries.end())
        return PRO_TK_E_NOT_FOUND;
    // With File, Edit, View and the neighbour Edit, "after" inserts at index 2, ahead of View, and
    // "before" inserts at index 1.
    entries.insert(after ? at + 1 : at, std::move(entry));
    return PRO_TK_NO_ERROR;
}

// Takes back what an application registered.
void Forget(int owner)
{
    Host& host = TheHost();
    auto& menus = host.menus;
    menus.erase(
        std::remove_if(menus.begin(), menus.end(), [&](const Menu& m) { return m.owner == owner; }),
        menus.end());
    for (Menu& menu : menus)
        menu.buttons.erase(std::remove_if(menu.buttons.begin(), menu.buttons.end(),
                                          [&](const MenuButton& b) { return b.owner == owner; }),
                           menu.buttons.end());
    // Erasing invalidates the iterator, so the loop continues from the one that erase returns.
    for (auto it = host.commands.begin(); it != host.commands.end();)
        it = it->second.owner == owner ? host.commands.erase(it) : std::next(it);
}

// The window must exist, because operator[] would create an empty one for an unknown number.
// OpenModel stores it first and ProWindowCurrentSet checks for it. An empty window sets the
// current model to null.
void ShowWindow(int window)
{
    Host& host = TheHost();
    host.current = window;
    CurrentSession().SetCurrent(host.windows[window].model);
}

} // namespace

const std::vector<std::string>& BuiltInMenus()
{
    static const std::vector<std::string> menus = {
        "File", "Edit",         "View",      "Insert",  "Analysis",
        "Info", "Applications", "Utilities", "Windows", "Help",
    };
    return menus;
}

std::vector<ApplicationRecord> ReadRegistrations(const std::string& path)
{
    std::vector<ApplicationRecord> records;
    std::ifstream in(path);
    if (!in)
        return records;
    ApplicationRecord record;
    bool open = false;
    int lineNumber = 0, recordLine = 0;
    std::string line;
    // Takes the line as a parameter because record faults point to the line where the record
    // began, while unknown keywords point to their own line.
    auto fault = [&](int at, const std::string& why)
    { Report("\"" + path + "\" line " + std::to_string(at) + ": " + why); };
    while (std::getline(in, line))
    {
        ++lineNumber;
        line = Trim(line);
        if (line.empty())
            continue;
        const size_t blank = line.find_first_of(" \t");
        // For "text_dir  /opt/x" blank is 8, so the keyword is "text_dir" and the value, once
        // trimmed, "/opt/x". Without a blank, substr takes the whole line and the value is empty.
        const std::string keyword = Lower(line.substr(0, blank));
        const std::string value = blank == std::string::npos ? "" : Trim(line.substr(blank));
        // A non-blank line outside a record opens one, whatever its keyword. A lone "end" thus
        // opens and closes an empty record and is reported as an application without a name.
        if (!open)
        {
            record = ApplicationRecord{};
            open = true;
            recordLine = lineNumber;
        }
        if (keyword == "name")
            record.name = value;
        else if (keyword == "exec_file")
            record.execFile = value;
        else if (keyword == "text_dir")
            record.textDir = value;
        else if (keyword == "end")
        {
            // The checks run in sequence, so a record with several faults is reported for the
            // first one only. A keyword given twice keeps its last value.
            open = false;
            if (record.name.empty())
                fault(recordLine, "application without a name left out");
            else if (record.execFile.empty() || record.execFile[0] != '/')
                fault(recordLine, "application \"" + record.name +
                                      "\" left out: exec_file is not an absolute path");
            else if (record.textDir.empty() || record.textDir[0] != '/')
                fault(recordLine, "application \"" + record.name +
                                      "\" left out: text_dir is not an absolute path");
            else
                records.push_back(record);
        }
        else
            fault(lineNumber, "unknown line \"" + keyword + "\" ignored");
    }
    if (open)
        fault(recordLine, "application without \"end\" left out");
    return records;
}

// The new id is the size of the list before the push: with two applications entered so far it is
// 2. The entry outlives the scope; only the place on the running stack ends with it.
ApplicationScope::ApplicationScope(const std::string& name, const std::string& textFolder)
{
    Host& host = TheHost();
    m_id = static_cast<int>(host.applications.size());
    host.applications.push_back(Application{name, textFolder, nullptr, nullptr, false});
    host.running.push_back(m_id);
}

ApplicationScope::~ApplicationScope()
{
    auto& running = TheHost().running;
    // Pops only its own id, so a scope that outlives a ResetHost, which empties the stack, does
    // not pop from an empty vector.
    if (!running.empty() && running.back() == m_id)
        running.pop_back();
}

bool StartApplication(const ApplicationRecord& application)
{
    const std::string what = "application \"" + application.name + "\"";
    // RTLD_NOW makes unresolved functions fail here instead of in the middle of a later call.
    // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded after
    // it.
    void* library = ::dlopen(application.execFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        // Has to be read before another dl call replaces the message; it may be null, which must
        // not reach a std::string.
        const char* why = ::dlerror();
        Report("cannot load " + what + " from \"" + application.execFile +
               "\": " + (why ? why : "unknown reason"));
        return false;
    }
    auto startup = reinterpret_cast<ProUserInitializeEntry>(::dlsym(library, kStartupEntry));
    if (!startup)
    {
        Report("cannot start " + what + ": \"" + application.execFile + "\" exports no " +
               kStartupEntry);
        ::dlclose(library);
        return false;
    }
    int status = 0;
    wchar_t errorText[80] = {};
    int id = 0;
    {
        // The inner block limits the scope to the start-up call, so the id has left the running
        // stack before the result is judged.
        ApplicationScope scope(application.name, application.textDir);
        id = scope.id();
        // A writable array, since argv holds char* and a string literal cannot be passed as one.
        static char program[] = "proe";
        char* argv[] = {program, nullptr};
        status = startup(1, argv, "Wildfire 4.0", "stand-in", errorText);
    }
    // Looked up by id only after start-up, because applications entered meanwhile could have made
    // the vector reallocate and left an earlier reference dangling.
    Application& started = TheHost().applications[static_cast<size_t>(id)];
    if (status != 0)
    {
        // The start-up entry may have filled the whole buffer; ending it at index 79 bounds the
        // conversion to 79 characters.
        errorText[79] = 0;
        const std::string reason = support::wide_to_utf8(errorText);
        Report(what + " failed to start (status " + std::to_string(status) + ")" +
               (reason.empty() ? "" : ": " + reason));
        // Commands registered before the failure point into the library, so they go before dlclose
        // unmaps it.
        Forget(id);
        ::dlclose(library);
        return false;
    }
    started.library = library;
    started.terminate =
        reinterpret_cast<ProUserTerminateEntry>(::dlsym(library, kTerminationEntry));
    started.started = true;
    return true;
}

// A failed application is skipped and the next record still gets its turn. Three records of which
// one fails give 2.
int LoadApplications(const std::string& installFolder)
{
    int count = 0;
    for (const ApplicationRecord& record : ReadRegistrations(installFolder + "/text/protk.dat"))
        if (StartApplication(record))
            ++count;
    return count;
}

std::vector<std::string> StartedApplications()
{
    std::vector<std::string> names;
    for (const Application& application : TheHost().applications)
        if (application.started)
            names.push_back(application.name);
    return names;
}

void TerminateApplications()
{
    Host& host = TheHost();
    // Counts down without wrapping an unsigned index into the body: for three entries i is 2, 1,
    // 0, and for none the body is not entered.
    for (size_t i = host.applications.size(); i-- > 0;)
    {
        Application& application = host.applications[i];
        if (!application.started)
            continue;
        if (application.terminate)
        {
            // Lets the termination entry read its message files and own what it registers, as
            // during start-up.
            host.running.push_back(static_cast<int>(i));
            application.terminate();
            host.running.pop_back();
        }
        // Runs after the termination entry, so late registrations go too, and before dlclose,
        // while the command pointers are still valid.
        Forget(static_cast<int>(i));
        ::dlclose(application.library);
        application.library = nullptr;
        application.started = false;
    }
}

const std::vector<Menu>& MenuBar()
{
    return TheHost().menus;
}

const Menu* FindMenu(const std::string& name)
{
    return MenuNamed(name.c_str());
}

const MenuButton* FindButton(const std::string& menu, const std::string& button)
{
    const Menu* found = FindMenu(menu);
    if (!found)
        return nullptr;
    for (const MenuButton& b : found->buttons)
        if (b.name == button)
            return &b;
    return nullptr;
}

std::string CommandName(uiCmdCmdId command)
{
    const auto& commands = TheHost().commands;
    const auto it = commands.find(command);
    return it == commands.end() ? std::string() : it->second.name;
}

std::optional<int> OpenModel(const std::string& path)
{
    Model* model = CurrentSession().Load(path);
    if (!model)
        return std::nullopt;
    Host& host = TheHost();
    int window = kBaseWindow;
    // The base window is used as long as it has no model. Otherwise the number is one above the
    // highest: with windows 0 and 1 the next is 2.
    if (host.windows[kBaseWindow].model)
        window = host.windows.rbegin()->first + 1;
    host.windows[window] = Window{model, 0};
    ShowWindow(window);
    host.active = window;
    return window;
}

int CurrentWindow()
{
    return TheHost().current;
}

int ActiveWindow()
{
    return TheHost().active;
}

int RepaintCount(int window)
{
    const auto& windows = TheHost().windows;
    const auto it = windows.find(window);
    return it == windows.end() ? -1 : it->second.repaints;
}

PressOutcome PressButton(const std::string& menu, const std::string& button)
{
    PressOutcome outcome;
    const MenuButton* found = FindButton(menu, button);
    if (!found)
        return outcome;
    outcome.found = true;
    Host& host = TheHost();
    const auto it = host.commands.find(found->command);
    // The command may have gone with its owner while another application's button still names it;
    // the outcome is then found but not run.
    if (it == host.commands.end())
        return outcome;
    // Copies: the action may register or take back commands.
    const Command command = it->second;
    const uiCmdCmdId id = it->first;
    if (command.access(0) != ACCESS_AVAILABLE)
        return outcome;
    // Makes the command's owner the running application, so that the action finds its own message
    // files and owns what it registers.
    host.running.push_back(command.owner);
    outcome.status = command.action(id, nullptr, nullptr);
    host.running.pop_back();
    outcome.ran = true;
    return outcome;
}

void ResetHost()
{
    // Comes first, because termination entries and Forget still need the commands, menus and
    // application ids that the next steps clear.
    TerminateApplications();
    Host& host = TheHost();
    host.Reset();
    host.applications.clear();
    CurrentSession().SetCurrent(nullptr);
}

} // namespace protoolkit::host

// Matches the handle that ProSimprepSelect writes, which is the assembly's own pointer under
// another type. The null checks keep two null handles from passing as equal.
bool protoolkit::detail::IsSelectedRepresentation(ProSimprep rep, ProSolid assembly)
{
    // The representation is the assembly's own, as its description marks it.
    return rep && assembly && reinterpret_cast<void*>(rep) == reinterpret_cast<void*>(assembly);
}

using namespace protoolkit;
using namespace protoolkit::host;

extern "C"
{

    ProError ProMenubarMenuAdd(const char* menu, const char* labelKey, const char* neighbour,
                               int addAfter, const wchar_t* messageFile)
    {
        if (!menu || !*menu || !labelKey)
            return PRO_TK_BAD_INPUTS;
        if (MenuNamed(menu))
            return PRO_TK_E_FOUND;
        // Fetched before Place, so a missing key leaves the menu bar unchanged. Message finds
        // nothing without a running application, so a menu cannot be added outside one.
        const auto label = Message(messageFile, labelKey);
        if (!label)
            return PRO_TK_E_NOT_FOUND;
        return Place(TheHost().menus, Menu{menu, *label, {}, RunningApplication()}, neighbour,
                     addAfter != 0);
    }

    ProError ProCmdActionAdd(const char* name, uiCmdCmdActFn action, int, uiCmdAccessFn access, int,
                             int, uiCmdCmdId* command)
    {
        if (!name || !*name || !action || !access || !command)
            return PRO_TK_BAD_INPUTS;
        Host& host = TheHost();
        // Names are unique across applications, not just within one. Unlike menus, commands need
        // no message file and can be registered with owner -1; those stay until the host is reset.
        for (const auto& [id, existing] : host.commands)
            if (existing.name == name)
                return PRO_TK_E_FOUND;
        const uiCmdCmdId id = host.nextCommand++;
        host.commands[id] = Command{name, action, access, RunningApplication()};
        *command = id;
        return PRO_TK_NO_ERROR;
    }

    ProError ProMenubarmenuPushbuttonAdd(const char* menu, const char* button, const char* labelKey,
                                         const char* helpKey, const char* neighbour, int addAfter,
                                         uiCmdCmdId command, const wchar_t* messageFile)
    {
        if (!button || !*button || !labelKey || !helpKey || TheHost().commands.count(command) == 0)
            return PRO_TK_BAD_INPUTS;
        Menu* parent = MenuNamed(menu);
        if (!parent)
            return PRO_TK_E_NOT_FOUND;
        // A button name has to be unique within its menu but may occur again in another.
        for (const MenuButton& b : parent->buttons)
            if (b.name == button)
                return PRO_TK_E_FOUND;
        const auto label = Message(messageFile, labelKey);
        const auto help = Message(messageFile, helpKey);
        if (!label || !help)
            return PRO_TK_E_NOT_FOUND;
        return Place(parent->buttons,
                     MenuButton{button, *label, *help, command, RunningApplication()}, neighbour,
                     addAfter != 0);
    }

    ProError ProWindowCurrentGet(int* window)
    {
        if (!window)
            return PRO_TK_BAD_INPUTS;
        *window = TheHost().current;
        return PRO_TK_NO_ERROR;
    }

    // Moves the current window and the session's current model, but leaves the active window as it
    // is; ProWindowActivate does the reverse.
    ProError ProWindowCurrentSet(int window)
    {
        if (TheHost().windows.count(window) == 0)
            return PRO_TK_BAD_INPUTS;
        ShowWindow(window);
        return PRO_TK_NO_ERROR;
    }

    ProError ProWindowActivate(int window)
    {
        Host& host = TheHost();
        if (host.windows.count(window) == 0)
            return PRO_TK_BAD_INPUTS;
        host.active = window;
        return PRO_TK_NO_ERROR;
    }

    ProError ProWindowRepaint(int window)
    {
        auto& windows = TheHost().windows;
        const auto it = windows.find(window);
        if (it == windows.end())
            return PRO_TK_BAD_INPUTS;
        ++it->second.repaints;
        return PRO_TK_NO_ERROR;
    }

    ProError ProSimprepSelect(ProSolid assembly, ProSimprep* rep)
    {
        int type = 0;
        // The null check on rep comes first, and a part is refused like an invalid handle. The
        // output stays untouched on failure.
        if (!rep || ProMdlTypeGet(assembly, &type) != PRO_TK_NO_ERROR || type != PRO_MDL_ASSEMBLY)
            return PRO_TK_BAD_INPUTS;
        *rep = reinterpret_cast<ProSimprep>(assembly);
        return PRO_TK_NO_ERROR;
    }

} // extern "C"
