#pragma once
// What an interrupted run takes with it. The temporaries of outputs in progress and the folders
// a run made for them are listed in a table that SIGINT, SIGTERM and SIGHUP read: the handler
// unlinks the files, then removes the folders that are empty by then, and ends the process as
// the signal would have. The handler calls nothing but unlink(2), rmdir(2), sigaction(2) and
// raise(3), so it is safe wherever the signal arrives.
//
// The handler is put in place whenever a path is listed. A signal the program ignores (nohup)
// stays ignored; a handler that was there before (the program's own, or another copy of this
// list in a shared library) is called once the list is done, in place of ending the process.
#include <string>

namespace support
{

enum class Removal
{
    File,   // unlinked
    Folder, // removed when empty, after every listed file
};

// Lists path (as given: relative paths are taken against the working folder at the signal) for
// removal on an interrupting signal. Listing a path twice lists it once.
void remove_on_interrupt(const std::string& path, Removal kind = Removal::File);
// Takes path off the list: it was put in place, or removed by its owner.
void forget_on_interrupt(const std::string& path);

// Unlinks path and takes it off the list.
void remove_temporary(const std::string& path);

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
