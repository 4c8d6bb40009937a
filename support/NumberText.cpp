#include "support/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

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

using detail::kDigitPairs;

// Every power of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
// The decimal exponents whose six-digit scaling needs one exact power only.
constexpr int kLowestFastExponent = 5 - kLargestExactPower;
constexpr int kHighestFastExponent = 5 + kLargestExactPower;
// 10^e as the nearest double, e from kLowestFastExponent to kHighestFastExponent.
constexpr double kNearestPowersOfTen[] = {
    1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
    1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,  1e4,  1e5,  1e6,
    1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15, 1e16, 1e17, 1e18,
    1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27};
static_assert(std::size(kNearestPowersOfTen) == kHighestFastExponent - kLowestFastExponent + 1);

// The six digits of a number from 100000 to 999999 as characters in the low six bytes, first
// digit lowest, as they lie in memory once stored. Built in a register: stored byte by byte
// and loaded whole, they would stall the load.
std::uint64_t sixDigits(unsigned n)
{
    using detail::digit_pair;
    const unsigned high = n / 10000, low = n % 10000;
    return digit_pair(high) | digit_pair(low / 100) << 16 | digit_pair(low % 100) << 32;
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
    // |value| lies in [2^binary, 2^(binary + 1)); its decimal exponent is floor(binary *
    // log10(2)) (exact over this range) or one more, which a look at the nearest double to
    // the next power of ten tells almost always.
    const int binary = biasedExponent - 1023;
    int decimal = (binary * 78913) >> 18;
    // Scaling by 10^(5 - decimal) must be one exact power, so that the scaled value is one
    // correctly rounded operation away from the true one. Outside that range (subnormals,
    // infinities and NaN included) the general conversion does the work.
    if (decimal < kLowestFastExponent || decimal + 1 > kHighestFastExponent)
    {
        char buf[64];
        const char* end = write_g_general(buf, value, 6);
        std::memcpy(out, buf, static_cast<std::size_t>(end - buf));
        return out + (end - buf);
    }
    const double magnitude = std::fabs(value);
    decimal += magnitude >= kNearestPowersOfTen[decimal + 1 - kLowestFastExponent];
    auto scale = [magnitude](int power)
    {
        return power >= 0 ? magnitude * kExactPowersOfTen[power]
                          : magnitude / kExactPowersOfTen[-power];
    };
    double scaled = scale(5 - decimal);
    // The look above may err for values within an ulp of a negative power of ten, whose
    // double is not the power itself. Rounding is monotonic and 1e5 and 1e6 are doubles, so
    // these tests are exact.
    if (scaled >= 1e6) [[unlikely]]
        scaled = scale(5 - ++decimal);
    else if (scaled < 1e5) [[unlikely]]
        scaled = scale(5 - --decimal);
    auto n = static_cast<unsigned>(scaled);
    // Exact: scaled is below 2^20, so its fraction needs no more bits than it has.
    const double fraction = scaled - n;
    // Without a branch: for varied data the comparison is a coin toss.
    n += fraction > 0.5;
    if (fraction == 0.5) [[unlikely]]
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

    // The digits are stored in fixed runs of eight bytes, one move each; what lands past the
    // end is scratch within kG6Room.
    const std::uint64_t digits = sixDigits(n);
    // The last digit that is not 0 ends the text: '0' - '0' is the only zero byte.
    const std::uint64_t values = digits - 0x303030303030;
    const int significant = (63 - std::countl_zero(values)) / 8 + 1;
    auto store = [](char* at, std::uint64_t characters) { std::memcpy(at, &characters, 8); };

    *out = '-';
    out += std::signbit(value);
    if (decimal < -4 || decimal >= 6)
    {
        out[0] = static_cast<char>(digits);
        out[1] = '.';
        store(out + 2, digits >> 8);
        out += significant > 1 ? significant + 1 : 1;
        // Within the range above the exponent has at most two digits.
        const int size = decimal < 0 ? -decimal : decimal;
        out[0] = 'e';
        out[1] = decimal < 0 ? '-' : '+';
        out[2] = '0';
        std::memcpy(out + 3, kDigitPairs + 2 * size, 2);
        return out + 5;
    }
    if (decimal >= 0)
    {
        const int whole = decimal + 1;
        store(out, digits);
        if (significant <= whole)
            return out + whole;
        out[whole] = '.';
        store(out + whole + 1, digits >> (8 * whole));
        return out + significant + 1;
    }
    // 0.0001 to 0.1: "0.", the leading zeros, then the digits.
    std::memcpy(out, "0.000", 5);
    out += 2 + (-decimal - 1);
    store(out, digits);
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
