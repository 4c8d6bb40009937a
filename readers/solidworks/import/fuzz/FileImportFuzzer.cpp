// Imports the fuzzer's bytes as a SolidWorks file, the way the converter does: compound file,
// version stamps, the display-list stream (plain or compressed), the reader its ending asks
// for, the sketch pictures and the texture pass. The same bytes are read as a part, an
// assembly and a drawing. Any file must end in a document or none, never in a crash, a leak or
// unbounded allocation; the scene state is dropped after each input.
#include "readers/solidworks/import/QuorinSolidWorksReader.h"

#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinString.h"
#include "support/TempFolder.h"
#include "support/fuzz/FuzzerSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A stream that cannot be unpacked is reported on standard error.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    support::fuzz::DiscardTargetStandardError(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static support::TempFolder folder("solidworks-file-fuzz-");
    static const std::string paths[] = {folder.pathOf("model.sldprt"),
                                        folder.pathOf("model.sldasm"),
                                        folder.pathOf("model.slddrw")};
    support::fuzz::WriteInputFile(paths[0], data, size);
    for (std::size_t i = 0; i < std::size(paths); ++i)
    {
        // One file under each ending in turn.
        if (i > 0 && std::rename(paths[i - 1].c_str(), paths[i].c_str()) != 0)
            std::abort();
        CQuorinSolidWorksReader reader;
        reader.SetDocumentContainer(CQuorinDocumentsContainer::GetInstance());
        reader.Import(CQuorinString(paths[i].c_str()));
        quorin::ResetProcessState();
    }
    std::remove(paths[std::size(paths) - 1].c_str());
    return 0;
}
