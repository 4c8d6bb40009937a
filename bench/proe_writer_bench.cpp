// The Pro/ENGINEER surface writer on the 1000 x 1000 textured grid of the writer benchmark,
// split into 100 surfaces of one part answered by the in-process toolkit session, and the
// scene core's writer on the same grid.
#include "ProeGridPart.h"
#include "WriterGrid.h"
#include "platform/protoolkit/ProModelStore.h"
#include "proe/common/SurfaceWriter.h"
#include "support/NumberText.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

static_assert(proe_grid_bench::kSide == grid_bench::kSide, "one grid for both writers");

// The grid's part, loaded once into the session.
ProMdl LoadGridPart(const support::TempFolder& folder)
{
    static ProMdl part = nullptr;
    if (part)
        return part;
    const std::string path = proe_grid_bench::WriteGridPart(folder);
    if (ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &part) != 0)
        part = nullptr;
    return part;
}

void BM_ProeSurfaceWriter(benchmark::State& state)
{
    static support::TempFolder models("quorin-proe-bench-models-");
    ProMdl part = LoadGridPart(models);
    if (!part)
    {
        state.SkipWithError("cannot load the grid part");
        return;
    }
    ProSurfaceTessellationData* surfaces = nullptr;
    ProPartTessellate(part, 0.1, 0.2, 1, &surfaces);
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    support::TempFolder folder("quorin-proe-bench-");
    for (auto _ : state)
    {
        proe::ImportState export_;
        export_.StartExport();
        export_.model = part;
        export_.chordHeight = 0.01;
        export_.angleControl = 0.5;
        export_.outputFolder = folder.path() + "/";
        export_.obj.open(folder.pathOf("grid.obj"));
        export_.mtl.open(folder.pathOf("grid.mtl"));
        for (int i = 0; i < count; ++i)
            proe::WriteSurface(export_, proe::ProeBuild::Quillon4, surfaces[i].surface, nullptr);
        if (!export_.obj.close() || !export_.mtl.close())
            state.SkipWithError("write failed");
    }
    void* array = surfaces;
    ProArrayFree(&array);
}
BENCHMARK(BM_ProeSurfaceWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuorinObjWriter(benchmark::State& state)
{
    grid_bench::WriteWithCoreWriter(state);
}
BENCHMARK(BM_QuorinObjWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
