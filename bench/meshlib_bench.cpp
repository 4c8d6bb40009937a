// Mesh library hot paths, each beside its peer on the same input when the peer is built in.
// Threads: ours and every peer run on one thread; each row's label says so.
#include "BenchThreads.h"
#include "meshlib/kyvTrimesh.h"
#include "meshlib/tests/SphereShape.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#ifdef MESHLIB_BENCH_OPENMESH
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif
#ifdef MESHLIB_BENCH_OPENSUBDIV
#include "OpenSubdivLoop.h"
#endif
#ifdef MESHLIB_BENCH_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace
{

using meshtest::fill_mesh;
using meshtest::SphereData;

const SphereData& million_triangles()
{
    static const SphereData s = meshtest::make_uv_sphere(500, 1000); // 998,000 triangles
    return s;
}

void quiet()
{
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
}

// Mesh files, write and read timed apart. Ours writes the arrays as they are and reads them
// back into arrays; the neighbour array is not part of the file and is not built.
void BM_MeshFile_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    quiet();
    support::TempFolder folder("meshbench-");
    std::string path = folder.pathOf("mesh.kyv");
    kyvTrimesh mesh;
    fill_mesh(mesh, million_triangles());
    mesh.save_kyv(path.data());
    const bool write = state.range(0) == 0;
    for (auto _ : state)
    {
        if (write)
        {
            mesh.save_kyv(path.data());
            continue;
        }
        kyvTrimesh loaded;
        if (!loaded.load_kyv(path.data()) || loaded.number_of_triangles != mesh.number_of_triangles)
            state.SkipWithError("mesh file did not round-trip");
        benchmark::DoNotOptimize(loaded.vertices);
    }
    state.counters["triangles"] = mesh.number_of_triangles;
}
BENCHMARK(BM_MeshFile_kyv)->ArgName("read")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const SphereData& sphere_640k()
{
    static const SphereData s = meshtest::make_uv_sphere(400, 800); // 638,400 triangles
    return s;
}

// The sphere as a triangle soup: every corner its own vertex.
const SphereData& sphere_soup()
{
    static const SphereData soup = []
    {
        SphereData s;
        const SphereData& sphere = sphere_640k();
        for (int v : sphere.triangles)
        {
            s.triangles.push_back(static_cast<int>(s.vertices.size()));
            s.vertices.push_back(sphere.vertices[v]);
        }
        return s;
    }();
    return soup;
}

void BM_VertexNormals_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    quiet();
    kyvTrimesh mesh;
    fill_mesh(mesh, sphere_640k());
    for (auto _ : state)
    {
        mesh.compute_vertex_normals();
        benchmark::DoNotOptimize(mesh.vnormals);
    }
}
BENCHMARK(BM_VertexNormals_kyv)->Unit(benchmark::kMillisecond);

// Neighbour cases run twice: warm, on memory that the allocator kept from the iteration
// before, and cold, after handing every free page back to the system, so that the pages the
// case writes must be faulted in afresh. Without the cold run a case's time depends on what
// the cases before it left in the heap.
void start_cold(benchmark::State& state)
{
    if (state.range(0) != 0)
    {
        state.PauseTiming();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
}

void BM_NeighborArray_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    quiet();
    kyvTrimesh mesh;
    fill_mesh(mesh, sphere_640k());
    for (auto _ : state)
    {
        kyv_free(mesh.neighbors);
        mesh.neighbors = nullptr;
        start_cold(state);
        mesh.build_neighbor_array();
        benchmark::DoNotOptimize(mesh.neighbors);
    }
}
BENCHMARK(BM_NeighborArray_kyv)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoopSubdivision_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    quiet();
    kyvTrimesh mesh;
    for (auto _ : state)
    {
        state.PauseTiming();
        fill_mesh(mesh, sphere_640k());
        state.ResumeTiming();
        mesh.subdivide_loop();
        benchmark::DoNotOptimize(mesh.vertices);
    }
}
BENCHMARK(BM_LoopSubdivision_kyv)->Unit(benchmark::kMillisecond);

void BM_DuplicateRemoval_kyv(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    quiet();
    kyvTrimesh mesh; // refilled outside the timing, so releasing the last result is not counted
    for (auto _ : state)
    {
        state.PauseTiming();
        fill_mesh(mesh, sphere_soup());
        state.ResumeTiming();
        mesh.remove_duplicate_vertices(1 << 16, 1e-7f);
        if (mesh.number_of_vertices != static_cast<int>(sphere_640k().vertices.size()))
            state.SkipWithError("duplicates not merged");
        benchmark::DoNotOptimize(mesh.vertices);
    }
}
BENCHMARK(BM_DuplicateRemoval_kyv)->Unit(benchmark::kMillisecond);

#ifdef MESHLIB_BENCH_OPENMESH
using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// Reserved first, as a user who knows the counts would: the half-edge arrays then grow once.
void fill_openmesh(OmMesh& mesh, const SphereData& s)
{
    const size_t faces = s.triangles.size() / 3;
    mesh.reserve(s.vertices.size(), faces * 3 / 2, faces);
    std::vector<OmMesh::VertexHandle> handles;
    handles.reserve(s.vertices.size());
    for (const kyvVectorf& v : s.vertices)
        handles.push_back(mesh.add_vertex(OmMesh::Point(v.x, v.y, v.z)));
    for (size_t t = 0; t < s.triangles.size(); t += 3)
        mesh.add_face(handles[s.triangles[t]], handles[s.triangles[t + 1]],
                      handles[s.triangles[t + 2]]);
}

// OpenMesh's binary .om file: writing walks the half-edge mesh; reading adds every vertex
// and face through the half-edge structure, so its read includes building the connectivity
// that ours does not keep.
void BM_MeshFile_OpenMeshOm(benchmark::State& state)
{
    bench_threads::Label(state, "OpenMesh, 1 thread");
    support::TempFolder folder("meshbench-");
    std::string path = folder.pathOf("mesh.om");
    OmMesh mesh;
    fill_openmesh(mesh, million_triangles());
    OpenMesh::IO::Options binary(OpenMesh::IO::Options::Binary);
    if (!OpenMesh::IO::write_mesh(mesh, path, binary))
        state.SkipWithError("OpenMesh could not write");
    const bool write = state.range(0) == 0;
    for (auto _ : state)
    {
        if (write)
        {
            if (!OpenMesh::IO::write_mesh(mesh, path, binary))
                state.SkipWithError("OpenMesh could not write");
            continue;
        }
        OmMesh loaded;
        if (!OpenMesh::IO::read_mesh(loaded, path) || loaded.n_faces() != mesh.n_faces())
            state.SkipWithError("OpenMesh could not read");
        benchmark::DoNotOptimize(loaded.n_vertices());
    }
    state.counters["triangles"] = static_cast<double>(mesh.n_faces());
}
BENCHMARK(BM_MeshFile_OpenMeshOm)->ArgName("read")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VertexNormals_OpenMesh(benchmark::State& state)
{
    bench_threads::Label(state, "OpenMesh, 1 thread");
    OmMesh mesh;
    fill_openmesh(mesh, sphere_640k());
    mesh.request_face_normals();
    mesh.request_vertex_normals();
    for (auto _ : state)
    {
        mesh.update_normals(); // face normals, then vertex normals from them
        benchmark::DoNotOptimize(mesh.normal(OmMesh::VertexHandle(0)));
    }
}
BENCHMARK(BM_VertexNormals_OpenMesh)->Unit(benchmark::kMillisecond);

void BM_NeighborArray_OpenMeshHalfEdges(benchmark::State& state)
{
    bench_threads::Label(state, "OpenMesh, 1 thread");
    for (auto _ : state)
    {
        start_cold(state);
        OmMesh mesh;
        fill_openmesh(mesh, sphere_640k());
        benchmark::DoNotOptimize(mesh.n_halfedges());
    }
}
BENCHMARK(BM_NeighborArray_OpenMeshHalfEdges)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
#endif

#ifdef MESHLIB_BENCH_OPENSUBDIV
void BM_LoopSubdivision_OpenSubdiv(benchmark::State& state)
{
    bench_threads::Label(state, "OpenSubdiv, 1 thread");
    const SphereData& s = sphere_640k();
    std::vector<benchpeer::OsdPoint> base(s.vertices.size());
    for (size_t i = 0; i < s.vertices.size(); ++i)
        base[i] = {{s.vertices[i].x, s.vertices[i].y, s.vertices[i].z}};
    for (auto _ : state)
    {
        std::vector<benchpeer::OsdPoint> refined = benchpeer::loop_level_one(base, s.triangles);
        benchmark::DoNotOptimize(refined.data());
    }
}
BENCHMARK(BM_LoopSubdivision_OpenSubdiv)->Unit(benchmark::kMillisecond);
#endif

#ifdef MESHLIB_BENCH_MESHOPTIMIZER
void BM_DuplicateRemoval_meshoptimizer(benchmark::State& state)
{
    bench_threads::Label(state, "meshoptimizer, 1 thread");
    const SphereData& soup = sphere_soup();
    const size_t count = soup.vertices.size();
    for (auto _ : state)
    {
        // The remap, then new vertex and index buffers, as the mesh library's removal makes.
        std::vector<unsigned> remap(count), indices(count);
        size_t unique = meshopt_generateVertexRemap(
            remap.data(), nullptr, count, soup.vertices.data(), count, sizeof(kyvVectorf));
        std::vector<kyvVectorf> vertices(unique);
        meshopt_remapVertexBuffer(vertices.data(), soup.vertices.data(), count, sizeof(kyvVectorf),
                                  remap.data());
        meshopt_remapIndexBuffer(indices.data(), nullptr, count, remap.data());
        if (unique != sphere_640k().vertices.size())
            state.SkipWithError("unexpected vertex count");
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_DuplicateRemoval_meshoptimizer)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
