#pragma once
// Number formatting and parsing that never consults the locale.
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

// Parses the whole text as a number in C syntax ("1.5", "-2e-3", "inf", "nan"); leading and
// trailing white space is allowed, anything else makes the result empty.
std::optional<double> parse_double(std::string_view text);

// Parses the whole text as a decimal integer (optional sign, leading/trailing white space
// allowed); empty on anything else or on overflow.
std::optional<long long> parse_int(std::string_view text);

} // namespace support
