/*
 * Decodes a run of zlib blocks and appends them to the caller's vector through the codec it is
 * given. A 16-byte signature selects 8-byte headers with 32-bit sizes; without it the headers have
 * 4 bytes and 16-bit sizes. Decoding ends silently at a zero size, a limit, missing bytes or a
 * failed block, and what was decoded before stays.
 */
#include "readers/solidworks/suZlibBlockDecoder.h"

#include <cstring>

namespace solidworks
{

namespace
{

constexpr std::uint8_t kSignature[16] = {0x23, 0x1D, 0xD5, 0x71, 0xDA, 0x81, 0x48, 0xA2,
                                         0xA8, 0x58, 0x98, 0xB2, 0x1B, 0x89, 0xEF, 0x99};

std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// Decodes one block onto the end of `out`; false when the block did not decode cleanly.
bool decodeBlock(std::span<const std::uint8_t> data, std::uint32_t uncompressed, std::vector<std::uint8_t>& out,
                 CPRawCodec& codec)
{
    const std::size_t before = out.size();
    out.resize(before + uncompressed);
    std::size_t produced = uncompressed;
    const int result = codec.uncompress(out.data() + before, &produced, data.data(), data.size());
    // Keeps what came out before a failure: 1500 bytes produced in a room of 4000 leave 1500. A
    // length above the room counts as nothing.
    out.resize(before + (produced <= uncompressed ? produced : 0));
    return result == 0;
}

} // namespace

void decodeZlibBlocks(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, CPRawCodec& codec)
{
    const bool isSigned = in.size() >= sizeof kSignature && std::memcmp(in.data(), kSignature, sizeof kSignature) == 0;
    const std::size_t headerSize = isSigned ? 8 : 4;
    std::size_t at = isSigned ? sizeof kSignature : 0;
    // `at` never passes in.size(), so this subtraction cannot wrap.
    while (in.size() - at >= headerSize)
    {
        const std::uint8_t* header = in.data() + at;
        const std::uint32_t uncompressed = isSigned ? le32(header) : le16(header);
        const std::uint32_t compressed = isSigned ? le32(header + 4) : le16(header + 2);
        if (uncompressed == 0 || compressed == 0)
            return;
        // Must come before decodeBlock, which allocates the announced size.
        if (uncompressed > kZlibBlockMaxUncompressed || compressed > kZlibBlockMaxCompressed)
            return;
        at += headerSize;
        if (compressed > in.size() - at)
            return;
        if (!decodeBlock(in.subspan(at, compressed), uncompressed, out, codec))
            return;
        at += compressed;
    }
}

} // namespace solidworks
