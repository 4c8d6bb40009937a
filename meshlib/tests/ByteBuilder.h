/*
 * Each appending call adds to one public byte vector and returns the builder, so a chain of calls
 * reads in file order. Multi-byte values follow the byte order fixed at construction. chunk()
 * fills a second builder of the same order first, because the byte count stands before the
 * payload. save() puts the finished bytes on disk, and le32() picks a word out of bytes read back.
 */
#pragma once
// Builds binary files byte by byte for the reader tests, in either byte order, without
// any of the library's own encoding code.
#include "support/ByteReader.h"
#include "support/tests/support/TestFiles.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace meshtest
{

class ByteBuilder
{
public:
    explicit ByteBuilder(bool big_endian = false) : m_bigEndian(big_endian) {}

    ByteBuilder& u8(unsigned v)
    {
        bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    ByteBuilder& text(const std::string& s, bool terminate = false)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        if (terminate)
            bytes.push_back(0);
        return *this;
    }
    ByteBuilder& u16(unsigned v)
    {
        unsigned char b[2];
        // The cast keeps the low 16 bits. 260 is 0x0104, so it goes out as 04 01 in little-endian
        // order and as 01 04 in big-endian order.
        support::store(b, static_cast<uint16_t>(v), order());
        bytes.insert(bytes.end(), b, b + 2);
        return *this;
    }
    ByteBuilder& i32(int32_t v)
    {
        unsigned char b[4];
        support::store(b, static_cast<uint32_t>(v), order());
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    ByteBuilder& f32(float f) { return i32(std::bit_cast<int32_t>(f)); }
    ByteBuilder& floats(std::initializer_list<float> values)
    {
        for (float f : values)
            f32(f);
        return *this;
    }
    ByteBuilder& ints(std::initializer_list<int32_t> values)
    {
        for (int32_t v : values)
            i32(v);
        return *this;
    }
    // A chunk: tag, byte count, then the payload as built by `fill` (the count is that size
    // unless `declared` overrides it).
    template <typename Fill>
    ByteBuilder& chunk(int32_t tag, Fill fill, std::optional<int32_t> declared = std::nullopt)
    {
        ByteBuilder payload(m_bigEndian);
        fill(payload);
        i32(tag);
        // An override changes the stated count alone. The real payload still follows, so a test
        // can make the two disagree.
        i32(declared ? *declared : static_cast<int32_t>(payload.bytes.size()));
        bytes.insert(bytes.end(), payload.bytes.begin(), payload.bytes.end());
        return *this;
    }
    // The 40-byte header of the current format.
    ByteBuilder& header(int32_t vertices, int32_t triangles, int version = 2)
    {
        // Tag, order flag, version and two zero bytes take 8 bytes. The two counts and six floats
        // add 8 and 24, which makes 40.
        text("kyvT").u8(m_bigEndian ? 1 : 0).u8(static_cast<unsigned>(version)).u8(0).u8(0);
        ints({vertices, triangles});
        for (int k = 0; k < 6; ++k)
            f32(0);
        return *this;
    }

    bool save(const std::string& path) const
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // The close comes first in the condition so that it also happens after a short write. It
        // can itself report a failure, when buffered bytes cannot be flushed.
        return std::fclose(f) == 0 && ok;
    }

    std::vector<unsigned char> bytes;

private:
    std::endian order() const { return m_bigEndian ? std::endian::big : std::endian::little; }

    bool m_bigEndian;
};

using support::test::read_file;

inline uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return support::ByteReader(b).u32_at(at);
}

} // namespace meshtest
