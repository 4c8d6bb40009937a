#pragma once
// Number formatting and parsing that never consults the locale.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace detail
{

inline constexpr char kDigitPairs[] = "00010203040506070809"
                                      "10111213141516171819"
                                      "20212223242526272829"
                                      "30313233343536373839"
                                      "40414243444546474849"
                                      "50515253545556575859"
                                      "60616263646566676869"
                                      "70717273747576777879"
                                      "80818283848586878889"
                                      "90919293949596979899";

// The two digits of a number below 100 as characters, the first in the low byte.
inline std::uint64_t digit_pair(unsigned value)
{
    std::uint16_t characters;
    std::memcpy(&characters, kDigitPairs + 2 * value, 2);
    return characters;
}

} // namespace detail

// The decimal digits of an unsigned number, made in registers and stored in one move of
// sixteen bytes (the room that write_to needs): for writers of millions of indices, which
// put one index several times on a line. Text built byte by byte in memory and then moved
// whole would stall the move.
class DecimalText
{
public:
    explicit DecimalText(std::uint32_t value)
    {
        using detail::digit_pair;
        // Ten digits, zeros in front, the first digit in the low byte; then the zeros shifted
        // out.
        const std::uint32_t high = value / 100000000, low = value % 100000000;
        const std::uint32_t upper = low / 10000, lower = low % 10000;
        const unsigned __int128 characters =
            digit_pair(high) | digit_pair(upper / 100) << 16 | digit_pair(upper % 100) << 32 |
            digit_pair(lower / 100) << 48 |
            static_cast<unsigned __int128>(digit_pair(lower % 100)) << 64;
        constexpr std::uint32_t kPowers[] = {10,      100,      1000,      10000,     100000,
                                             1000000, 10000000, 100000000, 1000000000};
        std::size_t length = 1;
        for (std::uint32_t power : kPowers)
            length += value >= power;
        m_length = length;
        m_characters = characters >> (8 * (10 - length));
    }

    std::size_t size() const { return m_length; }
    // Stores the digits at out (sixteen bytes of room; what follows them is scratch) and
    // returns their end.
    char* write_to(char* out) const
    {
        std::memcpy(out, &m_characters, sizeof m_characters);
        return out + m_length;
    }

private:
    unsigned __int128 m_characters;
    std::size_t m_length;
};

// Parses the whole text as a number in C syntax ("1.5", "-2e-3", "inf", "nan"); leading and
// trailing white space is allowed, anything else makes the result empty.
std::optional<double> parse_double(std::string_view text);

// Parses the whole text as a decimal integer (optional sign, leading/trailing white space
// allowed); empty on anything else or on overflow.
std::optional<long long> parse_int(std::string_view text);

} // namespace support
