// Reads the fuzzer's bytes as a protk.dat file: any file must end in the records that are sound
// (named, with absolute paths), the faulty ones reported and left out.
#include "platform/protoolkit/ToolkitHost.h"
#include "support/TempFolder.h"
#include "support/fuzz/FuzzerSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Each faulty record is reported on standard error.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    support::fuzz::DiscardTargetStandardError(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static support::TempFolder folder("protk-dat-fuzz-");
    static const std::string path = folder.pathOf("protk.dat");
    support::fuzz::WriteInputFile(path, data, size);
    for (const protoolkit::host::ApplicationRecord& record :
         protoolkit::host::ReadRegistrations(path))
        if (record.name.empty() || record.execFile.empty() || record.execFile[0] != '/' ||
            record.textDir.empty() || record.textDir[0] != '/')
            std::abort();
    // A new file each time: writing over a file cut to nothing makes some file systems flush
    // it on close, which would cost more than the reading.
    std::remove(path.c_str());
    return 0;
}
