#include "support/NumberText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace support;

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
