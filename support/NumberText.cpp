#include "support/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace support
{

void append_g(std::string& out, double value, int precision)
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
        out.append(buf, static_cast<std::size_t>(end - buf));
        return;
    }
    const char* digits = e + 2; // after "e+" / "e-"
    out.append(buf, static_cast<std::size_t>(digits - buf));
    for (auto count = end - digits; count < 3; ++count)
        out.push_back('0');
    out.append(digits, static_cast<std::size_t>(end - digits));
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
