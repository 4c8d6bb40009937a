#pragma once
// Builds binary files byte by byte for the reader tests, in either byte order, without
// any of the library's own encoding code.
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
    explicit ByteBuilder(bool big_endian = false) : big_(big_endian) {}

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
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        if (big_)
            std::swap(b[0], b[1]);
        bytes.insert(bytes.end(), b, b + 2);
        return *this;
    }
    ByteBuilder& i32(int32_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<unsigned char>(u >> (big_ ? 24 - 8 * k : 8 * k)));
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
        ByteBuilder payload(big_);
        fill(payload);
        i32(tag);
        i32(declared ? *declared : static_cast<int32_t>(payload.bytes.size()));
        bytes.insert(bytes.end(), payload.bytes.begin(), payload.bytes.end());
        return *this;
    }
    // The 40-byte header of the current format.
    ByteBuilder& header(int32_t vertices, int32_t triangles, int version = 2)
    {
        text("kyvT").u8(big_ ? 1 : 0).u8(static_cast<unsigned>(version)).u8(0).u8(0);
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
        return std::fclose(f) == 0 && ok;
    }

    std::vector<unsigned char> bytes;

private:
    bool big_;
};

inline std::vector<unsigned char> read_file(const std::string& path)
{
    std::vector<unsigned char> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
    {
        unsigned char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

inline uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

} // namespace meshtest
