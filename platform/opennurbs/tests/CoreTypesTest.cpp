// UUID text, colour fractions and transforms.
#include "platform/opennurbs/ON_Core.h"

#include <gtest/gtest.h>

namespace
{

TEST(Uuid, TextIsUpperCaseHexWithDashesAndReadsBack)
{
    ON_UUID uuid;
    uuid.Data1 = 0x4ED7D4E4;
    uuid.Data2 = 0xE947;
    uuid.Data3 = 0x11D3;
    // The last eight bytes print in order, while Data1 to Data3 are numbers printed from their
    // highest digit.
    const std::uint8_t data4[8] = {0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0};
    std::copy(std::begin(data4), std::end(data4), uuid.Data4);
    EXPECT_EQ(ON_UuidToString(uuid), "4ED7D4E4-E947-11D3-BFE5-0010830122F0");
    EXPECT_EQ(ON_UuidFromString("4ed7d4e4-e947-11d3-bfe5-0010830122f0"), uuid);
    // One digit too few, then a character that is not hexadecimal: both must give the nil UUID,
    // not a partly read one.
    EXPECT_TRUE(ON_UuidFromString("4ED7D4E4-E947-11D3-BFE5-0010830122F").IsNil());
    EXPECT_TRUE(ON_UuidFromString("4ED7D4E4-E947-11D3-BFE5-0010830122FG").IsNil());
    EXPECT_EQ(ON_UuidToString(ON_nil_uuid), "00000000-0000-0000-0000-000000000000");
}

TEST(Colour, BytesAndFractionsAsStored)
{
    // Red is the lowest byte and alpha the highest, so 0x80FF3300 reads backwards as 00, 33, FF,
    // 80.
    const ON_Color colour(0x80FF3300u);
    EXPECT_EQ(colour.Red(), 0x00);
    EXPECT_EQ(colour.Green(), 0x33);
    EXPECT_EQ(colour.Blue(), 0xFF);
    EXPECT_EQ(colour.Alpha(), 0x80);
    // 0x33 is 51; the comparison is exact, so the fraction must come from dividing by 255.
    EXPECT_EQ(colour.FractionGreen(), 51.0 / 255.0);
    EXPECT_EQ(colour.FractionBlue(), 1.0);
    EXPECT_EQ(colour.FractionAlpha(), 128.0 / 255.0);
    EXPECT_EQ(ON_Color(0, 0x33, 0xFF, 0x80), colour);
}

TEST(Xform, IdentityWithinToleranceAndRowMajorProduct)
{
    ON_Xform nearly;
    // One entry is off by 5e-10, inside a tolerance of 1e-9 but outside 1e-10 and the default.
    nearly.m_xform[0][3] = 5e-10;
    EXPECT_TRUE(nearly.IsIdentity(1e-9));
    EXPECT_FALSE(nearly.IsIdentity(1e-10));
    EXPECT_FALSE(nearly.IsIdentity());
    EXPECT_TRUE(ON_Xform().IsIdentity());

    // Translation by (5, 0, 0) times a scale by 2: points are scaled, then moved.
    ON_Xform move, scale;
    move.m_xform[0][3] = 5;
    scale.m_xform[0][0] = scale.m_xform[1][1] = scale.m_xform[2][2] = 2;
    const ON_Xform product = move * scale;
    const double expected[4][4] = {{2, 0, 0, 5}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(product.m_xform[i][j], expected[i][j]) << i << j;
    // In the other order the shift is scaled too: 2 * (x + 5) moves by 10, where 2 * x + 5 moves
    // by 5.
    const ON_Xform other = scale * move;
    EXPECT_EQ(other.m_xform[0][3], 10.0);
}

} // namespace
