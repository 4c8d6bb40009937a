#include "proe/importer/ImportLog.h"
#include "proe/importer/ImporterRun.h"

#include <cstdio>
#include <cstring>
#include <mutex>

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
    state.log.flush();
}

void WriteObj(ImportState& state, std::string_view text)
{
    std::lock_guard<std::mutex> lock(state.streamLock);
    state.obj.append(text);
    state.obj.commit();
}

bool CloseStreams(ImportState& state)
{
    std::lock_guard<std::mutex> lock(state.streamLock);
    state.log.close();
    bool written = true;
    for (support::BufferedOutputFile* file : {&state.obj, &state.mtl})
    {
        const bool open = file->is_open();
        if (!file->close() && open)
        {
            const std::string& path = file == &state.obj ? state.outputPath : CurrentRun().mtlPath;
            std::fprintf(stderr, "cannot write \"%s\": %s\n", path.c_str(),
                         std::strerror(file->error()));
            written = false;
        }
    }
    return written;
}

} // namespace proe
