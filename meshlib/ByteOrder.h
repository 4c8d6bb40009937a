#pragma once
// Byte-order helpers for the library's binary files. Values are stored little-endian;
// a file may say that it holds the other order, and then every value is reversed.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kyvgeo
{

constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

inline uint32_t reverse32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

inline uint16_t reverse16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// Reverses `count` 32-bit values in place (ints or floats alike).
inline void reverse32_array(void* data, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < count; ++i, p += 4)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = reverse32(v);
        std::memcpy(p, &v, 4);
    }
}

inline void reverse16_array(void* data, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < count; ++i, p += 2)
        std::swap(p[0], p[1]);
}

inline uint32_t load_u32(const unsigned char* p, bool little_endian)
{
    if (little_endian)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

inline void store_u32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void store_f32(unsigned char* p, float f)
{
    store_u32(p, std::bit_cast<uint32_t>(f));
}

} // namespace kyvgeo
