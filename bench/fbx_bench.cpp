// Converts FBX files to OBJ/MTL end to end with our reader and writer and, when built with
// the peer, with assimp (FBX import with triangulation, OBJ export).
//   fbx_bench --benchmark_repetitions=3
//   QUORIN_FBX_BENCH_FILE=other.fbx fbx_bench --benchmark_filter=Grid
// The grid rows convert QUORIN_FBX_BENCH_FILE, else the grid of about a million triangles that
// FbxGrid.h writes at start into a private folder. The objects rows convert text scenes of 8000
// and 32000 one-quad objects (FbxGrid.h), written when first needed: their cost per object
// should not grow with the scene. Each objects row converts its scene once before it is timed,
// so that both sides run on a heap that has held such a scene.
// Threads: ours imports and converts on one thread and writes with every processor this
// process may run on (writer_threads:0, the converter's setting) or with one (writer_threads:1);
// the objects rows write with one. assimp does everything on one thread. Each row's label says
// so; the counter x_assimp is a row's time over assimp's on the same input, and x_quarter an
// objects row's time over ours on a quarter of the objects.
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
#include <map>
#include <string>

namespace
{

const support::TempFolder& InputFolder()
{
    static const support::TempFolder folder("quorin-fbx-bench-");
    return folder;
}

const std::string& GridPath()
{
    static const std::string path = []
    {
        const char* named = std::getenv("QUORIN_FBX_BENCH_FILE");
        if (named && *named)
            return std::string(named);
        const std::string grid = InputFolder().pathOf("grid.fbx");
        fbx_grid_bench::WriteGridFile(grid);
        return grid;
    }();
    return path;
}

const std::string& ObjectsPath(int objects)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[objects];
    if (path.empty())
    {
        path = InputFolder().pathOf("objects" + std::to_string(objects) + ".fbx");
        fbx_grid_bench::WriteObjectsSceneFile(path, objects);
    }
    return path;
}

// Seconds per iteration of each side, by input ("grid" or the object count), for the ratios.
std::map<std::string, double> g_assimpSeconds;
std::map<std::string, double> g_ourSeconds;

// Converts the input with our reader and writer each iteration; returns the seconds per
// iteration, or 0 when nothing was timed.
double ConvertWithOurs(benchmark::State& state, const std::string& path, int writerThreads)
{
    const CQuorinString input(path.c_str());
    support::TempFolder folder("quorin-fbx-bench-");
    const CQuorinString output(folder.pathOf("out.obj").c_str());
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
    return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
}

void SetRatio(benchmark::State& state, const char* name, double seconds, double reference)
{
    if (seconds > 0 && reference > 0)
        state.counters[name] = seconds / reference;
}

#ifdef QUORIN_BENCH_ASSIMP
void BM_AssimpFbxGridToObj(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, " + bench_threads::Count(1));
    g_assimpSeconds["grid"] = RunAssimpToObj(state, GridPath());
}
BENCHMARK(BM_AssimpFbxGridToObj)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_QuorinFbxGridToObj(benchmark::State& state)
{
    const double seconds = ConvertWithOurs(state, GridPath(), static_cast<int>(state.range(0)));
    SetRatio(state, "x_assimp", seconds, g_assimpSeconds["grid"]);
}
BENCHMARK(BM_QuorinFbxGridToObj)
    ->ArgName("writer_threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

#ifdef QUORIN_BENCH_ASSIMP
void BM_AssimpFbxObjectsToObj(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, " + bench_threads::Count(1));
    const int objects = static_cast<int>(state.range(0));
    g_assimpSeconds[std::to_string(objects)] = RunAssimpToObj(state, ObjectsPath(objects));
}
BENCHMARK(BM_AssimpFbxObjectsToObj)
    ->ArgName("objects")
    ->Arg(8000)
    ->Arg(32000)
    ->MinWarmUpTime(0.1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

void BM_QuorinFbxObjectsToObj(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const double seconds = ConvertWithOurs(state, ObjectsPath(objects), 1);
    g_ourSeconds[std::to_string(objects)] = seconds;
    SetRatio(state, "x_assimp", seconds, g_assimpSeconds[std::to_string(objects)]);
    SetRatio(state, "x_quarter", seconds, g_ourSeconds[std::to_string(objects / 4)]);
}
BENCHMARK(BM_QuorinFbxObjectsToObj)
    ->ArgName("objects")
    ->Arg(8000)
    ->Arg(32000)
    ->MinWarmUpTime(0.1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
BENCHMARK_MAIN();
