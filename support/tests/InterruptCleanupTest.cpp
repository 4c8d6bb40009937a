#include "support/InterruptCleanup.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

pid_t spawnShell(const std::string& script, const std::string& argument)
{
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), "sh", argument.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    return pid;
}

// Whether the process is gone or only waits to be reaped (by whoever inherited it).
bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t name = line.rfind(')'); // the state follows the program's name
    return name != std::string::npos && line.compare(name, 3, ") Z") == 0;
}

// Forks a run that does setUp, says it is ready and then waits for a signal; the run's pid once
// it is ready, -1 when it could not be started.
pid_t startRun(const std::function<void()>& setUp)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t run = ::fork();
    if (run == 0)
    {
        ::close(ready[0]);
        setUp();
        (void)!::write(ready[1], "x", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool said = run > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!said && run > 0)
    {
        ::kill(run, SIGKILL);
        ::waitpid(run, nullptr, 0);
    }
    return said ? run : -1;
}

// Sends the run the signal; how it ended, as waitpid gives it.
int signalAndWait(pid_t run, int signalNumber)
{
    ::kill(run, signalNumber);
    int status = 0;
    ::waitpid(run, &status, 0);
    return status;
}

// A run's private folder where a child of the run keeps making files whose names the run cannot
// know, and has made a folder of its own: on SIGTERM the child is ended first, then the folder
// goes with everything in it.
TEST(InterruptCleanup, EndsListedChildrenThenEmptiesAndRemovesThePrivateFolder)
{
    const support::TempFolder root("support-interrupt-");
    const std::string folder = root.path() + "/quillon-run";
    const std::string childPid = root.path() + "/child.pid";
    const pid_t run = startRun(
        [&]
        {
            fs::create_directories(folder + "/inner/deeper");
            std::ofstream(folder + "/inner/deeper/trail.txt.1") << "x";
            support::remove_on_interrupt(folder, support::Removal::FolderAndContents);
            const pid_t writer =
                spawnShell("echo $$ > \"$1/child.pid\"; n=0; "
                           "while :; do n=$((n + 1)); : > \"$1/quillon-run/f.$n\"; "
                           "done",
                           root.path());
            support::end_on_interrupt(writer);
            // Ready once the child has made a few files of its own.
            while (!fs::exists(folder + "/f.3"))
                ::usleep(1000);
        });
    ASSERT_GT(run, 0);
    const int status = signalAndWait(run, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(fs::exists(folder));

    // A child that outlived the run would still be running, and writing.
    const pid_t writer = std::stoi(support::test::read_text(childPid));
    const bool ended = hasEnded(writer);
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(writer, SIGKILL);
}

// A child that cleans up after itself (here: a pause, then a note of the signal it got) is sent
// the signal the run received, not SIGKILL, and the run ends only once the child has, with what
// the child did on the signal done by then.
TEST(InterruptCleanup, PassesTheSignalOnToAListedChildAndWaitsForItsEnd)
{
    const std::pair<int, const char*> signals[] = {
        {SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}};
    for (const auto& [signalNumber, name] : signals)
    {
        SCOPED_TRACE(name);
        const support::TempFolder root("support-interrupt-");
        const pid_t run = startRun(
            [&]
            {
                // At their defaults, whatever this test inherited: a signal ignored here (SIGINT
                // in a run in the background) would stay ignored in the run and in its child.
                for (const int defaulted : {SIGINT, SIGTERM, SIGHUP})
                    ::signal(defaulted, SIG_DFL);
                const pid_t child =
                    spawnShell("for s in INT TERM HUP; do"
                               "  trap \"sleep 0.3; echo $s > '$1/seen'; exit 0\" $s; "
                               "done; "
                               "echo $$ > \"$1/child.pid\"; "
                               "while :; do sleep 0.05; done",
                               root.path());
                support::pass_on_interrupt(child);
                while (!fs::exists(root.path() + "/child.pid"))
                    ::usleep(1000);
            });
        ASSERT_GT(run, 0);
        const int status = signalAndWait(run, signalNumber);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        // Read at once: a run that did not wait would be gone while its child still pauses.
        EXPECT_EQ(support::test::read_text(root.path() + "/seen"), std::string(name) + "\n");
        const pid_t child = std::stoi(support::test::read_text(root.path() + "/child.pid"));
        const bool ended = hasEnded(child);
        EXPECT_TRUE(ended);
        if (!ended)
            ::kill(child, SIGKILL);
    }
}

TEST(InterruptCleanup, AListedChildIsReapedAsWaitpidWould)
{
    const pid_t child = spawnShell("exec sleep 30", "");
    ASSERT_GT(child, 0);
    support::end_on_interrupt(child);
    int status = 0;
    EXPECT_EQ(support::reap_listed_child(child, &status, WNOHANG), 0) << "still running";
    ::kill(child, SIGKILL);
    EXPECT_EQ(support::reap_listed_child(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(support::reap_listed_child(child, &status, 0), -1) << "reaped once";
    EXPECT_EQ(errno, ECHILD);
}

// A thread that waits on a listed child wakes when the signal's cleanup ends that child, and
// goes on listing and deferring (as the importer's worker does when its session goes away) while
// the process is on its way out: it must not put the handler back in the moment between the
// default action's return and the signal raised again, or the process would go on and exit with
// a code instead of dying by the signal.
TEST(InterruptCleanup, AThreadWokenByTheCleanupDoesNotKeepTheProcessAlive)
{
    const support::TempFolder root("support-interrupt-");
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const pid_t run = startRun(
            [&]
            {
                int session[2];
                if (::pipe(session) != 0)
                    ::_exit(2);
                // The child holds the only write end: its end is the reader's end of file.
                const pid_t child = spawnShell("exec sleep 30", "");
                ::close(session[1]);
                support::end_on_interrupt(child);
                const int reader = session[0];
                const std::string unmade = root.path() + "/never-made-";
                std::thread(
                    [reader, unmade]
                    {
                        char byte = 0;
                        while (::read(reader, &byte, 1) > 0)
                        {
                        }
                        for (int i = 0;; ++i)
                        {
                            const support::InterruptsDeferred deferred;
                            support::remove_on_interrupt(unmade + std::to_string(i % 8),
                                                         support::Removal::File);
                        }
                    })
                    .detach();
            });
        ASSERT_GT(run, 0);
        const int status = signalAndWait(run, SIGTERM);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << "attempt " << attempt << ", status " << status;
    }
}

} // namespace

namespace
{

// The files a run lists are gone when the signal has ended it.
struct ListedRun
{
    std::string temporary;
    std::string folder;
};

ListedRun listSomething(const std::string& root)
{
    ListedRun listed{root + "/out.obj.part", root + "/made"};
    fs::create_directory(listed.folder);
    support::remove_on_interrupt(listed.folder, support::Removal::Folder);
    support::remove_on_interrupt(listed.temporary);
    std::ofstream(listed.temporary) << "half";
    return listed;
}

} // namespace

// Every signal that ends a process by default and may come from outside takes what the run
// listed, and the run still dies by it, as a pipeline or a batch system expects.
TEST(InterruptCleanup, EverySignalThatEndsTheProcessTakesTheListedThings)
{
    const std::pair<int, const char*> signals[] = {
        {SIGQUIT, "QUIT"},     {SIGPIPE, "PIPE"}, {SIGXCPU, "XCPU"}, {SIGALRM, "ALRM"},
        {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"},
        {SIGIO, "IO"},         {SIGPWR, "PWR"}};
    for (const auto& [signalNumber, name] : signals)
    {
        SCOPED_TRACE(name);
        const support::TempFolder root("support-interrupt-");
        const int defaulted = signalNumber; // a structured binding cannot be captured in C++20
        const pid_t run = startRun(
            [&]
            {
                ::signal(defaulted, SIG_DFL);
                // No core file from SIGQUIT or SIGXCPU in the test's folder.
                const rlimit noCore = {0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                listSomething(root.path());
            });
        ASSERT_GT(run, 0);
        const int status = signalAndWait(run, signalNumber);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_TRUE(fs::is_empty(root.path()));
    }
}

// The environment's own: a write into a pipe whose reader has gone, and a CPU-time limit.
TEST(InterruptCleanup, ALostReaderOrACpuLimitTakesTheListedThings)
{
    for (const int signalNumber : {SIGPIPE, SIGXCPU})
    {
        SCOPED_TRACE(signalNumber);
        const support::TempFolder root("support-interrupt-");
        const pid_t run = ::fork();
        if (run == 0)
        {
            ::signal(signalNumber, SIG_DFL);
            const rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            listSomething(root.path());
            if (signalNumber == SIGPIPE)
            {
                int channel[2];
                if (::pipe(channel) != 0)
                    ::_exit(2);
                ::close(channel[0]);
                (void)!::write(channel[1], "x", 1);
            }
            else
            {
                const rlimit second = {1, RLIM_INFINITY};
                ::setrlimit(RLIMIT_CPU, &second);
                for (;;)
                    asm volatile("" ::: "memory"); // spent CPU time, not an empty loop
            }
            ::_exit(3);
        }
        ASSERT_GT(run, 0);
        int status = 0;
        ::waitpid(run, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_TRUE(fs::is_empty(root.path()));
    }
}

// A signal that the program handles itself, other than the three that stop a run, is its own
// business: its handler need not end the process (a timer, a status request), so the list stays.
// A signal it ignores stays ignored.
TEST(InterruptCleanup, ASignalTheProgramHandlesOrIgnoresLeavesTheList)
{
    for (const bool ignored : {false, true})
    {
        SCOPED_TRACE(ignored ? "ignored" : "handled");
        const support::TempFolder root("support-interrupt-");
        const std::string seen = root.path() + "/seen";
        static std::string g_seen;
        g_seen = seen;
        const pid_t run = startRun(
            [&]
            {
                if (ignored)
                    ::signal(SIGUSR1, SIG_IGN);
                else
                    ::signal(SIGUSR1, [](int)
                             { (void)!::close(::open(g_seen.c_str(), O_WRONLY | O_CREAT, 0600)); });
                listSomething(root.path());
            });
        ASSERT_GT(run, 0);
        ::kill(run, SIGUSR1);
        for (int i = 0; i < 500 && !ignored && !fs::exists(seen); ++i)
            ::usleep(2000);
        EXPECT_EQ(fs::exists(seen), !ignored);
        EXPECT_TRUE(fs::exists(root.path() + "/out.obj.part"));
        EXPECT_FALSE(hasEnded(run));
        const int status = signalAndWait(run, SIGTERM);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_FALSE(fs::exists(root.path() + "/out.obj.part"));
    }
}

// Whether the process is on its way out by a signal: not before the signal, and already so when
// the program's own handler runs after the list is done.
TEST(InterruptCleanup, SaysWhenASignalIsEndingTheRun)
{
    const support::TempFolder root("support-interrupt-");
    static std::string g_said;
    g_said = root.path() + "/said";
    const pid_t run = startRun(
        [&]
        {
            struct sigaction own = {};
            own.sa_handler = [](int)
            {
                std::ofstream(g_said, std::ios::app)
                    << (support::interrupt_under_way() ? "ending" : "going on");
                ::_exit(7);
            };
            ::sigaction(SIGTERM, &own, nullptr);
            std::ofstream(g_said) << (support::interrupt_under_way() ? "ending," : "going on,");
            support::remove_on_interrupt(root.path() + "/never-made");
        });
    ASSERT_GT(run, 0);
    const int status = signalAndWait(run, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(support::test::read_text(g_said), "going on,ending");
}
