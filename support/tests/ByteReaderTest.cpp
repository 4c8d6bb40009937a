/*
 * Checks ByteReader and the free load, store and reverse functions against values worked out by
 * hand from one eight-byte array. The reader tests follow its position: successful reads advance
 * it, reads at a given offset do not depend on it, and failed calls leave it alone. The array is
 * constant, so the in-place reversals work on fresh copies.
 */
#include "support/ByteReader.h"

#include <gtest/gtest.h>
#include <vector>

using support::ByteReader;
using support::ByteReadError;

namespace
{

// Eight bytes whose values at each width are worked out by hand below.
const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};

} // namespace

TEST(ByteReader, LoadsEveryWidthInBothOrders)
{
    struct Case
    {
        const char* label;
        std::endian order;
        std::uint64_t u8, u16, u32, u64;
    };
    const Case cases[] = {
        {"little", std::endian::little, 0x01, 0x0201, 0x04030201, 0x8807060504030201},
        {"big", std::endian::big, 0x01, 0x0102, 0x01020304, 0x0102030405060788},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ByteReader reader(kBytes, c.order);
        EXPECT_EQ(reader.read_u8(), c.u8);
        // Each width is read from the start again, so that all the expected values begin with the
        // same first byte.
        reader.seek(0);
        EXPECT_EQ(reader.read_u16(), c.u16);
        reader.seek(0);
        EXPECT_EQ(reader.read_u32(), c.u32);
        EXPECT_EQ(reader.position(), 4u);
        EXPECT_EQ(reader.left(), 4u);
        reader.seek(0);
        EXPECT_EQ(reader.read_u64(), c.u64);
        EXPECT_TRUE(reader.at_end());
        // The reader stands at the end here, so these succeed only if they use the given offset
        // and not the position.
        EXPECT_EQ(reader.u16_at(0), c.u16);
        EXPECT_EQ(reader.u32_at(0), c.u32);
        EXPECT_EQ(reader.u64_at(0), c.u64);

        EXPECT_EQ(support::load<std::uint16_t>(kBytes.data(), c.order), c.u16);
        EXPECT_EQ(support::load<std::uint32_t>(kBytes.data(), c.order), c.u32);
        EXPECT_EQ(support::load<std::uint64_t>(kBytes.data(), c.order), c.u64);
        // Storing the loaded value in the same order must rebuild the original bytes, which ties
        // load and store together.
        std::vector<std::uint8_t> stored(8);
        support::store<std::uint64_t>(stored.data(), c.u64, c.order);
        EXPECT_EQ(stored, kBytes);
    }
    // Signed and floating values are the same bits.
    const std::vector<std::uint8_t> signedBytes = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
    // No order is given, and the expected values are little-endian: FE FF FF FF is 0xFFFFFFFE, or
    // -2, and 00 00 80 3F is 0x3F800000, the bits of 1.0f.
    ByteReader reader(signedBytes);
    EXPECT_EQ(reader.read_i32(), -2);
    EXPECT_EQ(reader.read_f32(), 1.0f);
    EXPECT_EQ(support::load_u32_be(signedBytes.data() + 4), 0x0000803Fu);
    EXPECT_EQ(support::load_u16_le(signedBytes.data() + 6), 0x3F80u);
}

TEST(ByteReader, ReadsPastTheEndFailWithoutMoving)
{
    // Six bytes with three skipped leave three, so each request for four below is one too many.
    ByteReader reader(std::span<const std::uint8_t>(kBytes).first(6));
    reader.skip(3);
    EXPECT_THROW(reader.read_u32(), ByteReadError);
    EXPECT_EQ(reader.position(), 3u);
    EXPECT_THROW(reader.read_bytes(4), ByteReadError);
    EXPECT_THROW(reader.skip(4), ByteReadError);
    EXPECT_THROW(reader.seek(7), ByteReadError);
    EXPECT_THROW(reader.u32_at(3), ByteReadError);
    // An offset this large makes offset + 2 wrap round to 1, so a bounds check written as that sum
    // would wrongly pass.
    EXPECT_THROW(reader.u16_at(SIZE_MAX), ByteReadError);
    EXPECT_EQ(reader.position(), 3u);
    EXPECT_EQ(reader.read_bytes(3).size(), 3u);
    EXPECT_THROW(reader.read_u8(), ByteReadError);
    try
    {
        reader.read_u16();
        FAIL();
    }
    catch (const ByteReadError& error)
    {
        // The text is compared whole: size asked for, offset and total length are all part of what
        // callers see.
        EXPECT_STREQ(error.what(), "read of 2 bytes at offset 6 runs past the end of 6 bytes");
    }
    ByteReader empty({});
    EXPECT_TRUE(empty.at_end());
    EXPECT_THROW(empty.read_u8(), ByteReadError);
}

TEST(ByteReader, ReversesWholeArrays)
{
    std::vector<std::uint8_t> bytes = kBytes;
    // The arguments after the data are the number of values and then the bytes in each: four of
    // two here, then two of four, then one of eight.
    support::reverse_values(bytes.data(), 4, 2);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 1, 4, 3, 6, 5, 0x88, 7}));
    bytes = kBytes;
    support::reverse_values(bytes.data(), 2, 4);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{4, 3, 2, 1, 0x88, 7, 6, 5}));
    bytes = kBytes;
    support::reverse_values(bytes.data(), 1, 8);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x88, 7, 6, 5, 4, 3, 2, 1}));
}
