#pragma once
// The mesh library's own random numbers: a 48-bit linear congruential generator with the
// multiplier and increment of the C library's drand48 family, but with state of its own, so
// that sampling never disturbs (or depends on) a process-wide generator. It starts from a
// fixed seed, so a run is repeatable; tests re-seed it.
namespace kyvgeo
{
// Sets the state as srand48 does: the seed's low 32 bits above the fixed low word 0x330E.
void seed_random(long seed);
// The next number in [0, 1).
double draw_random();
} // namespace kyvgeo
