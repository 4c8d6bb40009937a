#pragma once
// Benchmark input in the SolidWorks "__ZLB" form: a 16-byte signature, then per block its
// decoded and packed sizes (32 bits each) and the zlib stream, then a zero header.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace benchzlib
{

using Bytes = std::vector<std::uint8_t>;

inline Bytes zlibCompress(const std::uint8_t* data, std::size_t size)
{
    uLongf length = compressBound(size);
    Bytes packed(length);
    if (compress2(packed.data(), &length, data, size, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(length);
    return packed;
}

inline void put32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes makeZlibBlocks(const Bytes& data, std::size_t blockSize)
{
    Bytes out = {0x23, 0x1D, 0xD5, 0x71, 0xDA, 0x81, 0x48, 0xA2,
                 0xA8, 0x58, 0x98, 0xB2, 0x1B, 0x89, 0xEF, 0x99};
    for (std::size_t at = 0; at < data.size(); at += blockSize)
    {
        const std::size_t n = std::min(blockSize, data.size() - at);
        const Bytes packed = zlibCompress(data.data() + at, n);
        put32(out, static_cast<std::uint32_t>(n));
        put32(out, static_cast<std::uint32_t>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    put32(out, 0);
    put32(out, 0);
    return out;
}

} // namespace benchzlib
