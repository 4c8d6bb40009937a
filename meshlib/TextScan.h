#pragma once
// Reading numbers from the front of a text as C's "%f" and "%d" would, without the locale:
// blanks are skipped, one '+' is accepted, and a text that holds no number leaves the
// position where it was.
#include <charconv>
#include <climits>

namespace kyvgeo
{

inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline const char* skip_blanks(const char* p, const char* end)
{
    while (p < end && is_blank(*p))
        ++p;
    return p;
}

// Reads one number at p (after blanks); on success moves p past it.
inline bool scan_float(const char*& p, const char* end, float& out)
{
    const char* q = skip_blanks(p, end);
    if (q < end && *q == '+' && q + 1 < end && *(q + 1) != '-')
        ++q;
    float value;
    auto result = std::from_chars(q, end, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone here; C gives the nearest: 0 or infinity.
        const char* e = q;
        while (e < result.ptr && *e != 'e' && *e != 'E')
            ++e;
        bool tiny = e + 1 < result.ptr && e[1] == '-';
        value = tiny ? 0.0f : __builtin_huge_valf();
        if (*q == '-')
            value = -value;
    }
    else if (result.ec != std::errc())
        return false;
    out = value;
    p = result.ptr;
    return true;
}

// Reads up to `count` numbers in a row into out; returns how many were read.
inline int scan_floats(const char*& p, const char* end, float* out, int count)
{
    int n = 0;
    while (n < count && scan_float(p, end, out[n]))
        ++n;
    return n;
}

// Reads one decimal integer at p (after blanks); values beyond int stop at its ends.
inline bool scan_int(const char*& p, const char* end, int& out)
{
    const char* q = skip_blanks(p, end);
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-'))
        negative = *q++ == '-';
    if (q >= end || *q < '0' || *q > '9')
        return false;
    long long value = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q)
        if (value <= INT_MAX)
            value = value * 10 + (*q - '0');
    if (negative)
        value = -value;
    out = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
    p = q;
    return true;
}

} // namespace kyvgeo
