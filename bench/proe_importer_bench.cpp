// The importer end to end on the grid part (two million triangles in 100 surfaces): a child
// process runs the whole entry (dialog, worker, Pro/ENGINEER started as our stand-in `proe`,
// the model loaded and every surface handed over and written), without the pause before the
// cleanup; against the surface writer alone on the same part in the in-process session.
#include "ProeGridPart.h"
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "proe/common/SurfaceWriter.h"
#include "proe/importer/ImporterEntry.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct Fixture
{
    support::TempFolder models{"quorin-proe-importer-bench-models-"};
    support::TempFolder work{"quorin-proe-importer-bench-"};
    std::string part = proe_grid_bench::WriteGridPart(models);
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The importer's entry in a child process, as Quillon4 runs it; its exit code.
int RunImporterChild(const std::string& part, const std::string& output, const std::string& config)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        ::setenv("TARVIX_PROE_PATH", PROE_INSTALL_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        std::string args[] = {"Quillon4", "x", part, output};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
        ::_exit(proe::RunImporter(4, argv, proe::ProeBuild::Quillon4,
                                  proe::ImporterOptions{std::chrono::milliseconds(0)}));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ImporterEndToEnd(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string output = f.work.pathOf("grid.obj");
    for (auto _ : state)
        if (RunImporterChild(f.part, output, f.work.pathOf("config")) != 0)
            state.SkipWithError("the importer failed");
    struct stat written;
    if (::stat(output.c_str(), &written) != 0 || written.st_size < (1 << 20))
        state.SkipWithError("no grid written");
}
BENCHMARK(BM_ImporterEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the stand-in Pro/ENGINEER spends on reading the grid's description and its OBJ strips,
// part of every end-to-end run.
void BM_StandInModelLoad(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        protoolkit::ResetSession();
        ProMdl part = nullptr;
        if (ProMdlLoad(std::wstring(f.part.begin(), f.part.end()).c_str(), -1, 0, &part) !=
            PRO_TK_NO_ERROR)
            state.SkipWithError("cannot load the grid part");
    }
    protoolkit::ResetSession();
}
BENCHMARK(BM_StandInModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SurfaceWriterInProcess(benchmark::State& state)
{
    Fixture& f = Shared();
    static ProMdl part = nullptr;
    if (!part && ProMdlLoad(std::wstring(f.part.begin(), f.part.end()).c_str(), -1, 0, &part) !=
                     PRO_TK_NO_ERROR)
    {
        state.SkipWithError("cannot load the grid part");
        return;
    }
    ProSurfaceTessellationData* surfaces = nullptr;
    ProPartTessellate(part, 0.1, 0.2, 1, &surfaces);
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    for (auto _ : state)
    {
        proe::ImportState export_;
        export_.StartExport();
        export_.model = part;
        export_.chordHeight = 0.01;
        export_.angleControl = 0.5;
        export_.outputFolder = f.work.path() + "/";
        export_.obj.open(f.work.pathOf("alone.obj"));
        export_.mtl.open(f.work.pathOf("alone.mtl"));
        for (int i = 0; i < count; ++i)
            proe::WriteSurface(export_, proe::ProeBuild::Quillon4, surfaces[i].surface, nullptr);
        if (!export_.obj.close() || !export_.mtl.close())
            state.SkipWithError("write failed");
    }
    void* array = surfaces;
    ProArrayFree(&array);
}
BENCHMARK(BM_SurfaceWriterInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
