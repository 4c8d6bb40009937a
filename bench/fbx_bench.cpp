// Converts one FBX file to OBJ/MTL end to end with our reader and writer and, when built with
// the peer, with assimp (FBX import with triangulation, OBJ export).
//   QUORIN_FBX_BENCH_FILE=grid.fbx fbx_bench --benchmark_repetitions=3
#include "converters/fbx/QuorinFbxReader.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#ifdef QUORIN_BENCH_ASSIMP
#include "bench/AssimpToObj.h"
#endif

#include <cstdlib>
#include <string>

namespace
{

std::string InputPath()
{
    const char* path = std::getenv("QUORIN_FBX_BENCH_FILE");
    return path && *path ? path : QUORIN_FBX_BENCH_DEFAULT;
}

void BM_QuorinFbxToObj(benchmark::State& state)
{
    const CQuorinString input(InputPath().c_str());
    support::TempFolder folder("quorin-fbx-bench-");
    const CQuorinString output(folder.pathOf("out.obj").c_str());
    for (auto _ : state)
    {
        CQuorinFbxReader reader;
        CQuorinDocument* document = reader.ImportWithOptions(false, false, input);
        CQuorinObjWriter writer(EQuorinObjWriterSetting::FbxCollada);
        if (!document || !writer.Write(document, output, nullptr))
            state.SkipWithError("conversion failed");
        state.PauseTiming();
        quorin::ResetProcessState();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuorinFbxToObj)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QUORIN_BENCH_ASSIMP
void BM_AssimpFbxToObj(benchmark::State& state)
{
    RunAssimpToObj(state, InputPath());
}
BENCHMARK(BM_AssimpFbxToObj)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
BENCHMARK_MAIN();
