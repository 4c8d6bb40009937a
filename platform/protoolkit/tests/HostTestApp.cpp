// An application for the host tests, built in several variants: TEST_APP_TAG names its menu,
// command and button; with TEST_APP_FAILS its start-up registers, then fails.
#include "platform/protoolkit/ProToolkitDll.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#ifndef TEST_APP_TAG
#error "TEST_APP_TAG names the variant"
#endif

// What the tests read and set through dlsym.
struct TestAppState
{
    int runs;
    // The id that came with the latest press, to be compared with the one the host handed out at
    // registration.
    uiCmdCmdId lastCommand;
    int access; // what the access function answers
    int terminations;
};

namespace
{

TestAppState g_state{0, 0, ACCESS_AVAILABLE, 0};
const wchar_t kMessages[] = L"testmsg.txt";

// Appends, so several presses, or several variants given the same file, leave their tags one after
// another. With the variable unset or the file not opened it does nothing.
void Note(const char* variable, const char* text)
{
    if (const char* path = std::getenv(variable))
        if (FILE* file = std::fopen(path, "a"))
        {
            std::fputs(text, file);
            std::fclose(file);
        }
}

int Action(uiCmdCmdId command, uiCmdValue*, void*)
{
    ++g_state.runs;
    g_state.lastCommand = command;
    Note("TEST_APP_PRESSED", TEST_APP_TAG);
    return 7;
}

uiCmdAccessState Access(uiCmdAccessMode)
{
    return g_state.access;
}

} // namespace

extern "C"
{
    // Hands out the live state, not a copy: a value that a test writes to access is what Access
    // answers at the next call.
    __attribute__((visibility("default"))) TestAppState* test_app_state()
    {
        return &g_state;
    }

    __attribute__((visibility("default"))) int user_initialize_plus(int, char*[], const char*,
                                                                    const char*, wchar_t error[80])
    {
        // The order matters: the button names the menu added here and needs the command id that
        // ProCmdActionAdd fills in. The literals join at compile time, so the tag "A" gives
        // "TestMenuA".
        ProMenubarMenuAdd("TestMenu" TEST_APP_TAG, "TEST menu", "Utilities", 1, kMessages);
        uiCmdCmdId command = 0;
        ProCmdActionAdd("TestCommand" TEST_APP_TAG, Action, 0, Access, 1, 1, &command);
        ProMenubarmenuPushbuttonAdd("TestMenu" TEST_APP_TAG, "TestButton" TEST_APP_TAG,
                                    "TEST button", "TEST help", nullptr, 1, command, kMessages);
#ifdef TEST_APP_FAILS
        // The registrations above have already been made when this variant reports failure, so the
        // host is left with the menu entries of an application that did not start. The text fits
        // the 80 characters of the buffer.
        std::wcscpy(error, L"no licence");
        return 5;
#else
        (void)error;
        return 0;
#endif
    }

    __attribute__((visibility("default"))) void user_terminate_plus()
    {
        ++g_state.terminations;
        Note("TEST_APP_TERMINATED", TEST_APP_TAG);
    }
}
