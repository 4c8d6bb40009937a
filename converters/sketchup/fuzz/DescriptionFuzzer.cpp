// Imports the fuzzer's bytes as a model description through the stand-in library, the whole
// way the converter goes: binding, both walks, materials, textures.
#include "converters/sketchup/QuorinSketchUpBinding.h"
#include "converters/sketchup/QuorinSketchUpReader.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static support::TempFolder folder("skpfuzz-");
    static const bool bound = []
    {
        quorin::sketchup::SetLibraryCandidates({QUORIN_SKETCHUP_LIBRARY});
        // error_log.txt goes to the working folder.
        std::filesystem::current_path(folder.path());
        return true;
    }();
    (void)bound;
    const std::string path = folder.pathOf("model.json");
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    {
        CQuorinSketchUpReader reader;
        reader.SetTextureFolder(CQuorinString((folder.pathOf("textures") + "/").c_str()));
        reader.Import(CQuorinString(path.c_str()));
    }
    // Documents pile up in the container otherwise; the binding is set up again next time.
    quorin::ResetProcessState();
    quorin::sketchup::SetLibraryCandidates({QUORIN_SKETCHUP_LIBRARY});
    return 0;
}
