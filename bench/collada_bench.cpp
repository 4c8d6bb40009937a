// Converts a generated COLLADA grid to OBJ/MTL end to end with our reader and writer, times
// the DOM's load alone, and, when built with the peer, assimp (import, OBJ export).
//   QUORIN_COLLADA_BENCH_QUADS=708 collada_bench --benchmark_repetitions=3
// The default of 708 x 708 quads gives about 1M triangles.
// Threads: ours loads, converts and writes with every processor this process may run on for the
// writer (writer_threads:0, the converter's setting) or with one (writer_threads:1), the rest on
// one thread; the DOM's load and assimp run on one thread. Each row's label says so; the
// counter x_assimp is a row's time over assimp's.
// Scenes of many small objects: N one-quad geometries each placed once by a node of one file
// (N = 8000, 32000), and N one-quad documents placed by one host through references (N = 1000,
// 4000; assimp does not follow references, so these rows have no peer). Each run is a child
// process of its own (ChildPeak.h): a row's time is the median of its runs, peak_MiB the
// largest peak resident set a run added to the child; x_assimp and x_assimp_mem are ours over
// assimp's for the same N, x_4_objects a row's time over the same side's at a quarter of the
// objects. Both sides read and write on one thread.
//   QUORIN_COLLADA_BENCH_RUNS=3 collada_bench --benchmark_filter=Many
#include "BenchThreads.h"
#include "ChildPeak.h"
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

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// --- scenes of many objects -------------------------------------------------------------------

int ManyObjectRuns()
{
    const char* text = std::getenv("QUORIN_COLLADA_BENCH_RUNS");
    const int runs = text ? std::atoi(text) : 0;
    return runs > 0 ? runs : 3;
}

constexpr const char* kColladaHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
    "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
    "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n";
constexpr const char* kOneMaterial =
    "<library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"common\"><phong>"
    "<diffuse><color>0.8 0.8 0.8 1</color></diffuse></phong></technique></profile_COMMON>"
    "</effect></library_effects>\n<library_materials><material id=\"m\"><instance_effect "
    "url=\"#e\"/></material></library_materials>\n";
constexpr const char* kSceneTail = "</visual_scene></library_visual_scenes>\n<scene>"
                                   "<instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";

// One quad with a position and a normal source, as one polylist.
void WriteQuadGeometry(std::ostream& out, const std::string& id)
{
    out << "<geometry id=\"" << id << "\" name=\"" << id << "\"><mesh><source id=\"" << id
        << "-p\"><float_array id=\"" << id
        << "-pa\" count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common><accessor "
           "source=\"#"
        << id
        << "-pa\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
           "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
           "</source><source id=\""
        << id << "-n\"><float_array id=\"" << id
        << "-na\" count=\"3\">0 0 1</float_array><technique_common><accessor source=\"#" << id
        << "-na\" count=\"1\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
           "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
           "</source><vertices id=\""
        << id << "-v\"><input semantic=\"POSITION\" source=\"#" << id
        << "-p\"/></vertices><polylist material=\"mat\" count=\"1\"><input semantic=\"VERTEX\" "
           "source=\"#"
        << id << "-v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#" << id
        << "-n\" offset=\"1\"/><vcount>4</vcount><p>0 0 1 0 2 0 3 0</p></polylist></mesh>"
           "</geometry>\n";
}

// A node that places a geometry (by URL) with the one material, on a grid of 100 a row.
void WritePlacingNode(std::ostream& out, int i, const std::string& url)
{
    out << "<node id=\"n" << i << "\" name=\"n" << i << "\" type=\"NODE\"><translate "
        << "sid=\"location\">" << i % 100 * 2 << ' ' << i / 100 * 2 << " 0</translate>"
        << "<instance_geometry url=\"" << url << "\"><bind_material><technique_common>"
        << "<instance_material symbol=\"mat\" target=\"#m\"/></technique_common></bind_material>"
        << "</instance_geometry></node>\n";
}

// count geometries in one file, each placed once.
void WriteManyObjects(const std::string& path, int count)
{
    std::ofstream out(path, std::ios::binary);
    out << kColladaHead << kOneMaterial << "<library_geometries>\n";
    for (int i = 0; i < count; ++i)
        WriteQuadGeometry(out, "g" + std::to_string(i));
    out << "</library_geometries>\n<library_visual_scenes><visual_scene id=\"Scene\" "
           "name=\"Scene\">\n";
    for (int i = 0; i < count; ++i)
        WritePlacingNode(out, i, "#g" + std::to_string(i));
    out << kSceneTail;
}

// count documents of one quad each (every one with the same ids, as documents exported one
// by one have) in parts/, and the host that places each once.
void WriteReferencedDocuments(support::TempFolder& folder, const std::string& host, int count)
{
    const std::string parts = folder.pathOf("parts");
    ::mkdir(parts.c_str(), 0700);
    for (int i = 0; i < count; ++i)
    {
        std::ofstream part(parts + "/q" + std::to_string(i) + ".dae", std::ios::binary);
        part << kColladaHead << "<library_geometries>\n";
        WriteQuadGeometry(part, "quad");
        part << "</library_geometries>\n</COLLADA>\n";
    }
    std::ofstream out(host, std::ios::binary);
    out << kColladaHead << kOneMaterial
        << "<library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\">\n";
    for (int i = 0; i < count; ++i)
        WritePlacingNode(out, i, "parts/q" + std::to_string(i) + ".dae#quad");
    out << kSceneTail;
}

enum class SceneKind
{
    ManyObjects,
    ReferencedDocuments
};

// Each scene generated once per run, into a private folder of its own.
const std::string& ScenePath(SceneKind kind, int count)
{
    static std::map<std::pair<SceneKind, int>,
                    std::pair<std::unique_ptr<support::TempFolder>, std::string>>
        scenes;
    auto& scene = scenes[{kind, count}];
    if (!scene.first)
    {
        scene.first = std::make_unique<support::TempFolder>("quorin-collada-bench-");
        scene.second = scene.first->pathOf("scene.dae");
        if (kind == SceneKind::ManyObjects)
            WriteManyObjects(scene.second, count);
        else
            WriteReferencedDocuments(*scene.first, scene.second, count);
    }
    return scene.second;
}

// The median time and the largest peak of one side at one size, for the ratios.
struct SideFigures
{
    double seconds = 0;
    double peakMiB = 0;
};
std::map<std::pair<std::string, std::pair<SceneKind, int>>, SideFigures> g_sides;

// Runs work (which gets the input and a private output path) in a child per iteration, and
// reports the median time, the peak memory and the ratios.
template <class Work>
void RunManyObjects(benchmark::State& state, const std::string& side, SceneKind kind, Work work)
{
    const int count = static_cast<int>(state.range(0));
    const std::string input = ScenePath(kind, count);
    support::TempFolder folder("quorin-collada-bench-");
    const std::string output = folder.pathOf("out.obj");
    std::vector<double> times;
    long peakKiB = 0;
    for (auto _ : state)
    {
        const child_peak::Run run = child_peak::InChild([&] { return work(input, output); });
        if (run.seconds < 0)
        {
            state.SkipWithError("conversion failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        times.push_back(run.seconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
    std::sort(times.begin(), times.end());
    SideFigures figures{times[times.size() / 2], static_cast<double>(peakKiB) / 1024};
    g_sides[{side, {kind, count}}] = figures;
    state.counters["median_s"] = figures.seconds;
    state.counters["peak_MiB"] = figures.peakMiB;
    const auto peer = g_sides.find({"assimp", {kind, count}});
    if (side != "assimp" && peer != g_sides.end())
    {
        state.counters["x_assimp"] = figures.seconds / peer->second.seconds;
        state.counters["x_assimp_mem"] = figures.peakMiB / peer->second.peakMiB;
    }
    const auto quarter = g_sides.find({side, {kind, count / 4}});
    if (quarter != g_sides.end())
        state.counters["x_4_objects"] = figures.seconds / quarter->second.seconds;
}

void ManyObjectsArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("objects")->Arg(8000)->Arg(32000)->Iterations(ManyObjectRuns());
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void ReferencedDocumentsArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("documents")->Arg(1000)->Arg(4000)->Iterations(ManyObjectRuns());
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

bool ConvertWithOurs(const std::string& input, const std::string& output)
{
    CrtSetMessageSink([](std::string_view) {});
    CQuorinDocument* document = ImportColladaFile(CQuorinString(input.c_str()));
    CQuorinObjWriter writer(EQuorinObjWriterSetting::FbxCollada);
    writer.SetThreadCount(1);
    return document && writer.Write(document, CQuorinString(output.c_str()), nullptr);
}

#ifdef QUORIN_BENCH_ASSIMP
void BM_AssimpManyObjects(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, " + bench_threads::Count(1));
    RunManyObjects(state, "assimp", SceneKind::ManyObjects, AssimpToObjOnce);
}
BENCHMARK(BM_AssimpManyObjects)->Apply(ManyObjectsArgs);
#endif

void BM_QuorinManyObjects(benchmark::State& state)
{
    bench_threads::Label(state, "ours, " + bench_threads::Count(1));
    RunManyObjects(state, "ours", SceneKind::ManyObjects, ConvertWithOurs);
}
BENCHMARK(BM_QuorinManyObjects)->Apply(ManyObjectsArgs);

void BM_QuorinReferencedDocuments(benchmark::State& state)
{
    bench_threads::Label(state, "ours, " + bench_threads::Count(1));
    RunManyObjects(state, "ours", SceneKind::ReferencedDocuments, ConvertWithOurs);
}
BENCHMARK(BM_QuorinReferencedDocuments)->Apply(ReferencedDocumentsArgs);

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
