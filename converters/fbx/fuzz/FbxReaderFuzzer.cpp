// Feeds arbitrary bytes through the FBX reader as an import with animation does: the layer's
// import, the count of what the scene will hold, the node walks, meshes with their materials,
// normals, coordinates and triangulation, transform keys from the nodes' curves, and vertex
// animation sampled from shapes, skins and vertex caches into key frames.
#include "converters/fbx/QuorinFbxReader.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The reader names every file it cannot read on standard error, which for arbitrary bytes is
// nearly every input: the target's standard error is closed (libFuzzer keeps its own, and
// the sanitizers' reports) unless the command line says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char quiet[] = "-close_fd_mask=2";
    arguments.insert(arguments.begin() + 1, quiet);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader imports from a path, as the program does: each input is the one file of a
    // private folder.
    static const support::TempFolder folder("fbx-reader-fuzz-");
    static const std::string path = folder.pathOf("input.fbx");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        CQuorinFbxReader reader;
        reader.ImportWithOptions(true, false, CQuorinString(path.c_str()));
    }
    // Every import leaves its document and key frames in the process-wide state.
    quorin::ResetProcessState();
    return 0;
}
