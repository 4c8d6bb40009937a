/*
 * Assembles 3DM archives in memory from the bottom up. Fields are appended to a Body, which keeps
 * a running CRC of its raw bytes; Long turns a Body into a chunk, and Nest puts finished chunks
 * into a larger Body without touching that CRC. Tables and class records are built this way, and
 * File joins them behind the header. The archive version decides the width of chunk lengths, so
 * one builder must make all the parts of a file.
 */
#include "ArchiveBuilder.h"

#include <zlib.h>

#include <cstring>

namespace opennurbs_test
{

namespace
{
// Low byte first, keeping only the lowest `size` bytes: 0x0102 with size 2 becomes 02 01.
void PutLe(ByteVector& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
} // namespace

std::uint32_t Crc32(const ByteVector& bytes)
{
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

ByteVector Deflate(const ByteVector& bytes)
{
    // compressBound gives the worst case; compress2 then replaces size with the length really
    // written, and the resize cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    ByteVector out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

Body& Body::Raw(const ByteVector& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    // The CRC continues from the previous fields, so appending field by field gives the same value
    // as one pass over all raw bytes.
    crc = static_cast<std::uint32_t>(crc32(crc, more.data(), static_cast<uInt>(more.size())));
    rawSize += more.size();
    return *this;
}

Body& Body::U8(std::uint8_t v)
{
    return Raw({v});
}

Body& Body::I16(std::int16_t v)
{
    ByteVector b;
    PutLe(b, static_cast<std::uint16_t>(v), 2);
    return Raw(b);
}

Body& Body::I32(std::int32_t v)
{
    ByteVector b;
    PutLe(b, static_cast<std::uint32_t>(v), 4);
    return Raw(b);
}

Body& Body::U32(std::uint32_t v)
{
    ByteVector b;
    PutLe(b, v, 4);
    return Raw(b);
}

Body& Body::I64(std::int64_t v)
{
    ByteVector b;
    PutLe(b, static_cast<std::uint64_t>(v), 8);
    return Raw(b);
}

Body& Body::F32(float v)
{
    std::uint32_t bits;
    // Copies the bit pattern, so the value is stored exactly, with no numeric conversion.
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

Body& Body::F64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return I64(static_cast<std::int64_t>(bits));
}

// Text form 8-4-4-4-12; stored as u32, u16, u16 little-endian, then 8 bytes in order.
Body& Body::Uuid(const std::string& text)
{
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex += c;
    ByteVector raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        raw.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // The first three groups are byte-swapped: 4ED7D4E4-E947-11D3 becomes E4 D4 D7 4E 47 E9 D3 11.
    // The text must supply all 32 digits, since these bytes are read unchecked.
    ByteVector b = {raw[3], raw[2], raw[1], raw[0], raw[5], raw[4], raw[7], raw[6]};
    b.insert(b.end(), raw.begin() + 8, raw.end());
    return Raw(b);
}

Body& Body::WString(const std::u16string& text)
{
    if (text.empty())
        return U32(0);
    // The count includes the closing zero: "L" is stored as 2, 'L', 0. An empty string is just a
    // count of 0, without a terminator.
    U32(static_cast<std::uint32_t>(text.size() + 1));
    for (char16_t c : text)
        I16(static_cast<std::int16_t>(c));
    return I16(0);
}

Body& Body::Zeros(std::size_t count)
{
    return Raw(ByteVector(count, 0));
}

Body& Body::Nest(const ByteVector& chunk)
{
    // crc and rawSize stay as they are, because a parent's CRC leaves out nested chunks.
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return *this;
}

ByteVector ArchiveBuilder::Long(std::uint32_t typecode, const Body& body) const
{
    const bool withCrc = (typecode & 0x8000u) != 0;
    ByteVector out;
    PutLe(out, typecode, 4);
    // The length covers the CRC as well: a 10-byte body with bit 0x8000 set stores 14. The field
    // takes 4 bytes below version 50 and 8 from there on.
    PutLe(out, body.bytes.size() + (withCrc ? 4 : 0), m_version < 50 ? 4 : 8);
    out.insert(out.end(), body.bytes.begin(), body.bytes.end());
    if (withCrc)
        PutLe(out, body.crc, 4);
    return out;
}

ByteVector ArchiveBuilder::Short(std::uint32_t typecode, std::int64_t value) const
{
    ByteVector out;
    PutLe(out, typecode, 4);
    // The value stands where a long chunk has its length, and no data follows.
    PutLe(out, static_cast<std::uint64_t>(value), m_version < 50 ? 4 : 8);
    return out;
}

ByteVector ArchiveBuilder::Table(std::uint32_t typecode,
                                 const std::vector<ByteVector>& records) const
{
    Body body;
    for (const ByteVector& record : records)
        body.Nest(record);
    body.Nest(EndOfTable());
    return Long(typecode, body);
}

ByteVector ArchiveBuilder::ClassRecord(const std::string& classUuid, const Body& data) const
{
    Body outer;
    outer.Nest(Long(0x0002FFFBu, Body().Uuid(classUuid)));
    outer.Nest(Long(0x0002FFFCu, data));
    outer.Nest(Short(0x80027FFFu, 0));
    // This typecode lacks bit 0x8000, so the outer chunk has no CRC; the UUID and data chunks
    // inside carry their own.
    return Long(0x00027FFAu, outer);
}

ByteVector ArchiveBuilder::NilClassRecord() const
{
    Body outer;
    // Neither a data chunk nor the closing short chunk of ClassRecord follows the UUID here.
    outer.Nest(Long(0x0002FFFBu, Body().Zeros(16)));
    return Long(0x00027FFAu, outer);
}

ByteVector ArchiveBuilder::VersionedChunk(std::uint32_t typecode, int major, int minor,
                                          const Body& rest) const
{
    Body body;
    body.I32(major).I32(minor);
    // The version fields are raw bytes of this chunk; append the rest keeping its nesting.
    Body whole = body;
    whole.bytes.insert(whole.bytes.end(), rest.bytes.begin(), rest.bytes.end());
    // Joins the two CRCs as if the raw fields had been appended in one run. The length must be
    // rest.rawSize, not rest.bytes.size(): with 6 raw bytes and a 20-byte nested chunk, only the 6
    // count.
    whole.crc = static_cast<std::uint32_t>(
        crc32_combine(body.crc, rest.crc, static_cast<z_off_t>(rest.rawSize)));
    whole.rawSize += rest.rawSize;
    return Long(typecode, whole);
}

ByteVector ArchiveBuilder::File(const std::vector<ByteVector>& tables,
                                std::uint32_t opennurbsVersion,
                                const std::vector<ByteVector>& settingsRecords, bool endMark,
                                const std::string& versionDigits) const
{
    ByteVector out;
    const std::string magic = "3D Geometry File Format ";
    out.insert(out.end(), magic.begin(), magic.end());
    std::string digits = versionDigits.empty() ? std::to_string(m_version) : versionDigits;
    // Right-aligns the version in 8 characters, so 4 becomes seven spaces and "4"; versionDigits
    // must not be longer than 8.
    digits = std::string(8 - digits.size(), ' ') + digits;
    out.insert(out.end(), digits.begin(), digits.end());
    Body comment;
    comment.Raw({'t', 'e', 's', 't', '\n', 0x1A, 0});
    const auto append = [&](const ByteVector& b) { out.insert(out.end(), b.begin(), b.end()); };
    append(Long(0x00000001u, comment));
    append(Table(0x10000014u, {Short(0xA0000026u, opennurbsVersion)}));
    append(Table(0x10000015u, settingsRecords));
    for (const ByteVector& table : tables)
        append(table);
    // Every writer writes these tables; those the test left out are written empty.
    for (std::uint32_t typecode : {0x10000010u, 0x10000011u, 0x10000013u, 0x10000021u})
    {
        bool present = false;
        // A table is recognised by its typecode, reassembled from its first four little-endian
        // bytes.
        for (const ByteVector& table : tables)
            present =
                present || (table.size() >= 4 && (table[0] | (table[1] << 8) | (table[2] << 16) |
                                                  (std::uint32_t(table[3]) << 24)) == typecode);
        if (!present)
            append(Table(typecode, {}));
    }
    if (endMark)
    {
        // The stored file size includes the end mark itself: typecode, length and value take 4 + 4
        // + 4 = 12 bytes below version 50, and 4 + 8 + 8 = 20 otherwise. After 100 bytes of
        // version 4 data it therefore reads 112.
        const std::size_t endSize = 4 + (m_version < 50 ? 8 : 16);
        Body size;
        if (m_version < 50)
            size.U32(static_cast<std::uint32_t>(out.size() + endSize));
        else
            size.I64(static_cast<std::int64_t>(out.size() + endSize));
        append(Long(0x00007FFFu, size));
    }
    return out;
}

} // namespace opennurbs_test
