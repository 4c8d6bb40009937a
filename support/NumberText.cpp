#include "support/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace support
{

namespace
{

// The general conversion: C's "%.<precision>g" (to_chars is specified to print exactly that)
// with the exponent widened to three digits. out has room for 64 characters.
char* write_g_general(char* out, double value, int precision)
{
    char buf[64];
    if (precision < 0)
        precision = 6;
    if (precision > 40)
        precision = 40; // more digits than a double holds would only be noise
    const auto result =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    const char* end = result.ptr;
    // The exponent comes out with at least two digits ("e-05"); callers expect three.
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', end - buf));
    if (e == nullptr)
    {
        std::memcpy(out, buf, static_cast<std::size_t>(end - buf));
        return out + (end - buf);
    }
    const char* digits = e + 2; // after "e+" / "e-"
    std::memcpy(out, buf, static_cast<std::size_t>(digits - buf));
    out += digits - buf;
    for (auto count = end - digits; count < 3; ++count)
        *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(end - digits));
    return out + (end - digits);
}

constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

// Every power of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

// The six digits of a number from 100000 to 999999.
void writeSixDigits(char* out, unsigned n)
{
    const unsigned high = n / 10000, low = n % 10000;
    std::memcpy(out, kDigitPairs + 2 * high, 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(out + 4, kDigitPairs + 2 * (low % 100), 2);
}

} // namespace

char* write_g6(char* out, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
    if ((bits << 1) == 0)
    {
        // Zero, with its sign.
        if (bits != 0)
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    // |value| lies in [2^binary, 2^(binary + 1)); its decimal exponent is estimated from that
    // (floor(binary * log10(2)), exact over this range) and is the estimate or one more.
    const int binary = biasedExponent - 1023;
    int decimal = (binary * 78913) >> 18;
    // Scaling by 10^(5 - decimal) must be one exact power, so that the scaled value is one
    // correctly rounded operation away from the true one. Outside that range (subnormals,
    // infinities and NaN included) the general conversion does the work.
    if (decimal < 5 - kLargestExactPower || decimal + 1 > 5 + kLargestExactPower)
    {
        char buf[64];
        const char* end = write_g_general(buf, value, 6);
        std::memcpy(out, buf, static_cast<std::size_t>(end - buf));
        return out + (end - buf);
    }
    const double magnitude = std::fabs(value);
    auto scale = [magnitude](int power)
    {
        return power >= 0 ? magnitude * kExactPowersOfTen[power]
                          : magnitude / kExactPowersOfTen[-power];
    };
    double scaled = scale(5 - decimal);
    // Rounding is monotonic and 1e6 is a double, so this test is exact.
    if (scaled >= 1e6)
        scaled = scale(5 - ++decimal);
    auto n = static_cast<unsigned>(scaled);
    // Exact: scaled is below 2^20, so its fraction needs no more bits than it has.
    const double fraction = scaled - n;
    if (fraction > 0.5)
        ++n;
    else if (fraction == 0.5)
    {
        // The scaled value is a half, but the true one may lie on either side of it: the
        // rounding error of one product or quotient is itself a double, and fma gives it
        // exactly. A true half goes to the even neighbour, as printf's does.
        const int power = 5 - decimal;
        const double above = power >= 0 ? std::fma(magnitude, kExactPowersOfTen[power], -scaled)
                                        : std::fma(-scaled, kExactPowersOfTen[-power], magnitude);
        if (above > 0 || (above == 0 && (n & 1) != 0))
            ++n;
    }
    if (n == 1000000)
    {
        // 9.999995 and its kin round up into a new digit.
        n = 100000;
        ++decimal;
    }

    char digits[8];
    writeSixDigits(digits, n);
    int significant = 6;
    while (digits[significant - 1] == '0')
        --significant;

    if (std::signbit(value))
        *out++ = '-';
    if (decimal < -4 || decimal >= 6)
    {
        *out++ = digits[0];
        if (significant > 1)
        {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(significant - 1));
            out += significant - 1;
        }
        *out++ = 'e';
        *out++ = decimal < 0 ? '-' : '+';
        // Within the range above the exponent has at most two digits.
        *out++ = '0';
        std::memcpy(out, kDigitPairs + 2 * (decimal < 0 ? -decimal : decimal), 2);
        return out + 2;
    }
    if (decimal >= 0)
    {
        const int whole = decimal + 1;
        std::memcpy(out, digits, static_cast<std::size_t>(whole));
        out += whole;
        if (significant > whole)
        {
            *out++ = '.';
            std::memcpy(out, digits + whole, static_cast<std::size_t>(significant - whole));
            out += significant - whole;
        }
        return out;
    }
    // 0.0001 to 0.1: "0.", the leading zeros, then the digits.
    *out++ = '0';
    *out++ = '.';
    for (int zeros = -decimal - 1; zeros > 0; --zeros)
        *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(significant));
    return out + significant;
}

void append_g(std::string& out, double value, int precision)
{
    char buf[64];
    const char* end = write_g_general(buf, value, precision);
    out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string format_g(double value, int precision)
{
    std::string out;
    append_g(out, value, precision);
    return out;
}

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text from_chars should see: blanks around it removed, and one leading '+' (which C
// accepts and from_chars does not) dropped. Empty when nothing is left or a second sign follows.
std::optional<std::string_view> number_body(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<double> parse_double(std::string_view input)
{
    const auto body = number_body(input);
    if (!body)
        return std::nullopt;
    const std::string_view text = *body;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Out of range: C gives +/-HUGE_VAL on overflow and a tiny value or zero on underflow.
        // from_chars leaves value untouched, so decide by the exponent's sign.
        const bool negative = text.front() == '-';
        const auto ePos = text.find_first_of("eE");
        const bool tiny =
            ePos != std::string_view::npos && ePos + 1 < text.size() && text[ePos + 1] == '-';
        if (result.ptr != text.data() + text.size())
            return std::nullopt;
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<long long> parse_int(std::string_view input)
{
    const auto body = number_body(input);
    if (!body)
        return std::nullopt;
    const std::string_view text = *body;
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace support
