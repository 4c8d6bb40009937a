/*
 * Converts between byte encodings and wide text, where each wchar_t holds one code point. Input
 * that does not decode is carried along rather than rejected: utf8_to_wide turns each bad byte
 * into a code point from U+DC80 to U+DCFF, and wide_to_utf8 turns it back, so the two must agree
 * on kEscapeBase. UTF-16 bytes are first assembled into units and then share the pair joining of
 * utf16_to_wide. The 8-bit conversions map position by position, so their output is as long as
 * their input.
 */
#include "support/TextConversion.h"

#include "support/ByteReader.h"

namespace support
{
namespace
{

constexpr char32_t kReplacement = 0xFFFD;
// For example, a stray byte 0xE9 becomes U+DCE9. These values lie in the low-surrogate range,
// which valid UTF-8 never yields, so an escape cannot be mistaken for decoded text.
constexpr char32_t kEscapeBase = 0xDC00; // byte b (0x80..0xFF) escapes to U+DC00 + b

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Encodes whatever it is given, so callers must have replaced surrogates and values past U+10FFFF.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Windows-1252 0x80..0x9F; the unassigned bytes keep their C1 value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::wstring utf8_to_wide(std::string_view text)
{
    std::wstring out;
    // Each wide character uses up at least one byte, so this is room enough.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char c = p[i];
        if (c < 0x80)
        {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // The lead byte sets the length, the first payload bits and the smallest value that length
        // may encode. C0, C1, F5 and above, and bare continuation bytes match no branch, leaving
        // len at 0, which marks them invalid.
        if (c >= 0xC2 && c <= 0xDF)
        {
            len = 2, cp = c & 0x1F, minimum = 0x80;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            len = 3, cp = c & 0x0F, minimum = 0x800;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            len = 4, cp = c & 0x07, minimum = 0x10000;
        }
        // The length is checked against the end first, so a sequence cut short is never read past
        // the text.
        bool valid = len != 0 && i + len <= n;
        for (std::size_t k = 1; valid && k < len; ++k)
        {
            if (!isContinuation(p[i + k]))
                valid = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not valid UTF-8.
        if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (valid)
        {
            out.push_back(static_cast<wchar_t>(cp));
            i += len;
        }
        else
        {
            // Just one byte is consumed, so the bytes after it are examined afresh. E2 82 41
            // becomes U+DCE2, U+DC82 and 'A': the letter is not swallowed by the broken sequence.
            out.push_back(static_cast<wchar_t>(kEscapeBase + c));
            ++i;
        }
    }
    return out;
}

std::string wide_to_utf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        const auto cp = static_cast<char32_t>(wc);
        // Must come before the surrogate test, whose range includes the escapes; otherwise they
        // would turn into U+FFFD and the original bytes would be lost.
        if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF)
            out.push_back(static_cast<char>(cp - kEscapeBase));
        else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            appendUtf8(out, kReplacement);
        else
            appendUtf8(out, cp);
    }
    return out;
}

std::wstring utf16_to_wide(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment below
            // skips the low half.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out.push_back(static_cast<wchar_t>(cp));
            ++i;
        }
        else
        {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::wstring utf16le_bytes_to_wide(const std::uint8_t* bytes, std::size_t byteCount)
{
    std::u16string units(byteCount / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(load_u16_le(bytes + 2 * i));
    return utf16_to_wide(units);
}

std::u16string wide_to_utf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        auto cp = static_cast<char32_t>(wc);
        if (cp > 0x10FFFF)
            cp = kReplacement;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00. Lone surrogates take the other branch unchanged.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string wide_to_latin1(std::wstring_view text)
{
    // Filled with '?' beforehand, so the loop writes just the characters that fit.
    std::string out(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto cp = static_cast<char32_t>(text[i]);
        if (cp <= 0xFF)
            out[i] = static_cast<char>(cp);
    }
    return out;
}

std::wstring latin1_to_wide(std::string_view text)
{
    std::wstring out(text.size(), L'\0');
    // Through unsigned char first: where char is signed, 0xE9 would otherwise widen to a negative
    // value instead of U+00E9.
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return out;
}

std::wstring cp1252_to_wide(std::string_view text)
{
    std::wstring out(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        out[i] = (c >= 0x80 && c <= 0x9F) ? static_cast<wchar_t>(kCp1252High[c - 0x80])
                                          : static_cast<wchar_t>(c);
    }
    return out;
}

} // namespace support
