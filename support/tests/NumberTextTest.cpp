#include "support/NumberText.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using namespace support;

namespace
{

std::string fastG6(double value)
{
    char buf[kG6Room];
    return std::string(buf, write_g6(buf, value));
}

// C's own "%.6g" with the exponent widened to three digits: a second reference, apart from
// the one append_g is built on.
std::string printfG6(double value)
{
    char buf[64];
    const int length = std::snprintf(buf, sizeof buf, "%.6g", value);
    std::string text(buf, static_cast<std::size_t>(length));
    const auto e = text.find('e');
    if (e != std::string::npos && text.size() - (e + 2) < 3)
        text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    return text;
}

double fromBits(std::uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

// Values where a six-digit rounding is easy to get wrong, in every binade and decade.
std::vector<double> hardCases()
{
    std::vector<double> values;
    auto withNeighbours = [&](double value)
    {
        double below = value, above = value;
        for (int i = 0; i < 3; ++i)
        {
            below = std::nextafter(below, -HUGE_VAL);
            above = std::nextafter(above, HUGE_VAL);
            values.push_back(below);
            values.push_back(above);
        }
        values.push_back(value);
    };
    std::mt19937_64 random(48);
    for (int decade = -330; decade <= 310; ++decade)
    {
        // Powers of ten, the halfway points around them and the values that round up into a
        // new digit (9.999995e..), with their neighbours.
        const std::string exponent = "e" + std::to_string(decade);
        for (const char* mantissa :
             {"1", "9.999995", "9.9999949999999", "9.99999500000001", "1.000005", "5", "4.999995"})
            withNeighbours(std::strtod((mantissa + exponent).c_str(), nullptr));
        // Decimal halfway points d.ddddd5 of random digits.
        for (int i = 0; i < 8; ++i)
        {
            const unsigned digits = 100000 + static_cast<unsigned>(random() % 900000);
            const std::string text = std::to_string(digits) + "5e" + std::to_string(decade - 6);
            withNeighbours(std::strtod(text.c_str(), nullptr));
        }
    }
    // Every binade: its powers of two with neighbours.
    for (int binary = -1074; binary <= 1023; ++binary)
        withNeighbours(std::ldexp(1.0, binary));
    // True halves, held exactly: M / 2^j whose decimal form has seven digits ending in 5,
    // so that printf must round half to even (2^-9 = 0.001953125, 79/64 = 1.234375).
    for (int j = 1; j <= 10; ++j)
    {
        const std::uint64_t five = static_cast<std::uint64_t>(std::pow(5.0, j));
        const std::uint64_t first = 1000000 / five + 1, span = 10000000 / five - first + 1;
        for (int i = 0; i < 1000; ++i)
        {
            const std::uint64_t m = (first + random() % span) | 1;
            if (m % 5 != 0 && m * five < 10000000)
                for (int shift : {0, 10, 20, 30, 60})
                    values.push_back(std::ldexp(static_cast<double>(m), shift - j));
        }
    }
    // Whole numbers of seven digits ending in 5 (ties), and scaled by powers of ten.
    for (std::uint64_t n = 1000005; n < 10000000; n += 10 * 97)
        for (double scale : {1.0, 10.0, 1e3, 1e9})
            values.push_back(static_cast<double>(n) * scale);
    // Subnormals and the ends of the range.
    for (double value : {DBL_MIN, DBL_MAX, DBL_TRUE_MIN, fromBits(0x000fffffffffffff),
                         fromBits(0x0008000000000000)})
        withNeighbours(value);
    for (int i = 0; i < 2000; ++i)
        values.push_back(fromBits(random() & 0x000fffffffffffff));
    // Zeros, infinities and NaNs of both signs.
    for (double value : {0.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), fromBits(0x7ff0000000000001)})
    {
        values.push_back(value);
        values.push_back(-value);
    }
    // Small whole numbers and the simple fractions that CAD data are full of.
    for (int i = -2000; i <= 2000; ++i)
    {
        values.push_back(i);
        values.push_back(i / 8.0);
        values.push_back(i * 0.001);
        values.push_back(i / 999.0);
    }
    return values;
}

} // namespace

TEST(NumberText, FormatsLikePercentGWithThreeExponentDigits)
{
    struct Case
    {
        double value;
        int precision;
        const char* expected;
    };
    const Case cases[] = {
        {0.00001, 6, "1e-005"},
        {0.0001, 6, "0.0001"},
        {123456.7, 6, "123457"},
        {1e6, 6, "1e+006"},
        {1234567.0, 6, "1.23457e+006"},
        {-0.0, 6, "-0"},
        {0.0, 6, "0"},
        {-0.5, 6, "-0.5"},
        {999999.5, 6, "1e+006"}, // rounds up into a new digit and switches to exponent form
        {9.9999996, 6, "10"},
        {1e-300, 6, "1e-300"},
        {1.5e300, 6, "1.5e+300"},
        {3.14159265358979, 3, "3.14"},
        {3.14159265358979, 0, "3"},
        {0.1, 17, "0.10000000000000001"},
        {std::numeric_limits<double>::infinity(), 6, "inf"},
        {-std::numeric_limits<double>::infinity(), 6, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_g(c.value, c.precision), c.expected) << c.value;

    std::string out = "v ";
    append_g(out, 2.5);
    EXPECT_EQ(out, "v 2.5");
}

TEST(NumberText, ParsesWholeTextOnly)
{
    EXPECT_EQ(parse_double(" 1.5 "), 1.5);
    EXPECT_EQ(parse_double("+2e-3"), 2e-3);
    EXPECT_EQ(parse_double("-0"), -0.0);
    EXPECT_TRUE(std::signbit(*parse_double("-0")));
    EXPECT_EQ(parse_double("1e-005"), 1e-5);
    EXPECT_EQ(parse_double("1e999"), HUGE_VAL);
    EXPECT_EQ(parse_double("1e-999"), 0.0);
    EXPECT_TRUE(std::isinf(*parse_double("-inf")));
    EXPECT_TRUE(std::isnan(*parse_double("nan")));
    for (const char* bad : {"", "  ", "1,5", "1.5x", "+-1", "abc", "1e"})
        EXPECT_FALSE(parse_double(bad).has_value()) << bad;

    EXPECT_EQ(parse_int("42"), 42);
    EXPECT_EQ(parse_int(" -7\n"), -7);
    EXPECT_EQ(parse_int("+9"), 9);
    for (const char* bad : {"", "4.2", "12a", "99999999999999999999", "--1"})
        EXPECT_FALSE(parse_int(bad).has_value()) << bad;
}

TEST(NumberText, SixDigitFormByHand)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.00001, "1e-005"},
        {0.0001, "0.0001"},
        {0.000123456789, "0.000123457"},
        {123456.7, "123457"},
        {999999.4, "999999"},
        {999999.5, "1e+006"},        // a true half: 999999 is odd, so up into a new digit
        {999998.5, "999998"},        // a true half that stays on the even digit
        {1234565.0, "1.23456e+006"}, // a true half, even
        {1234575.0, "1.23458e+006"}, // a true half, odd
        {0.001953125, "0.00195312"}, // 2^-9: a true half, even
        {0.005859375, "0.00585938"}, // 3 * 2^-9: a true half, odd
        {0.1234565, "0.123456"},     // just below its half as a double
        {0.2234565, "0.223457"},     // just above
        {9.9999996, "10"},
        {6.123233995736766e-17, "6.12323e-017"},
        {-1.5e22, "-1.5e+022"},
        {1e27, "1e+027"},
        {1.7976931348623157e308, "1.79769e+308"},
        {4.9406564584124654e-324, "4.94066e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fastG6(c.value), c.expected) << c.value;
}

TEST(NumberText, SixDigitFormMatchesTheGeneralOneOnHardCases)
{
    const std::vector<double> values = hardCases();
    EXPECT_GT(values.size(), 100000u);
    int mismatches = 0;
    for (double value : values)
    {
        const std::string fast = fastG6(value);
        if (fast != format_g(value) || fast != printfG6(value))
        {
            ADD_FAILURE() << std::hexfloat << value << ": " << fast << " against "
                          << format_g(value) << " and " << printfG6(value);
            if (++mismatches == 20)
                break;
        }
    }
}

// Millions of random doubles of every kind: random bits, values spread over the magnitudes
// that meshes hold, floats widened to double, whole numbers.
TEST(NumberText, SixDigitFormMatchesTheGeneralOneOnRandomValues)
{
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> decade(-20, 30);
    int mismatches = 0;
    constexpr int kCount = 4'000'000;
    for (int i = 0; i < kCount && mismatches < 20; ++i)
    {
        double value = 0;
        switch (i % 5)
        {
        case 0:
            value = fromBits(random());
            break;
        case 1:
            value = unit(random) * std::pow(10.0, decade(random));
            break;
        case 2:
            value = static_cast<float>(unit(random) * std::pow(10.0f, decade(random) / 4));
            break;
        case 3:
            value = static_cast<double>(static_cast<std::int64_t>(random()) >> (random() % 64));
            break;
        default:
            // Six or seven decimal digits, as text-based formats store them.
            value = std::round(unit(random) * 1e7) * std::pow(10.0, decade(random) - 7);
            break;
        }
        const std::string fast = fastG6(value);
        // printf is slower still: it checks every eighth value.
        if (fast != format_g(value) || (i % 8 == 0 && fast != printfG6(value)))
        {
            ++mismatches;
            ADD_FAILURE() << std::hexfloat << value << ": " << fast << " against "
                          << format_g(value) << " and " << printfG6(value);
        }
    }
}

TEST(NumberText, DecimalTextOfEveryLength)
{
    std::vector<std::uint32_t> values = {0, 1, 9, 10, 99, 100, 4294967295u};
    for (std::uint32_t power = 1; power <= 1000000000u / 10; power *= 10)
        for (std::uint32_t value : {power * 10 - 1, power * 10, power * 10 + 1})
            values.push_back(value);
    std::mt19937 random(17);
    for (int i = 0; i < 100000; ++i)
        values.push_back(static_cast<std::uint32_t>(random()) >> (random() % 32));
    for (std::uint32_t value : values)
    {
        char buf[20];
        std::memset(buf, '#', sizeof buf);
        const DecimalText text(value);
        char* end = text.write_to(buf + 2);
        ASSERT_EQ(std::string(buf + 2, end), std::to_string(value));
        ASSERT_EQ(text.size(), std::to_string(value).size());
        ASSERT_EQ(std::string(buf, 2), "##") << value;
    }
}
