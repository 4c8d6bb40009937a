#pragma once
// Number formatting and parsing that never consults the locale.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support
{

// Appends value as C's "%.<precision>g" would print it, except that the exponent has at
// least three digits ("1e-005", "1.23457e+006"). Negative zero prints "-0"; infinities
// print "inf"/"-inf" and NaN prints "nan" (or "-nan").
void append_g(std::string& out, double value, int precision = 6);

// The same as a new string.
std::string format_g(double value, int precision = 6);

// Room that write_g6 needs at out. The text is at most 13 characters ("-1.23457e+308"); the
// rest is scratch, overwritten by whatever follows.
inline constexpr std::size_t kG6Room = 16;

// Writes value as append_g(out, value) does with six significant digits, byte for byte, at
// out (kG6Room characters of room) and returns the end of the text. Meant for writers of millions
// of numbers: the usual magnitudes (1e-17 to 1e27) are rounded exactly with a few machine
// operations instead of the general conversion, which is kept for the rest.
char* write_g6(char* out, double value);

// Parses the whole text as a number in C syntax ("1.5", "-2e-3", "inf", "nan"); leading and
// trailing white space is allowed, anything else makes the result empty.
std::optional<double> parse_double(std::string_view text);

// Parses the whole text as a decimal integer (optional sign, leading/trailing white space
// allowed); empty on anything else or on overflow.
std::optional<long long> parse_int(std::string_view text);

} // namespace support
