// Primitives, counts and strings of the archive format.
#include "ArchiveFailure.h"
#include "ByteStream.h"

#include "platform/mfc/Archive.h"

#include <gtest/gtest.h>

#include <string>

namespace mfc::test
{
namespace
{

const CClassRegistry kNoClasses;

// Each call builds a new archive over the bytes, so reads start at position 0 whatever earlier
// calls did. The plain function pointer admits only lambdas without captures.
CArchiveException::Cause FailureOf(const std::vector<std::uint8_t>& bytes, void (*read)(CArchive&))
{
    CArchive ar(bytes, kNoClasses);
    return ArchiveFailureOf([&] { read(ar); });
}

TEST(ArchivePrimitives, LittleEndianValuesOfEveryWidth)
{
    // Each row is stored low byte first, so 0x34, 0x12 must come back as 0x1234. One archive reads
    // the rows in this order, so a read of the wrong width would shift all that follow.
    const std::vector<std::uint8_t> bytes = {
        0x01,                                           // u8
        0x34, 0x12,                                     // u16
        0x78, 0x56, 0x34, 0x12,                         // u32
        0xFE, 0xFF, 0xFF, 0xFF,                         // i32 -2
        0x00, 0x80,                                     // i16 -32768
        0x00, 0x00, 0x80, 0x3F,                         // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF, // double -1.0
        0x21, 0x43, 0x65, 0x87, 0x09, 0xBA, 0xDC, 0xFE, // u64
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, // time, most negative
    };
    CArchive ar(bytes, kNoClasses);
    EXPECT_EQ(ar.ReadValue<std::uint8_t>(), 0x01);
    EXPECT_EQ(ar.ReadValue<std::uint16_t>(), 0x1234);
    EXPECT_EQ(ar.ReadValue<std::uint32_t>(), 0x12345678u);
    EXPECT_EQ(ar.ReadValue<std::int32_t>(), -2);
    std::int16_t shortValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    // Goes through operator>> instead of ReadValue, so both ways of reading are tried on one
    // stream.
    ar >> shortValue >> floatValue >> doubleValue;
    EXPECT_EQ(shortValue, -32768);
    EXPECT_EQ(floatValue, 1.0f);
    EXPECT_EQ(doubleValue, -1.0);
    EXPECT_EQ(ar.ReadValue<std::uint64_t>(), 0xFEDCBA0987654321ull);
    // Only the top bit of the eight bytes is set, which shows that a time is read as a signed
    // 64-bit number.
    EXPECT_EQ(ar.ReadTime(), INT64_MIN);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    EXPECT_TRUE(ar.IsLoading());
}

TEST(ArchivePrimitives, CountsInBothForms)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t count;
    };
    // A word below 0xFFFF is the count itself, and 0xFFFF says that a 32-bit count follows. The
    // count 0xFFFF therefore needs the long form, although it would fit a word.
    const Case cases[] = {
        {{0x05, 0x00}, 5},
        {{0xFE, 0xFF}, 0xFFFE},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 0xFFFF},
        {{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, 0x10000},
    };
    for (const Case& c : cases)
    {
        CArchive ar(c.bytes, kNoClasses);
        EXPECT_EQ(ar.ReadCount(), c.count);
        EXPECT_EQ(ar.GetBytesLeft(), 0u);
    }
}

TEST(ArchivePrimitives, StringsInEveryLengthForm)
{
    struct Case
    {
        const char* name;
        ByteStream bytes;
        std::wstring expected;
    };
    // A length byte of 0xFF moves on to a word, and a word of 0xFFFF to a dword: 0xFF, 0x00, 0x01
    // gives 256. The word 0xFFFE marks UTF-16 instead, after which the length starts again at its
    // byte form. UTF-16 lengths count 16-bit units, so the surrogate pair and "!" are stored as
    // length 3.
    const Case cases[] = {
        {"empty", ByteStream()({0x00}), L""},
        {"byte length", ByteStream()({0x03}).text("ABC"), L"ABC"},
        {"byte length, longest", ByteStream()({0xFE}).repeat({'x'}, 254), std::wstring(254, L'x')},
        {"word length, shortest", ByteStream()({0xFF, 0xFF, 0x00}).repeat({'y'}, 255),
         std::wstring(255, L'y')},
        {"word length", ByteStream()({0xFF, 0x00, 0x01}).repeat({'a'}, 256),
         std::wstring(256, L'a')},
        {"dword length",
         ByteStream()({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}).repeat({'b'}, 65536),
         std::wstring(65536, L'b')},
        {"8-bit text is Windows-1252", ByteStream()({0x04, 0x80, 0xE9, 0x9F, 0x41}),
         L"\u20AC\u00E9\u0178A"},
        {"utf-16, byte length", ByteStream()({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0xE9, 0x00}),
         L"A\u00E9"},
        {"utf-16 surrogate pair joined",
         ByteStream()({0xFF, 0xFE, 0xFF, 0x03, 0x3D, 0xD8, 0x00, 0xDE, 0x21, 0x00}),
         L"\U0001F600!"},
        {"utf-16, word length",
         ByteStream()({0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01}).repeat({0x41, 0x04}, 256),
         std::wstring(256, L'\u0441')},
        {"utf-16, dword length",
         ByteStream()({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})
             .repeat({0x7A, 0x00}, 65536),
         std::wstring(65536, L'z')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Plain auto copies the vector, which is needed because the case is const and a byte is
        // added below.
        auto bytes = c.bytes.data();
        bytes.push_back(0x5A); // the next field must be where the string ends
        CArchive ar(bytes, kNoClasses);
        EXPECT_EQ(ar.ReadString(), c.expected);
        EXPECT_EQ(ar.ReadValue<std::uint8_t>(), 0x5A);
    }
}

TEST(ArchivePrimitives, LengthsBeyondTheDataFailWithEndOfFile)
{
    // The rows announce 5 bytes with 2 present, 0x7FFFFFFF bytes with 1 present, 0xFFFFFFFF UTF-16
    // units with none, and 2 units with 3 of their 4 bytes. The third length no longer fits 32
    // bits once doubled to bytes.
    const std::vector<std::uint8_t> cases[] = {
        {0x05, 'A', 'B'},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'A'},
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42},
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(FailureOf(bytes, [](CArchive& ar) { ar.ReadString(); }),
                  CArchiveException::endOfFile);
}

TEST(ArchivePrimitives, ShortReadThrowsAndConsumesNothing)
{
    const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03};
    CArchive ar(bytes, kNoClasses);
    EXPECT_THROW(ar.ReadValue<std::uint32_t>(), CArchiveException);
    // The failed read must leave the position alone, so the next two-byte read still finds 0x01,
    // 0x02.
    EXPECT_EQ(ar.GetPosition(), 0u);
    EXPECT_EQ(ar.ReadValue<std::uint16_t>(), 0x0201);
    EXPECT_EQ(FailureOf(bytes, [](CArchive& a) { a.Skip(4); }), CArchiveException::endOfFile);
    EXPECT_EQ(FailureOf(bytes, [](CArchive& a) { a.EnsureAvailable(2, 2); }),
              CArchiveException::endOfFile);
    // The product is (2^32 - 1) * (2^32 + 1) = 2^64 - 1, the largest 64-bit value, so adding a
    // position to it would wrap round.
    EXPECT_EQ(
        FailureOf(bytes, [](CArchive& a) { a.EnsureAvailable(0xFFFFFFFFull, 0x100000001ull); }),
        CArchiveException::endOfFile);
    // Three elements of one byte fill the data exactly, and the limit itself is allowed.
    EXPECT_EQ(FailureOf(bytes, [](CArchive& a) { a.EnsureAvailable(3, 1); }),
              CArchiveException::none);
}

} // namespace
} // namespace mfc::test
