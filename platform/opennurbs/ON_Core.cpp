/*
 * Compares, prints, parses and creates UUIDs, packs colours into 32 bits, and does the basic
 * vector and 4x4 matrix arithmetic. Parsing and creation both assemble a UUID from 16 bytes in the
 * order in which the printer writes them, so text and fields convert back and forth without loss.
 * Bad input is reported through the result: a nil UUID, or false with a zeroed vector. The
 * functions share no mutable state and can be called in any order.
 */
#include "platform/opennurbs/ON_Core.h"

#include "support/UuidSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void ON::Begin() {}

bool ON_IsValid(double x)
{
    // The unset marker is itself a finite double, so the finiteness test alone would let it
    // through.
    return std::isfinite(x) && x != ON_UNSET_VALUE;
}

bool ON_UUID::IsNil() const
{
    return *this == ON_nil_uuid;
}

bool operator==(const ON_UUID& a, const ON_UUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, 8) == 0;
}

bool operator<(const ON_UUID& a, const ON_UUID& b)
{
    // Fields are compared in printed order, so sorting agrees with sorting the upper-case text.
    // Only UUIDs that are equal under == are unordered here, as ordered containers need.
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

std::string ON_UuidToString(const ON_UUID& uuid)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    auto hex = [&](std::uint64_t value, int digits)
    {
        // Starts at the highest digit and so keeps leading zeros: 0xAB with four digits gives
        // 00AB.
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            text += kDigits[(value >> shift) & 0xF];
    };
    hex(uuid.Data1, 8);
    text += '-';
    hex(uuid.Data2, 4);
    text += '-';
    hex(uuid.Data3, 4);
    text += '-';
    for (int i = 0; i < 8; ++i)
    {
        if (i == 2)
            text += '-';
        hex(uuid.Data4[i], 2);
    }
    return text;
}

ON_UUID ON_UuidFromString(const std::string& text)
{
    std::uint8_t bytes[16];
    int count = 0;
    int pending = -1;
    for (char c : text)
    {
        // Dashes are skipped wherever they stand, so text without them parses too; braces or
        // spaces give nil.
        if (c == '-')
            continue;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return ON_nil_uuid;
        if (pending < 0)
            pending = digit;
        else
        {
            if (count == 16)
                return ON_nil_uuid;
            bytes[count++] = static_cast<std::uint8_t>(pending * 16 + digit);
            pending = -1;
        }
    }
    // Rejects short text and an odd digit count, where a high half is still waiting for its
    // partner.
    if (count != 16 || pending >= 0)
        return ON_nil_uuid;
    ON_UUID uuid;
    // Bytes are widened before shifting, since a byte promoted to int could overflow into the sign
    // bit at 24.
    uuid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                 (std::uint32_t(bytes[2]) << 8) | bytes[3];
    uuid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    uuid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(uuid.Data4, bytes + 8, 8);
    return uuid;
}

ON_UUID ON_CreateUuid()
{
    const support::UuidBytes bytes = support::new_uuid();
    ON_UUID uuid;
    uuid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                 (std::uint32_t(bytes[2]) << 8) | bytes[3];
    uuid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    uuid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(uuid.Data4, bytes.data() + 8, 8);
    return uuid;
}

// Each component keeps only its low eight bits and is not clamped: 256 becomes 0 and -1 becomes
// 255.
ON_Color::ON_Color(int red, int green, int blue, int fourth)
    : m_value(std::uint32_t(red & 0xFF) | (std::uint32_t(green & 0xFF) << 8) |
              (std::uint32_t(blue & 0xFF) << 16) | (std::uint32_t(fourth & 0xFF) << 24))
{
}

double ON_Length3d(double x, double y, double z)
{
    double a = std::fabs(x), b = std::fabs(y), c = std::fabs(z);
    // Largest component first, so the quotients below are at most 1.
    if (b > a)
        std::swap(a, b);
    if (c > a)
        std::swap(a, c);
    if (a <= 0.0)
        return 0.0;
    // For (3, 4, 0) the largest component is 4, and 4 * sqrt(1 + 0.75 * 0.75) gives 5 without
    // squaring the components themselves.
    b /= a;
    c /= a;
    return a * std::sqrt(1.0 + b * b + c * c);
}

bool ON_Unitize(ON_3dVector& v)
{
    const double length = ON_Length3d(v.x, v.y, v.z);
    // The negated comparison also catches a NaN length.
    if (!(length > 0.0) || !std::isfinite(length))
    {
        v = {};
        return false;
    }
    v = {v.x / length, v.y / length, v.z / length};
    return true;
}

ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b)
{
    return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y};
}

bool ON_Xform::IsIdentity(double tolerance) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const double expected = i == j ? 1.0 : 0.0;
            // Written as a negated <= so that a NaN element fails the test.
            if (!(std::fabs(m_xform[i][j] - expected) <= tolerance))
                return false;
        }
    return true;
}

ON_Xform operator*(const ON_Xform& a, const ON_Xform& b)
{
    // With translations in the last column, the product applies b first and then a.
    ON_Xform product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            product.m_xform[i][j] =
                a.m_xform[i][0] * b.m_xform[0][j] + a.m_xform[i][1] * b.m_xform[1][j] +
                a.m_xform[i][2] * b.m_xform[2][j] + a.m_xform[i][3] * b.m_xform[3][j];
    return product;
}
