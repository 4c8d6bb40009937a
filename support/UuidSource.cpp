/*
 * Hands out UUIDs from one process-wide replaceable function, falling back to libuuid while that
 * function is empty. new_uuid consults it on each call, so a replacement takes effect from the
 * next UUID.
 */
#include "support/UuidSource.h"

#include <uuid/uuid.h>

#include <memory>

namespace support
{
namespace
{

UuidSource& currentSource()
{
    static UuidSource source;
    return source;
}

UuidBytes systemUuid()
{
    uuid_t raw;
    uuid_generate(raw);
    UuidBytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = raw[i];
    return bytes;
}

} // namespace

UuidBytes new_uuid()
{
    const UuidSource& source = currentSource();
    return source ? source() : systemUuid();
}

void set_uuid_source(UuidSource source)
{
    currentSource() = std::move(source);
}

UuidSource sequential_uuid_source(std::uint64_t first)
{
    // Shared, so copies of the returned function continue one sequence instead of repeating
    // numbers.
    auto next = std::make_shared<std::uint64_t>(first);
    return [next]()
    {
        UuidBytes bytes{};
        bytes[6] = 0x40; // version 4
        bytes[8] = 0x80; // RFC 4122 variant
        const std::uint64_t n = (*next)++;
        // Lowest byte last: 0x0102 ends in 01 02.
        for (int i = 0; i < 6; ++i)
            bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
        return bytes;
    };
}

} // namespace support
