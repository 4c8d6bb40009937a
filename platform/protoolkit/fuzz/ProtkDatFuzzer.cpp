// Reads the fuzzer's bytes as a protk.dat file: any file must end in the records that are sound
// (named, with absolute paths), the faulty ones reported and left out.
#include "platform/protoolkit/ToolkitHost.h"
#include "support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Each faulty record is reported on standard error, which libFuzzer shares: at thousands of
// inputs a second that would bury its own output. Its option close_fd_mask=2 keeps its output
// and the sanitizers' reports on a copy of standard error and discards what the reader writes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char quiet[] = "-close_fd_mask=2";
    arguments.insert(arguments.begin() + 1, quiet);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static support::TempFolder folder("protk-dat-fuzz-");
    static const std::string path = folder.pathOf("protk.dat");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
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
