// Converts the fuzzer's bytes as an IGES file: any file must end in a finished conversion whose
// report holds at most its kept lines, the count of the rest and the last line.
#include "platform/haldex/Haldex.h"
#include "support/TempFolder.h"
#include "support/fuzz/FuzzerSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static support::TempFolder folder("haldex-fuzz-");
    static const std::string path = folder.pathOf("in.igs");
    support::fuzz::WriteInputFile(path, data, size);
    DoTheConversion(path.c_str(), "out.obj", "", "", "");
    // 1000 kept lines, "... N more", the last line.
    if (getNumString() > 1002 || GetProgress() != 100)
        std::abort();
    // Every conversion's lines stay for the life of the process; the fuzzer runs millions.
    haldex::ResetReports();
    // A new file each time: writing over a file cut to nothing makes some file systems flush
    // it on close, which would cost more than the conversion.
    std::remove(path.c_str());
    return 0;
}
