#include "proe/importer/ImportLog.h"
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

std::string FramedLine(std::string_view text, int blanksBefore, int width)
{
    std::string line = "*";
    line.append(static_cast<size_t>(blanksBefore), ' ');
    line += text;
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
    const std::pair<support::ReplacingFile*, std::string> files[] = {
        {&state.obj, state.outputPath}, {&state.mtl, CurrentRun().mtlPath}};
    std::string failure;
    // Both are written whole before either is renamed: a full disk must not leave a new OBJ
    // beside an older MTL.
    for (int step = 0; step < 2 && failure.empty(); ++step)
        for (const auto& [file, path] : files)
        {
            const bool done = step == 0 ? file->file().close() : file->commit();
            if (!done)
            {
                failure = "cannot write \"" + path + "\": " + std::strerror(file->error());
                break;
            }
        }
    if (failure.empty())
        return failure;
    std::fprintf(stderr, "%s\n", failure.c_str());
    state.obj.discard();
    state.mtl.discard();
    return failure;
}

void CloseStreams(ImportState& state, std::string_view discardReason)
{
    std::lock_guard<std::mutex> lock(state.streamLock);
    const bool pending = state.obj.is_open() || state.mtl.is_open();
    state.obj.discard();
    state.mtl.discard();
    if (state.log.is_open())
    {
        if (pending)
            state.log.append(discardReason);
        if (!state.log.commit())
            std::fprintf(stderr, "cannot write \"%s\": %s\n", CurrentRun().logPath.c_str(),
                         std::strerror(state.log.error()));
    }
    CurrentRun().closed = true;
}

} // namespace proe
