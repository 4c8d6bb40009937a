#pragma once
// The one reader of binary data: loads and stores of 16-, 32- and 64-bit values in either byte
// order, and a bounds-checked reader over a span of bytes that knows the bytes left and fails
// clearly past the end. Every binary format of the project reads through it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace support
{

namespace detail
{

template <class T> T byteswap(T value)
{
    if constexpr (sizeof(T) == 1)
        return value;
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
    else
        return static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(value)));
}

} // namespace detail

// The unsigned value of sizeof(T) bytes at p in the given order; p needs no alignment.
template <class T> T load(const void* p, std::endian order)
{
    static_assert(std::is_unsigned_v<T>);
    T value;
    std::memcpy(&value, p, sizeof value);
    return order == std::endian::native ? value : detail::byteswap(value);
}

template <class T> void store(void* p, T value, std::endian order)
{
    static_assert(std::is_unsigned_v<T>);
    if (order != std::endian::native)
        value = detail::byteswap(value);
    std::memcpy(p, &value, sizeof value);
}

inline std::uint16_t load_u16_le(const void* p)
{
    return load<std::uint16_t>(p, std::endian::little);
}
inline std::uint32_t load_u32_le(const void* p)
{
    return load<std::uint32_t>(p, std::endian::little);
}
inline std::uint64_t load_u64_le(const void* p)
{
    return load<std::uint64_t>(p, std::endian::little);
}
inline std::uint16_t load_u16_be(const void* p)
{
    return load<std::uint16_t>(p, std::endian::big);
}
inline std::uint32_t load_u32_be(const void* p)
{
    return load<std::uint32_t>(p, std::endian::big);
}
inline std::uint64_t load_u64_be(const void* p)
{
    return load<std::uint64_t>(p, std::endian::big);
}
inline void store_u16_le(void* p, std::uint16_t v)
{
    store(p, v, std::endian::little);
}
inline void store_u32_le(void* p, std::uint32_t v)
{
    store(p, v, std::endian::little);
}
inline void store_u64_le(void* p, std::uint64_t v)
{
    store(p, v, std::endian::little);
}

// Reverses the byte order of `count` values of `width` bytes (2, 4 or 8) in place: whole
// arrays of a file written in the other order.
inline void reverse_values(void* data, std::size_t count, std::size_t width)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    for (std::size_t i = 0; i < count; ++i, p += width)
    {
        if (width == 2)
            store<std::uint16_t>(p, load<std::uint16_t>(p, std::endian::big), std::endian::little);
        else if (width == 4)
            store<std::uint32_t>(p, load<std::uint32_t>(p, std::endian::big), std::endian::little);
        else if (width == 8)
            store<std::uint64_t>(p, load<std::uint64_t>(p, std::endian::big), std::endian::little);
    }
}

// A read past the end of the data.
class ByteReadError : public std::out_of_range
{
public:
    ByteReadError(std::size_t wanted, std::size_t offset, std::size_t size)
        : std::out_of_range("read of " + std::to_string(wanted) + " bytes at offset " +
                            std::to_string(offset) + " runs past the end of " +
                            std::to_string(size) + " bytes")
    {
    }
};

// Reads values one after the other from a span of bytes it does not own. Every read checks
// the bytes left first and throws ByteReadError when they are too few, leaving the position
// where it was.
class ByteReader
{
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes,
                        std::endian order = std::endian::little)
        : m_bytes(bytes), m_order(order)
    {
    }

    std::size_t size() const { return m_bytes.size(); }
    std::size_t position() const { return m_position; }
    std::size_t left() const { return m_bytes.size() - m_position; }
    bool at_end() const { return m_position == m_bytes.size(); }
    std::endian order() const { return m_order; }
    void set_order(std::endian order) { m_order = order; }

    void seek(std::size_t position)
    {
        if (position > m_bytes.size())
            throw ByteReadError(position - m_position, m_position, m_bytes.size());
        m_position = position;
    }
    void skip(std::size_t count) { take(count); }

    // The next count bytes, by view.
    std::span<const std::uint8_t> read_bytes(std::size_t count) { return {take(count), count}; }
    std::uint8_t read_u8() { return *take(1); }
    std::uint16_t read_u16() { return read<std::uint16_t>(); }
    std::uint32_t read_u32() { return read<std::uint32_t>(); }
    std::uint64_t read_u64() { return read<std::uint64_t>(); }
    std::int16_t read_i16() { return static_cast<std::int16_t>(read<std::uint16_t>()); }
    std::int32_t read_i32() { return static_cast<std::int32_t>(read<std::uint32_t>()); }
    std::int64_t read_i64() { return static_cast<std::int64_t>(read<std::uint64_t>()); }
    float read_f32() { return std::bit_cast<float>(read<std::uint32_t>()); }
    double read_f64() { return std::bit_cast<double>(read<std::uint64_t>()); }

    // Values at an absolute offset, for fixed layouts; the position does not move.
    std::uint16_t u16_at(std::size_t offset) const { return at<std::uint16_t>(offset); }
    std::uint32_t u32_at(std::size_t offset) const { return at<std::uint32_t>(offset); }
    std::uint64_t u64_at(std::size_t offset) const { return at<std::uint64_t>(offset); }

private:
    const std::uint8_t* take(std::size_t count)
    {
        if (count > left())
            throw ByteReadError(count, m_position, m_bytes.size());
        const std::uint8_t* p = m_bytes.data() + m_position;
        m_position += count;
        return p;
    }
    template <class T> T read() { return load<T>(take(sizeof(T)), m_order); }
    template <class T> T at(std::size_t offset) const
    {
        if (offset > m_bytes.size() || sizeof(T) > m_bytes.size() - offset)
            throw ByteReadError(sizeof(T), offset, m_bytes.size());
        return load<T>(m_bytes.data() + offset, m_order);
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::endian m_order;
};

} // namespace support
