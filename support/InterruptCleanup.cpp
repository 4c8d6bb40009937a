#include "support/InterruptCleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace support
{

namespace
{

// Slots are never freed, so that the handler can read any slot at any time; a block of them is
// added when every slot is taken. The paths are copied into the slots: the handler must not
// follow a pointer that another thread may free.
constexpr std::size_t kSlotsPerBlock = 64;

enum SlotState : int
{
    kFree,
    kFilling,
    kListedFile,
    kListedFolder,
    kListedContents, // a folder emptied, then removed
    kListedProcess,
};

struct Slot
{
    std::atomic<int> state{kFree};
    pid_t pid = 0;       // of a listed process
    bool passOn = false; // the process is sent the signal received instead of SIGKILL
    char path[PATH_MAX];
};

struct Block
{
    std::array<Slot, kSlotsPerBlock> slots;
    std::atomic<Block*> next{nullptr};
};

// The signals whose default action ends a process and that a run may be sent from outside. The
// first three are how a user or the system stops a run: a handler the program put there before
// us is called once the list is done, in place of ending the process. The others come from the
// environment (a CPU-time limit, a reader of the run's output that has gone, a terminal's quit
// key, timers, a power failure): only their default action is taken over, since a program's own
// handler of one of them need not end the process (a timer, a status request), and the list must
// not go while the run goes on. SIGXFSZ is not here: the programs of the suite take a write past
// a file-size limit as a failed write (see ProgramStart.h).
constexpr std::array<int, 13> kSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE,
                                          SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1,
                                          SIGUSR2, SIGIO,   SIGPWR};
constexpr std::size_t kStopSignals = 3;
// Added to the mask of our handler so that another copy of this code (in a shared library, with
// a list of its own) can tell it from a program's handler and call it after its own list. No
// one sends it: it stands for a coprocessor fault that Linux never raises.
constexpr int kOurHandlerMark = SIGSTKFLT;

Block g_first;
std::mutex g_listing; // between threads that list and forget; never taken by the handler
std::atomic<int> g_deferring{0};
// Set once a signal has begun to take the listed things away: the process is on its way out.
std::atomic<bool> g_underWay{false};
volatile std::sig_atomic_t g_pendingSignal = 0;
// A handler that was there before ours (the program's own, or that of another copy of this
// code in a shared library with its own list): called once our list is done, instead of
// ending the process here.
struct sigaction g_earlier[kSignals.size()];

// How deep the emptying of a private folder goes, and how often it reads a folder again: entries
// removed while a folder is read may hide others from that reading.
constexpr int kContentsDepth = 8;
constexpr int kContentsPasses = 16;

// Removes what the open folder holds, folders below it included (kContentsDepth levels). Only
// system calls, and a buffer on the stack: it runs in the signal handler.
void removeContents(int folder, int depth)
{
    alignas(8) char buffer[2048];
    for (int pass = 0; pass < kContentsPasses; ++pass)
    {
        bool found = false;
        if (::lseek(folder, 0, SEEK_SET) != 0)
            return;
        for (;;)
        {
            const ssize_t size = ::getdents64(folder, buffer, sizeof buffer);
            if (size <= 0)
                break;
            for (ssize_t at = 0; at < size;)
            {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                found = true;
                if (::unlinkat(folder, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
                    continue;
                if (depth > 0)
                {
                    const int inner =
                        ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (inner >= 0)
                    {
                        removeContents(inner, depth - 1);
                        ::close(inner);
                    }
                }
                ::unlinkat(folder, name, AT_REMOVEDIR);
            }
        }
        if (!found)
            return;
    }
}

void removeFolderAndContents(const char* path)
{
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    removeContents(folder, kContentsDepth);
    ::close(folder);
    ::rmdir(path);
}

// The files first: they are the run's own outputs, which no child writes, and a child that
// ends wakes the threads that wait for it, which must find nothing left to put in place. Then the
// children, the files again (a woken thread may have begun one), and once the children are gone
// (nothing new appears in the folders) the private folders with what is in them, and the folders
// that are empty by then.
void removeListed(int signalNumber)
{
    for (const int kind :
         {kListedFile, kListedProcess, kListedFile, kListedContents, kListedFolder})
        for (Block* block = &g_first; block; block = block->next.load())
            for (Slot& slot : block->slots)
            {
                if (slot.state.load() != kind)
                    continue;
                switch (kind)
                {
                case kListedProcess:
                {
                    // A child that cleans up after itself is given the signal to do so and
                    // ends on it. Waited for, not reaped: its owner may still kill it by its
                    // pid, which no other process can take while it is not reaped.
                    ::kill(slot.pid, slot.passOn ? signalNumber : SIGKILL);
                    siginfo_t ended;
                    while (::waitid(P_PID, static_cast<id_t>(slot.pid), &ended, WEXITED | WNOWAIT) <
                               0 &&
                           errno == EINTR)
                    {
                    }
                    break;
                }
                case kListedFile:
                    ::unlink(slot.path);
                    break;
                case kListedContents:
                    removeFolderAndContents(slot.path);
                    break;
                default:
                    ::rmdir(slot.path);
                }
            }
}

// The earlier handler, unless this one is running already: two copies of this list (the
// program's and a shared library's) each keep the other's handler as the earlier one once both
// have listed twice, and would otherwise call each other for good.
volatile std::sig_atomic_t g_handling = 0;

// Set once the process is on its way out by a signal: the default action is back in place
// then, and another thread that lists a file or defers signals at that moment must not put our
// handler back, or the raised signal would come back to it instead of ending the process.
std::atomic<bool> g_ending{false};

void endAsTheSignalWould(int signalNumber)
{
    for (std::size_t i = 0; i < kSignals.size() && !g_handling; ++i)
    {
        if (kSignals[i] != signalNumber)
            continue;
        const struct sigaction& earlier = g_earlier[i];
        if ((earlier.sa_flags & SA_SIGINFO) == 0 && earlier.sa_handler != SIG_DFL &&
            earlier.sa_handler != SIG_IGN)
        {
            g_handling = 1;
            earlier.sa_handler(signalNumber);
            g_handling = 0;
            return;
        }
    }
    g_ending.store(true);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &fallback, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber); // not reached: the default action ends the process
}

void onInterrupt(int signalNumber)
{
    if (g_deferring.load() > 0)
    {
        g_pendingSignal = signalNumber;
        return;
    }
    const int savedErrno = errno;
    g_underWay.store(true);
    removeListed(signalNumber);
    errno = savedErrno;
    endAsTheSignalWould(signalNumber);
}

// Whether action is the handler of another copy of this code.
bool isAnotherList(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler != SIG_DFL &&
           action.sa_handler != SIG_IGN && sigismember(&action.sa_mask, kOurHandlerMark) == 1;
}

// Checked at every listing, so that a handler the program sets later is kept as an earlier one
// rather than leaving the list unread.
void installHandlers()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i)
    {
        const int signalNumber = kSignals[i];
        struct sigaction current = {};
        // A signal the program ignores stays ignored (nohup); a handler that takes the signal's
        // details is left alone, since ours could not pass them on.
        if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == onInterrupt || (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        if (i >= kStopSignals && current.sa_handler != SIG_DFL && !isAnotherList(current))
            continue;
        // Read after the current action: the default one put back by a signal that is ending
        // the process is seen here as ending, not as a program's own choice to replace.
        if (g_ending.load())
            return;
        g_earlier[i] = current;
        struct sigaction handler = {};
        handler.sa_handler = onInterrupt;
        handler.sa_flags = SA_RESTART;
        sigemptyset(&handler.sa_mask);
        for (const int other : kSignals)
            sigaddset(&handler.sa_mask, other);
        sigaddset(&handler.sa_mask, kOurHandlerMark);
        ::sigaction(signalNumber, &handler, nullptr);
    }
}

Slot* findListed(const std::string& path)
{
    for (Block* block = &g_first; block; block = block->next.load())
        for (Slot& slot : block->slots)
        {
            const int state = slot.state.load();
            if ((state == kListedFile || state == kListedFolder || state == kListedContents) &&
                path == slot.path)
                return &slot;
        }
    return nullptr;
}

Slot* findListedProcess(pid_t pid)
{
    for (Block* block = &g_first; block; block = block->next.load())
        for (Slot& slot : block->slots)
            if (slot.state.load() == kListedProcess && slot.pid == pid)
                return &slot;
    return nullptr;
}

// A free slot, marked as being filled; with g_listing held.
Slot& takeSlot()
{
    Block* block = &g_first;
    for (;;)
    {
        for (Slot& slot : block->slots)
        {
            int expected = kFree;
            if (slot.state.compare_exchange_strong(expected, kFilling))
                return slot;
        }
        Block* next = block->next.load();
        if (!next)
        {
            next = new Block; // kept for the life of the process: the handler may read it
            block->next.store(next);
        }
        block = next;
    }
}

} // namespace

void remove_on_interrupt(const std::string& path, Removal kind)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return; // no such name can have been made
    std::lock_guard lock(g_listing);
    installHandlers();
    if (findListed(path))
        return;
    Slot& slot = takeSlot();
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kind == Removal::File     ? kListedFile
                     : kind == Removal::Folder ? kListedFolder
                                               : kListedContents);
}

namespace
{

void listProcess(pid_t pid, bool passOn)
{
    if (pid <= 0)
        return;
    std::lock_guard lock(g_listing);
    installHandlers();
    if (findListedProcess(pid))
        return;
    Slot& slot = takeSlot();
    slot.pid = pid;
    slot.passOn = passOn;
    slot.state.store(kListedProcess);
}

} // namespace

void end_on_interrupt(pid_t pid)
{
    listProcess(pid, false);
}

void pass_on_interrupt(pid_t pid)
{
    listProcess(pid, true);
}

pid_t reap_listed_child(pid_t pid, int* status, int options)
{
    // Waited for without reaping: until it is reaped, the ended child keeps its pid, so the
    // handler can never kill another process by it.
    siginfo_t info = {};
    int waited = 0;
    while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                              WEXITED | WNOWAIT | (options & WNOHANG))) < 0 &&
           errno == EINTR)
    {
    }
    if (waited == 0 && info.si_pid == 0)
        return 0; // still running
    {
        std::lock_guard lock(g_listing);
        if (Slot* slot = findListedProcess(pid))
            slot->state.store(kFree);
    }
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid, status, 0)) < 0 && errno == EINTR)
    {
    }
    return reaped;
}

void forget_on_interrupt(const std::string& path)
{
    std::lock_guard lock(g_listing);
    if (Slot* slot = findListed(path))
        slot->state.store(kFree);
}

void remove_temporary(const std::string& path)
{
    if (path.empty())
        return;
    ::unlink(path.c_str());
    forget_on_interrupt(path);
}

bool interrupt_under_way()
{
    return g_underWay.load();
}

InterruptsDeferred::InterruptsDeferred()
{
    // A signal can wait only where our handler takes it: in a program that has listed nothing
    // yet it would otherwise end the process in the middle of what must not be cut.
    {
        std::lock_guard lock(g_listing);
        installHandlers();
    }
    g_deferring.fetch_add(1);
}

InterruptsDeferred::~InterruptsDeferred()
{
    if (g_deferring.fetch_sub(1) != 1)
        return;
    const int signalNumber = g_pendingSignal;
    if (signalNumber == 0)
        return;
    g_pendingSignal = 0;
    g_underWay.store(true);
    removeListed(signalNumber);
    endAsTheSignalWould(signalNumber);
}

} // namespace support
