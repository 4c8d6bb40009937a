#pragma once
// Conversions between the text forms the suite meets: UTF-8 (narrow text, paths, argv),
// wide text (wchar_t, 32-bit here), UTF-16 (text inside binary files) and the 8-bit
// code pages of output files and old archives. None of them goes through the C locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support
{

// UTF-8 to wide text. Bytes that are not part of a valid UTF-8 sequence map to
// U+DC80..U+DCFF (one per byte), so that wide_to_utf8 gives the original bytes back.
std::wstring utf8_to_wide(std::string_view text);

// Wide text to UTF-8. U+DC80..U+DCFF become the single bytes they stand for; any other
// lone surrogate or value beyond U+10FFFF becomes U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

// UTF-16 to wide text, joining surrogate pairs. A lone surrogate is kept as its value.
std::wstring utf16_to_wide(std::u16string_view text);

// UTF-16 little-endian bytes (as stored in files) to wide text; an odd last byte is dropped.
std::wstring utf16le_bytes_to_wide(const std::uint8_t* bytes, std::size_t byteCount);

// Wide text to UTF-16, splitting characters beyond U+FFFF into surrogate pairs.
std::u16string wide_to_utf16(std::wstring_view text);

// Wide text to Latin-1: characters up to U+00FF are one byte each, anything beyond is '?'.
std::string wide_to_latin1(std::wstring_view text);

// Latin-1 bytes to wide text (every byte is the code point of the same value).
std::wstring latin1_to_wide(std::string_view text);

// Windows-1252 bytes to wide text (0x80..0x9F through the code page's table; its five
// unassigned bytes map to the C1 control of the same value).
std::wstring cp1252_to_wide(std::string_view text);

} // namespace support
