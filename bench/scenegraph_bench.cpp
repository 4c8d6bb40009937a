// Vertex normals of a 1001 x 1001 vertex grid (2M triangles): the scene core's
// CQuorinGeometry::UpdateNormals against OpenMesh's update_normals on the same positions and
// faces, in double precision both.
// Threads: ours and OpenMesh run on one thread; each row's label says so.
#include "BenchThreads.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinPolygonsTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef QUORIN_BENCH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif

namespace
{

// Vertices per side, one more than the cells: 1000 x 1000 cells of two triangles give 2,000,000
// triangles.
constexpr int kSide = 1001;

// Flat arrays that both libraries are filled from: three coordinates per vertex, row by row in y,
// and three vertex indices per triangle.
struct Grid
{
    std::vector<double> xyz;
    std::vector<int> triangles;
};

// A gently waving surface, so that the normals differ from vertex to vertex.
const Grid& TheGrid()
{
    static const Grid grid = []
    {
        Grid g;
        g.xyz.reserve(3u * kSide * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                g.xyz.push_back(x * 0.01);
                g.xyz.push_back(y * 0.01);
                g.xyz.push_back(0.2 * std::sin(x * 0.05) * std::cos(y * 0.07));
            }
        g.triangles.reserve(6u * (kSide - 1) * (kSide - 1));
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x)
            {
                // The cell's lowest corner; a + 1 is its neighbour in x and a + kSide its
                // neighbour in y. The first cell gives 0, 1, 1002 and 0, 1002, 1001. Both
                // triangles run counter-clockwise seen from +z, so their normals point to the same
                // side.
                const int a = y * kSide + x;
                g.triangles.insert(g.triangles.end(),
                                   {a, a + 1, a + kSide + 1, a, a + kSide + 1, a + kSide});
            }
        return g;
    }();
    return grid;
}

void BM_QuorinUpdateNormals(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    const Grid& grid = TheGrid();
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(document);
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(document);
    vertices->GetStorage().Reserve(kSide * kSide);
    for (std::size_t i = 0; i < grid.xyz.size(); i += 3)
        vertices->AddVectorXYZ(grid.xyz[i], grid.xyz[i + 1], grid.xyz[i + 2]);
    for (std::size_t i = 0; i < grid.triangles.size(); i += 3)
        polygons->AddTriangle(grid.triangles[i], grid.triangles[i + 1], grid.triangles[i + 2], 0, 0,
                              0);
    // The geometry needs both tables before UpdateNormals can derive normals from them.
    geometry->SetVerticiesTable(vertices);
    geometry->SetPolygonsTable(polygons);
    // An untimed first call, so that work only a first call has to do stays out of the loop.
    geometry->UpdateNormals(false);

    for (auto _ : state)
    {
        geometry->UpdateNormals(true);
        // Reading one result keeps the compiler from dropping the work. Index kSide is the first
        // vertex of the second row, and the OpenMesh benchmark reads the same one.
        benchmark::DoNotOptimize(
            geometry->GetVerticiesNormalsTable()->GetVectorConst(kSide)->GetZ());
    }
    // Three indices make one triangle, so each pass counts 6,000,000 / 3 = 2,000,000 items, the
    // unit the OpenMesh row uses as well.
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(grid.triangles.size() / 3));
}
BENCHMARK(BM_QuorinUpdateNormals)->Unit(benchmark::kMillisecond);

#ifdef QUORIN_BENCH_OPENMESH
// OpenMesh's default traits use float vectors. Both types are replaced so that positions and
// normals are double, as the comparison requires.
struct DoubleTraits : OpenMesh::DefaultTraits
{
    using Point = OpenMesh::Vec3d;
    using Normal = OpenMesh::Vec3d;
};
using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<DoubleTraits>;

void BM_OpenMeshUpdateNormals(benchmark::State& state)
{
    bench_threads::Label(state, "OpenMesh, 1 thread");
    const Grid& grid = TheGrid();
    PeerMesh mesh;
    // Handles are stored in the order of the grid's vertices, so a triangle's index finds its
    // handle directly.
    std::vector<PeerMesh::VertexHandle> handles;
    handles.reserve(grid.xyz.size() / 3);
    for (std::size_t i = 0; i < grid.xyz.size(); i += 3)
        handles.push_back(
            mesh.add_vertex(PeerMesh::Point(grid.xyz[i], grid.xyz[i + 1], grid.xyz[i + 2])));
    // Every corner already has a handle by now, and the corners keep the grid's order, so the
    // faces are oriented as in the other benchmark.
    for (std::size_t i = 0; i < grid.triangles.size(); i += 3)
        mesh.add_face(handles[static_cast<std::size_t>(grid.triangles[i])],
                      handles[static_cast<std::size_t>(grid.triangles[i + 1])],
                      handles[static_cast<std::size_t>(grid.triangles[i + 2])]);
    // update_normals computes only the normals whose storage has been requested, and it derives
    // vertex normals from face normals, so both requests must come before the loop.
    mesh.request_face_normals();
    mesh.request_vertex_normals();

    for (auto _ : state)
    {
        mesh.update_normals();
        benchmark::DoNotOptimize(mesh.normal(handles[kSide])[2]);
    }
    // Counts the faces the mesh really holds rather than those offered to it.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.n_faces()));
}
BENCHMARK(BM_OpenMeshUpdateNormals)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
