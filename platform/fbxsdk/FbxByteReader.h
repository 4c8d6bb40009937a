#pragma once
// The FBX layer's view of the shared bounds-checked byte reader: reads past the end become
// FormatError with the offset where the read began, as the rest of the layer reports faults.
#include "platform/fbxsdk/FbxRecord.h"
#include "support/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbxsdk
{

class ByteReader
{
public:
    ByteReader(const std::uint8_t* data, std::size_t size, bool bigEndian = false)
        : m_reader({data, size}, bigEndian ? std::endian::big : std::endian::little), m_data(data)
    {
    }

    std::size_t Position() const { return m_reader.position(); }
    std::size_t Size() const { return m_reader.size(); }
    std::size_t Left() const { return m_reader.left(); }
    const std::uint8_t* Here() const { return m_data + m_reader.position(); }
    bool BigEndian() const { return m_reader.order() == std::endian::big; }

    void Seek(std::size_t position)
    {
        if (position > Size())
            throw FormatError(Position(), "offset " + std::to_string(position) + " past the end");
        m_reader.seek(position);
    }
    void Need(std::size_t count) const
    {
        if (count > Left())
            throw FormatError(Position(), "unexpected end of file");
    }
    const std::uint8_t* Take(std::size_t count)
    {
        Need(count);
        return m_reader.read_bytes(count).data();
    }

    std::uint8_t U8() { return Need(1), m_reader.read_u8(); }
    std::uint16_t U16() { return Need(2), m_reader.read_u16(); }
    std::uint32_t U32() { return Need(4), m_reader.read_u32(); }
    std::uint64_t U64() { return Need(8), m_reader.read_u64(); }
    float F32() { return Need(4), m_reader.read_f32(); }
    double F64() { return Need(8), m_reader.read_f64(); }

    // An unsigned number of width (2, 4 or 8) bytes at p in the given byte order, unchecked.
    static std::uint64_t LoadAt(const std::uint8_t* p, int width, bool bigEndian)
    {
        const std::endian order = bigEndian ? std::endian::big : std::endian::little;
        switch (width)
        {
        case 1:
            return *p;
        case 2:
            return support::load<std::uint16_t>(p, order);
        case 4:
            return support::load<std::uint32_t>(p, order);
        default:
            return support::load<std::uint64_t>(p, order);
        }
    }

private:
    support::ByteReader m_reader;
    const std::uint8_t* m_data;
};

} // namespace fbxsdk
