#pragma once
// Writes display-list streams for tests, the way the files lay them down: little-endian
// primitives, counted strings, element counts, dynamic arrays and the object protocol
// (classes and objects share one index table; index 0 is the null reference). It shares
// no code or type with the reader, so a misreading on either side shows up as a
// disagreement instead of cancelling out.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swtest
{

struct Vec3
{
    double x = 0;
    double y = 0;
    double z = 0;
};

class StreamBuilder
{
public:
    StreamBuilder& Byte(std::uint8_t value);
    StreamBuilder& Int16(std::int16_t value);
    StreamBuilder& UInt16(std::uint16_t value);
    StreamBuilder& Int32(std::int32_t value);
    StreamBuilder& UInt32(std::uint32_t value);
    StreamBuilder& Int64(std::int64_t value);
    StreamBuilder& Float(float value);
    StreamBuilder& Double(double value);
    // Three doubles; points and vectors share the form.
    StreamBuilder& Point(const Vec3& p);
    StreamBuilder& Bytes(std::span<const std::uint8_t> bytes);
    StreamBuilder& Repeat(std::uint8_t value, std::size_t times);

    // 8-bit text (bytes as given): a 1-byte length below 255, else 0xFF and a 2-byte
    // length below 65535, else 0xFFFF and a 4-byte length.
    StreamBuilder& NarrowString(std::string_view bytes);
    // UTF-16 text: FF FE FF, then the length in code units in the same forms.
    StreamBuilder& WideString(std::u16string_view units);
    // 8-bit when every unit is ASCII, else UTF-16.
    StreamBuilder& String(std::u16string_view units);

    // Element count: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
    StreamBuilder& Count(std::uint32_t count);

    // Dynamic array: element size, grow step, type, count, then the raw elements.
    StreamBuilder& DynArray(std::int32_t elementSize, std::int32_t growStep, std::int32_t type,
                            std::int32_t count, std::span<const std::uint8_t> elements);
    StreamBuilder& NoDynArray() { return Int32(0); }

    // The object protocol. NewObject writes the class (by name with its schema the first
    // time, by index after that) and gives the object the next index, which it returns;
    // the object's fields follow. Records read in place take no index and are written
    // with the plain field writers.
    std::uint32_t NewObject(std::string_view className, std::uint16_t schema = 1);
    StreamBuilder& BackReference(std::uint32_t objectIndex);
    StreamBuilder& Null();
    // The index the next class or object will take.
    std::uint32_t NextIndex() const { return m_nextIndex; }

    const std::vector<std::uint8_t>& Data() const { return m_data; }
    std::size_t Size() const { return m_data.size(); }

private:
    StreamBuilder& Length(std::uint64_t length);
    StreamBuilder& Tag(std::uint32_t index, bool classTag);

    std::vector<std::uint8_t> m_data;
    std::map<std::string, std::uint32_t, std::less<>> m_classIndex;
    std::uint32_t m_nextIndex = 1;
};

} // namespace swtest
