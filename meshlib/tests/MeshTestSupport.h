#pragma once
// Shapes built in code, a message catcher and a few comparisons shared by the mesh tests.
#include "meshlib/MeshArrays.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace meshtest
{

// Opens the protected members to the tests.
struct TrimeshAccess : kyvTrimesh
{
    using kyvTrimesh::build_vertex_triangle_list;
    using kyvTrimesh::collapse_edge;
    using kyvTrimesh::compact_reduced_vertices;
    using kyvTrimesh::compute_triangle_normal;
    using kyvTrimesh::compute_vertex_normals_for_smoothing_groups;
    using kyvTrimesh::edge_collapse;
    using kyvTrimesh::edge_flip;
    using kyvTrimesh::find_closed_vertices;
    using kyvTrimesh::fix_edges;
    using kyvTrimesh::locate_neighbor_vertices;
    using kyvTrimesh::locate_neighbor_vertices2;
    using kyvTrimesh::locate_triangle_vertex_neighbors;
    using kyvTrimesh::split_expanded_vertices;
};

// Fills a mesh's vertices and triangles from plain lists (kyv-allocated, owned by the mesh).
inline void set_geometry(kyvTrimesh& mesh, const std::vector<kyvVectorf>& vertices,
                         const std::vector<int>& triangles)
{
    mesh.number_of_vertices = static_cast<int>(vertices.size());
    mesh.number_of_triangles = static_cast<int>(triangles.size() / 3);
    mesh.vertices = kyvgeo::copy_array(vertices.data(), vertices.size());
    mesh.triangles = kyvgeo::copy_array(triangles.data(), triangles.size());
}

template <typename T> T* kyv_copy(const std::vector<T>& values)
{
    return kyvgeo::copy_array(values.data(), values.size());
}

// Unit octahedron, outward under the library's orientation ((v2 - v0) x (v1 - v0)).
inline void make_octahedron(kyvTrimesh& mesh)
{
    set_geometry(mesh, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                 {0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0, 0, 2, 5, 2, 1, 5, 1, 3, 5, 3, 0, 5});
}

// Unit cube [0,1]^3 with its 8 corners shared by 12 triangles, outward.
inline void make_cube(kyvTrimesh& mesh)
{
    std::vector<kyvVectorf> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(kyvVectorf(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    // Each face as a quad (a, b, c, d) in counter-clockwise order seen from outside, split
    // into triangles listed clockwise for the library's orientation.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<int> t;
    for (const auto& q : quads)
        for (int k : {q[0], q[2], q[1], q[0], q[3], q[2]})
            t.push_back(k);
    set_geometry(mesh, v, t);
}

// An open n x n grid of quads in the z = 0 plane, two triangles each.
inline void make_grid(kyvTrimesh& mesh, int n)
{
    std::vector<kyvVectorf> v;
    std::vector<int> t;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back(kyvVectorf(float(i), float(j), 0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            for (int k : {a, c, b, b, c, d})
                t.push_back(k);
        }
    set_geometry(mesh, v, t);
}

// A fan: centre 0 at height h inside a ring of n vertices on the unit circle, which is
// the border.
inline void make_fan(kyvTrimesh& mesh, int n, float h = 0.0f)
{
    std::vector<kyvVectorf> v = {{0, 0, h}};
    std::vector<int> t;
    for (int i = 0; i < n; ++i)
    {
        float a = 6.2831853f * i / n;
        v.push_back(kyvVectorf(std::cos(a), std::sin(a), 0));
    }
    for (int i = 0; i < n; ++i)
        for (int k : {0, 1 + (i + 1) % n, 1 + i})
            t.push_back(k);
    set_geometry(mesh, v, t);
}

// A cube with every optional array, normals and texture coordinates indexed separately
// (24 normals, 14 texture pairs: more entries than vertices).
inline void make_rich_cube(kyvTrimesh& mesh)
{
    make_cube(mesh);
    const int nt = mesh.number_of_triangles, nv = mesh.number_of_vertices;
    std::vector<kyvVectorf> normals;
    std::vector<int> normal_idx, uv_idx, groups;
    std::vector<float> uvs;
    std::vector<unsigned short> materials;
    for (int i = 0; i < 24; ++i)
        normals.push_back(kyvVectorf(float(i), 0, 1));
    for (int i = 0; i < 28; ++i)
        uvs.push_back(float(i) * 0.5f);
    for (int c = 0; c < 3 * nt; ++c)
    {
        normal_idx.push_back((c * 7) % 24);
        uv_idx.push_back((c * 5) % 14);
    }
    for (int t = 0; t < nt; ++t)
    {
        materials.push_back(static_cast<unsigned short>(t % 3));
        groups.push_back(1 << (t / 2));
    }
    mesh.vnormals = kyv_copy(normals);
    mesh.number_of_normals = 24;
    mesh.normal_idx = kyv_copy(normal_idx);
    mesh.uv_tex = kyv_copy(uvs);
    mesh.uv_idx = kyv_copy(uv_idx);
    mesh.uv_dim = 2;
    mesh.number_of_uvs = 14;
    mesh.triangle_mat = kyv_copy(materials);
    mesh.triangle_smoothing_group = kyv_copy(groups);
    std::vector<kyvVectorf> per_vertex(nv);
    for (int v = 0; v < nv; ++v)
        per_vertex[v] = kyvVectorf(float(v), float(2 * v), 0.25f);
    mesh.vcolors = kyv_copy(per_vertex);
    mesh.mvec = kyv_copy(per_vertex);
    mesh.material_names[0] = kyvgeo::copy_text("steel");
    mesh.material_names[7] = kyvgeo::copy_text("glass");
}

inline void expect_same_mesh(const kyvTrimesh& a, const kyvTrimesh& b)
{
    ASSERT_EQ(a.number_of_vertices, b.number_of_vertices);
    ASSERT_EQ(a.number_of_triangles, b.number_of_triangles);
    ASSERT_EQ(a.number_of_normals, b.number_of_normals);
    ASSERT_EQ(a.number_of_uvs, b.number_of_uvs);
    ASSERT_EQ(a.uv_dim, b.uv_dim);
    const size_t nv = a.number_of_vertices, nt = a.number_of_triangles;
    auto same = [](const void* x, const void* y, size_t bytes)
    {
        if (!x || !y)
            return x == y;
        return std::memcmp(x, y, bytes) == 0;
    };
    EXPECT_TRUE(same(a.vertices, b.vertices, nv * 12));
    EXPECT_TRUE(same(a.triangles, b.triangles, nt * 12));
    EXPECT_TRUE(same(a.normal_idx, b.normal_idx, nt * 12));
    EXPECT_TRUE(same(a.uv_idx, b.uv_idx, nt * 12));
    EXPECT_TRUE(same(a.vnormals, b.vnormals, kyvgeo::normal_count(a) * 12));
    EXPECT_TRUE(same(a.uv_tex, b.uv_tex, kyvgeo::uv_float_count(a) * 4));
    EXPECT_TRUE(same(a.vcolors, b.vcolors, nv * 12));
    EXPECT_TRUE(same(a.mvec, b.mvec, nv * 12));
    EXPECT_TRUE(same(a.triangle_mat, b.triangle_mat, nt * 2));
    EXPECT_TRUE(same(a.triangle_smoothing_group, b.triangle_smoothing_group, nt * 4));
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(!a.material_names[i], !b.material_names[i]) << "slot " << i;
        if (a.material_names[i])
        {
            EXPECT_STREQ(a.material_names[i], b.material_names[i]);
        }
    }
}

// Collects the library's messages for the life of the object.
class MessageLog
{
public:
    MessageLog()
    {
        m_previous = kyvrender::set_message_sink([this](kyvMessageLevel level, const char* text)
                                                 { seen.emplace_back(level, text); });
    }
    ~MessageLog() { kyvrender::set_message_sink(std::move(m_previous)); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    bool contains(const std::string& text) const
    {
        for (const auto& m : seen)
            if (m.second.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::pair<kyvMessageLevel, std::string>> seen;

private:
    kyvrender::MessageSink m_previous;
};

// Checks that no test leaves a block of the renderer's allocator behind.
class LeakCheckedTest : public ::testing::Test
{
protected:
    void SetUp() override { m_blocks = kyvrender::live_blocks(); }
    void TearDown() override
    {
        kyvrender::fail_allocations_after(-1);
        EXPECT_EQ(kyvrender::live_blocks(), m_blocks) << "renderer memory blocks leaked";
    }

private:
    long m_blocks = 0;
};

inline void expect_near(const kyvVectorf& a, const kyvVectorf& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline std::vector<kyvVectorf> positions(const kyvTrimesh& mesh)
{
    return std::vector<kyvVectorf>(mesh.vertices, mesh.vertices + mesh.number_of_vertices);
}

inline std::vector<int> corners(const int* indices, const kyvTrimesh& mesh)
{
    return indices ? std::vector<int>(indices, indices + 3 * mesh.number_of_triangles)
                   : std::vector<int>();
}

} // namespace meshtest

inline std::ostream& operator<<(std::ostream& out, const kyvVectorf& v)
{
    return out << '<' << v.x << ',' << v.y << ',' << v.z << '>';
}
