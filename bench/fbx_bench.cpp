// Converts one FBX file to OBJ/MTL end to end with our reader and writer and, when built with
// the peer, with assimp (FBX import with triangulation, OBJ export).
//   fbx_bench --benchmark_repetitions=3
//   QUORIN_FBX_BENCH_FILE=other.fbx fbx_bench
// The file: QUORIN_FBX_BENCH_FILE, else the grid of about a million triangles that FbxGrid.h
// writes at start into a private folder.
// Threads: ours imports and converts on one thread and writes with every processor this
// process may run on (writer_threads:0, the converter's setting) or with one (writer_threads:1);
// assimp does everything on one thread. Each row's label says so; the counter x_assimp is a
// row's time over assimp's.
#include "BenchThreads.h"
#include "FbxGrid.h"
#include "converters/fbx/QuorinFbxReader.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#ifdef QUORIN_BENCH_ASSIMP
#include "bench/AssimpToObj.h"
#endif

#include <chrono>
#include <cstdlib>
#include <string>

namespace
{

const std::string& InputPath()
{
    static support::TempFolder folder("quorin-fbx-bench-");
    static const std::string path = []
    {
        const char* named = std::getenv("QUORIN_FBX_BENCH_FILE");
        if (named && *named)
            return std::string(named);
        const std::string grid = folder.pathOf("grid.fbx");
        fbx_grid_bench::WriteGridFile(grid);
        return grid;
    }();
    return path;
}

double g_assimpSeconds = 0;

#ifdef QUORIN_BENCH_ASSIMP
void BM_AssimpFbxToObj(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, " + bench_threads::Count(1));
    g_assimpSeconds = RunAssimpToObj(state, InputPath());
}
BENCHMARK(BM_AssimpFbxToObj)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_QuorinFbxToObj(benchmark::State& state)
{
    const CQuorinString input(InputPath().c_str());
    support::TempFolder folder("quorin-fbx-bench-");
    const CQuorinString output(folder.pathOf("out.obj").c_str());
    const int writerThreads = static_cast<int>(state.range(0));
    bench_threads::Label(state, "ours, read 1 thread, write " +
                                    bench_threads::Count(bench_threads::Writer(writerThreads)));
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        CQuorinFbxReader reader;
        CQuorinDocument* document = reader.ImportWithOptions(false, false, input);
        CQuorinObjWriter writer(EQuorinObjWriterSetting::FbxCollada);
        writer.SetThreadCount(writerThreads);
        if (!document || !writer.Write(document, output, nullptr))
            state.SkipWithError("conversion failed");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        quorin::ResetProcessState(); // not timed
    }
    if (state.iterations() > 0 && g_assimpSeconds > 0)
        state.counters["x_assimp"] =
            total / static_cast<double>(state.iterations()) / g_assimpSeconds;
}
BENCHMARK(BM_QuorinFbxToObj)
    ->ArgName("writer_threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
BENCHMARK_MAIN();
