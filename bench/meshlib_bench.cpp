// Mesh library hot paths, each beside its peer on the same input when the peer is built in.
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef MESHLIB_BENCH_OPENMESH
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif

namespace
{

// A UV sphere: one vertex per pole, `stacks` rings of `slices` vertices between them.
struct SphereData
{
    std::vector<kyvVectorf> vertices;
    std::vector<int> triangles;
};

SphereData make_sphere(int stacks, int slices)
{
    SphereData s;
    const double pi = 3.14159265358979323846;
    s.vertices.push_back(kyvVectorf(0, 0, 1));
    for (int i = 1; i < stacks; ++i)
    {
        double theta = pi * i / stacks;
        for (int j = 0; j < slices; ++j)
        {
            double phi = 2 * pi * j / slices;
            s.vertices.push_back(kyvVectorf(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                            float(std::cos(theta))));
        }
    }
    s.vertices.push_back(kyvVectorf(0, 0, -1));
    const int south = static_cast<int>(s.vertices.size()) - 1;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    auto add = [&](int a, int b, int c) { s.triangles.insert(s.triangles.end(), {a, c, b}); }; // outward
    for (int j = 0; j < slices; ++j)
        add(0, ring(1, j), ring(1, j + 1));
    for (int i = 1; i + 1 < stacks; ++i)
        for (int j = 0; j < slices; ++j)
        {
            add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    for (int j = 0; j < slices; ++j)
        add(south, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    return s;
}

void fill_mesh(kyvTrimesh& mesh, const SphereData& s)
{
    mesh = kyvTrimesh();
    mesh.number_of_vertices = static_cast<int>(s.vertices.size());
    mesh.number_of_triangles = static_cast<int>(s.triangles.size() / 3);
    mesh.vertices = static_cast<kyvVectorf*>(kyv_malloc(s.vertices.size() * sizeof(kyvVectorf)));
    mesh.triangles = static_cast<int*>(kyv_malloc(s.triangles.size() * sizeof(int)));
    std::memcpy(mesh.vertices, s.vertices.data(), s.vertices.size() * sizeof(kyvVectorf));
    std::memcpy(mesh.triangles, s.triangles.data(), s.triangles.size() * sizeof(int));
}

const SphereData& million_triangles()
{
    static const SphereData s = make_sphere(500, 1000); // 998,000 triangles
    return s;
}

void quiet()
{
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
}

void BM_MeshFileWriteRead_kyv(benchmark::State& state)
{
    quiet();
    support::TempFolder folder("meshbench-");
    std::string path = folder.pathOf("mesh.kyv");
    kyvTrimesh mesh;
    fill_mesh(mesh, million_triangles());
    for (auto _ : state)
    {
        mesh.save_kyv(path.data());
        kyvTrimesh loaded;
        if (!loaded.load_kyv(path.data()) || loaded.number_of_triangles != mesh.number_of_triangles)
            state.SkipWithError("mesh file did not round-trip");
        benchmark::DoNotOptimize(loaded.vertices);
    }
    state.counters["triangles"] = mesh.number_of_triangles;
}
BENCHMARK(BM_MeshFileWriteRead_kyv)->Unit(benchmark::kMillisecond);

#ifdef MESHLIB_BENCH_OPENMESH
using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void fill_openmesh(OmMesh& mesh, const SphereData& s)
{
    std::vector<OmMesh::VertexHandle> handles;
    handles.reserve(s.vertices.size());
    for (const kyvVectorf& v : s.vertices)
        handles.push_back(mesh.add_vertex(OmMesh::Point(v.x, v.y, v.z)));
    for (size_t t = 0; t < s.triangles.size(); t += 3)
        mesh.add_face(handles[s.triangles[t]], handles[s.triangles[t + 1]], handles[s.triangles[t + 2]]);
}

void BM_MeshFileWriteRead_OpenMeshOm(benchmark::State& state)
{
    support::TempFolder folder("meshbench-");
    std::string path = folder.pathOf("mesh.om");
    OmMesh mesh;
    fill_openmesh(mesh, million_triangles());
    OpenMesh::IO::Options binary(OpenMesh::IO::Options::Binary);
    for (auto _ : state)
    {
        if (!OpenMesh::IO::write_mesh(mesh, path, binary))
            state.SkipWithError("OpenMesh could not write");
        OmMesh loaded;
        if (!OpenMesh::IO::read_mesh(loaded, path) || loaded.n_faces() != mesh.n_faces())
            state.SkipWithError("OpenMesh could not read");
        benchmark::DoNotOptimize(loaded.n_vertices());
    }
    state.counters["triangles"] = static_cast<double>(mesh.n_faces());
}
BENCHMARK(BM_MeshFileWriteRead_OpenMeshOm)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
