#pragma once
// Decoder for data compressed with PKWARE's Data Compression Library ("implode"): a two-byte
// header (literal mode, dictionary size), then a bit stream of literals and back references
// that ends with the length code 519. Both literal modes (plain bytes and Huffman-coded) and
// the 1024-, 2048- and 4096-byte dictionaries are handled.
#include "readers/solidworks/storage/suDecodedBytes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace solidworks
{

enum class ImplodeStatus
{
    Complete,       // the end code was reached
    InputEnded,     // the data stopped before the end code
    BadHeader,      // unknown literal mode or dictionary size
    BadCode,        // a bit pattern that is no code
    DistanceTooFar, // a back reference before the start of the output
};

// Appends the decoded bytes to `out`. Whatever was decoded before a failure stays in `out`;
// nothing is appended that the data did not describe.
ImplodeStatus decodeImploded(std::span<const std::uint8_t> in, DecodedBytes& out);

} // namespace solidworks
