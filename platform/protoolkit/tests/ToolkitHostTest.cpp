// The stand-in host: protk.dat records, applications started and ended, the registration calls
// with their message files, button presses, windows and the simplified representation.
#include "platform/protoolkit/ToolkitHost.h"
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/tests/TestFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Handed to posix_spawn below, so the child process starts with the variables this process has set
// by then.
extern char** environ;

// The pointer returned by a library's test_app_state is cast to this type with no check, so the
// fields, their order and their types have to match the library's own definition.
struct TestAppState
{
    int runs;
    uiCmdCmdId lastCommand;
    // Written by the test through the pointer from StateOf. The application's access function
    // answers with it, which decides whether a press runs the action.
    int access;
    int terminations;
};

namespace
{
namespace fs = std::filesystem;
namespace host = protoolkit::host;

using protoolkit::testing::ReadFile;
using protoolkit::testing::WriteFile;

// Builds one complete record of four lines, closed by "end", so several results can be joined with
// + into one protk.dat. The paths go in unchanged, which lets a caller name a library that does
// not exist.
std::string Record(const std::string& name, const std::string& library, const std::string& text)
{
    return "name " + name + "\nexec_file " + library + "\ntext_dir " + text + "\nend\n";
}

// The state of a loaded test application, null when it is not loaded.
TestAppState* StateOf(const char* library)
{
    // RTLD_NOLOAD yields a handle only when the library is already in the process. Without it the
    // question would load the library, and the checks that an application was unloaded could never
    // pass.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    auto* state = reinterpret_cast<TestAppState* (*)()>(::dlsym(handle, "test_app_state"))();
    ::dlclose(handle);
    // The dlclose gives back only the reference taken here. The state lives in the library, so the
    // pointer holds as long as the host keeps the application loaded and must not be used after
    // that.
    return state;
}

// Keeps the order of the menu bar, since the tests compare positions as well as names.
std::vector<std::string> MenuNames()
{
    std::vector<std::string> names;
    for (const host::Menu& menu : host::MenuBar())
        names.push_back(menu.name);
    return names;
}

class Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host and the session are shared by the whole process, so what one test registers or
        // loads would otherwise show up in the next. Both are reset before and after each test.
        host::ResetHost();
        protoolkit::ResetSession();
        // A key line is followed by the line with its text. The text of "TEST button" ends in \r\n
        // on purpose: the label is later expected to be "Run the test" without the carriage
        // return.
        WriteFile(Path("text/testmsg.txt"), "TEST menu\nTests\nTEST button\nRun the test\r\n"
                                            "TEST help\nRuns the test command\n");
    }
    void TearDown() override
    {
        host::ResetHost();
        protoolkit::ResetSession();
    }
    std::string Path(const std::string& name) const { return m_root.path() + "/" + name; }

    // GoogleTest builds a new fixture object for each test, so each one gets its own folder. It is
    // destroyed after TearDown, so the host is reset before the folder object goes.
    support::TempFolder m_root{"protk-host-"};
};

TEST_F(Host, RegistrationRecordsWithFaultsAreLeftOut)
{
    WriteFile(Path("protk.dat"), "\n"
                                 "NAME first\n"
                                 "  exec_file /lib/first.so  \n"
                                 "Text_Dir /text/first dir\n"
                                 "startup dll\n"
                                 "end\n"
                                 "name relative\nexec_file first.so\ntext_dir /text\nend\n"
                                 "exec_file /lib/nameless.so\ntext_dir /text\nend\n"
                                 "name notext\nexec_file /lib/x.so\nend\n"
                                 "name second\nexec_file /lib/second.so\ntext_dir /t\nend\n"
                                 "name unended\nexec_file /lib/u.so\n");
    ::testing::internal::CaptureStderr();
    const auto records = host::ReadRegistrations(Path("protk.dat"));
    const std::string messages = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(records.size(), 2u);
    // The first record also shows that keywords match in either case, that blanks around a value
    // are dropped and that the blank inside "/text/first dir" is kept. Its unknown line costs a
    // message, not the record.
    EXPECT_EQ(records[0].name, "first");
    EXPECT_EQ(records[0].execFile, "/lib/first.so");
    EXPECT_EQ(records[0].textDir, "/text/first dir");
    EXPECT_EQ(records[1].name, "second");
    const std::string file = "\"" + Path("protk.dat") + "\" line ";
    EXPECT_EQ(messages,
              file + "5: unknown line \"startup\" ignored\n" + file +
                  "7: application \"relative\" left out: exec_file is not an absolute path\n" +
                  file + "11: application without a name left out\n" + file +
                  "14: application \"notext\" left out: text_dir is not an absolute path\n" + file +
                  "21: application without \"end\" left out\n");
    EXPECT_TRUE(host::ReadRegistrations(Path("missing.dat")).empty());
}

TEST_F(Host, StartsWhatCanStartAndTakesBackWhatFailed)
{
    // The three records that fail stand between "a" and "b", so "b" starts only if the host goes
    // on after each kind of failure: a missing library, one without the entry point, and one whose
    // start returns an error.
    WriteFile(Path("install/text/protk.dat"),
              Record("a", TEST_APP_A, Path("text")) + Record("gone", Path("gone.so"), "/t") +
                  Record("plain", PLAIN_LIBRARY, "/t") + Record("c", TEST_APP_C, Path("text")) +
                  Record("b", TEST_APP_B, Path("text")));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host::LoadApplications(Path("install")), 2);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    // Only the beginning of this message is checked, because the reason after the colon comes from
    // the system's loader and its wording varies.
    EXPECT_NE(messages.find("cannot load application \"gone\" from \"" + Path("gone.so") + "\": "),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("cannot start application \"plain\": \"" PLAIN_LIBRARY
                            "\" exports no user_initialize_plus\n"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("application \"c\" failed to start (status 5): no licence\n"),
              std::string::npos)
        << messages;

    EXPECT_EQ(host::StartedApplications(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(StateOf(TEST_APP_C), nullptr) << "the failed application is unloaded";
    // Each menu goes right after Utilities, so the later one comes first; C's menu is gone.
    const auto names = MenuNames();
    const auto utilities = std::find(names.begin(), names.end(), "Utilities");
    // Two menus have to follow Utilities before the entries at 1 and 2 may be read, hence an
    // ASSERT, which ends the test here.
    ASSERT_LE(utilities + 3, names.end());
    EXPECT_EQ(utilities[1], "TestMenuB");
    EXPECT_EQ(utilities[2], "TestMenuA");
    EXPECT_EQ(host::FindMenu("TestMenuC"), nullptr);
    const host::MenuButton* button = host::FindButton("TestMenuA", "TestButtonA");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label, "Run the test");
    EXPECT_EQ(button->help, "Runs the test command");
    EXPECT_EQ(host::FindMenu("TestMenuA")->label, "Tests");
    EXPECT_EQ(host::CommandName(button->command), "TestCommandA");

    // Pressed: the action runs only when its access function makes it available.
    TestAppState* a = StateOf(TEST_APP_A);
    ASSERT_NE(a, nullptr);
    auto pressed = host::PressButton("TestMenuA", "TestButtonA");
    EXPECT_TRUE(pressed.found && pressed.ran);
    // The status is what the action itself returned, kept apart from whether the button was found
    // and whether it ran.
    EXPECT_EQ(pressed.status, 7);
    EXPECT_EQ(a->runs, 1);
    // The action receives the id of the command behind the button, so one function could serve
    // several commands.
    EXPECT_EQ(a->lastCommand, button->command);
    // Each of these answers must keep the action from running while the button still counts as
    // found. The run count therefore stays at the 1 left by the first press.
    for (int answer : {ACCESS_REMOVE, ACCESS_INVISIBLE, ACCESS_UNAVAILABLE, ACCESS_DISALLOW})
    {
        a->access = answer;
        pressed = host::PressButton("TestMenuA", "TestButtonA");
        EXPECT_TRUE(pressed.found && !pressed.ran) << answer;
    }
    EXPECT_EQ(a->runs, 1);
    EXPECT_FALSE(host::PressButton("TestMenuA", "TestButtonB").found);

    // Ending: termination entries in reverse start order, then the libraries and what they
    // registered are gone.
    setenv("TEST_APP_TERMINATED", Path("terminated").c_str(), 1);
    // The variable has to be set during this call, as the applications read it while they end.
    // Afterwards their libraries are unloaded, so the pointer a must not be used again.
    host::TerminateApplications();
    unsetenv("TEST_APP_TERMINATED");
    // The applications started as A, then B, and each adds its letter when it ends, so "BA" proves
    // the reverse order.
    EXPECT_EQ(ReadFile(Path("terminated")), "BA");
    EXPECT_EQ(StateOf(TEST_APP_A), nullptr);
    EXPECT_EQ(StateOf(TEST_APP_B), nullptr);
    EXPECT_EQ(MenuNames(), host::BuiltInMenus());
    EXPECT_TRUE(host::StartedApplications().empty());
}

TEST_F(Host, RegistrationCallsCheckNamesPlacesAndMessages)
{
    const wchar_t* const messages = L"testmsg.txt";
    // Outside an application no message file is known, not even in a command registered there.
    EXPECT_EQ(ProMenubarMenuAdd("Early", "TEST menu", nullptr, 1, messages), PRO_TK_E_NOT_FOUND);
    // This command is registered before the ApplicationScope below exists, so it belongs to no
    // application. It is pressed at the end of the test, while that scope is open.
    uiCmdCmdId early = 0;
    ASSERT_EQ(ProCmdActionAdd(
                  "Early",
                  [](uiCmdCmdId, uiCmdValue*, void*)
                  { return ProMenubarMenuAdd("Late", "TEST menu", nullptr, 1, L"testmsg.txt"); },
                  0, [](uiCmdAccessMode) -> uiCmdAccessState { return ACCESS_AVAILABLE; }, 1, 1,
                  &early),
              PRO_TK_NO_ERROR);

    // Lasts to the end of the test. From here on message files are looked up in this text folder,
    // so the same "testmsg.txt" that was just not found is now known.
    host::ApplicationScope scope("test", Path("text"));
    struct MenuCase
    {
        const char* menu;
        const char* key;
        const char* neighbour;
        int after;
        const wchar_t* file;
        ProError status;
    };
    // The rows run in order against one menu bar, so later rows see the menus of earlier ones.
    // With no neighbour a menu goes to the end, and with an empty name and after 0 to the front.
    // "../text/testmsg.txt" would lead to the existing file, so its refusal is due to the path in
    // the name.
    const MenuCase menus[] = {
        {"AfterUtilities", "TEST menu", "Utilities", 1, messages, PRO_TK_NO_ERROR},
        {"BeforeFile", "TEST menu", "File", 0, messages, PRO_TK_NO_ERROR},
        {"Last", "TEST menu", nullptr, 1, messages, PRO_TK_NO_ERROR},
        {"First", "TEST menu", "", 0, messages, PRO_TK_NO_ERROR},
        {"Nowhere", "TEST menu", "Tools", 1, messages, PRO_TK_E_NOT_FOUND},
        {"Utilities", "TEST menu", nullptr, 1, messages, PRO_TK_E_FOUND},
        {"Unknown", "TEST nothing", nullptr, 1, messages, PRO_TK_E_NOT_FOUND},
        {"NoFile", "TEST menu", nullptr, 1, L"other.txt", PRO_TK_E_NOT_FOUND},
        {"Climbing", "TEST menu", nullptr, 1, L"../text/testmsg.txt", PRO_TK_E_NOT_FOUND},
        {"", "TEST menu", nullptr, 1, messages, PRO_TK_BAD_INPUTS},
    };
    for (const MenuCase& c : menus)
        EXPECT_EQ(ProMenubarMenuAdd(c.menu, c.key, c.neighbour, c.after, c.file), c.status)
            << c.menu;
    // Repeats the successful rows in the same order. "First" is inserted after "BeforeFile" and so
    // ends up ahead of it: First, BeforeFile, File and so on up to Last. The refused rows must
    // leave no menu behind.
    std::vector<std::string> expected = host::BuiltInMenus();
    expected.insert(std::find(expected.begin(), expected.end(), "Utilities") + 1, "AfterUtilities");
    expected.insert(expected.begin(), "BeforeFile");
    expected.push_back("Last");
    expected.insert(expected.begin(), "First");
    EXPECT_EQ(MenuNames(), expected);

    auto action = [](uiCmdCmdId, uiCmdValue*, void*) { return 0; };
    auto access = [](uiCmdAccessMode) -> uiCmdAccessState { return ACCESS_AVAILABLE; };
    uiCmdCmdId first = 0, second = 0, again = 0;
    EXPECT_EQ(ProCmdActionAdd("One", action, 0, access, 1, 1, &first), PRO_TK_NO_ERROR);
    EXPECT_EQ(ProCmdActionAdd("Two", action, 0, access, 1, 1, &second), PRO_TK_NO_ERROR);
    EXPECT_NE(first, second);
    // A name already taken is refused even with the same functions. The two calls after it show
    // that a command needs both an action and an access function.
    EXPECT_EQ(ProCmdActionAdd("One", action, 0, access, 1, 1, &again), PRO_TK_E_FOUND);
    EXPECT_EQ(ProCmdActionAdd("Three", nullptr, 0, access, 1, 1, &again), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(ProCmdActionAdd("Three", action, 0, nullptr, 1, 1, &again), PRO_TK_BAD_INPUTS);

    struct ButtonCase
    {
        const char* menu;
        const char* button;
        const char* help;
        const char* neighbour;
        int after;
        uiCmdCmdId command;
        ProError status;
    };
    // Also run in order: B1 gives [B1], B2 before it gives [B2, B1], and B3 after B1 gives [B2,
    // B1, B3]. B1 and B3 share a command, which is allowed, while a repeated button name in one
    // menu is not. 999 is an id no registration returned.
    const ButtonCase buttons[] = {
        {"Last", "B1", "TEST help", nullptr, 1, first, PRO_TK_NO_ERROR},
        {"Last", "B2", "TEST help", "B1", 0, second, PRO_TK_NO_ERROR},
        {"Last", "B3", "TEST help", "B1", 1, first, PRO_TK_NO_ERROR},
        {"Last", "B1", "TEST help", nullptr, 1, first, PRO_TK_E_FOUND},
        {"Missing", "B4", "TEST help", nullptr, 1, first, PRO_TK_E_NOT_FOUND},
        {"Last", "B5", "TEST help", nullptr, 1, 999, PRO_TK_BAD_INPUTS},
        {"Last", "B6", "TEST nothing", nullptr, 1, first, PRO_TK_E_NOT_FOUND},
        {"Last", "B7", "TEST help", "B9", 1, first, PRO_TK_E_NOT_FOUND},
    };
    for (const ButtonCase& c : buttons)
        EXPECT_EQ(ProMenubarmenuPushbuttonAdd(c.menu, c.button, "TEST button", c.help, c.neighbour,
                                              c.after, c.command, messages),
                  c.status)
            << c.button;
    std::vector<std::string> placed;
    for (const host::MenuButton& b : host::FindMenu("Last")->buttons)
        placed.push_back(b.name);
    EXPECT_EQ(placed, (std::vector<std::string>{"B2", "B1", "B3"}));

    ASSERT_EQ(ProMenubarmenuPushbuttonAdd("Last", "Early", "TEST button", "TEST help", nullptr, 1,
                                          early, messages),
              PRO_TK_NO_ERROR);
    // The action asks for "testmsg.txt" while the scope is open, yet gets PRO_TK_E_NOT_FOUND. The
    // lookup follows the application that registered the command, here none, and not the scope in
    // force when the button is pressed.
    const auto pressed = host::PressButton("Last", "Early");
    EXPECT_TRUE(pressed.ran);
    EXPECT_EQ(pressed.status, PRO_TK_E_NOT_FOUND);
}

TEST_F(Host, WindowsShowModelsAndCountRepaints)
{
    WriteFile(Path("m/a.prt"), R"({"type": "part", "surfaces": []})");
    WriteFile(Path("m/b.prt"), R"({"type": "part", "surfaces": []})");
    ProMdl model = nullptr;
    EXPECT_EQ(ProMdlCurrentGet(&model), PRO_TK_E_NOT_FOUND) << "the base window is empty";

    // The first model fills the empty base window, and the second opens a window of its own, which
    // becomes both current and active.
    const auto first = host::OpenModel(Path("m/a.prt"));
    const auto second = host::OpenModel(Path("m/b.prt"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, host::kBaseWindow);
    EXPECT_NE(*second, *first);
    ::testing::internal::CaptureStderr();
    // A failed open must change nothing: the checks that follow still find the second window
    // current. The capture only keeps the expected message out of the test's output.
    EXPECT_FALSE(host::OpenModel(Path("m/missing.prt")));
    ::testing::internal::GetCapturedStderr();

    int window = -1;
    EXPECT_EQ(ProWindowCurrentGet(&window), PRO_TK_NO_ERROR);
    EXPECT_EQ(window, *second);
    EXPECT_EQ(host::ActiveWindow(), *second);
    ProMdldata data;
    ASSERT_EQ(ProMdlCurrentGet(&model), PRO_TK_NO_ERROR);
    ASSERT_EQ(ProMdlDataGet(model, &data), PRO_TK_NO_ERROR);
    // The model's name is the file name without its extension, in capitals: b.prt becomes B.
    EXPECT_EQ(std::wstring(data.name), L"B");

    // Making a window current redirects ProMdlCurrentGet to its model but leaves the active window
    // alone. Only ProWindowActivate moves that.
    EXPECT_EQ(ProWindowCurrentSet(*first), PRO_TK_NO_ERROR);
    ASSERT_EQ(ProMdlCurrentGet(&model), PRO_TK_NO_ERROR);
    ASSERT_EQ(ProMdlDataGet(model, &data), PRO_TK_NO_ERROR);
    EXPECT_EQ(std::wstring(data.name), L"A");
    EXPECT_EQ(host::ActiveWindow(), *second) << "current is not active";
    EXPECT_EQ(ProWindowActivate(*first), PRO_TK_NO_ERROR);
    EXPECT_EQ(host::ActiveWindow(), *first);

    // Three repaints of one window and one of the other give different counts, so a counter shared
    // by both would be noticed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ProWindowRepaint(*second), PRO_TK_NO_ERROR);
    EXPECT_EQ(ProWindowRepaint(*first), PRO_TK_NO_ERROR);
    EXPECT_EQ(host::RepaintCount(*second), 3);
    EXPECT_EQ(host::RepaintCount(*first), 1);

    // One above the newest window's id, so it names no open window. Its repaint count is -1, which
    // tells it from a window that was never repainted, and the refused calls leave the current
    // window as it was.
    const int none = *second + 1;
    EXPECT_EQ(ProWindowRepaint(none), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(ProWindowCurrentSet(none), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(ProWindowActivate(none), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(ProWindowCurrentGet(nullptr), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(host::RepaintCount(none), -1);
    EXPECT_EQ(host::CurrentWindow(), *first);
}

TEST_F(Host, SelectedRepresentationAnswersForItsAssembly)
{
    WriteFile(Path("m/bolt.prt"), R"({"type": "part", "surfaces": []})");
    WriteFile(Path("m/drawing.drw"), R"({"type": "drawing"})");
    // Both components are the same bolt, and only feature 4 is marked as outside the
    // representation. Visibility therefore has to be decided by component id, not by model.
    const char* assembly = R"({"type": "assembly", "features": [
        {"id": 3, "model": "bolt"}, {"id": 4, "model": "bolt", "in_simprep": false}]})";
    WriteFile(Path("m/drive.asm"), assembly);
    // The same content as drive.asm, so when its representation is refused for a path in drive,
    // the cause can only be that it belongs to another assembly.
    WriteFile(Path("m/other.asm"), assembly);
    ProMdl drive = nullptr, other = nullptr, bolt = nullptr, drawing = nullptr;
    for (auto [name, model] : {std::pair{"drive.asm", &drive}, std::pair{"other.asm", &other},
                               std::pair{"bolt.prt", &bolt}, std::pair{"drawing.drw", &drawing}})
    {
        const std::string path = Path("m/") + name;
        // The path is widened character by character, which is correct only for plain ASCII paths.
        ASSERT_EQ(ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, model),
                  PRO_TK_NO_ERROR);
    }
    int type = 0;
    EXPECT_EQ(ProMdlTypeGet(drawing, &type), PRO_TK_NO_ERROR);
    EXPECT_EQ(type, PRO_MDL_DRAWING);

    ProSimprep rep = nullptr, otherRep = nullptr;
    ASSERT_EQ(ProSimprepSelect(drive, &rep), PRO_TK_NO_ERROR);
    ASSERT_EQ(ProSimprepSelect(other, &otherRep), PRO_TK_NO_ERROR);
    EXPECT_NE(rep, nullptr);
    // The refused calls are given the same rep that holds drive's representation, and the loop
    // below still uses it. They must leave the output untouched when they fail.
    EXPECT_EQ(ProSimprepSelect(bolt, &rep), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(ProSimprepSelect(drawing, &rep), PRO_TK_BAD_INPUTS);
    EXPECT_EQ(ProSimprepSelect(drive, nullptr), PRO_TK_BAD_INPUTS);

    for (int id : {3, 4})
    {
        ProAsmcomppath path;
        ASSERT_EQ(ProAsmcomppathInit(drive, &id, 1, &path), PRO_TK_NO_ERROR);
        // Starts at a value that is neither answer, so a call that succeeds without writing a
        // result fails the check. Id 3 then gives 1 and id 4 gives 0.
        int visible = -1;
        EXPECT_EQ(ProAsmcompVisibilityGet(&path, rep, &visible), PRO_TK_NO_ERROR);
        EXPECT_EQ(visible, id == 3 ? 1 : 0);
        EXPECT_EQ(ProAsmcompVisibilityGet(&path, otherRep, &visible), PRO_TK_BAD_INPUTS)
            << "another assembly's representation";
    }
}

TEST_F(Host, ProeHostsApplicationsFromItsInstallation)
{
    // <install>/bin/proe linked to the built program: the host reads <install>/text/protk.dat.
    fs::create_directories(Path("install/bin"));
    fs::create_symlink(PROE_INSTALL_DIR "/bin/proe", Path("install/bin/proe"));
    WriteFile(Path("install/text/protk.dat"), Record("a", TEST_APP_A, Path("text")));
    WriteFile(Path("m/a.prt"), R"({"type": "part", "surfaces": []})");
    // No "quit": the end of input ends the host as well.
    WriteFile(Path("commands"), "open " + Path("m/a.prt") +
                                    "\n\npress TestMenuA TestButtonA\npress Nope Nothing\n"
                                    "press TestMenuA\nfrobnicate now\nopen " +
                                    Path("m/missing.prt") + "\n");
    // The program is started through the link, not by its real path, so that the folder above the
    // link's bin counts as the installation.
    const std::string program = Path("install/bin/proe");
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The child gets its own copy of the environment when it is spawned, so both variables are set
    // before that and can be removed right after it.
    setenv("TEST_APP_PRESSED", Path("pressed").c_str(), 1);
    setenv("TEST_APP_TERMINATED", Path("terminated").c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 reads the prepared commands and descriptor 2 collects the messages in a file,
    // so no pipe has to be served while the child runs.
    posix_spawn_file_actions_addopen(&actions, 0, Path("commands").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, Path("errors").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("TEST_APP_PRESSED");
    unsetenv("TEST_APP_TERMINATED");
    // Checked only after the file actions and variables are cleaned up, since a failing ASSERT
    // leaves the test at once. posix_spawn returns its error number directly, with 0 for success.
    ASSERT_EQ(spawned, 0);
    int status = -1;
    // The files read below are complete only once the child has ended, so the wait has to come
    // first.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Commands that fail are reported, but they neither stop the host nor change its exit status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(Path("pressed")), "A");
    EXPECT_EQ(ReadFile(Path("terminated")), "A");
    // The whole error output in command order: one message for each of the four bad commands, and
    // none for the blank line, the good open or the good press.
    EXPECT_EQ(ReadFile(Path("errors")), "proe: no button \"Nothing\" in the menu \"Nope\"\n"
                                        "proe: usage: press MENU BUTTON\n"
                                        "proe: unknown command \"frobnicate\"\n"
                                        "cannot load \"" +
                                            Path("m/missing.prt") + "\": no such file\n");
}

} // namespace
