/*
 * Appends values to one growing byte buffer, least significant byte first. Wider integers are
 * split down to single bytes and floating-point values go through their bit patterns, so the
 * output does not follow the host's byte order. Lengths, counts and object tags have a short form
 * and escape to a longer one when the value reaches the marker. Classes and objects draw their
 * indexes from the same counter, so NewObject has to be called in stream order, with the object's
 * fields written straight after it.
 */
#include "readers/solidworks/tests/support/SwStreamBuilder.h"

#include <cstring>

namespace swtest
{
namespace
{
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassFlag = 0x8000;
constexpr std::uint16_t kBigTag = 0x7FFF;
constexpr std::uint32_t kBigClassFlag = 0x80000000u;
} // namespace

StreamBuilder& StreamBuilder::Byte(std::uint8_t value)
{
    m_data.push_back(value);
    return *this;
}

StreamBuilder& StreamBuilder::UInt16(std::uint16_t value)
{
    return Byte(static_cast<std::uint8_t>(value)).Byte(static_cast<std::uint8_t>(value >> 8));
}

StreamBuilder& StreamBuilder::Int16(std::int16_t value)
{
    return UInt16(static_cast<std::uint16_t>(value));
}

StreamBuilder& StreamBuilder::UInt32(std::uint32_t value)
{
    return UInt16(static_cast<std::uint16_t>(value))
        .UInt16(static_cast<std::uint16_t>(value >> 16));
}

StreamBuilder& StreamBuilder::Int32(std::int32_t value)
{
    return UInt32(static_cast<std::uint32_t>(value));
}

StreamBuilder& StreamBuilder::Int64(std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    return UInt32(static_cast<std::uint32_t>(bits)).UInt32(static_cast<std::uint32_t>(bits >> 32));
}

StreamBuilder& StreamBuilder::Float(float value)
{
    // Copying the bits avoids any numeric conversion: 1.0f becomes 0x3F800000 and goes out as 00
    // 00 80 3F.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return UInt32(bits);
}

StreamBuilder& StreamBuilder::Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return UInt32(static_cast<std::uint32_t>(bits)).UInt32(static_cast<std::uint32_t>(bits >> 32));
}

StreamBuilder& StreamBuilder::Point(const Vec3& p)
{
    return Double(p.x).Double(p.y).Double(p.z);
}

StreamBuilder& StreamBuilder::Bytes(std::span<const std::uint8_t> bytes)
{
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
}

StreamBuilder& StreamBuilder::Repeat(std::uint8_t value, std::size_t times)
{
    m_data.insert(m_data.end(), times, value);
    return *this;
}

StreamBuilder& StreamBuilder::Length(std::uint64_t length)
{
    // 0xFF is the escape marker, so 254 is the last one-byte length. A length of 255 goes out as
    // FF FF 00, and 65535 as FF FF FF followed by FF FF 00 00.
    if (length < 0xFF)
        return Byte(static_cast<std::uint8_t>(length));
    Byte(0xFF);
    if (length < 0xFFFF)
        return UInt16(static_cast<std::uint16_t>(length));
    UInt16(0xFFFF);
    return UInt32(static_cast<std::uint32_t>(length));
}

StreamBuilder& StreamBuilder::NarrowString(std::string_view bytes)
{
    Length(bytes.size());
    for (const char c : bytes)
        Byte(static_cast<std::uint8_t>(c));
    return *this;
}

StreamBuilder& StreamBuilder::WideString(std::u16string_view units)
{
    Byte(0xFF).UInt16(0xFFFE);
    Length(units.size());
    for (const char16_t unit : units)
        UInt16(static_cast<std::uint16_t>(unit));
    return *this;
}

StreamBuilder& StreamBuilder::String(std::u16string_view units)
{
    // One unit of 0x80 or above turns the whole string wide, so the narrowing cast below loses
    // nothing.
    for (const char16_t unit : units)
        if (unit >= 0x80)
            return WideString(units);
    std::string narrow;
    for (const char16_t unit : units)
        narrow.push_back(static_cast<char>(unit));
    return NarrowString(narrow);
}

StreamBuilder& StreamBuilder::Count(std::uint32_t count)
{
    if (count < 0xFFFF)
        return UInt16(static_cast<std::uint16_t>(count));
    return UInt16(0xFFFF).UInt32(count);
}

StreamBuilder& StreamBuilder::DynArray(std::int32_t elementSize, std::int32_t growStep,
                                       std::int32_t type, std::int32_t count,
                                       std::span<const std::uint8_t> elements)
{
    Int32(elementSize).Int32(growStep).Int32(type).Int32(count);
    return Bytes(elements);
}

StreamBuilder& StreamBuilder::Tag(std::uint32_t index, bool classTag)
{
    // 0x7FFF is the marker for the long form, so 0x7FFE is the last short index. With the class
    // flag it gives 0xFFFE, which stays distinct from the new-class tag 0xFFFF. In the long form
    // the flag moves to bit 31 of the 32-bit index.
    if (index < kBigTag)
        return UInt16(static_cast<std::uint16_t>(index | (classTag ? kClassFlag : 0)));
    return UInt16(kBigTag).UInt32(index | (classTag ? kBigClassFlag : 0));
}

std::uint32_t StreamBuilder::NewObject(std::string_view className, std::uint16_t schema)
{
    const auto known = m_classIndex.find(className);
    if (known != m_classIndex.end())
    {
        Tag(known->second, true);
    }
    else
    {
        // The name length is a plain 16-bit field here, without the escapes that Length uses.
        UInt16(kNewClassTag).UInt16(schema).UInt16(static_cast<std::uint16_t>(className.size()));
        for (const char c : className)
            Byte(static_cast<std::uint8_t>(c));
        // The class takes its index before its first object does: in a fresh builder the class
        // gets 1 and the object 2. A later object of that class uses up only one index.
        m_classIndex.emplace(std::string(className), m_nextIndex++);
    }
    return m_nextIndex++;
}

StreamBuilder& StreamBuilder::BackReference(std::uint32_t objectIndex)
{
    return Tag(objectIndex, false);
}

StreamBuilder& StreamBuilder::Null()
{
    return UInt16(0);
}

} // namespace swtest
