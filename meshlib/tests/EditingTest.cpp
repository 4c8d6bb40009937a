#include "MeshTestSupport.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <set>
#include <string>

using namespace meshtest;

namespace
{
class Editing : public LeakCheckedTest
{
};

// Rebuilds the neighbours and expects check() to say nothing.
void expect_consistent(kyvTrimesh& mesh, const char* when)
{
    kyvgeo::release(mesh.neighbors);
    mesh.build_neighbor_array();
    MessageLog log;
    mesh.check();
    for (const auto& m : log.seen)
        ADD_FAILURE() << when << ": " << m.second;
}

int live_triangles(const kyvTrimesh& m)
{
    int n = 0;
    for (int t = 0; t < m.number_of_triangles; ++t)
        n += m.triangles[3 * t] >= 0;
    return n;
}
} // namespace

TEST_F(Editing, ClassifiesVerticesAsClosedOpenOrUnused)
{
    TrimeshAccess grid;
    make_grid(grid, 3); // 16 vertices, the middle four inside
    std::vector<kyvVectorf> v = positions(grid);
    v.push_back(kyvVectorf(9, 9, 9)); // used by no triangle
    std::vector<int> t = corners(grid.triangles, grid);
    kyvgeo::release(grid.vertices);
    kyvgeo::release(grid.triangles);
    set_geometry(grid, v, t);
    char* classes = grid.find_closed_vertices();
    ASSERT_NE(classes, nullptr);
    for (int i = 0; i < 16; ++i)
    {
        const bool inside = i == 5 || i == 6 || i == 9 || i == 10;
        EXPECT_EQ(classes[i], inside ? 1 : 0) << i;
    }
    EXPECT_EQ(classes[16], -1);
    kyv_free(classes);

    // Two fans meeting at one vertex: each ring closes, but neither takes in all its triangles.
    TrimeshAccess bow;
    make_octahedron(bow);
    std::vector<kyvVectorf> w = positions(bow);
    for (const kyvVectorf& p : positions(bow))
        w.push_back(p + kyvVectorf(2, 0, 0));
    std::vector<int> tris = corners(bow.triangles, bow);
    for (int c = 0; c < 24; ++c)
        tris.push_back(bow.triangles[c] == 0 ? 1 : bow.triangles[c] + 6);
    kyvgeo::release(bow.vertices);
    kyvgeo::release(bow.triangles);
    set_geometry(bow, w,
                 tris); // the second octahedron takes the first one's vertex 1 for its vertex 0
    classes = bow.find_closed_vertices();
    EXPECT_EQ(classes[1], 0);
    EXPECT_EQ(classes[4], 1);
    kyv_free(classes);
}

TEST_F(Editing, CollapseMergesAClosedEdgeAndRefusesHarmfulOnes)
{
    TrimeshAccess grid;
    make_grid(grid, 3);
    grid.triangle_mat = kyv_copy(std::vector<unsigned short>(18, 4));
    char* classes = grid.find_closed_vertices();
    // Triangle 8 is (5, 9, 6): its edge 2 runs from 6 to 5, both inside.
    ASSERT_EQ(corners(grid.triangles, grid)[24], 5);
    ASSERT_EQ(grid.triangles[26], 6);
    grid.compute_triangle_normals();
    grid.edge_collapse(8, 2, classes);
    EXPECT_EQ(grid.triangle_normals, nullptr); // the triangles around the edge changed shape
    expect_near(grid.vertices[6], kyvVectorf(1.5f, 1, 0));
    EXPECT_EQ(live_triangles(grid), 16);
    for (int c = 0; c < 54; ++c)
    {
        if (grid.triangles[c - c % 3] >= 0) // collapsed triangles are marked, not yet removed
        {
            EXPECT_NE(grid.triangles[c], 5) << c;
        }
    }
    kyv_free(classes);

    // Dropping the marked triangles through remove_long_edges' sweep keeps the rest sound.
    grid.remove_long_edges(0.0f);
    EXPECT_EQ(grid.number_of_triangles, 16);
    EXPECT_EQ(grid.triangle_mat[15], 4);
    expect_consistent(grid, "after collapse");

    // A tetrahedron's edges cannot collapse without folding two triangles onto each other;
    // an edge from a border vertex to a border vertex is not collapsed at all.
    MessageLog log;
    TrimeshAccess tetra;
    set_geometry(tetra, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                 {0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3});
    classes = tetra.find_closed_vertices();
    tetra.edge_collapse(0, 0, classes);
    EXPECT_TRUE(log.contains("would make the mesh non-manifold"));
    EXPECT_EQ(live_triangles(tetra), 4);
    EXPECT_EQ(tetra.vertices[0], kyvVectorf(0, 0, 0));
    kyv_free(classes);

    TrimeshAccess border;
    make_grid(border, 2);
    classes = border.find_closed_vertices();
    border.edge_collapse(0, 1, classes); // from corner vertex 3 to 1, both on the border
    EXPECT_TRUE(log.contains("Trying to collapse two edge vertices"));
    EXPECT_EQ(live_triangles(border), 8);
    kyv_free(classes);
}

TEST_F(Editing, CollapseReachingABorderIsRefusedBeforeAnythingMoves)
{
    MessageLog log;
    TrimeshAccess grid;
    make_grid(grid, 2);
    grid.build_neighbor_array();
    // Classes that wrongly call every vertex closed: the walk around the vertex that would go
    // meets the border, and the collapse must stop before touching the mesh.
    std::vector<char> classes(9, 1);
    std::vector<kyvVectorf> before = positions(grid);
    std::vector<int> corners_before = corners(grid.triangles, grid);
    // Triangle 1 is (1, 3, 4); its edge 2 runs from 4 to 1, and vertex 1 (on the border) would go.
    grid.edge_collapse(1, 2, classes.data());
    EXPECT_TRUE(log.contains("ACK! Vertex 1 is not closed!"));
    EXPECT_EQ(positions(grid), before);
    EXPECT_EQ(corners(grid.triangles, grid), corners_before);

    // A neighbour code that leads away from the vertex is reported the same way.
    TrimeshAccess larger;
    make_grid(larger, 3);
    char* closed = larger.find_closed_vertices();
    // Triangle 8 is (5, 9, 6); its edge 0 starts at vertex 5, which the collapse of edge 2 removes.
    larger.neighbors[3 * 8] = 4 * 17;
    before = positions(larger);
    corners_before = corners(larger.triangles, larger);
    larger.edge_collapse(8, 2, closed);
    EXPECT_TRUE(log.contains("ACK! Expected vertex 5 (found " +
                             std::to_string(larger.triangles[3 * 17 + 1]) + ")"));
    EXPECT_EQ(positions(larger), before);
    EXPECT_EQ(corners(larger.triangles, larger), corners_before);
    kyv_free(closed);
}

TEST_F(Editing, RemoveLongEdgesCollapsesOnlyShortOnes)
{
    MessageLog log;
    kyvTrimesh grid;
    make_grid(grid, 4);
    grid.vertices[7] = kyvVectorf(2.95f, 1, 0); // a short edge from 7 to 8 inside the grid
    grid.remove_long_edges(std::sqrt(0.6f));
    EXPECT_EQ(grid.number_of_triangles, 30);
    EXPECT_TRUE(log.contains("30 remaining triangles of 32"));
    EXPECT_EQ(grid.neighbors, nullptr);
    expect_consistent(grid, "after removing short edges");

    kyvTrimesh octahedron;
    make_octahedron(octahedron);
    octahedron.build_neighbor_array();
    octahedron.remove_long_edges(0.5f);
    EXPECT_EQ(octahedron.number_of_triangles, 8);
    EXPECT_EQ(octahedron.neighbors, nullptr);
}

TEST_F(Editing, FlipTurnsAnEdgeAndCarriesCornerData)
{
    MessageLog log;
    TrimeshAccess grid;
    make_grid(grid, 2);
    std::vector<int> uv(24);
    for (int c = 0; c < 24; ++c)
        uv[c] = grid.triangles[c]; // texture entry = vertex, so they must stay equal
    grid.uv_idx = kyv_copy(uv);
    grid.uv_tex = kyv_copy(std::vector<float>(18, 0.5f));
    grid.uv_dim = 2;
    grid.number_of_uvs = 9;
    grid.build_neighbor_array();
    // Triangle 0 is (0, 3, 1); its edge 1 from 3 to 1 is the quad's diagonal.
    grid.edge_flip(0, 1);
    EXPECT_EQ(corners(grid.triangles, grid)[0], 0);
    EXPECT_EQ(std::set<int>(grid.triangles, grid.triangles + 3), (std::set<int>{0, 3, 4}));
    for (int c = 0; c < 24; ++c)
        EXPECT_EQ(grid.uv_idx[c], grid.triangles[c]) << c;
    EXPECT_FLOAT_EQ(grid.mesh_area(), 4.0f);
    EXPECT_TRUE(log.seen.empty());
    expect_consistent(grid, "after flip");

    grid.build_neighbor_array();
    std::vector<int> before = corners(grid.triangles, grid);
    grid.edge_flip(0, 0); // from 0 to 3 on the border
    EXPECT_TRUE(log.contains("Requested edge flip for a lonely triangle edge?"));
    EXPECT_EQ(corners(grid.triangles, grid), before);
}

TEST_F(Editing, FixEdgesUnfoldsAFoldedPair)
{
    // Both triangles lie on the same side of their shared edge (0, 1): a fold.
    TrimeshAccess pair;
    set_geometry(pair, {{0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {2, 2, 0}}, {0, 1, 2, 1, 0, 3});
    pair.fix_edges();
    std::set<int> first(pair.triangles, pair.triangles + 3),
        second(pair.triangles + 3, pair.triangles + 6);
    EXPECT_TRUE(first.count(2) && first.count(3) && second.count(2) && second.count(3));
    expect_consistent(pair, "after fixing");

    TrimeshAccess flat;
    make_grid(flat, 2);
    std::vector<int> before = corners(flat.triangles, flat);
    flat.fix_edges(); // flat convex quads are left as they are
    EXPECT_EQ(corners(flat.triangles, flat), before);
}

TEST_F(Editing, LoopSubdivisionFollowsTheRule)
{
    kyvTrimesh octahedron;
    make_octahedron(octahedron);
    octahedron.triangle_mat = kyv_copy(std::vector<unsigned short>{0, 1, 2, 3, 4, 5, 6, 7});
    std::vector<kyvVectorf> colours(6);
    for (int v = 0; v < 6; ++v)
        colours[v] = kyvVectorf(float(v), 0, 0);
    octahedron.vcolors = kyv_copy(colours);
    octahedron.mvec = kyv_copy(colours);
    octahedron.compute_vertex_normals();
    octahedron.subdivide_loop();
    ASSERT_EQ(octahedron.number_of_vertices, 18);
    ASSERT_EQ(octahedron.number_of_triangles, 32);
    EXPECT_EQ(octahedron.vnormals, nullptr);
    kyvTrimesh original;
    make_octahedron(original);
    for (int v = 0; v < 6; ++v)
        expect_near(octahedron.vertices[v], original.vertices[v] * 0.515625f);
    for (int v = 6; v < 18; ++v)
    {
        const kyvVectorf& p = octahedron.vertices[v];
        std::multiset<float> magnitudes = {std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)};
        EXPECT_EQ(magnitudes, (std::multiset<float>{0.0f, 0.375f, 0.375f})) << v;
    }
    for (int t = 0; t < 32; ++t)
        EXPECT_EQ(octahedron.triangle_mat[t], t / 4);
    // Colours and motion of an edge point are the mean of its edge's ends.
    for (int t = 0; t < 8; ++t)
    {
        const int* old = original.triangles + 3 * t;
        const int edge_point =
            octahedron.triangles[12 * t]; // first corner of the middle child: edge 0
        EXPECT_FLOAT_EQ(octahedron.vcolors[edge_point].x, (old[0] + old[1]) * 0.5f);
        EXPECT_FLOAT_EQ(octahedron.mvec[edge_point].x, (old[0] + old[1]) * 0.5f);
    }
    expect_consistent(octahedron, "after subdivision");
}

TEST_F(Editing, LoopSubdivisionAtBordersAndHighValence)
{
    kyvTrimesh single;
    set_geometry(single, {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}, {0, 2, 1});
    single.uv_tex = kyv_copy(std::vector<float>{0, 0, 1, 0, 0, 1});
    single.uv_idx = kyv_copy(std::vector<int>{0, 2, INT_MIN});
    single.uv_dim = 2;
    single.number_of_uvs = 3;
    single.subdivide_loop();
    ASSERT_EQ(single.number_of_triangles, 4);
    ASSERT_EQ(single.number_of_vertices, 6);
    // Edge (0, 2): (3a + 3b + 2c) / 8 with c = vertex 1.
    expect_near(single.vertices[3], kyvVectorf(2, 3, 0));
    expect_near(single.vertices[4], kyvVectorf(3, 3, 0));
    expect_near(single.vertices[5], kyvVectorf(3, 2, 0));
    EXPECT_EQ(single.number_of_uvs,
              4); // one new entry; the edges to the corner without one get none
    EXPECT_EQ(std::vector<float>(single.uv_tex + 6, single.uv_tex + 8),
              (std::vector<float>{0, 0.5f}));
    for (int c = 0; c < 12; ++c)
        EXPECT_TRUE(single.uv_idx[c] == INT_MIN || (single.uv_idx[c] >= 0 && single.uv_idx[c] < 4));

    // A double cone whose apexes have valence 120.
    const int n = 120;
    std::vector<kyvVectorf> v = {{0, 0, 1}, {0, 0, -1}};
    std::vector<int> t;
    for (int i = 0; i < n; ++i)
    {
        float a = 6.2831853f * i / n;
        v.push_back(kyvVectorf(std::cos(a), std::sin(a), 0));
        int r0 = 2 + i, r1 = 2 + (i + 1) % n;
        t.insert(t.end(), {0, r1, r0, 1, r0, r1});
    }
    kyvTrimesh cone;
    set_geometry(cone, v, t);
    cone.subdivide_loop();
    const float f = 3 + 2 * std::cos(6.2831851271794f / n), g = 0.625f - f * f * 0.015625f;
    EXPECT_NEAR(cone.vertices[0].z, 1 - g, 1e-5f);
    EXPECT_NEAR(cone.vertices[1].z, -(1 - g), 1e-5f);

    TrimeshAccess edges;
    make_octahedron(edges);
    edges.build_neighbor_array();
    kyvVectorf out[1];
    edges.split_edge_loop(0, 0, edges.neighbors[0], 0, edges.vertices, out, nullptr);
    expect_near(out[0], kyvVectorf(0.375f, 0, 0.375f));
}

namespace
{
// The processor time of the calling thread: the work it did, which other processes on a busy
// machine do not stretch as they stretch the wall clock.
double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
} // namespace

TEST_F(Editing, LoopSubdivisionOfAWideFanTakesLinearTime)
{
    // The fan of a polygon with many corners: every triangle meets vertex 0. Walking the
    // whole fan once per triangle, or searching its whole triangle list once per edge, takes
    // about 15 s of processor time here in an optimised build; once per vertex and edge it
    // takes under 0.1 s, and under 0.3 s with the sanitizers. The bound lies between, with
    // room on both sides.
    const int count = 80000;
    std::vector<kyvVectorf> points(count);
    for (int i = 0; i < count; ++i)
    {
        const double a = 6.283185307179586 * i / count;
        points[i] = kyvVectorf(float(std::cos(a)), float(std::sin(a)), 0);
    }
    kyvTrimesh fan;
    fan.tessellate_convex_polygon(points.data(), count);
    const double start = thread_seconds();
    fan.subdivide_loop();
    EXPECT_LT(thread_seconds() - start, 3.0);
    ASSERT_EQ(fan.number_of_triangles, 4 * (count - 2));
    // Vertex 0 sits on the border with all other corners in its ring.
    const int n = count - 1;
    const double f = 3 + 2 * std::cos(6.2831851271794 / n), g = 0.625 - f * f * 0.015625,
                 w = n * (1 - g) / g;
    double sx = w * points[0].x, sy = w * points[0].y;
    for (int i = 1; i < count; ++i)
        sx += points[i].x, sy += points[i].y;
    EXPECT_NEAR(fan.vertices[0].x, sx / (w + n), 1e-3);
    EXPECT_NEAR(fan.vertices[0].y, sy / (w + n), 1e-3);
}

TEST_F(Editing, ConvexPolygonsBecomeFans)
{
    kyvVectorf points[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};
    kyvTrimesh pentagon;
    make_rich_cube(pentagon); // every old array goes
    pentagon.tessellate_convex_polygon(points, 5);
    EXPECT_EQ(pentagon.number_of_vertices, 5);
    EXPECT_EQ(corners(pentagon.triangles, pentagon), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(pentagon.vnormals, nullptr);
    EXPECT_EQ(pentagon.triangle_mat, nullptr);

    kyvTrimesh polygons;
    const int sizes[2] = {3, 4};
    const int indices[7] = {0, 1, 2, 1, 4, 3, 2};
    polygons.tessellate_convex_polygons(sizes, 2, indices, 7, points);
    EXPECT_EQ(polygons.number_of_triangles, 3);
    EXPECT_EQ(polygons.number_of_vertices, 5);
    EXPECT_EQ(corners(polygons.triangles, polygons), (std::vector<int>{0, 1, 2, 1, 4, 3, 1, 3, 2}));

    MessageLog log;
    polygons.tessellate_convex_polygons(sizes, 2, indices, 6, points); // one index short
    EXPECT_EQ(polygons.number_of_triangles, 3);
    EXPECT_FALSE(log.seen.empty());
}
