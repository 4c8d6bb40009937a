#pragma once
// Bounds-checked loads from a byte buffer in either byte order: every read checks the bytes
// left and throws FormatError with the offset past the end.
#include "platform/fbxsdk/FbxRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fbxsdk
{

class ByteReader
{
public:
    ByteReader(const std::uint8_t* data, std::size_t size, bool bigEndian = false)
        : m_data(data), m_size(size), m_bigEndian(bigEndian)
    {
    }

    std::size_t Position() const { return m_position; }
    std::size_t Size() const { return m_size; }
    std::size_t Left() const { return m_size - m_position; }
    const std::uint8_t* Here() const { return m_data + m_position; }
    bool BigEndian() const { return m_bigEndian; }

    void Seek(std::size_t position)
    {
        if (position > m_size)
            throw FormatError(m_position, "offset " + std::to_string(position) + " past the end");
        m_position = position;
    }
    void Need(std::size_t count) const
    {
        if (count > Left())
            throw FormatError(m_position, "unexpected end of file");
    }
    const std::uint8_t* Take(std::size_t count)
    {
        Need(count);
        const std::uint8_t* at = Here();
        m_position += count;
        return at;
    }

    std::uint8_t U8() { return *Take(1); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Load(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Load(4)); }
    std::uint64_t U64() { return Load(8); }
    float F32()
    {
        const std::uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double F64()
    {
        const std::uint64_t bits = U64();
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    // An unsigned number of width bytes at p in the given byte order, without checks.
    static std::uint64_t LoadAt(const std::uint8_t* p, int width, bool bigEndian)
    {
        std::uint64_t value = 0;
        if (bigEndian)
            for (int i = 0; i < width; ++i)
                value = (value << 8) | p[i];
        else
            for (int i = width - 1; i >= 0; --i)
                value = (value << 8) | p[i];
        return value;
    }

private:
    std::uint64_t Load(int width)
    {
        return LoadAt(Take(static_cast<std::size_t>(width)), width, m_bigEndian);
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_bigEndian;
};

} // namespace fbxsdk
