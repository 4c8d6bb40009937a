#pragma once
// The zlib block container of compressed display-list streams ("__ZLB"). The current form
// starts with a 16-byte signature and frames each zlib stream with 32-bit sizes; the older
// form has no signature and 16-bit sizes. A header with a zero size ends either form.
#include "readers/solidworks/storage/CPRawCodec.h"
#include "readers/solidworks/storage/suDecodedBytes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace solidworks
{

// Largest block sizes the signed form allows; a header beyond them ends the data.
inline constexpr std::uint32_t kZlibBlockMaxUncompressed = 1048576;
inline constexpr std::uint32_t kZlibBlockMaxCompressed = 2097152;

// Appends the decoded blocks to `out`. Decoding stops at the end header, at a header beyond
// the limits, at a block whose bytes are not all there, and after a block that fails to
// decode; in the last case only the bytes that block did decode are kept.
void decodeZlibBlocks(std::span<const std::uint8_t> in, DecodedBytes& out, CPRawCodec& codec);

} // namespace solidworks
