// The field forms every display-list record shares, against hand-assembled bytes.
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/archive/suSerialClasses.h"

#include "platform/mfc/tests/ArchiveFailure.h"
#include "platform/mfc/tests/ByteStream.h"

#include <gtest/gtest.h>

namespace
{

using mfc::CArchive;
using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using mfc::test::ByteStream;

// The values are written in one run and read back in the same order, so a form that takes the
// wrong number of bytes also upsets the checks after it.
TEST(FieldRead, EachFormInStreamOrder)
{
    ByteStream s;
    s.u32(0x3FC00000);                                             // float 1.5
    // A double is stored low word first, so the word with sign and exponent comes second.
    s.u32(0).u32(0xC0040000);                                      // double -2.5
    s.u32(0).u32(0x3FF00000).u32(0).u32(0x40000000).u32(0).u32(0); // point (1, 2, 0)
    s.u32(0).u32(0xBFF00000).u32(0).u32(0).u32(0).u32(0x40080000); // vector (-1, 0, 3)
    // The first half is a signed 16-bit value: 0xFFFE is -2.
    s.u16(0xFFFE).u32(0x3F000000);                                 // width pair (-2, 0.5)
    // Low word first: 0x12345678 plus 1 x 2^32.
    s.u32(0x12345678).u32(0x00000001);                             // time 0x112345678 s
    // A count normally takes 16 bits; 0xFFFF announces a 32-bit count behind it, needed here
    // because 65536 does not fit in 16 bits.
    s.u16(7).u16(0xFFFF).u32(0x00010000);                          // counts 7 and 65536
    s.u16(0);                                                      // null object
    CArchive ar(s.data(), suSerialClasses());
    EXPECT_EQ(suReadFloat(ar), 1.5f);
    EXPECT_EQ(suReadDouble(ar), -2.5);
    EXPECT_EQ(suReadPoint(ar), (suPoint3{1, 2, 0}));
    EXPECT_EQ(suReadVector(ar), (suVector3{-1, 0, 3}));
    EXPECT_EQ(suReadWidthPair(ar), (suWidthPair{-2, 0.5f}));
    EXPECT_EQ(suReadTime(ar), 0x112345678);
    EXPECT_EQ(suReadCount(ar), 7u);
    EXPECT_EQ(suReadCount(ar), 65536u);
    EXPECT_EQ(suReadObject(ar), nullptr);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(FieldRead, EachFormFailsOneByteShort)
{
    // Byte length of each form beside its reader; the lambdas drop the values, since the test
    // looks at lengths alone.
    const struct
    {
        std::size_t bytes;
        void (*read)(CArchive&);
    } forms[] = {
        {4, [](CArchive& ar) { suReadFloat(ar); }},
        {8, [](CArchive& ar) { suReadDouble(ar); }},
        {24, [](CArchive& ar) { suReadPoint(ar); }},
        {24, [](CArchive& ar) { suReadVector(ar); }},
        {6, [](CArchive& ar) { suReadWidthPair(ar); }},
        {8, [](CArchive& ar) { suReadTime(ar); }},
    };
    for (const auto& form : forms)
    {
        // Zero bytes are readable in all these forms, so the missing byte is the one possible
        // cause of the failure below.
        const std::vector<std::uint8_t> exact(form.bytes, 0);
        CArchive whole(exact, suSerialClasses());
        EXPECT_EQ(ArchiveFailureOf([&] { form.read(whole); }), CArchiveException::none);
        EXPECT_EQ(whole.GetBytesLeft(), 0u);
        const std::vector<std::uint8_t> shorter(form.bytes - 1, 0);
        CArchive cut(shorter, suSerialClasses());
        EXPECT_EQ(ArchiveFailureOf([&] { form.read(cut); }), CArchiveException::endOfFile)
            << form.bytes;
    }
}

} // namespace
