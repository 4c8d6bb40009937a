#pragma once
// Writes small binary FBX files (version 7400, 13-byte record headers) for tests, field by
// field from the file layout; arrays may be zlib streams, so that a few kilobytes can stand
// for millions of elements.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fbxreadertest
{

using Bytes = std::vector<std::uint8_t>;

class FbxRecordBuilder
{
public:
    explicit FbxRecordBuilder(std::string name) : m_name(std::move(name)) {}

    FbxRecordBuilder& Long(std::int64_t value)
    {
        m_properties.push_back('L');
        Put(m_properties, static_cast<std::uint64_t>(value), 8);
        ++m_count;
        return *this;
    }
    FbxRecordBuilder& String(const std::string& text)
    {
        m_properties.push_back('S');
        Put(m_properties, text.size(), 4);
        m_properties.insert(m_properties.end(), text.begin(), text.end());
        ++m_count;
        return *this;
    }
    // An array of `count` elements of the type ('d', 'i', ...) stored as the zlib stream of
    // the raw little-endian elements, which the caller supplies already compressed.
    FbxRecordBuilder& CompressedArray(char type, std::uint32_t count, const Bytes& stream)
    {
        m_properties.push_back(static_cast<std::uint8_t>(type));
        Put(m_properties, count, 4);
        Put(m_properties, 1, 4);
        Put(m_properties, stream.size(), 4);
        m_properties.insert(m_properties.end(), stream.begin(), stream.end());
        ++m_count;
        return *this;
    }
    FbxRecordBuilder& Child(const FbxRecordBuilder& child)
    {
        m_children.push_back(child);
        return *this;
    }

    // The record as it stands at `offset` in the file.
    Bytes At(std::size_t offset) const
    {
        Bytes body;
        const std::size_t headerSize = 13 + m_name.size();
        for (const FbxRecordBuilder& child : m_children)
        {
            const Bytes bytes = child.At(offset + headerSize + m_properties.size() + body.size());
            body.insert(body.end(), bytes.begin(), bytes.end());
        }
        if (!m_children.empty())
            body.insert(body.end(), 13, 0);
        Bytes out;
        Put(out, offset + headerSize + m_properties.size() + body.size(), 4);
        Put(out, m_count, 4);
        Put(out, m_properties.size(), 4);
        out.push_back(static_cast<std::uint8_t>(m_name.size()));
        out.insert(out.end(), m_name.begin(), m_name.end());
        out.insert(out.end(), m_properties.begin(), m_properties.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    static void Put(Bytes& out, std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

private:
    std::string m_name;
    Bytes m_properties;
    std::uint32_t m_count = 0;
    std::vector<FbxRecordBuilder> m_children;
};

// A whole file: the header, the top-level records and the closing null record.
inline Bytes FbxBinaryFile(const std::vector<FbxRecordBuilder>& records)
{
    // "Kaydara FBX Binary  ", 0x00 0x1A, little-endian, then the version.
    static const char kHeader[] = "Kaydara FBX Binary  \0\x1A\0";
    Bytes out(kHeader, kHeader + sizeof kHeader - 1);
    FbxRecordBuilder::Put(out, 7400, 4);
    for (const FbxRecordBuilder& record : records)
    {
        const Bytes bytes = record.At(out.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), 13, 0);
    return out;
}

// The name-and-class text of a binary object name: name, 0x00 0x01, class.
inline std::string ObjectName(const std::string& name, const std::string& className)
{
    return name + std::string("\x00\x01", 2) + className;
}

// A zlib stream of `repeats` copies of the little-endian 32-bit integers of `pattern`.
inline Bytes ZlibInts(const std::vector<std::int32_t>& pattern, std::uint32_t repeats)
{
    Bytes chunk;
    for (std::int32_t value : pattern)
        FbxRecordBuilder::Put(chunk, static_cast<std::uint32_t>(value), 4);
    z_stream z{};
    deflateInit(&z, 9);
    Bytes out, buffer(1 << 16);
    for (std::uint32_t r = 0; r < repeats; ++r)
    {
        z.next_in = chunk.data();
        z.avail_in = static_cast<uInt>(chunk.size());
        const int flush = r + 1 == repeats ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.insert(out.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

} // namespace fbxreadertest
