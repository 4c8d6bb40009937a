// What several fuzz targets share: a quiet standard error for readers that report on it, and
// the input written as a file for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace support::fuzz
{

// For LLVMFuzzerInitialize of a target whose code reports on standard error, which libFuzzer
// shares: at thousands of inputs a second that would bury its own output. Adds the option
// close_fd_mask=2 in front of the command line's own (which can still set it otherwise), so
// that libFuzzer's output and the sanitizers' reports go to a copy of standard error and what
// the target writes there is discarded.
inline void DiscardTargetStandardError(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char quiet[] = "-close_fd_mask=2";
    arguments.insert(arguments.begin() + 1, quiet);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
}

// Writes the input as the whole file `path`; a file that cannot be written stops the run.
// Callers remove the file after each input: writing over a file cut to nothing makes some file
// systems flush it on close, which would cost more than the reading.
inline void WriteInputFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

} // namespace support::fuzz
