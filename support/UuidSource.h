#pragma once
// Where new UUIDs come from. The default source is libuuid; tests swap in a deterministic
// sequence so that anything derived from document UUIDs is reproducible.
#include <array>
#include <cstdint>
#include <functional>

namespace support
{

// 16 bytes in RFC 4122 order (the first four bytes are the first group, most significant first).
using UuidBytes = std::array<std::uint8_t, 16>;
using UuidSource = std::function<UuidBytes()>;

// A new UUID from the current source.
UuidBytes new_uuid();

// Replaces the source; an empty function restores the default (libuuid).
void set_uuid_source(UuidSource source);

// A source that yields 00000000-0000-4000-8000-000000000001, ...-000000000002, and so on:
// the running number (starting at `first`) fills the last six bytes.
UuidSource sequential_uuid_source(std::uint64_t first = 1);

} // namespace support
