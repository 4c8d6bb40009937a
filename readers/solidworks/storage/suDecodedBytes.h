#pragma once
// Room for a decoded stream, which may run to tens of megabytes: in huge pages where the system
// allows it, since touching a fresh small page costs about as much as decoding a few kilobytes.
#include "support/WorkBuffer.h"

#include <cstdint>

namespace solidworks
{

using DecodedBytes = support::WorkBuffer<std::uint8_t>;

} // namespace solidworks
