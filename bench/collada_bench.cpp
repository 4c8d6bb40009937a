// Converts a generated COLLADA grid to OBJ/MTL end to end with our reader and writer, times
// the DOM's load alone, and, when built with the peer, assimp (import, OBJ export).
//   QUORIN_COLLADA_BENCH_QUADS=708 collada_bench --benchmark_repetitions=3
// The default of 708 x 708 quads gives about 1M triangles.
// Threads: ours loads, converts and writes with every processor this process may run on for the
// writer (writer_threads:0, the converter's setting) or with one (writer_threads:1), the rest on
// one thread; the DOM's load and assimp run on one thread. Each row's label says so; the
// counter x_assimp is a row's time over assimp's.
#include "BenchThreads.h"
#include "converters/collada/QuorinColladaReader.h"
#include "converters/collada/rt/CrtDriver.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <dae.h>

#ifdef QUORIN_BENCH_ASSIMP
#include "bench/AssimpToObj.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

int QuadsPerSide()
{
    const char* text = std::getenv("QUORIN_COLLADA_BENCH_QUADS");
    const int quads = text ? std::atoi(text) : 0;
    return quads > 0 ? quads : 708;
}

// One polylist of quads with positions, normals and texture coordinates at offsets 0, 1, 2,
// as Blender's exporter lays a mesh out.
void WriteGrid(const std::string& path, int n)
{
    std::ofstream out(path, std::ios::binary);
    const int points = (n + 1) * (n + 1);
    const int quads = n * n;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
           "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n"
           "<library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"common\"><phong>"
           "<diffuse><color>0.8 0.8 0.8 1</color></diffuse></phong></technique>"
           "</profile_COMMON></effect></library_effects>\n<library_materials><material "
           "id=\"m\"><instance_effect url=\"#e\"/></material></library_materials>\n"
           "<library_geometries><geometry id=\"grid\" name=\"grid\"><mesh>\n"
           "<source id=\"p\"><float_array id=\"p-a\" count=\""
        << 3 * points << "\">";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            out << x * 0.01 << ' ' << y * 0.01 << ' ' << ((x * 7 + y * 3) % 11) * 0.001 << ' ';
    out << "</float_array><technique_common><accessor source=\"#p-a\" count=\"" << points
        << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
           "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
           "</source>\n<source id=\"n\"><float_array id=\"n-a\" count=\"3\">0 0 1</float_array>"
           "<technique_common><accessor source=\"#n-a\" count=\"1\" stride=\"3\"><param "
           "name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
           "type=\"float\"/></accessor></technique_common></source>\n<source id=\"t\">"
           "<float_array id=\"t-a\" count=\""
        << 2 * points << "\">";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            out << static_cast<double>(x) / n << ' ' << static_cast<double>(y) / n << ' ';
    out << "</float_array><technique_common><accessor source=\"#t-a\" count=\"" << points
        << "\" stride=\"2\"><param name=\"S\" type=\"float\"/><param name=\"T\" "
           "type=\"float\"/></accessor></technique_common></source>\n<vertices id=\"v\">"
           "<input semantic=\"POSITION\" source=\"#p\"/></vertices>\n<polylist material=\"mat\" "
           "count=\""
        << quads
        << "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
           "semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/><input semantic=\"TEXCOORD\" "
           "source=\"#t\" offset=\"2\" set=\"0\"/>\n<vcount>";
    for (int q = 0; q < quads; ++q)
        out << "4 ";
    out << "</vcount>\n<p>";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const int a = y * (n + 1) + x;
            for (const int corner : {a, a + 1, a + n + 2, a + n + 1})
                out << corner << " 0 " << corner << ' ';
        }
    out << "</p></polylist>\n</mesh></geometry></library_geometries>\n<library_visual_scenes>"
           "<visual_scene id=\"Scene\" name=\"Scene\"><node id=\"Grid\" name=\"Grid\" "
           "type=\"NODE\"><matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
           "<instance_geometry url=\"#grid\" name=\"Grid\"><bind_material><technique_common>"
           "<instance_material symbol=\"mat\" target=\"#m\"/></technique_common>"
           "</bind_material></instance_geometry></node></visual_scene>"
           "</library_visual_scenes>\n<scene><instance_visual_scene url=\"#Scene\"/></scene>\n"
           "</COLLADA>\n";
}

// The grid, generated once per run into a private folder.
const std::string& InputPath()
{
    static support::TempFolder folder("quorin-collada-bench-");
    static const std::string path = [&]
    {
        const std::string grid = folder.pathOf("grid.dae");
        WriteGrid(grid, QuadsPerSide());
        return grid;
    }();
    return path;
}

double g_assimpSeconds = 0;

#ifdef QUORIN_BENCH_ASSIMP
void BM_AssimpColladaToObj(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, " + bench_threads::Count(1));
    g_assimpSeconds = RunAssimpToObj(state, InputPath());
}
BENCHMARK(BM_AssimpColladaToObj)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_QuorinColladaToObj(benchmark::State& state)
{
    const CQuorinString input(InputPath().c_str());
    support::TempFolder folder("quorin-collada-bench-");
    const CQuorinString output(folder.pathOf("out.obj").c_str());
    const int writerThreads = static_cast<int>(state.range(0));
    bench_threads::Label(state, "ours, read 1 thread, write " +
                                    bench_threads::Count(bench_threads::Writer(writerThreads)));
    CrtSetMessageSink([](std::string_view) {});
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        CQuorinDocument* document = ImportColladaFile(input);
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
    CrtSetMessageSink({});
    if (state.iterations() > 0 && g_assimpSeconds > 0)
        state.counters["x_assimp"] =
            total / static_cast<double>(state.iterations()) / g_assimpSeconds;
}
BENCHMARK(BM_QuorinColladaToObj)
    ->ArgName("writer_threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The DOM's part of our time: its load of the document alone.
void BM_ColladaDomLoad(benchmark::State& state)
{
    const std::string input = InputPath();
    bench_threads::Label(state, "DOM, " + bench_threads::Count(1));
    for (auto _ : state)
    {
        DAE dae(nullptr, nullptr, "1.4.1");
        if (!dae.open(input))
            state.SkipWithError("DOM load failed");
    }
}
BENCHMARK(BM_ColladaDomLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
