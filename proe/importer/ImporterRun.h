#pragma once
// What one importer run keeps beside the shared export record: the build, the paths and start
// command worked out by the entry, the folders it changes, the trail files found before
// Pro/ENGINEER started, and who closes the run. The importer has one process-wide instance.
#include "proe/common/ImportState.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace proe
{

struct ImporterRun
{
    ProeBuild build = ProeBuild::Quillon4;
    std::string mtlPath;
    std::string logPath;
    std::vector<std::string> startCommand; // Pro/ENGINEER and its arguments
    // How long the worker waits after ending Pro/ENGINEER before it cleans up.
    std::chrono::milliseconds endPause{2000};

    // Whether a screen shows the progress dialog, so that someone can read it and close it;
    // not so on Qt's offscreen and minimal platforms. Set before the worker's first message.
    bool dialogSeen = true;

    std::string savedWorkingFolder;
    std::string workingFolder;
    bool privateWorkingFolder = false; // made for this run, removed at its end
    // The trail files of each folder that the cleanup looks at, as they were before the start.
    std::map<std::string, std::set<std::string>> trailsBefore;
    // The new trail files listed for removal on an interrupting signal, once Pro/ENGINEER has
    // started; the worker lists them while the cancel step may be cleaning up.
    std::set<std::string> listedTrails;
    bool trailsCleaned = false;
    std::mutex trailLock; // guards the two above

    // The worker's end and the cancel step both end Pro/ENGINEER and close the streams; the
    // first to claim the closing does it. The cancel step ends the program only once the
    // streams are closed, so that no temporary file outlives it.
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    bool ClaimClosing() { return !closing.exchange(true); }
};

ImporterRun& CurrentRun();

} // namespace proe
