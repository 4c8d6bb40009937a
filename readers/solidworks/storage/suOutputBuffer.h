#pragma once
// Room for a decoded stream that may run to tens of megabytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace solidworks
{

// Reserves room for `capacity` bytes in `out`. Large room is backed by huge pages where the
// system allows it: touching a fresh page costs about as much as decoding a few kilobytes, so
// with small pages the first write of a big output would take as long as the decoding.
void reserveOutput(std::vector<std::uint8_t>& out, std::size_t capacity);

} // namespace solidworks
