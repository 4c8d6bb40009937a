#include "readers/solidworks/storage/suZlibBlockDecoder.h"

#include "support/ByteReader.h"

#include <algorithm>

#include <cstring>

namespace solidworks
{

namespace
{

constexpr std::uint8_t kSignature[16] = {0x23, 0x1D, 0xD5, 0x71, 0xDA, 0x81, 0x48, 0xA2,
                                         0xA8, 0x58, 0x98, 0xB2, 0x1B, 0x89, 0xEF, 0x99};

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
    support::ByteReader reader(in);
    reader.skip(isSigned ? sizeof kSignature : 0);
    const std::size_t headerSize = isSigned ? 8 : 4;
    while (reader.left() >= headerSize)
    {
        const std::uint32_t uncompressed = isSigned ? reader.read_u32() : reader.read_u16();
        const std::uint32_t compressed = isSigned ? reader.read_u32() : reader.read_u16();
        if (uncompressed == 0 || compressed == 0)
            break;
        if (uncompressed > kZlibBlockMaxUncompressed || compressed > kZlibBlockMaxCompressed)
            break;
        if (compressed > reader.left())
            break;
        blocks.push_back({uncompressed, reader.read_bytes(compressed)});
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
bool decodeBlock(const Block& block, DecodedBytes& out, CPRawCodec& codec)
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

void decodeZlibBlocks(std::span<const std::uint8_t> in, DecodedBytes& out, CPRawCodec& codec)
{
    const std::vector<Block> blocks = frameBlocks(in);
    // One allocation for the whole result, sized by what the headers announce but never
    // beyond what the compressed bytes could expand to.
    std::uint64_t room = 0;
    for (const Block& block : blocks)
        room += roomFor(block);
    out.reserve(static_cast<std::size_t>(out.size() + room));
    for (const Block& block : blocks)
        if (!decodeBlock(block, out, codec))
            return;
}

} // namespace solidworks
