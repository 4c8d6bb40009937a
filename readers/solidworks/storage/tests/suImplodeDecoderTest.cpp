// Imploded fixtures come from libstorm (tests/data/make_implode_fixtures.sh).
#include "readers/solidworks/storage/suImplodeDecoder.h"

#include "TestData.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

using solidworks::decodeImploded;
using solidworks::ImplodeStatus;
using namespace solidworks::test;

class ImplodeFixtures : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ImplodeFixtures, DecodesLibstormOutput)
{
    const std::vector<std::uint8_t> in = readData(GetParam());
    ASSERT_FALSE(in.empty());
    solidworks::DecodedBytes out;
    EXPECT_EQ(decodeImploded(in, out), ImplodeStatus::Complete);
    EXPECT_TRUE(std::ranges::equal(out, payload()));
}

INSTANTIATE_TEST_SUITE_P(LiteralModesAndDictionaries, ImplodeFixtures,
                         ::testing::Values("implode_binary_1024.bin", "implode_binary_2048.bin",
                                           "implode_binary_4096.bin", "implode_ascii_1024.bin",
                                           "implode_ascii_2048.bin", "implode_ascii_4096.bin"));

TEST(ImplodeDecoder, DecodesTheFormatsWorkedExample)
{
    // Two literals, then a copy of eleven bytes from two back.
    const std::vector<std::uint8_t> in = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
    solidworks::DecodedBytes out = {'>'};
    EXPECT_EQ(decodeImploded(in, out), ImplodeStatus::Complete);
    EXPECT_EQ(std::string(out.begin(), out.end()), ">AIAIAIAIAIAIA");
}

TEST(ImplodeDecoder, RefusesBadHeadersAndReferencesBeforeTheStart)
{
    struct Case
    {
        std::vector<std::uint8_t> in;
        ImplodeStatus expected;
    };
    const Case cases[] = {
        {{}, ImplodeStatus::InputEnded},
        {{0x00}, ImplodeStatus::InputEnded},
        {{0x00, 0x04}, ImplodeStatus::InputEnded},
        {{0x02, 0x04, 0x00}, ImplodeStatus::BadHeader},
        {{0x00, 0x03, 0x00}, ImplodeStatus::BadHeader},
        {{0x01, 0x07, 0x00}, ImplodeStatus::BadHeader},
        // A three-byte copy from one back as the very first thing.
        {{0x00, 0x04, 0x1F, 0x00}, ImplodeStatus::DistanceTooFar},
    };
    for (const Case& c : cases)
    {
        // Output already in the buffer belongs to someone else and is never copied from.
        solidworks::DecodedBytes out = {1, 2, 3, 4};
        EXPECT_EQ(decodeImploded(c.in, out), c.expected) << c.in.size();
        EXPECT_EQ(out, (solidworks::DecodedBytes{1, 2, 3, 4}));
    }
}

TEST(ImplodeDecoder, TruncationAtEveryLengthKeepsOnlyTrueBytes)
{
    for (const char* name : {"implode_ascii_1024.bin", "implode_binary_4096.bin"})
    {
        const std::vector<std::uint8_t> in = readData(name);
        for (std::size_t length = 0; length < in.size(); ++length)
        {
            solidworks::DecodedBytes out;
            const ImplodeStatus status = decodeImploded({in.data(), length}, out);
            ASSERT_EQ(status, ImplodeStatus::InputEnded) << name << " " << length;
            ASSERT_TRUE(isPrefixOfPayload(out)) << name << " " << length;
        }
    }
}

TEST(ImplodeDecoder, CorruptionAtEveryOffsetStaysInBounds)
{
    const std::vector<std::uint8_t> in = readData("implode_ascii_2048.bin");
    for (std::uint8_t mask : {0xFF, 0x10})
        for (std::size_t at = 0; at < in.size(); ++at)
        {
            std::vector<std::uint8_t> damaged = in;
            damaged[at] ^= mask;
            solidworks::DecodedBytes out;
            const ImplodeStatus status = decodeImploded(damaged, out);
            if (at < 2)
            {
                EXPECT_EQ(status, ImplodeStatus::BadHeader) << at;
            }
            // Every bit pattern decodes to some symbol, so damage shows as different data,
            // a reference too far back or an early or missing end; never as more output than
            // the bits could describe (a copy of at most 518 bytes takes at least 5 bits).
            EXPECT_LE(out.size(), (in.size() * 8 / 5 + 1) * 518) << at;
        }
}

} // namespace
