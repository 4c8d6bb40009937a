#pragma once
// Whole files and byte ranges of files, read for the layer's parsers: the FBX file itself and
// the vertex caches it names.
#include <cstdint>
#include <string>
#include <vector>

namespace fbxsdk
{

// The file's bytes (UTF-8 path); false, with the reason, when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason);
// count bytes from offset; false when the file ends before them or cannot be read.
bool ReadFileRange(const std::string& path, std::uint64_t offset, std::size_t count,
                   std::vector<std::uint8_t>& bytes, std::string& reason);
// The size of a regular file; false for anything else (folders, devices, pipes), which a
// cache named by a file must not make the reader wait on.
bool GetRegularFileSize(const std::string& path, std::uint64_t& size);

} // namespace fbxsdk
