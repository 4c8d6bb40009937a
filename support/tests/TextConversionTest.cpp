#include "support/TextConversion.h"

#include <gtest/gtest.h>

using namespace support;

TEST(TextConversion, Utf8RoundTripsValidAndInvalidBytes)
{
    const std::string cases[] = {
        "",
        "plain ascii",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // 2-, 3- and 4-byte sequences
        "bad \xFF\xFE byte",                          // bytes that never start a sequence
        "cut \xE2\x82",                               // truncated sequence at the end
        "\xC0\xAF overlong / \xED\xA0\x80 surrogate", // overlong form, encoded surrogate
        "\xF4\x90\x80\x80 beyond U+10FFFF",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text) << text;
}

TEST(TextConversion, Utf8DecodesCodePointsAndEscapesInvalidBytes)
{
    EXPECT_EQ(utf8_to_wide("caf\xC3\xA9 \xF0\x9F\x98\x80"), std::wstring(L"caf\u00E9 \U0001F600"));
    // Each invalid byte is one escape character U+DC80..U+DCFF.
    EXPECT_EQ(utf8_to_wide("a\xFF"
                           "b\xC3"),
              std::wstring(L"a\xDCFF"
                           L"b\xDCC3"));
    // A lone surrogate that is not an escape cannot be written as UTF-8: U+FFFD.
    EXPECT_EQ(wide_to_utf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextConversion, Utf16JoinsAndSplitsSurrogatePairs)
{
    const std::u16string units = u"A\xD83D\xDE00"
                                 u"B";
    EXPECT_EQ(utf16_to_wide(units), std::wstring(L"A\U0001F600B"));
    EXPECT_EQ(wide_to_utf16(L"A\U0001F600B"), units);
    // A lone high surrogate stays as it is.
    EXPECT_EQ(utf16_to_wide(u"\xD83Dx"), std::wstring(L"\xD83Dx"));

    const std::uint8_t bytes[] = {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x7F}; // odd byte dropped
    EXPECT_EQ(utf16le_bytes_to_wide(bytes, sizeof bytes), std::wstring(L"A\U0001F600"));
}

TEST(TextConversion, EightBitCodePages)
{
    EXPECT_EQ(wide_to_latin1(L"\u00E9t\u00E9 \u20AC \U0001F600"), "\xE9t\xE9 ? ?");
    EXPECT_EQ(latin1_to_wide("\xE9\x80"), std::wstring(L"\u00E9\u0080"));
    EXPECT_EQ(cp1252_to_wide("\x80\x81\x9F\xA0\xFF"),
              std::wstring(L"\u20AC\u0081\u0178\u00A0\u00FF"));
}
