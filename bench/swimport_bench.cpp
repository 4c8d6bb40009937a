// Importing a large SolidWorks part and writing it as OBJ/MTL.
//
// The part: one body of 2000 faces, each one strip of 502 vertices (500 triangles) with
// normals and texture coordinates under a textured material: about a million triangles, its
// display lists in "__ZLB" blocks of 1 MiB in a compound file written by libgsf.
//
// BM_ImportAndWrite is CQuorinSolidWorksReader::Import on the file plus CQuorinObjWriter::Write.
// No other reader reads the format, so the comparison is with the physical limit of the same
// work: BM_InflateBlocks (libdeflate's inflate of the same blocks into a buffer sized in
// advance, the decompressor the importer itself uses) plus BM_WriteDocument (our writer on the
// same triangles, the document built before timing). The goal is
// ImportAndWrite <= 1.5 x (InflateBlocks + WriteDocument); the counter x_limit is that ratio.
// Threads: the import and the inflate run on one thread; both writes use the writer's default
// of every processor this process may run on. Each row's label says so.
//
// BM_BrenlowPeakMemory runs Brenlow as a child on the file and reports its peak resident size
// (ru_maxrss from wait4) against the file size and per triangle; the goal is at most 300
// bytes a triangle.
#include "BenchThreads.h"
#include "ZlibBlocks.h"
#include "readers/solidworks/import/QuorinSolidWorksReader.h"
#include "readers/solidworks/tests/support/SwModelWriters.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinProcessState.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#ifdef QUORIN_HAVE_LIBGSF
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#endif

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace
{

using benchzlib::Bytes;

constexpr int kFaces = 2000;
constexpr int kStripVertices = 502;
constexpr std::int64_t kTriangles = std::int64_t{kFaces} * (kStripVertices - 2);
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The part's display lists, written by the test stream builder.
Bytes MakeDisplayLists()
{
    constexpr std::uint32_t v = swtest::kNewestVersion;
    swtest::VisualPropertiesDesc grid;
    grid.colour = 0x808080;
    grid.material.name = u"Grid";
    grid.material.texture.emplace();
    grid.material.texture->path = u"C:\\maps\\grid.png";
    grid.material.texture->values[0] = 20;
    grid.material.texture->values[1] = 20;
    swtest::BodyDesc body;
    for (int f = 0; f < kFaces; ++f)
    {
        swtest::FaceDesc face;
        face.mesh.stripLengths = {kStripVertices};
        for (int k = 0; k < kStripVertices; ++k)
        {
            const double x = f * 1.25 + (k / 2) * 0.0025;
            const double y = (k % 2) * 0.5;
            const double z = (f % 40) * 0.125;
            face.mesh.positions.push_back({x, y, z});
            face.mesh.normals.push_back({0, 0.6, 0.8});
            face.mesh.textureCoordinates.push_back(
                {static_cast<float>(x * 0.1), static_cast<float>(y)});
        }
        body.faces.push_back(swtest::FaceObject(std::move(face), v));
    }
    swtest::PartStreamDesc d;
    d.part.visualProperties = swtest::VisualPropertiesObject(grid, v);
    d.part.bodies = {swtest::BodyObject(std::move(body), v)};
    return swtest::PartStream(d).Data();
}

struct Input
{
    support::TempFolder folder{"swimport-"};
    Bytes displayLists;
    Bytes zlibBlocks;
    // Each block's packed bytes and decoded size, for the peer.
    std::vector<std::pair<Bytes, std::size_t>> blocks;
    std::string partPath;
    std::string error; // why the import cases are skipped
};

#ifdef QUORIN_HAVE_LIBGSF
void AddChild(GsfOutfile* parent, const char* name, const Bytes& bytes)
{
    GsfOutput* child = gsf_outfile_new_child(parent, name, FALSE);
    gsf_output_write(child, bytes.size(), bytes.data());
    gsf_output_close(child);
    g_object_unref(child);
}

void AddStorage(GsfOutfile* parent, const char* name)
{
    GsfOutput* child = gsf_outfile_new_child(parent, name, TRUE);
    gsf_output_close(child);
    g_object_unref(child);
}

std::string WriteCompoundFile(const std::string& path, const Bytes& zlibBlocks)
{
    gsf_init();
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (sink == nullptr)
    {
        std::string text = error != nullptr ? error->message : "gsf_output_stdio_new failed";
        g_clear_error(&error);
        return text;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    g_object_unref(sink);
    AddStorage(ole, "_MO_VERSION_4100");
    AddStorage(ole, "_DL_VERSION_4100");
    AddChild(ole, "Header2", Bytes(64, 0));
    GsfOutput* contents = gsf_outfile_new_child(ole, "Contents", TRUE);
    AddChild(GSF_OUTFILE(contents), "DisplayLists__ZLB", zlibBlocks);
    gsf_output_close(contents);
    g_object_unref(contents);
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    return closed ? std::string() : "gsf could not write " + path;
}
#endif

Input& Shared()
{
    static Input in = []
    {
        Input made;
        made.displayLists = MakeDisplayLists();
        made.zlibBlocks = benchzlib::makeZlibBlocks(made.displayLists, kBlockBytes);
        for (std::size_t at = 0; at < made.displayLists.size(); at += kBlockBytes)
        {
            const std::size_t n = std::min(kBlockBytes, made.displayLists.size() - at);
            made.blocks.emplace_back(benchzlib::zlibCompress(made.displayLists.data() + at, n), n);
        }
        made.partPath = made.folder.pathOf("grid.SLDPRT");
#ifdef QUORIN_HAVE_LIBGSF
        made.error = WriteCompoundFile(made.partPath, made.zlibBlocks);
#else
        made.error = "built without libgsf (libgsf-1-dev), which writes the part's compound file";
#endif
        return made;
    }();
    return in;
}

CQuorinDocument* Import(const std::string& path)
{
    CQuorinSolidWorksReader reader;
    reader.SetDocumentContainer(CQuorinDocumentsContainer::GetInstance());
    return reader.Import(CQuorinString(std::wstring(path.begin(), path.end())));
}

// Seconds per run of the two parts of the limit, for x_limit.
double g_inflateSeconds = 0;
double g_writeSeconds = 0;

std::string WriterThreads()
{
    return bench_threads::Count(bench_threads::Writer(0));
}

void BM_ImportAndWrite(benchmark::State& state)
{
    Input& in = Shared();
    if (!in.error.empty())
    {
        state.SkipWithError(in.error.c_str());
        return;
    }
    bench_threads::Label(state, "import 1 thread, write " + WriterThreads());
    const std::string out = in.folder.pathOf("import.obj");
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        CQuorinDocument* document = Import(in.partPath);
        CQuorinObjWriter writer(EQuorinObjWriterSetting::SolidWorks);
        if (document == nullptr ||
            !writer.Write(document, CQuorinString(std::wstring(out.begin(), out.end())), nullptr))
        {
            state.SkipWithError("the part was not imported and written");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        quorin::ResetProcessState(); // not timed
    }
    state.counters["triangles"] = static_cast<double>(kTriangles);
    if (state.iterations() > 0 && g_inflateSeconds > 0 && g_writeSeconds > 0)
        state.counters["x_limit"] =
            total / static_cast<double>(state.iterations()) / (g_inflateSeconds + g_writeSeconds);
}

void BM_InflateBlocks(benchmark::State& state)
{
    Input& in = Shared();
    Bytes decoded(in.displayLists.size());
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    bench_threads::Label(state, "libdeflate, " + bench_threads::Count(1));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::size_t at = 0;
        for (const auto& [packed, size] : in.blocks)
        {
            std::size_t length = 0;
            if (libdeflate_zlib_decompress(inflater, packed.data(), packed.size(),
                                           decoded.data() + at, size,
                                           &length) != LIBDEFLATE_SUCCESS)
                throw std::runtime_error("libdeflate_zlib_decompress failed");
            at += length;
        }
        benchmark::DoNotOptimize(decoded.data());
    }
    g_inflateSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    libdeflate_free_decompressor(inflater);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded.size()));
}

void BM_WriteDocument(benchmark::State& state)
{
    Input& in = Shared();
    if (!in.error.empty())
    {
        state.SkipWithError(in.error.c_str());
        return;
    }
    // The same triangles as a document of their own, built before timing; the writer's
    // normals pass and triangulation leave it as it is after the first write.
    quorin::ResetProcessState();
    CQuorinDocument* document = Import(in.partPath);
    const std::string out = in.folder.pathOf("direct.obj");
    const CQuorinString outPath(std::wstring(out.begin(), out.end()));
    bench_threads::Label(state, "write " + WriterThreads());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        CQuorinObjWriter writer(EQuorinObjWriterSetting::SolidWorks);
        if (document == nullptr || !writer.Write(document, outPath, nullptr))
        {
            state.SkipWithError("the document was not written");
            break;
        }
    }
    if (state.iterations() > 0)
        g_writeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            static_cast<double>(state.iterations());
    quorin::ResetProcessState();
}

void BM_BrenlowPeakMemory(benchmark::State& state)
{
    Input& in = Shared();
    if (!in.error.empty())
    {
        state.SkipWithError(in.error.c_str());
        return;
    }
    const std::string out = in.folder.pathOf("brenlow.obj");
    long peakKilobytes = 0;
    for (auto _ : state)
    {
        std::vector<std::string> arguments{QUORIN_BRENLOW_PROGRAM, "x", in.partPath, out};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        {
            state.SkipWithError("Brenlow could not be started");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        peakKilobytes = std::max(peakKilobytes, usage.ru_maxrss);
    }
    struct stat file
    {
    };
    stat(in.partPath.c_str(), &file);
    const double peak = static_cast<double>(peakKilobytes) * 1024.0;
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["file_MiB"] = static_cast<double>(file.st_size) / (1024.0 * 1024.0);
    state.counters["decoded_MiB"] = static_cast<double>(in.displayLists.size()) / (1024.0 * 1024.0);
    state.counters["bytes_per_triangle"] = peak / static_cast<double>(kTriangles);
}

// The limit's parts first, so that the import can report its ratio to them.
BENCHMARK(BM_InflateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ImportAndWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_BrenlowPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
