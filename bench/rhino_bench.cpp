// A version-8 3DM file with one mesh of about a million triangles, vertex normals included and
// its arrays deflated as rhino3dm writes them: Tandrel's import and writing against the limit,
// reading the file's bytes with read(2) plus writing the same mesh from a document built
// directly. The goal is import and write within 1.5 x the limit; the counter x_limit is the
// ratio. Threads: the import and the read run on one thread; both writes use the writer's
// default of every processor this process may run on. Each row's label says so.
#include "BenchThreads.h"
#include "converters/rhino/QuorinRhinoReader.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinProcessState.h"
#include "platform/opennurbs/tests/ArchiveBuilder.h"
#include "platform/opennurbs/tests/ArchiveFixtures.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace opennurbs_test;

constexpr int kSide = 709; // 708 x 708 x 2 = 1,002,528 triangles
constexpr std::uint32_t kLayerTable = 0x10000011u;
constexpr std::uint32_t kObjectTable = 0x10000013u;

struct Grid
{
    std::vector<std::array<float, 3>> vertices, normals;
    std::vector<std::array<int, 3>> triangles;
};

const Grid& TheGrid()
{
    static const Grid grid = []
    {
        Grid g;
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
            {
                g.vertices.push_back({i * 0.013f, j * 0.017f, std::sin(i * 0.1f + j * 0.07f)});
                const float nx = -0.1f * std::cos(i * 0.1f + j * 0.07f);
                const float len = std::sqrt(nx * nx + 1.0f);
                g.normals.push_back({nx / len, 0.0f, 1.0f / len});
            }
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j)
            {
                const int a = i * kSide + j, b = a + kSide, c = b + 1, d = a + 1;
                g.triangles.push_back({a, b, c});
                g.triangles.push_back({a, c, d});
            }
        return g;
    }();
    return grid;
}

// A compressed buffer: size, CRC of the plain bytes, method 1 and the zlib stream in a chunk.
void CompressedBuffer(const ArchiveBuilder& a, Body& b, const ByteVector& plain)
{
    b.U32(static_cast<std::uint32_t>(plain.size()));
    if (plain.empty())
        return;
    b.U32(Crc32(plain)).U8(1);
    b.Nest(a.Long(0x40008000u, Body().Raw(Deflate(plain))));
}

ByteVector Floats(const std::vector<std::array<float, 3>>& values)
{
    ByteVector bytes(values.size() * 12);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The mesh in the 3.0 layout: 4-byte face indices, then vertices, normals, texture
// coordinates, curvatures and colours as compressed buffers.
Body MeshV3Body(const ArchiveBuilder& a, const Grid& g)
{
    Body b;
    b.U8(0x30)
        .I32(static_cast<std::int32_t>(g.vertices.size()))
        .I32(static_cast<std::int32_t>(g.triangles.size()));
    b.Zeros(80 + 64).I32(-1).U8(0).Zeros(4).I32(4);
    for (const auto& t : g.triangles)
        b.I32(t[0]).I32(t[1]).I32(t[2]).I32(t[2]);
    CompressedBuffer(a, b, Floats(g.vertices));
    CompressedBuffer(a, b, Floats(g.normals));
    for (int empty = 0; empty < 3; ++empty)
        CompressedBuffer(a, b, {});
    return b;
}

const std::string& FilePath()
{
    static support::TempFolder folder("quorin-rhino-bench-");
    static const std::string path = [&]
    {
        ArchiveBuilder a(80);
        const ByteVector file =
            a.File({a.Table(kLayerTable, {LayerRecord(a, LayerSpec{})}),
                    a.Table(kObjectTable,
                            {ObjectRecord(a, a.ClassRecord(kMeshClass, MeshV3Body(a, TheGrid())),
                                          Attributes1Body({}))})});
        const std::string p = folder.pathOf("grid.3dm");
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
        return p;
    }();
    return path;
}

// Seconds per run of the limit, for x_limit.
double g_limitSeconds = 0;

std::string WriterThreads()
{
    return bench_threads::Count(bench_threads::Writer(0));
}

void BM_TandrelImportAndWrite(benchmark::State& state)
{
    const CQuorinString input(FilePath().c_str());
    support::TempFolder folder("quorin-rhino-bench-");
    const CQuorinString output(folder.pathOf("out.obj").c_str());
    bench_threads::Label(state, "import 1 thread, write " + WriterThreads());
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        CQuorinRhinoReader reader;
        CQuorinDocument* document = reader.Import(input);
        CQuorinObjWriter writer(EQuorinObjWriterSetting::Rhino);
        if (!document || document->GetEntityCount(eQuorinType3DObject) != 2 ||
            !writer.Write(document, output, nullptr))
            state.SkipWithError("conversion failed");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        quorin::ResetProcessState(); // not timed
    }
    if (state.iterations() > 0 && g_limitSeconds > 0)
        state.counters["x_limit"] =
            total / static_cast<double>(state.iterations()) / g_limitSeconds;
}

// The whole file in one buffer through read(2), as a reader that maps nothing gets it.
bool ReadWhole(const std::string& path, std::vector<char>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    bytes.resize(ok ? static_cast<std::size_t>(info.st_size) : 0);
    std::size_t done = 0;
    while (ok && done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return ok && !bytes.empty();
}

// The limit: the file's bytes read, and the same mesh written from a document built directly.
void BM_ReadBytesAndWriteMesh(benchmark::State& state)
{
    const std::string input = FilePath();
    const Grid& g = TheGrid();
    CQuorinDocument* document = CQuorinDocument::Create(true);
    auto* vertices = CQuorinVerticiesTable::Create(document);
    auto* normals = CQuorinVerticiesNormalsTable::Create(document);
    auto* polygons = CQuorinPolygonsTable::Create(document);
    for (std::size_t i = 0; i < g.vertices.size(); ++i)
    {
        vertices->AddVectorXYZ(g.vertices[i][0], g.vertices[i][1], g.vertices[i][2]);
        normals->AddVectorXYZ(g.normals[i][0], g.normals[i][1], g.normals[i][2]);
    }
    for (const auto& t : g.triangles)
        polygons->AddTriangle(t[0], t[1], t[2], 0, 0, 0);
    auto* geometry = CQuorinGeometry::Create(document);
    geometry->SetVerticiesTable(vertices);
    geometry->SetVerticiesNormalsTable(normals);
    geometry->SetPolygonsTable(polygons);
    auto* object = CQuorin3DObject::Create(document);
    object->SetGeometry(geometry);
    object->SetMaterial(CQuorinMaterial::Create(document));

    support::TempFolder folder("quorin-rhino-bench-");
    const CQuorinString output(folder.pathOf("out.obj").c_str());
    bench_threads::Label(state, "read(2) 1 thread, write " + WriterThreads());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::vector<char> bytes; // a new buffer each time, as the reader's
        CQuorinObjWriter writer(EQuorinObjWriterSetting::Rhino);
        if (!ReadWhole(input, bytes) || !writer.Write(document, output, nullptr))
            state.SkipWithError("reading or writing failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    if (state.iterations() > 0)
        g_limitSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            static_cast<double>(state.iterations());
    quorin::ResetProcessState();
}

BENCHMARK(BM_ReadBytesAndWriteMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_TandrelImportAndWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

} // namespace
BENCHMARK_MAIN();
