#pragma once
// The toolkit calls of an application that Pro/ENGINEER loads into its own process: menus and
// commands, windows, the simplified representation, and the entries the application exports.
// Answered by the stand-in host (ToolkitHost.h). Declarations of our own, with the arguments and
// results the callers rely on.
#include "platform/protoolkit/ProToolkit.h"

#include <cwchar>

extern "C"
{

    enum : int
    {
        PRO_TK_E_FOUND = -5, // the name is taken
    };

    typedef int uiCmdCmdId;
    typedef int uiCmdAccessMode;
    typedef int uiCmdAccessState;
    // What an access function answers; the host runs a command only when it is available.
    enum : int
    {
        ACCESS_REMOVE = -1,
        ACCESS_INVISIBLE = 0,
        ACCESS_UNAVAILABLE = 1,
        ACCESS_DISALLOW = 2,
        ACCESS_AVAILABLE = 3,
    };
    typedef struct uiCmdValueStub uiCmdValue;
    typedef int (*uiCmdCmdActFn)(uiCmdCmdId command, uiCmdValue* value, void* data);
    typedef uiCmdAccessState (*uiCmdAccessFn)(uiCmdAccessMode mode);

    // Menus and buttons carry labels and help texts by key; the keys are looked up in the
    // message file (a file name in the application's text folder) as "key" line, "text" line.
    // A null or empty neighbour places the new entry last (after) or first (before).
    ProError ProMenubarMenuAdd(const char* menu, const char* label_key, const char* neighbour,
                               int add_after_neighbour, const wchar_t* message_file);
    ProError ProCmdActionAdd(const char* name, uiCmdCmdActFn action, int priority,
                             uiCmdAccessFn access, int allow_in_non_active_window,
                             int allow_in_accessory_window, uiCmdCmdId* command);
    ProError ProMenubarmenuPushbuttonAdd(const char* menu, const char* button,
                                         const char* label_key, const char* help_key,
                                         const char* neighbour, int add_after_neighbour,
                                         uiCmdCmdId command, const wchar_t* message_file);

    // Windows by their identifiers; the current window's model is the current model.
    ProError ProWindowCurrentGet(int* window);
    ProError ProWindowCurrentSet(int window);
    ProError ProWindowActivate(int window);
    ProError ProWindowRepaint(int window);

    // The simplified representation the user picks for the assembly; component visibility asked
    // with it follows that representation.
    ProError ProSimprepSelect(ProSolid assembly, ProSimprep* rep);

    // The entries an application exports: the start-up entry answers 0 when the application
    // started (else it may leave a reason in error_text); the termination entry is called when
    // Pro/ENGINEER ends.
    typedef int (*ProUserInitializeEntry)(int argc, char* argv[], const char* version,
                                          const char* build, wchar_t error_text[80]);
    typedef void (*ProUserTerminateEntry)();

} // extern "C"

namespace protoolkit
{
constexpr const char* kStartupEntry = "user_initialize_plus";
constexpr const char* kTerminationEntry = "user_terminate_plus";
} // namespace protoolkit
