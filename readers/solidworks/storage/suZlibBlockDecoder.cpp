#include "readers/solidworks/storage/suZlibBlockDecoder.h"

#include "readers/solidworks/storage/suOutputBuffer.h"

#include <algorithm>

#include <cstring>

namespace solidworks
{

namespace
{

constexpr std::uint8_t kSignature[16] = {0x23, 0x1D, 0xD5, 0x71, 0xDA, 0x81, 0x48, 0xA2,
                                         0xA8, 0x58, 0x98, 0xB2, 0x1B, 0x89, 0xEF, 0x99};

std::uint32_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// zlib cannot expand data by more than this (plus its few bytes of framing).
constexpr std::uint64_t kMaxZlibExpansion = 1032;

struct Block
{
    std::uint32_t uncompressed;
    std::span<const std::uint8_t> data;
};

// The blocks up to the first header that ends the data or announces more than is there.
std::vector<Block> frameBlocks(std::span<const std::uint8_t> in)
{
    std::vector<Block> blocks;
    const bool isSigned = in.size() >= sizeof kSignature &&
                          std::memcmp(in.data(), kSignature, sizeof kSignature) == 0;
    const std::size_t headerSize = isSigned ? 8 : 4;
    std::size_t at = isSigned ? sizeof kSignature : 0;
    while (in.size() - at >= headerSize)
    {
        const std::uint8_t* header = in.data() + at;
        const std::uint32_t uncompressed = isSigned ? le32(header) : le16(header);
        const std::uint32_t compressed = isSigned ? le32(header + 4) : le16(header + 2);
        if (uncompressed == 0 || compressed == 0)
            break;
        if (uncompressed > kZlibBlockMaxUncompressed || compressed > kZlibBlockMaxCompressed)
            break;
        at += headerSize;
        if (compressed > in.size() - at)
            break;
        blocks.push_back({uncompressed, in.subspan(at, compressed)});
        at += compressed;
    }
    return blocks;
}

// Room for one block: what its header announces, but never more than its compressed bytes
// could expand to. A header may claim a megabyte for a handful of bytes, and clearing that
// much room for every such block would let a small stream keep the decoder busy for hours.
std::size_t roomFor(const Block& block)
{
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(block.uncompressed, block.data.size() * kMaxZlibExpansion + 64));
}

// Decodes one block onto the end of `out`; false when the block did not decode cleanly.
bool decodeBlock(const Block& block, std::vector<std::uint8_t>& out, CPRawCodec& codec)
{
    const std::size_t before = out.size();
    const std::size_t room = roomFor(block);
    out.resize(before + room);
    std::size_t produced = room;
    const int result =
        codec.uncompress(out.data() + before, &produced, block.data.data(), block.data.size());
    out.resize(before + (produced <= room ? produced : 0));
    return result == 0;
}

} // namespace

void decodeZlibBlocks(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                      CPRawCodec& codec)
{
    const std::vector<Block> blocks = frameBlocks(in);
    // One allocation for the whole result, sized by what the headers announce but never
    // beyond what the compressed bytes could expand to.
    std::uint64_t room = 0;
    for (const Block& block : blocks)
        room += roomFor(block);
    reserveOutput(out, static_cast<std::size_t>(out.size() + room));
    for (const Block& block : blocks)
        if (!decodeBlock(block, out, codec))
            return;
}

} // namespace solidworks
