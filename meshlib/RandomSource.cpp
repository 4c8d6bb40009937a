/*
 * Keeps one generator state for all callers, which each draw advances and seeding replaces; until
 * it is seeded, the sequence is that of seed 1.
 */
#include "meshlib/RandomSource.h"

#include <cstdint>

namespace kyvgeo
{
namespace
{
constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr std::uint64_t kIncrement = 0xB;
constexpr std::uint64_t kMask = (std::uint64_t(1) << 48) - 1;
constexpr std::uint64_t kLowWord = 0x330E;
constexpr long kDefaultSeed = 1;

std::uint64_t stateFor(long seed)
{
    return ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) << 16) | kLowWord) &
           kMask;
}

std::uint64_t g_state = stateFor(kDefaultSeed);
} // namespace

void seed_random(long seed)
{
    g_state = stateFor(seed);
}

double draw_random()
{
    // The product wraps modulo 2^64, which leaves its low 48 bits exact.
    g_state = (kMultiplier * g_state + kIncrement) & kMask;
    return static_cast<double>(g_state) / static_cast<double>(std::uint64_t(1) << 48);
}
} // namespace kyvgeo
