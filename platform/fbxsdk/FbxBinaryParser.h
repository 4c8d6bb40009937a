#pragma once
// Reads binary FBX (6100 and 7000-7700, either byte order) into the record tree.
#include "platform/fbxsdk/FbxRecord.h"

#include <cstddef>
#include <cstdint>

namespace fbxsdk
{

constexpr std::size_t kBinaryHeaderSize = 27;

// Whether the bytes start with the binary magic; then the version of the header.
bool IsBinaryFbx(const std::uint8_t* data, std::size_t size);
int GetBinaryVersion(const std::uint8_t* data, std::size_t size);

// Parses the whole body into file.root (the top-level records). Records after the footer
// (the second list that 6.1 files written by the SDK carry) land in trailer, when readable.
// Throws FormatError on anything damaged: lengths past the end or disagreeing with each
// other, unknown property codes, arrays that do not inflate to their size, too deep nesting.
void ParseBinary(const std::uint8_t* data, std::size_t size, File& file, Record* trailer = nullptr);

} // namespace fbxsdk
