// The importer end to end on the grid part (two million triangles in 100 surfaces): a child
// process runs the whole entry (dialog, worker, Pro/ENGINEER started as our stand-in `proe`,
// the model loaded and every surface handed over and written), without the pause before the
// cleanup; against the surface writer alone on the same part in the in-process session.
// Threads: the importer's worker converts and writes on one thread (its dialog on another);
// the stand-in `proe` it starts reads the part's strips on up to 8 threads, one per processor,
// before answering on one; the surface writer alone, the stand-in's OBJ reader and
// tinyobjloader run on one thread. Each row's label says so.
#include "BenchThreads.h"
#include "ProeGridPart.h"
#include "platform/protoolkit/PlainObjReader.h"
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "proe/importer/ImporterEntry.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The stand-in counts the machine's processors, not those this process may run on.
int ProcessorsSeenByProe()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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
    const std::string& part = proe_grid_bench::GridPartPath();
    support::TempFolder work("quorin-proe-importer-bench-");
    const std::string output = work.pathOf("grid.obj");
    bench_threads::Label(state, "importer 1 thread, stand-in load up to " +
                                    bench_threads::Count(std::min(8, ProcessorsSeenByProe())));
    for (auto _ : state)
        if (RunImporterChild(part, output, work.pathOf("config")) != 0)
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
    const std::string& path = proe_grid_bench::GridPartPath();
    bench_threads::Label(state, "stand-in load, up to " +
                                    bench_threads::Count(std::min(8, ProcessorsSeenByProe())));
    for (auto _ : state)
    {
        protoolkit::ResetSession();
        ProMdl part = nullptr;
        if (ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &part) !=
            PRO_TK_NO_ERROR)
            state.SkipWithError("cannot load the grid part");
    }
    protoolkit::ResetSession();
}
BENCHMARK(BM_StandInModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The strips' texts, read once.
const std::vector<std::string>& StripTexts()
{
    static const std::vector<std::string> texts = []
    {
        const std::string& part = proe_grid_bench::GridPartPath();
        const std::string folder = part.substr(0, part.rfind('/') + 1);
        std::vector<std::string> all;
        for (int k = 0; k < proe_grid_bench::kSurfaces; ++k)
        {
            std::ifstream in(folder + "strip" + std::to_string(k) + ".obj", std::ios::binary);
            all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }();
    return texts;
}

// The stand-in's own reader of the strips on one thread, against tinyobjloader (its peer, whose
// results it repeats to the bit) on the same texts.
void BM_PlainObjReaderStrips(benchmark::State& state)
{
    bench_threads::Label(state, "ours, " + bench_threads::Count(1));
    for (auto _ : state)
        for (const std::string& text : StripTexts())
            if (!protoolkit::ReadPlainObj(text))
                state.SkipWithError("a strip is not plain");
}
BENCHMARK(BM_PlainObjReaderStrips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TinyobjloaderStrips(benchmark::State& state)
{
    bench_threads::Label(state, "tinyobjloader, " + bench_threads::Count(1));
    for (auto _ : state)
        for (const std::string& text : StripTexts())
        {
            tinyobj::attrib_t attrib;
            std::vector<tinyobj::shape_t> shapes;
            std::vector<tinyobj::material_t> materials;
            std::string warning, error;
            std::istringstream in(text);
            if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, nullptr,
                                  true))
                state.SkipWithError("tinyobjloader cannot read a strip");
        }
}
BENCHMARK(BM_TinyobjloaderStrips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SurfaceWriterInProcess(benchmark::State& state)
{
    bench_threads::Label(state, "surface writer, " + bench_threads::Count(1));
    proe_grid_bench::WriteGridWithSurfaceWriter(state);
}
BENCHMARK(BM_SurfaceWriterInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
