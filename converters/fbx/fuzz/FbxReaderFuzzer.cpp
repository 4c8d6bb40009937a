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
