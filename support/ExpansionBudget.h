#pragma once
// What one conversion may build in memory from what a file describes. A small file can ask
// for much: geometry placed many times over, compressed arrays, animation sampled per frame.
// Every reader counts such expansion in bytes before allocating and refuses a file that would
// go past this budget.
#include <cstdint>

namespace support
{

inline constexpr std::uint64_t kExpansionBudget = std::uint64_t{2} * 1024 * 1024 * 1024;

} // namespace support
