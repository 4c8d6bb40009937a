/*
 * Checks how CQuorinUUID turns sixteen bytes into text and back, how it orders values, where new
 * values come from and what it writes to an archive. One sample, held both as bytes and as text,
 * ties the formatting, parsing and archive tests together. Parsing reports failure through the nil
 * value, the same one a default-constructed object holds and for which IsValid() is false.
 */
#include "core/QuorinUUID.h"

#include "core/tests/support/MemoryArchive.h"
#include "support/UuidSource.h"

#include <gtest/gtest.h>

namespace
{

const CQuorinUUID::Bytes kSample = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const wchar_t* kSampleText = L"12345678-9abc-def0-0123-456789abcdef";

TEST(QuorinUUID, TextFormIsLowerCaseWithHyphens)
{
    CQuorinUUID uuid(kSample);
    EXPECT_EQ(uuid.ToString(), CQuorinString(kSampleText));
    // Sixteen bytes give 32 hex digits, and the four hyphens make 36.
    EXPECT_EQ(uuid.ToString().GetLength(), 36u);
    EXPECT_EQ(CQuorinUUID().ToString(), CQuorinString(L"00000000-0000-0000-0000-000000000000"));
    EXPECT_FALSE(CQuorinUUID().IsValid());
    EXPECT_TRUE(uuid.IsValid());
}

TEST(QuorinUUID, Parsing)
{
    struct Case
    {
        const wchar_t* text;
        bool givesSample; // false: gives the nil value
    };
    // Braces, capitals, leading blanks and hyphen placement don't matter, and text after the 32nd
    // digit is ignored. The nil cases include 31 digits followed by "g" or by the end, a second
    // brace, and blanks between the groups.
    const Case cases[] = {
        {L"12345678-9abc-def0-0123-456789abcdef", true},
        {L"{12345678-9ABC-DEF0-0123-456789ABCDEF}", true},
        {L"  \t\n{12345678-9abc-def0-0123-456789abcdef}", true},
        {L"123456789abcdef00123456789abcdef", true},
        {L"1234-5678-9abc-def0-0123-4567-89ab-cdef", true},
        {L"12345678-9abc-def0-0123-456789abcdef trailing text", true},
        {L"12345678-9abc-def0-0123-456789abcdeg", false},
        {L"12345678-9abc-def0-0123-456789abcde", false},
        {L"{{12345678-9abc-def0-0123-456789abcdef}", false},
        {L"x12345678-9abc-def0-0123-456789abcdef", false},
        {L"12345678 9abc def0 0123 456789abcdef", false},
        {L"", false},
    };
    for (const Case& c : cases)
    {
        CQuorinUUID parsed = CQuorinUUID::Parse(CQuorinString(c.text));
        EXPECT_EQ(parsed, c.givesSample ? CQuorinUUID(kSample) : CQuorinUUID())
            << CQuorinString(c.text).ToNarrow();
    }
}

TEST(QuorinUUID, OrderFollowsTheGroupsAsUnsignedNumbers)
{
    // The first group decides before the others, as an unsigned 32-bit number.
    CQuorinUUID low = CQuorinUUID::Parse(CQuorinString(L"7fffffff-ffff-ffff-ffff-ffffffffffff"));
    // As signed numbers 0x80000000 would be negative and sort below 0x7fffffff.
    CQuorinUUID high = CQuorinUUID::Parse(CQuorinString(L"80000000-0000-0000-0000-000000000000"));
    EXPECT_LT(low, high);
    CQuorinUUID a = CQuorinUUID::Parse(CQuorinString(L"00000001-0000-ffff-0000-000000000000"));
    CQuorinUUID b = CQuorinUUID::Parse(CQuorinString(L"00000001-0001-0000-0000-000000000000"));
    EXPECT_LT(a, b);
    // The fourth group decides, 0 against 1, although the last group of c is larger.
    CQuorinUUID c = CQuorinUUID::Parse(CQuorinString(L"00000001-0001-0000-0000-0000000000ff"));
    CQuorinUUID d = CQuorinUUID::Parse(CQuorinString(L"00000001-0001-0000-0001-000000000000"));
    EXPECT_LT(c, d);
}

TEST(QuorinUUID, NewValuesComeFromTheProcessSource)
{
    support::set_uuid_source(support::sequential_uuid_source(7));
    CQuorinUUID first = CQuorinUUID::CreateNew();
    CQuorinUUID second = CQuorinUUID::CreateNew();
    // The source is process-wide, so the counting one is removed before the last check and later
    // tests.
    support::set_uuid_source({});
    EXPECT_EQ(first.ToString(), CQuorinString(L"00000000-0000-4000-8000-000000000007"));
    EXPECT_EQ(second.ToString(), CQuorinString(L"00000000-0000-4000-8000-000000000008"));
    EXPECT_NE(CQuorinUUID::CreateNew(), CQuorinUUID::CreateNew());
}

TEST(QuorinUUID, WritesItsTextForm)
{
    quorin::test::MemoryArchive archive;
    ASSERT_TRUE(CQuorinUUID(kSample).Write(archive));
    // Stops the test here on a wrong count, since values()[0] needs an element.
    ASSERT_EQ(archive.values().size(), 1u);
    EXPECT_EQ(std::get<std::wstring>(archive.values()[0]), std::wstring(kSampleText));
}

} // namespace
