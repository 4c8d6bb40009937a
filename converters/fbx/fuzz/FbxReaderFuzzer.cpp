// Feeds arbitrary bytes through the FBX reader as an import with animation does: the layer's
// import, the count of what the scene will hold, the node walks, meshes with their materials,
// normals, coordinates and triangulation, transform keys from the nodes' curves, and vertex
// animation sampled from shapes, skins and vertex caches into key frames.
#include "converters/fbx/QuorinFbxReader.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"
#include "support/fuzz/FuzzerSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The reader names every file it cannot read on standard error, which for arbitrary bytes is
// nearly every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    support::fuzz::DiscardTargetStandardError(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader imports from a path, as the program does: each input is the one file of a
    // private folder.
    static const support::TempFolder folder("fbx-reader-fuzz-");
    static const std::string path = folder.pathOf("input.fbx");
    support::fuzz::WriteInputFile(path, data, size);
    {
        CQuorinFbxReader reader;
        reader.ImportWithOptions(true, false, CQuorinString(path.c_str()));
    }
    // Every import leaves its document and key frames in the process-wide state.
    quorin::ResetProcessState();
    return 0;
}
