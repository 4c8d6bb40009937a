/*
 * Checks how a mesh computes its vertex normals: plain, weighted by area or angle, split at sharp
 * edges, or shared within smoothing groups. Splitting shows up in two ways, either as copied
 * vertices or as a separate normal index for each corner, and the tests tell the two apart.
 * Expected directions come from a face normal worked out from the corners, or from shapes whose
 * normals are plain to see. The later tests cover removal of isolated triangles, meshes with more
 * vertices than corners, and allocations that fail midway.
 */
#include "MeshTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace meshtest;

namespace
{
class Normals : public LeakCheckedTest
{
};

// The product takes edge 0-2 before edge 0-1, so a triangle seen clockwise faces the viewer:
// corners (0, 0, 0), (0, 1, 0), (1, 0, 0) give (0, 0, 1).
kyvVectorf face_normal(const kyvTrimesh& m, int t)
{
    const int* tri = m.triangles + 3 * t;
    kyvVectorf n =
        (m.vertices[tri[2]] - m.vertices[tri[0]]).cross(m.vertices[tri[1]] - m.vertices[tri[0]]);
    n.normalize();
    return n;
}
} // namespace

TEST_F(Normals, AveragedVariantsPointAwayFromACentredOctahedron)
{
    MessageLog log;
    struct Variant
    {
        const char* name;
        void (*run)(kyvTrimesh&);
    } variants[] = {
        {"plain", [](kyvTrimesh& m) { m.compute_vertex_normals(); }},
        {"area weighted", [](kyvTrimesh& m) { m.compute_vertex_normals_area_weighted(); }},
        {"area weighted and fixed",
         [](kyvTrimesh& m) { m.compute_vertex_normals_area_weighted_and_fix(); }},
        {"weighted by angle", [](kyvTrimesh& m) { m.compute_vertex_normals_aw(2.0f); }},
        {"by a wide angle", [](kyvTrimesh& m) { m.compute_vertex_normals(100.0f); }},
    };
    for (const Variant& variant : variants)
    {
        kyvTrimesh mesh;
        make_octahedron(mesh);
        // Old normals are put in place so that each variant has something to overwrite and must
        // say so.
        mesh.vnormals = kyv_copy(std::vector<kyvVectorf>(6)); // replaced with a warning
        // Without this, the warning from the variant before would satisfy the check for this one.
        log.seen.clear();
        variant.run(mesh);
        EXPECT_TRUE(log.contains("Overwriting previous normals")) << variant.name;
        ASSERT_EQ(mesh.number_of_vertices, 6) << variant.name;
        ASSERT_EQ(mesh.normal_idx, nullptr) << variant.name;
        // The octahedron is symmetric about the origin, so each vertex is its own normal whatever
        // the weighting.
        for (int v = 0; v < 6; ++v)
            expect_near(mesh.vnormals[v], mesh.vertices[v]);
    }
}

TEST_F(Normals, CubeSplitsAtSharpEdgesByAngle)
{
    kyvTrimesh cube;
    make_cube(cube);
    std::vector<kyvVectorf> colours;
    for (int v = 0; v < 8; ++v)
        colours.push_back(kyvVectorf(float(v), 0, 0));
    cube.vcolors = kyv_copy(colours);
    cube.build_neighbor_array();
    // Cube faces meet at 90 degrees, above the limit of 30, so each of the 6 faces gets its own 4
    // vertices, 24 in all.
    cube.compute_vertex_normals(30.0f);
    ASSERT_EQ(cube.number_of_vertices, 24);
    {
        // Faces no longer share vertices, so the neighbours are built afresh: only the
        // diagonals inside each face still join two triangles.
        MessageLog log;
        cube.build_neighbor_array();
        cube.check();
        EXPECT_TRUE(log.seen.empty());
        // Of the 36 triangle edges, the 6 diagonals account for 12, one from each side. The other
        // 24 have lost their partner.
        EXPECT_EQ(std::count(cube.neighbors, cube.neighbors + 36, -1), 24);
    }
    EXPECT_FLOAT_EQ(cube.mesh_area(), 6.0f);
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const int v = cube.triangles[3 * t + k];
            expect_near(cube.vnormals[v], face_normal(cube, t));
            // The copies keep their corner's position and colour.
            const kyvVectorf& p = cube.vertices[v];
            // Cube corner v lies at the point where x + 2y + 4z = v, so (1, 0, 1) must carry the
            // red value 5.
            EXPECT_EQ(cube.vcolors[v].x, p.x + 2 * p.y + 4 * p.z);
        }

    kyvTrimesh smooth;
    make_cube(smooth);
    // A limit of 100 degrees exceeds the cube's 90, so nothing splits and the normal at corner 7
    // has to lie within about 26 degrees of the diagonal.
    smooth.compute_vertex_normals(100.0f);
    EXPECT_EQ(smooth.number_of_vertices, 8);
    EXPECT_GT(smooth.vnormals[7].dot(kyvVectorf(1, 1, 1)) / std::sqrt(3.0f), 0.9f);
}

TEST_F(Normals, WeightedByAngleIndexesNormalsOnlyWhereItSplits)
{
    kyvTrimesh cube;
    make_cube(cube);
    // The limit of 0.5 lies below the quarter turn between cube faces, about 1.57 in radians, so
    // each face gets normals of its own.
    cube.compute_vertex_normals_aw(0.5f);
    ASSERT_NE(cube.normal_idx, nullptr);
    // This variant leaves the vertices shared and gives the corners an index into 24 normals,
    // where compute_vertex_normals copies the vertices.
    EXPECT_EQ(cube.number_of_vertices, 8);
    EXPECT_EQ(cube.number_of_normals, 24);
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const int n = cube.normal_idx[3 * t + k];
            ASSERT_TRUE(n >= 0 && n < 24);
            expect_near(cube.vnormals[n], face_normal(cube, t));
        }

    kyvTrimesh sphere;
    make_octahedron(sphere);
    sphere.subdivide_loop();
    sphere.subdivide_loop();
    sphere.compute_vertex_normals_aw(1.2f);
    // When nothing splits there is no index, and number_of_normals stays 0 although each vertex
    // has a normal.
    EXPECT_EQ(sphere.normal_idx, nullptr);
    EXPECT_EQ(sphere.number_of_normals, 0);
}

TEST_F(Normals, SmoothingGroupsShareNormalsOnlyWithinAGroup)
{
    MessageLog log;
    // A strip of four triangles: groups 1, 1|2, 2, 0, plus a zero-area one in group 1.
    TrimeshAccess strip;
    set_geometry(strip,
                 {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}},
                 {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 0, 6, 2});
    // Groups are bit masks, so 3 belongs to both 1 and 2. Triangles 0 and 2 have no bit in common,
    // yet share a normal at vertex 2 because triangle 1 links them.
    strip.triangle_smoothing_group = kyv_copy(std::vector<int>{1, 3, 2, 0, 1});
    strip.compute_vertex_normals(); // hands over to the smoothing groups
    ASSERT_NE(strip.normal_idx, nullptr);
    EXPECT_EQ(strip.triangle_smoothing_group, nullptr);
    // Corner k of triangle t is at n[3 * t + k]; the sums below are written that way.
    const int* n = strip.normal_idx;
    EXPECT_EQ(n[0 + 2], n[3 + 0]); // vertex 2: groups 1 and 1|2 share
    EXPECT_EQ(n[3 + 0], n[6 + 0]); // ... and 2 joins through the shared bit
    EXPECT_NE(n[6 + 2], n[9 + 0]); // vertex 4: group 2 against group 0
    EXPECT_NE(n[6 + 1], n[9 + 1]); // vertex 3 likewise
    EXPECT_EQ(std::vector<int>(n + 12, n + 15), (std::vector<int>{-1, -1, -1})); // zero area
    EXPECT_TRUE(log.contains("Triangle mesh has 1 degenerate triangles"));
    // Just the first 12 corners are checked, since the zero-area triangle holds -1.
    for (int c = 0; c < 12; ++c)
        ASSERT_TRUE(n[c] >= 0 && n[c] < strip.number_of_normals);
    expect_near(strip.vnormals[n[0]], kyvVectorf(0, 0, 1));
}

TEST_F(Normals, FixingRemovesIsolatedTrianglesWithTheirData)
{
    MessageLog log;
    kyvTrimesh mesh;
    make_grid(mesh, 2); // 8 triangles
    // Put a lone triangle first, far away, so the last triangle has to move into its place.
    std::vector<kyvVectorf> v = positions(mesh);
    v.insert(v.end(), {{10, 10, 0}, {11, 10, 0}, {10, 11, 0}});
    std::vector<int> t = corners(mesh.triangles, mesh);
    // The grid's vertices are 0 to 8, so the added ones are 9 to 11. Its triangles move up to 1 to
    // 8.
    t.insert(t.begin(), {9, 11, 10});
    kyvTrimesh lone;
    set_geometry(lone, v, t);
    std::vector<unsigned short> materials;
    for (int i = 0; i < 9; ++i)
        materials.push_back(static_cast<unsigned short>(100 + i));
    lone.triangle_mat = kyv_copy(materials);
    // The fix reorders triangles, so materials are looked up by corner triple instead of by index.
    std::map<std::vector<int>, int> material_of;
    for (int i = 1; i < 9; ++i)
        material_of[{t[3 * i], t[3 * i + 1], t[3 * i + 2]}] = 100 + i;

    lone.compute_vertex_normals_area_weighted_and_fix();
    ASSERT_EQ(lone.number_of_triangles, 8);
    EXPECT_TRUE(log.contains("Copying triangle 8 to 0"));
    EXPECT_EQ(lone.neighbors, nullptr);
    for (int i = 0; i < 8; ++i)
    {
        std::vector<int> key(lone.triangles + 3 * i, lone.triangles + 3 * i + 3);
        // Asserted before the lookup, because operator[] would quietly add a missing key with
        // material 0.
        ASSERT_EQ(material_of.count(key), 1u);
        EXPECT_EQ(lone.triangle_mat[i], material_of[key]);
    }
    expect_near(lone.vnormals[4], kyvVectorf(0, 0, 1));
}

TEST_F(Normals, SplittingCopesWithMoreVerticesThanCorners)
{
    MessageLog log;
    // One triangle among many unused vertices: the clusters of vertex v start at slot v.
    std::vector<kyvVectorf> v(40, kyvVectorf(5, 5, 5));
    v[37] = kyvVectorf(0, 0, 0);
    v[38] = kyvVectorf(1, 0, 0);
    v[39] = kyvVectorf(0, 1, 0);
    TrimeshAccess mesh;
    // Just 3 corners face 40 vertices, and the used ones have the highest numbers, so tables sized
    // by corners alone would be too short.
    set_geometry(mesh, v, {37, 39, 38});
    mesh.compute_vertex_normals(30.0f);
    EXPECT_FALSE(log.contains("Exceeding number of vertices"));
    ASSERT_EQ(mesh.number_of_vertices, 40);
    expect_near(mesh.vnormals[mesh.triangles[0]], kyvVectorf(0, 0, 1));

    TrimeshAccess grouped;
    set_geometry(grouped, v, {37, 39, 38});
    grouped.triangle_smoothing_group = kyv_copy(std::vector<int>{4});
    grouped.compute_vertex_normals_for_smoothing_groups();
    ASSERT_NE(grouped.normal_idx, nullptr);
    EXPECT_EQ(std::vector<int>(grouped.normal_idx, grouped.normal_idx + 3),
              (std::vector<int>{37, 39, 38}));
}

TEST_F(Normals, SplittingThatRunsOutOfMemoryKeepsTrianglesOnExistingVertices)
{
    MessageLog log;
    for (long budget = 0; budget < 6; ++budget)
    {
        kyvTrimesh cube;
        make_cube(cube);
        cube.vcolors = kyv_copy(std::vector<kyvVectorf>(8));
        // Set after the mesh is ready, so the failure strikes inside the normal computation. Each
        // round lets one more allocation succeed.
        kyvrender::fail_allocations_after(budget);
        cube.compute_vertex_normals(30.0f);
        // Lifted before the assertions, which can leave the test early and would otherwise pass
        // the limit on.
        kyvrender::fail_allocations_after(-1);
        for (int c = 0; c < 36; ++c)
            ASSERT_LT(cube.triangles[c], cube.number_of_vertices) << "budget " << budget;
        // Normals may exist only if the split went through in full; a half-split mesh must not
        // carry any.
        if (cube.vnormals)
        {
            EXPECT_EQ(cube.number_of_vertices, 24) << "budget " << budget;
        }
    }
    EXPECT_TRUE(log.contains("Out of memory"));
}
