// zlib-block fixtures come from Python's zlib (tests/data/make_storage_fixtures.sh): the signed
// form in blocks of 4000 bytes, the unsigned form in blocks of 5000.
#include "readers/solidworks/storage/suZlibBlockDecoder.h"

#include "TestData.h"

#include "support/ByteReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace solidworks::test;

// Uses a new codec for each call and copies the result into a plain vector, so that it can be
// compared with the expected bytes.
std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& in)
{
    CPRawCodecZLib codec;
    solidworks::DecodedBytes out;
    solidworks::decodeZlibBlocks(in, out, codec);
    return {out.begin(), out.end()};
}

// Expected output of a decode that stops early. With blocks of 4000 bytes, two good blocks give
// firstBytes(8000). `n` must not exceed the payload's size.
std::vector<std::uint8_t> firstBytes(std::size_t n)
{
    return {payload().begin(), payload().begin() + n};
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    // at() checks the last of the four bytes, so an offset too near the end throws instead of
    // writing outside the vector. The pointer then steps back to the first byte.
    support::store_u32_le(&b.at(at + 3) - 3, v);
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return support::ByteReader(b).u32_at(at);
}

// Offset of the n-th block header (0-based) of the signed form.
std::size_t signedHeader(const std::vector<std::uint8_t>& b, int n)
{
    // The first header follows the 16-byte signature. Each step skips an 8-byte header and the
    // compressed size stored at its offset 4, so header 1 is at 16 + 8 + C of block 0. Block n
    // must exist, since the walk does not look for the end.
    std::size_t at = 16;
    for (int i = 0; i < n; ++i)
        at += 8 + get32(b, at + 4);
    return at;
}

TEST(ZlibBlocks, BothContainerFormsDecodeToTheConcatenatedBlocks)
{
    EXPECT_TRUE(decode(readData("zlb_signed.bin")) == payload());
    EXPECT_TRUE(decode(readData("zlb_unsigned.bin")) == payload());
}

TEST(ZlibBlocks, SignedFormStopsAtLimitsAndShortBlocksKeepingEarlierBlocks)
{
    const std::vector<std::uint8_t> good = readData("zlb_signed.bin");
    const std::size_t second = signedHeader(good, 1);
    const std::size_t third = signedHeader(good, 2);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> expected;
    };
    std::vector<Case> cases;
    // Works on a copy of the good stream, so each case differs from it in exactly one header
    // field.
    auto patched = [&](std::size_t at, std::uint32_t value)
    {
        std::vector<std::uint8_t> b = good;
        put32(b, at, value);
        return b;
    };
    // One more than 1048576, to pin the limit itself. The block before the bad header must
    // survive, hence the 4000 bytes. The next case does the same for the compressed size with
    // 2097152 + 1.
    cases.push_back({"uncompressed size above 1 MiB", patched(second, 1048577), firstBytes(4000)});
    cases.push_back(
        {"compressed size above 2 MiB", patched(second + 4, 2097153), firstBytes(4000)});
    cases.push_back({"zero size ends the data", patched(second, 0), firstBytes(4000)});
    // Keeps the third header whole and 20 bytes of its data. The two blocks before it give 2 *
    // 4000 = 8000 bytes, and nothing of the incomplete block is decoded.
    cases.push_back({"block announces more bytes than remain",
                     {good.begin(), good.begin() + third + 8 + 20},
                     firstBytes(8000)});
    cases.push_back(
        {"header cut short", {good.begin(), good.begin() + third + 5}, firstBytes(8000)});
    // Running out of bytes exactly between two blocks counts as a normal end, so the closing
    // header is not required.
    cases.push_back({"no end header", {good.begin(), good.end() - 8}, payload()});
    // A block larger than its header says: only the room it was given is decoded.
    cases.push_back({"uncompressed size too small", patched(16, 100), firstBytes(100)});
    cases.push_back({"signature only", {good.begin(), good.begin() + 16}, {}});
    cases.push_back({"empty stream", {}, {}});
    // Without the signature these bytes are read as the unsigned form, whose first header then
    // announces zero sizes and ends the data.
    cases.push_back({"zero bytes", std::vector<std::uint8_t>(100, 0), {}});
    for (const Case& c : cases)
        EXPECT_TRUE(decode(c.in) == c.expected)
            << c.what << ": got " << decode(c.in).size() << " bytes";
}

TEST(ZlibBlocks, DamagedBlockIsNotFollowedByGarbage)
{
    std::vector<std::uint8_t> bad = readData("zlb_signed.bin");
    const std::size_t second = signedHeader(bad, 1);
    // The damage starts 30 bytes into the compressed data of the second block, so zlib accepts the
    // beginning and may produce some bytes before it fails.
    for (std::size_t i = 0; i < 40; ++i)
        bad[second + 8 + 30 + i] ^= 0x5A;
    const std::vector<std::uint8_t> out = decode(bad);
    // How much of the damaged block comes out before zlib notices is not fixed, so only the range
    // is checked: the whole first block, but less than two.
    ASSERT_GE(out.size(), 4000u);
    EXPECT_LT(out.size(), 8000u); // the bad block stops short and nothing after it is decoded
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4000, payload().begin()));
}

TEST(ZlibBlocks, UnsignedFormStopsAtHalfEmptyHeadersAndMissingBytes)
{
    const std::vector<std::uint8_t> good = readData("zlb_unsigned.bin");
    // This form has no signature and 4-byte headers. The first header is at 0 with its compressed
    // size at offset 2, so the second one is at 4 + C.
    const std::size_t second = 4 + support::load_u16_le(&good.at(2));
    std::vector<std::uint8_t> halfEmpty = good;
    halfEmpty[second + 2] = halfEmpty[second + 3] = 0; // u set, c zero
    EXPECT_TRUE(decode(halfEmpty) == firstBytes(5000));
    // Leaves the second header and 6 bytes of its data, which is fewer than it announces.
    EXPECT_TRUE(decode({good.begin(), good.begin() + second + 10}) == firstBytes(5000));
    // The last 4 bytes are an end header without data, so leaving them out loses nothing.
    EXPECT_TRUE(decode({good.begin(), good.end() - 4}) == payload());
}

// Passes blocks to zlib and remembers the largest room it was offered.
class RoomRecordingCodec : public CPRawCodecZLib
{
public:
    int uncompress(std::uint8_t* destination, std::size_t* destinationLength,
                   const std::uint8_t* source, std::size_t sourceLength) override
    {
        // The length is read before the base call, because zlib replaces the offered room with the
        // number of bytes it produced.
        largestRoom = std::max(largestRoom, *destinationLength);
        ++blocks;
        return CPRawCodecZLib::uncompress(destination, destinationLength, source, sourceLength);
    }
    std::size_t largestRoom = 0;
    int blocks = 0;
};

TEST(ZlibBlocks, RoomOfABlockIsBoundedByItsCompressedBytes)
{
    // Many 8-byte blocks (each an empty zlib stream) that announce 1 MiB each, then one real
    // block: a megabyte of room per tiny block would make a small stream take hours.
    const std::vector<std::uint8_t> good = readData("zlb_signed.bin");
    // The signature is kept so that the blocks added below are read with 8-byte headers.
    std::vector<std::uint8_t> in(good.begin(), good.begin() + 16);
    for (int i = 0; i < 100; ++i)
        in.insert(in.end(), {0x00, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, // U = 1 MiB, C = 8
                             0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    // Copies the first real block with its header, from offset 16 up to the second header. An
    // empty block decodes successfully, so decoding has to get past all 100 of them to reach this
    // one.
    in.insert(in.end(), good.begin() + 16,
              good.begin() + static_cast<std::ptrdiff_t>(signedHeader(good, 1)));

    RoomRecordingCodec codec;
    solidworks::DecodedBytes out;
    solidworks::decodeZlibBlocks(in, out, codec);
    EXPECT_EQ(codec.blocks, 101);
    // Deflate expands at most about 1032 times, so 8 compressed bytes need no more than 8 * 1032 +
    // 64 = 8320 bytes of room, far below the announced 1048576. The real block asks for 4000 and
    // fits under the same bound.
    EXPECT_LE(codec.largestRoom, 8u * 1032 + 64);
    EXPECT_TRUE(std::ranges::equal(out, firstBytes(4000)));
}

TEST(ZlibBlocks, TruncationAtEveryLengthYieldsOnlyTrueBytes)
{
    for (const char* name : {"zlb_signed.bin", "zlb_unsigned.bin"})
    {
        const std::vector<std::uint8_t> in = readData(name);
        // Lengths below 16 cut the signature of the signed file itself, so its start is then read
        // as the unsigned form. That must not produce false bytes either.
        for (std::size_t length = 0; length < in.size(); ++length)
            ASSERT_TRUE(isPrefixOfPayload(decode({in.begin(), in.begin() + length})))
                << name << " " << length;
    }
}

TEST(ZlibBlocks, CorruptionAtEveryOffsetStaysWithinTheAnnouncedSizes)
{
    const std::vector<std::uint8_t> in = readData("zlb_signed.bin");
    for (std::size_t at = 0; at < in.size(); ++at)
    {
        std::vector<std::uint8_t> damaged = in;
        // Inverting all bits guarantees that the byte changes. Each pass starts from a new copy,
        // so one byte is damaged at a time.
        damaged[at] ^= 0xFF;
        // Each block is bounded by its header, and headers by the limits.
        EXPECT_LE(decode(damaged).size(),
                  (in.size() / 9 + 1) * solidworks::kZlibBlockMaxUncompressed);
    }
}

TEST(ZlibBlocks, CodecReportsWhatItProducedOnFailure)
{
    CPRawCodecZLib codec;
    const std::vector<std::uint8_t>& data = payload();
    std::vector<std::uint8_t> packed(data.size() + 64);
    std::size_t packedLength = packed.size();
    // The length is the available room on entry and the compressed size on return. The 64 extra
    // bytes leave space for zlib's own overhead.
    ASSERT_EQ(codec.compress(packed.data(), &packedLength, data.data(), data.size()), 0);
    ASSERT_LT(packedLength, data.size());

    std::vector<std::uint8_t> back(data.size());
    std::size_t backLength = back.size();
    EXPECT_EQ(codec.uncompress(back.data(), &backLength, packed.data(), packedLength), 0);
    EXPECT_EQ(backLength, data.size());
    EXPECT_TRUE(back == data);

    backLength = 1000; // too little room
    EXPECT_NE(codec.uncompress(back.data(), &backLength, packed.data(), packedLength), 0);
    // On failure the length still tells how many bytes were written. A block decoder needs this to
    // keep the good part of a block that breaks off.
    EXPECT_EQ(backLength, 1000u);
}

} // namespace
