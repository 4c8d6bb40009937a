// Reading a 1M-triangle OBJ file with normals and texture coordinates: ours beside
// tinyobjloader and, when built in, assimp, on the same file written once.
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cmath>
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
    ObjFile(int rows, int columns) : m_folder("objbench-")
    {
        m_path = m_folder.pathOf("sphere.obj");
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= columns; ++j)
            {
                const double th = pi * i / rows, ph = 2 * pi * j / columns;
                const double x = std::sin(th) * std::cos(ph), y = std::cos(th),
                             z = std::sin(th) * std::sin(ph);
                std::fprintf(f, "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\nvt %.6f %.6f\n", x, y, z, x,
                             y, z, double(j) / columns, 1 - double(i) / rows);
            }
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
            {
                const int a = i * (columns + 1) + j + 1, b = a + 1, c = a + columns + 2,
                          d = a + columns + 1;
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                             a, a, d, d, d, c, c, c, a, a, a, c, c, c, b, b, b);
            }
        std::fclose(f);
    }
    const std::string& path() const { return m_path; }

private:
    support::TempFolder m_folder;
    std::string m_path;
};

const ObjFile& sphere_file()
{
    static const ObjFile file(500, 1000); // 1,000,000 triangles
    return file;
}

void BM_LoadObj_kyv(benchmark::State& state)
{
    std::string path = sphere_file().path();
    auto old = kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    for (auto _ : state)
    {
        kyvTrimesh mesh;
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
    const std::string& path = sphere_file().path();
    for (auto _ : state)
    {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str()))
            state.SkipWithError("LoadObj failed");
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
}
BENCHMARK(BM_LoadObj_tinyobjloader)->Unit(benchmark::kMillisecond);

#ifdef OBJREADER_BENCH_ASSIMP
void BM_LoadObj_assimp(benchmark::State& state)
{
    const std::string& path = sphere_file().path();
    for (auto _ : state)
    {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        if (!scene || !scene->mNumMeshes)
            state.SkipWithError("ReadFile failed");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_LoadObj_assimp)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
