#pragma once
// Hand-assembled byte streams for archive tests: every byte is written out as the format
// lays it down, not produced by any code under test.
#include "support/ByteReader.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace mfc::test
{

class ByteStream
{
public:
    ByteStream& operator()(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_data.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    ByteStream& text(std::string_view s)
    {
        m_data.insert(m_data.end(), s.begin(), s.end());
        return *this;
    }
    ByteStream& u16(std::uint32_t v) { return put(static_cast<std::uint16_t>(v)); }
    ByteStream& u32(std::uint32_t v) { return put(v); }
    ByteStream& repeat(std::initializer_list<int> bytes, std::size_t times)
    {
        for (std::size_t i = 0; i < times; ++i)
            (*this)(bytes);
        return *this;
    }
    // A new-class tag with its schema and name.
    ByteStream& newClass(std::string_view name, std::uint16_t schema)
    {
        return (*this)({0xFF, 0xFF})
            .u16(schema)
            .u16(static_cast<std::uint32_t>(name.size()))
            .text(name);
    }

    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::size_t size() const { return m_data.size(); }

private:
    template <class T> ByteStream& put(T value)
    {
        std::uint8_t bytes[sizeof(T)];
        support::store(bytes, value, std::endian::little);
        m_data.insert(m_data.end(), bytes, bytes + sizeof(T));
        return *this;
    }

    std::vector<std::uint8_t> m_data;
};

} // namespace mfc::test
