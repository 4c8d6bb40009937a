// The Pro/ENGINEER surface writer on the 1000 x 1000 textured grid of the writer benchmark,
// split into 100 surfaces of one part answered by the in-process toolkit session, and the
// scene core's writer on the same grid.
#include "ProeGridPart.h"
#include "WriterGrid.h"

#include <benchmark/benchmark.h>

namespace
{

static_assert(proe_grid_bench::kSide == grid_bench::kSide, "one grid for both writers");

void BM_ProeSurfaceWriter(benchmark::State& state)
{
    proe_grid_bench::WriteGridWithSurfaceWriter(state);
}
BENCHMARK(BM_ProeSurfaceWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuorinObjWriter(benchmark::State& state)
{
    grid_bench::WriteWithCoreWriter(state);
}
BENCHMARK(BM_QuorinObjWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
