#pragma once
// The Pro/ENGINEER importer's entry: "PROGRAM unused model output.obj [chord-factor angle]".
// It works out its files and Pro/ENGINEER's location, opens the OBJ, MTL and log files, starts
// the import worker and runs the progress dialog until the worker or the cancel step ends the
// run. The exit code is 0 whatever the outcome; callers judge by the files and the log.
#include "proe/common/ImportState.h"

#include <chrono>

namespace proe
{

struct ImporterOptions
{
    // The wait between ending Pro/ENGINEER and cleaning up its trail files.
    std::chrono::milliseconds endPause{2000};
};

int RunImporter(int argc, char** argv, ProeBuild build, const ImporterOptions& options = {});

} // namespace proe
