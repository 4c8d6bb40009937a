/*
 * Exercises kyvTrimesh by building small meshes, running one operation on them and comparing the
 * raw arrays and counts with values worked out by hand. A cube or octahedron from the support
 * helpers serves where shape matters little, and hand-written vertices where the exact result
 * does. Per-corner index arrays hold three entries per triangle, so much of the checking is that
 * they stay in step with the triangles when a mesh grows, shrinks or is flipped. Operations that
 * refuse their input are checked through the text a MessageLog has collected, which has to be
 * cleared between cases that could log the same message.
 */
#include "MeshTestSupport.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <set>

using namespace meshtest;

namespace
{
// Adds nothing to its base and gives the tests below their suite name.
class Trimesh : public LeakCheckedTest
{
};

} // namespace

TEST_F(Trimesh, CopiesAreDeepAndIndependent)
{
    kyvTrimesh original;
    make_rich_cube(original);
    {
        kyvTrimesh copy;
        make_octahedron(copy); // what the copy held before is released
        copy = original;
        expect_same_mesh(copy, original);
        // Equal contents at different addresses are what tell a deep copy from a shared one. The
        // write of 42 below confirms it, and the same value then serves as a marker through
        // self-assignment and move.
        EXPECT_NE(copy.vertices, original.vertices);
        EXPECT_NE(copy.material_names[0], original.material_names[0]);
        copy.vertices[0].x = 42;
        EXPECT_EQ(original.vertices[0].x, 0);
        kyvTrimesh& same = copy;
        copy = same; // self-assignment keeps the mesh
        EXPECT_EQ(copy.vertices[0].x, 42);

        kyvTrimesh moved(std::move(copy));
        // Reading the moved-from mesh is intended: it must hold null and zero, because both
        // objects are destroyed at the end of this scope and the arrays now belong to the new one.
        EXPECT_EQ(copy.vertices, nullptr);
        EXPECT_EQ(copy.number_of_vertices, 0);
        EXPECT_EQ(moved.vertices[0].x, 42);
    }
    // Each clone copies every array at its true size, indexed attributes included.
    kyvTrimesh* clone = original.clone();
    ASSERT_NE(clone, nullptr);
    expect_same_mesh(*clone, original);
    EXPECT_EQ(clone->borrowed, 0);
    // The destructor has to run first, while the storage still exists; kyv_free then gives back
    // the block itself. A plain delete would not match this pairing.
    clone->~kyvTrimesh();
    kyv_free(clone);
}

TEST_F(Trimesh, CopyThatRunsOutOfMemoryLeavesTheTargetAsItWas)
{
    MessageLog log;
    kyvTrimesh original, target;
    make_rich_cube(original);
    make_octahedron(target);
    // Each round lets a few more allocations through before the failure. The target is not
    // rebuilt, so it has to survive all eight failed assignments. If copying the rich cube ever
    // needed seven allocations or fewer, the last round would succeed, the target would have 8
    // vertices instead of 6, and this test would fail.
    for (long budget = 0; budget < 8; ++budget)
    {
        kyvrender::fail_allocations_after(budget);
        target = original;
        // Lifts the limit before the checks, which may allocate themselves.
        kyvrender::fail_allocations_after(-1);
        ASSERT_EQ(target.number_of_vertices, 6) << "budget " << budget;
        EXPECT_EQ(target.vertices[0], kyvVectorf(1, 0, 0));
    }
    EXPECT_TRUE(log.contains("Out of memory"));
}

TEST_F(Trimesh, AppendJoinsEveryArrayWithIndicesMovedUp)
{
    kyvTrimesh a, b;
    make_rich_cube(a);
    make_rich_cube(b);
    // Makes the two cubes differ, so that slot 8 of the result shows the vertex came from b and
    // not from a itself.
    b.vertices[0] = kyvVectorf(9, 9, 9);
    a.append(&b);
    ASSERT_EQ(a.number_of_vertices, 16);
    ASSERT_EQ(a.number_of_triangles, 24);
    EXPECT_EQ(a.vertices[8], kyvVectorf(9, 9, 9));
    EXPECT_EQ(a.number_of_normals, 48);
    EXPECT_EQ(a.number_of_uvs, 28);
    // Indices move up by the counts a had before the join: 8 vertices, 24 normals and 14 texture
    // coordinates. A corner of b that used vertex 3 must use vertex 11 afterwards.
    for (int c = 0; c < 36; ++c)
    {
        EXPECT_EQ(a.triangles[36 + c], b.triangles[c] + 8);
        EXPECT_EQ(a.normal_idx[36 + c], b.normal_idx[c] + 24);
        EXPECT_EQ(a.uv_idx[36 + c], b.uv_idx[c] + 14);
    }
    // Materials and smoothing groups are values per triangle, not positions in a joined array, so
    // they carry over without an offset.
    for (int t = 0; t < 12; ++t)
    {
        EXPECT_EQ(a.triangle_mat[12 + t], b.triangle_mat[t]);
        EXPECT_EQ(a.triangle_smoothing_group[12 + t], b.triangle_smoothing_group[t]);
    }
    // The last elements are compared because a copy that stops short would show there first.
    EXPECT_EQ(a.vcolors[15], b.vcolors[7]);
    EXPECT_EQ(a.vnormals[47], b.vnormals[23]);
}

TEST_F(Trimesh, AppendToEmptyCopiesAndMismatchesChangeNothing)
{
    MessageLog log;
    kyvTrimesh empty, source;
    make_rich_cube(source);
    empty.append(&source);
    expect_same_mesh(empty, source);
    EXPECT_NE(empty.vertices, source.vertices);

    // Pairs a way of stripping one attribute with the warning the append must then log. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers.
    struct Case
    {
        const char* warning;
        void (*strip)(kyvTrimesh&);
    } cases[] = {
        {"only one mesh has normals", [](kyvTrimesh& m) { m.remove_normals(); }},
        {"different number of textures",
         [](kyvTrimesh& m)
         {
             kyvgeo::release(m.uv_tex);
             kyvgeo::release(m.uv_idx);
             m.uv_dim = 0;
         }},
        // A texture size left behind without coordinates: this mesh's could not follow the growth.
        {"different number of textures",
         [](kyvTrimesh& m)
         {
             kyvgeo::release(m.uv_tex);
             kyvgeo::release(m.uv_idx);
         }},
        {"only one mesh has motion vectors", [](kyvTrimesh& m) { kyvgeo::release(m.mvec); }},
        {"only one mesh has vertex colors", [](kyvTrimesh& m) { kyvgeo::release(m.vcolors); }},
        {"only one mesh has triangle materials",
         [](kyvTrimesh& m) { kyvgeo::release(m.triangle_mat); }},
    };
    for (const Case& c : cases)
    {
        kyvTrimesh target, other;
        make_rich_cube(target);
        make_rich_cube(other);
        c.strip(other);
        // Two cases expect the same text, so without this the second could pass on the warning
        // left by the first.
        log.seen.clear();
        target.append(&other);
        EXPECT_TRUE(log.contains(c.warning)) << c.warning;
        // A join would have given 24 triangles; 12 shows that the append was refused.
        EXPECT_EQ(target.number_of_triangles, 12);
        EXPECT_EQ(other.number_of_triangles, 12);
    }
}

TEST_F(Trimesh, BareIndexTrianglesNeverFallBehindTheTriangles)
{
    // Index triangles of marks only, without normals or texture coordinates (a file may hold
    // them): when the triangles grow, they must grow along or go.
    auto bare = [](kyvTrimesh& mesh)
    {
        make_octahedron(mesh);
        // 8 triangles with 3 corners each make 24 entries.
        mesh.uv_idx = kyv_copy(std::vector<int>(24, INT_MIN));
        mesh.normal_idx = kyv_copy(std::vector<int>(24, -1));
    };
    auto expect_marks_only = [](const kyvTrimesh& mesh, const char* when)
    {
        // A null array passes at once, since dropping it is allowed. One that is kept must have an
        // entry for each corner of the grown mesh, 48 after the append and 96 after the
        // subdivision, all still marks. A failing ASSERT here leaves only the lambda, not the
        // test.
        for (int c = 0; mesh.uv_idx && c < 3 * mesh.number_of_triangles; ++c)
            ASSERT_EQ(mesh.uv_idx[c], INT_MIN) << when;
        for (int c = 0; mesh.normal_idx && c < 3 * mesh.number_of_triangles; ++c)
            ASSERT_EQ(mesh.normal_idx[c], -1) << when;
    };
    kyvTrimesh joined, other, subdivided;
    bare(joined);
    make_octahedron(other);
    joined.append(&other);
    ASSERT_EQ(joined.number_of_triangles, 16);
    expect_marks_only(joined, "after append");
    bare(subdivided);
    subdivided.subdivide_loop();
    // Subdivision splits each triangle into four, so 8 become 32.
    ASSERT_EQ(subdivided.number_of_triangles, 32);
    expect_marks_only(subdivided, "after subdivision");
}

TEST_F(Trimesh, AreasAndTheirRangeWarnings)
{
    MessageLog log;
    kyvTrimesh cube;
    make_cube(cube);
    EXPECT_FLOAT_EQ(cube.mesh_area(), 6.0f);
    EXPECT_FLOAT_EQ(cube.triangle_area(3), 0.5f);
    // The nearest indices outside the valid range at either end; both give zero area and a
    // warning.
    for (int t : {-1, 12})
    {
        log.seen.clear();
        EXPECT_EQ(cube.triangle_area(t), 0.0f);
        EXPECT_TRUE(log.contains("is not in the valid range [0,11]")) << t;
    }
    kyvTrimesh empty;
    EXPECT_EQ(empty.mesh_area(), 0.0f);

    cube.compute_triangle_normals();
    ASSERT_NE(cube.triangle_normals, nullptr);
    for (int t = 0; t < 12; ++t) // outward and unit length
    {
        const int* tri = cube.triangles + 3 * t;
        kyvVectorf centre =
            (cube.vertices[tri[0]] + cube.vertices[tri[1]] + cube.vertices[tri[2]]) / 3.0f;
        // The vector from the cube's centre to the triangle's centre points outward, so a positive
        // dot product means the normal does too. On the face z = 1 it has z = 0.5, and with the
        // normal (0, 0, 1) the product is 0.5.
        EXPECT_GT(cube.triangle_normals[t].dot(centre - kyvVectorf(0.5f, 0.5f, 0.5f)), 0.0f);
        EXPECT_NEAR(cube.triangle_normals[t].length(), 1.0f, 1e-6f);
    }
}

TEST_F(Trimesh, DeleteMaterialMovesEveryPerTriangleArrayAlong)
{
    MessageLog log;
    kyvTrimesh mesh;
    make_rich_cube(mesh);
    // Remember each triangle's attributes; the last triangle carries the removed material too.
    std::set<std::vector<int>> kept;
    // Sets are compared so that the deletion may reorder the triangles. Vertex indices, one
    // texture index, one normal index, group and material go into a single entry, so an array that
    // was not moved along gives an entry that matches nothing.
    for (int t = 0; t < 12; ++t)
        if (mesh.triangle_mat[t] != 2)
            kept.insert({mesh.triangles[3 * t], mesh.triangles[3 * t + 1],
                         mesh.triangles[3 * t + 2], mesh.uv_idx[3 * t], mesh.normal_idx[3 * t + 2],
                         mesh.triangle_smoothing_group[t], mesh.triangle_mat[t]});
    mesh.delete_material(2);
    ASSERT_EQ(mesh.number_of_triangles, static_cast<int>(kept.size()));
    std::set<std::vector<int>> after;
    for (int t = 0; t < mesh.number_of_triangles; ++t)
        after.insert({mesh.triangles[3 * t], mesh.triangles[3 * t + 1], mesh.triangles[3 * t + 2],
                      mesh.uv_idx[3 * t], mesh.normal_idx[3 * t + 2],
                      mesh.triangle_smoothing_group[t], mesh.triangle_mat[t]});
    EXPECT_EQ(after, kept);
    EXPECT_TRUE(log.contains("Removed 4 triangles with material #2"));
}

TEST_F(Trimesh, ScaleFlipAndRemoveKeepTheArraysConsistent)
{
    MessageLog log;
    kyvTrimesh mesh;
    make_rich_cube(mesh);
    std::vector<int> uv_before = corners(mesh.uv_idx, mesh),
                     normals_before = corners(mesh.normal_idx, mesh);
    mesh.flip_triangle_orientation();
    // Flipping swaps the second and third corner. One index array is checked at each of the two
    // positions.
    for (int t = 0; t < 12; ++t) // corners move together with their attributes
    {
        EXPECT_EQ(mesh.uv_idx[3 * t + 1], uv_before[3 * t + 2]);
        EXPECT_EQ(mesh.normal_idx[3 * t + 2], normals_before[3 * t + 1]);
    }
    mesh.flip_normals();
    EXPECT_EQ(mesh.vnormals[23], kyvVectorf(-23, -0.0f, -1));

    // Gives the mesh triangle normals to lose; otherwise the null check after scaling would prove
    // nothing.
    mesh.compute_triangle_normals();
    // Unequal factors change the directions of slanted normals, and the checks expect all stored
    // normals to be dropped. Corner (1, 1, 1) goes to (2, 3, 4).
    mesh.scale_geometry(2, 3, 4);
    EXPECT_EQ(mesh.vertices[7], kyvVectorf(2, 3, 4));
    EXPECT_EQ(mesh.vnormals, nullptr);
    EXPECT_EQ(mesh.normal_idx, nullptr);
    EXPECT_EQ(mesh.triangle_normals, nullptr);

    log.seen.clear();
    mesh.flip_normals();
    EXPECT_TRUE(log.contains("No normals to flip"));
}

TEST_F(Trimesh, ExplodeGivesOneVertexPerVertexNormalPair)
{
    // A flat quad whose four corners share one normal: each keeps its own position.
    kyvTrimesh quad;
    set_geometry(quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 2, 1, 0, 3, 2});
    quad.vnormals = kyv_copy(std::vector<kyvVectorf>{{0, 0, 1}});
    quad.number_of_normals = 1;
    quad.normal_idx = kyv_copy(std::vector<int>{0, 0, 0, 0, 0, 0});
    quad.vcolors = kyv_copy(std::vector<kyvVectorf>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    // The six corners form four distinct pairs of vertex and normal, so four vertices come out.
    // Merging by normal alone would leave one.
    quad.explode_vertices();
    ASSERT_EQ(quad.number_of_vertices, 4);
    EXPECT_EQ(quad.normal_idx, nullptr);
    // Normals are now stored per vertex and looked up by vertex index, as the loop below does, so
    // the separate count goes to zero with the index array.
    EXPECT_EQ(quad.number_of_normals, 0);
    for (int c = 0; c < 6; ++c)
    {
        int v = quad.triangles[c];
        EXPECT_EQ(quad.vnormals[v], kyvVectorf(0, 0, 1));
    }
    EXPECT_FLOAT_EQ(quad.mesh_area(), 1.0f);
    // The colour is worked out from the position, so the order of the new vertices does not
    // matter.
    for (int v = 0; v < 4; ++v) // every position kept its own colour
    {
        const kyvVectorf& p = quad.vertices[v];
        kyvVectorf expected = p.x == 0 ? (p.y == 0 ? kyvVectorf(1, 0, 0) : kyvVectorf(1, 1, 1))
                                       : (p.y == 0 ? kyvVectorf(0, 1, 0) : kyvVectorf(0, 0, 1));
        EXPECT_EQ(quad.vcolors[v], expected) << v;
    }

    // The cube's corners each meet three face normals: 24 vertices.
    kyvTrimesh cube;
    make_cube(cube);
    std::vector<kyvVectorf> face_normals = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                            {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    std::vector<int> normal_idx;
    // Triangles 2f and 2f + 1 make up face f, so t / 2 selects the normal: triangle 5 gets entry
    // 2, (0, -1, 0). It is inserted three times, once per corner.
    for (int t = 0; t < 12; ++t)
        normal_idx.insert(normal_idx.end(), 3, t / 2);
    cube.vnormals = kyv_copy(face_normals);
    cube.number_of_normals = 6;
    cube.normal_idx = kyv_copy(normal_idx);
    cube.explode_vertices();
    ASSERT_EQ(cube.number_of_vertices, 24);
    EXPECT_FLOAT_EQ(cube.mesh_area(), 6.0f);
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cube.vnormals[cube.triangles[3 * t + k]], face_normals[t / 2]);
}

TEST_F(Trimesh, ExplodeMovesIndexedTextureCoordinatesToTheVertices)
{
    kyvTrimesh mesh;
    set_geometry(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 1});
    mesh.uv_tex = kyv_copy(std::vector<float>{0.5f, 0.25f, 0.75f, 1.0f});
    mesh.uv_idx = kyv_copy(std::vector<int>{1, INT_MIN, 0}); // a corner without coordinates
    mesh.uv_dim = 2;
    mesh.number_of_uvs = 2;
    mesh.explode_vertices();
    EXPECT_EQ(mesh.uv_idx, nullptr);
    // The result follows the vertex order, not the corner order. Vertex 0 used pair 1, vertex 1 is
    // the third corner and used pair 0, and vertex 2 had no coordinates and gets zeros.
    EXPECT_EQ(std::vector<float>(mesh.uv_tex, mesh.uv_tex + 6),
              (std::vector<float>{0.75f, 1.0f, 0.5f, 0.25f, 0, 0}));
}

TEST_F(Trimesh, TriangleNormalWarnsOnTinyAndBrokenTriangles)
{
    MessageLog log;
    TrimeshAccess mesh;
    // The first triangle is sound, the second repeats vertex 1 and so has an edge of zero length,
    // and the third uses the NAN vertex. Winding is clockwise seen from the side the normal points
    // to, which is why (0, 2, 1) gives +z.
    set_geometry(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}}, {0, 2, 1, 0, 1, 1, 0, 3, 1});
    kyvVectorf n;
    mesh.compute_triangle_normal(0, n);
    EXPECT_EQ(n, kyvVectorf(0, 0, 1));
    EXPECT_TRUE(log.seen.empty());
    mesh.compute_triangle_normal(1, n);
    EXPECT_TRUE(log.contains("Parallel or tiny triangle edges (0) for triangle 1"));
    mesh.compute_triangle_normal(2, n);
    EXPECT_TRUE(log.contains("BAD normal"));
    // The caller must get a zero vector here, not the NAN.
    EXPECT_EQ(n, kyvVectorf(0, 0, 0));
}

TEST_F(Trimesh, TestTransformScalesRotatesAndMoves)
{
    kyvTrimesh mesh;
    set_geometry(mesh, {{100, 0, 0}, {0, 0, 0}}, {});
    mesh.test();
    // (1, 0, 0) turned 45 degrees about y goes to (0.7071, 0, -0.7071), then moved.
    EXPECT_NEAR(mesh.vertices[0].x, 0.02f + 0.70710678f, 1e-6f);
    EXPECT_NEAR(mesh.vertices[0].y, 0.15f, 1e-6f);
    EXPECT_NEAR(mesh.vertices[0].z, -0.70710678f, 1e-6f);
    // Scaling and turning leave the origin in place, so this vertex shows the move alone.
    EXPECT_EQ(mesh.vertices[1], kyvVectorf(0.02f, 0.15f, 0));

    // Created after the call to test(), so the message checked below comes from the direct
    // transform.
    MessageLog log;
    kyvMatrix identity;
    mesh.transform(identity);
    EXPECT_TRUE(log.contains("FATAL TRANSFORM"));
}
