// The Pro/ENGINEER surface writer on the 1000 x 1000 textured grid of the writer benchmark,
// split into 100 surfaces of one part answered by the in-process toolkit session, and the
// scene core's writer on the same grid.
// Threads: the surface writer writes on one thread; the scene core's writer runs with every
// processor this process may run on (threads:0, the converters' setting) and with one
// (threads:1). Each row's label says so.
#include "BenchThreads.h"
#include "ProeGridPart.h"
#include "WriterGrid.h"

#include <benchmark/benchmark.h>

namespace
{

static_assert(proe_grid_bench::kSide == grid_bench::kSide, "one grid for both writers");

void BM_ProeSurfaceWriter(benchmark::State& state)
{
    bench_threads::Label(state, "surface writer, " + bench_threads::Count(1));
    proe_grid_bench::WriteGridWithSurfaceWriter(state);
}
BENCHMARK(BM_ProeSurfaceWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuorinObjWriter(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    bench_threads::Label(state, "scene core's writer, " +
                                    bench_threads::Count(bench_threads::Writer(threads)));
    grid_bench::WriteWithCoreWriter(state, threads);
}
BENCHMARK(BM_QuorinObjWriter)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
