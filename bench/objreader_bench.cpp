// Reading outside mesh files: a 1M-triangle OBJ file with normals and texture coordinates
// (ours beside tinyobjloader and, when built in, assimp) and a 1M-triangle big-endian
// binary PLY file (ours beside assimp), each written once and read by all.
// Threads: ours, tinyobjloader and assimp read on one thread; each row's label says so.
#include "BenchThreads.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#ifdef OBJREADER_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace
{

// A sphere grid of rows x columns quads, two triangles each, every corner with its
// vertex, texture and normal index.
class ObjFile
{
public:
    // Writes one v, vn and vt per grid point, so the three lists share one numbering. The seam
    // column and the pole rows are written in full, with repeated positions: 501 x 1001 = 501,501
    // points for a 500 x 1000 grid.
    ObjFile(int rows, int columns) : m_folder("objbench-")
    {
        m_path = m_folder.pathOf("sphere.obj");
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= columns; ++j)
            {
                // On a unit sphere the normal equals the position, which is why x, y, z are
                // printed twice.
                const double th = pi * i / rows, ph = 2 * pi * j / columns;
                const double x = std::sin(th) * std::cos(ph), y = std::cos(th),
                             z = std::sin(th) * std::sin(ph);
                std::fprintf(f, "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\nvt %.6f %.6f\n", x, y, z, x,
                             y, z, double(j) / columns, 1 - double(i) / rows);
            }
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
            {
                // OBJ indices count from 1, and a row holds columns + 1 points. With 1000 columns,
                // quad (1, 0) has a = 1002, b = 1003, d = 2003 and c = 2004.
                const int a = i * (columns + 1) + j + 1, b = a + 1, c = a + columns + 2,
                          d = a + columns + 1;
                // The quad is split along a-c. In the first and last rows one of the two triangles
                // has no area, because a whole row of points falls on the pole; the expected total
                // of 1,000,000 includes them.
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                             a, a, d, d, d, c, c, c, a, a, a, c, c, c, b, b, b);
            }
        // Closing flushes the text, so the file is complete before a reader opens it.
        std::fclose(f);
    }
    const std::string& path() const { return m_path; }

private:
    // Held as a member so that the folder object lives as long as the path into it.
    support::TempFolder m_folder;
    std::string m_path;
};

// The same sphere grid as a big-endian binary PLY file with colour bytes.
class PlyFile
{
public:
    PlyFile(int rows, int columns) : m_folder("plybench-")
    {
        m_path = m_folder.pathOf("sphere.ply");
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        // The header announces these counts ahead of the data, so they must match what the loops
        // below write: 501,501 vertices and 1,000,000 faces for 500 x 1000.
        const int vertices = (rows + 1) * (columns + 1), faces = 2 * rows * columns;
        std::fprintf(f,
                     "ply\nformat binary_big_endian 1.0\nelement vertex %d\nproperty float x\n"
                     "property float y\nproperty float z\nproperty uchar red\n"
                     "property uchar green\nproperty uchar blue\nelement face %d\n"
                     "property list uchar int vertex_indices\nend_header\n",
                     vertices, faces);
        // Shifting out the highest byte first gives big-endian order whatever the host's own order
        // is. The float 1.0, bits 0x3F800000, goes out as 3F 80 00 00.
        auto put32 = [f](uint32_t v)
        {
            const unsigned char b[4] = {
                static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
            std::fwrite(b, 1, 4, f);
        };
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= columns; ++j)
            {
                const double th = pi * i / rows, ph = 2 * pi * j / columns;
                // The coordinates are narrowed to float before their bits are taken, since the
                // header declares 4-byte floats. With the three colour bytes a vertex takes 15
                // bytes, unpadded.
                for (double c :
                     {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)})
                    put32(std::bit_cast<uint32_t>(static_cast<float>(c)));
                // The casts keep the low 8 bits, so the colours repeat every 256 rows or columns;
                // row 300 gives red 44.
                const unsigned char rgb[3] = {static_cast<unsigned char>(i),
                                              static_cast<unsigned char>(j), 128};
                std::fwrite(rgb, 1, 3, f);
            }
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
            {
                // The same corners as in ObjFile, but PLY indices count from 0, so there is no +
                // 1.
                const uint32_t a = i * (columns + 1) + j, b = a + 1, c = a + columns + 2,
                               d = a + columns + 1;
                const uint32_t triangles[2][3] = {{a, d, c}, {a, c, b}};
                for (const auto& t : triangles)
                {
                    // Each face starts with its list length in one byte, then three 4-byte
                    // indices: 13 bytes.
                    std::fputc(3, f);
                    for (int k = 0; k < 3; ++k)
                        put32(t[k]);
                }
            }
        std::fclose(f);
    }
    const std::string& path() const { return m_path; }

private:
    support::TempFolder m_folder;
    std::string m_path;
};

// Written on the first call and then shared. The benchmark library may call a benchmark function
// several times while settling on an iteration count, and the static keeps the file from being
// written again each time.
const PlyFile& ply_file()
{
    static const PlyFile file(500, 1000); // 1,000,000 triangles
    return file;
}

void BM_LoadPly_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    // Fetched before the loop, so a first call that writes the file is not timed. The copy is
    // non-const, so data() yields a writable char pointer.
    std::string path = ply_file().path();
    // Silences messages during the timing; the previous sink is kept and put back after the loop,
    // so the change does not reach the benchmarks that follow.
    auto old = kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    for (auto _ : state)
    {
        kyvTrimesh mesh;
        // Checking the count as well as the result keeps a partial read from passing as a fast
        // one.
        if (!mesh.load_ply(path.data()) || mesh.number_of_triangles != 1000000)
            state.SkipWithError("load_ply failed");
        benchmark::DoNotOptimize(mesh.vertices);
    }
    kyvrender::set_message_sink(std::move(old));
}
BENCHMARK(BM_LoadPly_kyv)->Unit(benchmark::kMillisecond);

#ifdef OBJREADER_BENCH_ASSIMP
void BM_LoadPly_assimp(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, 1 thread");
    const std::string& path = ply_file().path();
    for (auto _ : state)
    {
        // The importer owns the scene it returns, so the pointer is good only within this pass,
        // and freeing the scene is part of the measured time.
        Assimp::Importer importer;
        // Flags of 0 ask for no post-processing, so the time is that of the import alone; the file
        // holds only triangles already.
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene || !scene->mNumMeshes)
            state.SkipWithError("ReadFile failed");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_LoadPly_assimp)->Unit(benchmark::kMillisecond);
#endif

// A separate static from ply_file, so running only the benchmarks of one format writes only that
// format's file.
const ObjFile& sphere_file()
{
    static const ObjFile file(500, 1000); // 1,000,000 triangles
    return file;
}

void BM_LoadObj_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    std::string path = sphere_file().path();
    auto old = kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    for (auto _ : state)
    {
        kyvTrimesh mesh;
        // As for PLY, a wrong triangle count fails the row; faces without area at the poles have
        // to be kept to reach 1,000,000.
        if (!mesh.load_obj(path.data(), nullptr, false, nullptr) ||
            mesh.number_of_triangles != 1000000)
            state.SkipWithError("load_obj failed");
        benchmark::DoNotOptimize(mesh.vertices);
    }
    kyvrender::set_message_sink(std::move(old));
}
BENCHMARK(BM_LoadObj_kyv)->Unit(benchmark::kMillisecond);

void BM_LoadObj_tinyobjloader(benchmark::State& state)
{
    bench_threads::Label(state, "tinyobjloader, 1 thread");
    const std::string& path = sphere_file().path();
    for (auto _ : state)
    {
        // Declared inside the loop so that every pass allocates and frees its own result, as the
        // mesh does in our row.
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        // Only a false result fails the row; text left in warn does not.
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str()))
            state.SkipWithError("LoadObj failed");
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
}
BENCHMARK(BM_LoadObj_tinyobjloader)->Unit(benchmark::kMillisecond);

#ifdef OBJREADER_BENCH_ASSIMP
void BM_LoadObj_assimp(benchmark::State& state)
{
    bench_threads::Label(state, "assimp, 1 thread");
    const std::string& path = sphere_file().path();
    for (auto _ : state)
    {
        Assimp::Importer importer;
        // The faces are triangles already, so this step has nothing to split, but its pass over
        // the mesh is part of the time.
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        if (!scene || !scene->mNumMeshes)
            state.SkipWithError("ReadFile failed");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_LoadObj_assimp)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// Without OBJREADER_BENCH_ASSIMP three rows are registered: our PLY and OBJ readers and
// tinyobjloader.
BENCHMARK_MAIN();
