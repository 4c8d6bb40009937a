#pragma once
// What an interrupted run takes with it. The temporaries of outputs in progress, the folders a
// run made for them and the child processes that may write into those folders are listed in a
// table that SIGINT, SIGTERM and SIGHUP read, and every other signal that ends a process by
// default and may come from outside (SIGQUIT, SIGPIPE, SIGXCPU, timers, ...) where the program
// left it at its default: the handler unlinks the files, ends the children
// (or passes the signal on to them) and waits for them (so that none writes on while their folders
// go), empties the run's private folders, removes the folders that are empty by then, and ends the
// process as the signal would have. The handler calls nothing but system calls that are safe in a
// signal handler (kill, waitid, open, openat, lseek, getdents64, unlinkat, close, unlink, rmdir,
// sigaction, raise), so it is safe wherever the signal arrives.
//
// The handler is put in place whenever a path or a child is listed. A signal the program ignores
// (nohup) stays ignored; a handler that was there before (the program's own, or another copy of
// this list in a shared library) is called once the list is done, in place of ending the process.
#include <string>
#include <sys/types.h>

namespace support
{

enum class Removal
{
    File,   // unlinked
    Folder, // removed when empty, after every listed file
    // A private folder of the run's own (made with mkdtemp), where its child processes write
    // files whose names the run cannot know: everything in it is removed, then the folder,
    // after the listed files are gone and the listed children have ended.
    FolderAndContents,
};

// Lists path (as given: relative paths are taken against the working folder at the signal) for
// removal on an interrupting signal. Listing a path twice lists it once.
void remove_on_interrupt(const std::string& path, Removal kind = Removal::File);
// Takes path off the list: it was put in place, or removed by its owner.
void forget_on_interrupt(const std::string& path);

// Unlinks path and takes it off the list.
void remove_temporary(const std::string& path);

// Lists a child process that an interrupting signal ends (SIGKILL) and waits for before any
// listed folder is emptied or removed: a child left running could write into a folder after it
// was emptied.
void end_on_interrupt(pid_t pid);
// Lists a child process to which an interrupting signal is passed on (the same signal), so that
// it can take back what it made before it ends; it is then waited for as end_on_interrupt's
// children are. For a child that handles the three signals itself: one that does not end on
// them keeps the handler waiting.
void pass_on_interrupt(pid_t pid);
// waitpid(2) for a child listed with end_on_interrupt or pass_on_interrupt: the child is taken
// off the list once it has ended and before it is reaped, since after that its pid may name
// another process. Returns as waitpid does (options WNOHANG or 0; EINTR is retried).
pid_t reap_listed_child(pid_t pid, int* status, int options);

// True once an interrupting signal has begun to take the listed things away: the process is
// ending. A thread that finds its work gone (its files removed, its children ended) checks this
// before it reports a failure that the clean-up itself caused.
bool interrupt_under_way();

// While one of these lives (in any thread), an interrupting signal waits: outputs that are being
// swapped into place are never left half placed. When the last one goes, a signal that arrived
// meanwhile is acted on as it would have been. Making one puts the handler in place, as listing
// a path does.
class InterruptsDeferred
{
public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
};

} // namespace support
