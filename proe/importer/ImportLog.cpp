/*
 * Builds the star-framed log boxes, and writes, commits or discards the log, OBJ and MTL streams
 * of an import. WriteLog, WriteObj and CloseStreams take the stream lock themselves, whereas
 * CommitOutput relies on its caller, Generate, to hold it. CloseStreams comes last in a run: it
 * drops output still pending, commits the log and sets the flag the cancel step waits for.
 */
#include "proe/importer/ImportLog.h"
#include "proe/common/InterruptedRun.h"
#include "proe/importer/ImporterRun.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace proe
{
namespace
{

constexpr int kBoxWidth = 75;
constexpr int kRegistryBoxWidth = 83;

// With width 75, 27 blanks and the 20 characters of "Closing Pro/ENGINEER", the line holds 48
// characters and gets 26 more blanks, so the closing star is the 75th.
std::string FramedLine(std::string_view text, int blanksBefore, int width)
{
    std::string line = "*";
    line.append(static_cast<size_t>(blanksBefore), ' ');
    line += text;
    // Longer text is not cut but pushes the star outwards; without this test the unsigned
    // subtraction below would wrap.
    if (line.size() < static_cast<size_t>(width - 1))
        line.append(static_cast<size_t>(width - 1) - line.size(), ' ');
    return line + "* \n";
}

std::string Stars(int width)
{
    return std::string(static_cast<size_t>(width), '*') + " \n";
}

} // namespace

std::string LogBox(std::string_view text, int blanksBefore)
{
    return Stars(kBoxWidth) + FramedLine(text, blanksBefore, kBoxWidth) + Stars(kBoxWidth);
}

std::string RegistryErrorBox()
{
    std::string box = Stars(kRegistryBoxWidth);
    for (const char* text :
         {"The application failed to get the location for the Pro/ENGINEER exe to be used",
          "The location is defined by the environment variable TARVIX_PROE_PATH",
          "If this variable was not defined, the location is obtained by checking",
          "the registry for the latest installed version"})
        box += FramedLine(text, 1, kRegistryBoxWidth);
    return box + Stars(kRegistryBoxWidth);
}

void WriteLog(ImportState& state, std::string_view text)
{
    // Taken before the test, or CloseStreams could close the log between the test and the append.
    std::lock_guard<std::mutex> lock(state.streamLock);
    if (!state.logOn || !state.log.is_open())
        return;
    state.log.append(text);
    state.log.file().flush();
}

void WriteObj(ImportState& state, std::string_view text)
{
    std::lock_guard<std::mutex> lock(state.streamLock);
    state.obj.append(text);
    state.obj.file().commit();
}

std::string CommitOutput(ImportState& state)
{
    // Written whole before any is renamed, and renamed all or none: a full disk must not leave a
    // new OBJ beside an older MTL, nor a new texture copy beside older files that never name it.
    const support::ReplacingFile* failed = state.PutOutputsInPlace();
    if (!failed)
        return {};
    // Temporaries that an interrupting signal removed under the rename.
    HoldIfInterrupted();
    const std::string failure =
        "cannot write \"" + failed->path() + "\": " + support::error_text(failed->error());
    std::fprintf(stderr, "%s\n", failure.c_str());
    return failure;
}

void CloseStreams(ImportState& state, std::string_view discardReason)
{
    std::lock_guard<std::mutex> lock(state.streamLock);
    // Asked before the discard, so that it tells of output still open when closing began.
    const bool pending = state.obj.is_open() || state.mtl.is_open();
    state.DiscardOutputs();
    if (state.log.is_open())
    {
        // Appended directly: WriteLog would lock the mutex this thread already holds.
        if (pending)
            state.log.append(discardReason);
        if (!state.log.commit())
        {
            HoldIfInterrupted();
            std::fprintf(stderr, "cannot write \"%s\": %s\n", CurrentRun().logPath.c_str(),
                         support::error_text(state.log.error()));
        }
    }
    // Set even when the commit failed, since EndWhenClosed polls it before ending the process.
    CurrentRun().closed = true;
}

} // namespace proe
