// Adaptive displaced tessellation: screen-size splits worked out by hand, the displacement
// search, Loop and exact-surface placement, and the mends of the pass.
#include "MeshTestSupport.h"
#include "platform/kyvrender/kyvScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace meshtest;

namespace
{

constexpr float kNoAngleLimit = 4.0f;

// A scene whose camera sees 45 degrees across 100 x 100 pixels: one pixel is
// sin(22.5 degrees) x 2 / 100 = 0.00765367 radians.
struct Screen
{
    kyvScene scene;
    kyvRay ray;
    kyvMatrix identity;

    Screen(float high, float low)
    {
        scene.image.width = 100;
        scene.image.height = 100;
        scene.image.high_threshold = high;
        scene.image.low_threshold = low;
        for (float& a : scene.camera.angles)
            a = 22.5f;
        ray.scene = &scene;
    }
};

int warnings(const MessageLog& log)
{
    return static_cast<int>(std::count_if(log.seen.begin(), log.seen.end(),
                                          [](const auto& m)
                                          { return m.first == kyvMessageLevel::warning; }));
}

// Every edge of a closed or bordered mesh without T-junctions is used once in each direction
// or (along the border) once; returns the number of border edges, or -1 on a fault.
int border_edges(const kyvTrimesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < mesh.number_of_triangles; ++t)
        for (int e = 0; e < 3; ++e)
            ++uses[{mesh.triangles[3 * t + e], mesh.triangles[3 * t + (e + 1) % 3]}];
    int border = 0;
    for (const auto& [edge, count] : uses)
    {
        if (count != 1)
            return -1;
        if (!uses.count({edge.second, edge.first}))
            ++border;
    }
    return border;
}

kyvVectorf geometric_normal(const kyvTrimesh& m, int t)
{
    const kyvVectorf& a = m.vertices[m.triangles[3 * t]];
    const kyvVectorf& b = m.vertices[m.triangles[3 * t + 1]];
    const kyvVectorf& c = m.vertices[m.triangles[3 * t + 2]];
    return (c - a).cross(b - a);
}

using TriangleKey = std::array<std::array<long, 3>, 3>;

// The triangles as sets of rounded positions, for comparing two meshes built apart.
std::multiset<TriangleKey> triangle_set(const kyvTrimesh& m)
{
    std::multiset<TriangleKey> set;
    for (int t = 0; t < m.number_of_triangles; ++t)
    {
        TriangleKey key;
        for (int c = 0; c < 3; ++c)
        {
            const kyvVectorf& p = m.vertices[m.triangles[3 * t + c]];
            key[c] = {std::lround(p.x * 1e5), std::lround(p.y * 1e5), std::lround(p.z * 1e5)};
        }
        std::sort(key.begin(), key.end());
        set.insert(key);
    }
    return set;
}

// A unit-height cylinder about the z axis, parameterised by (u around, v up).
class Cylinder : public kyvUV_geometry
{
public:
    kyvVector evaluate(double u, double v) const override
    {
        const double a = 6.283185307179586 * u;
        return kyvVector(std::cos(a), std::sin(a), v);
    }
};

class Tessellation : public LeakCheckedTest
{
protected:
    MessageLog messages;
};

} // namespace

// The 2x2 grid of unit quads in z = 0 seen from (1, 1, 10). With d the smaller squared distance
// from the eye to an edge's ends, an edge of squared length s measures sqrt(s / d) / pixel:
// border edges (s 1, d 101) 13.001, inner edges (s 1, d 100) 13.066, the diagonals of the
// quads at (0,0) and (1,1) (s 2, d 101) 18.386, and those at (1,0) and (0,1) (s 2, d 100) 18.478.
TEST_F(Tessellation, SplitsTheEdgesLongerThanTheHighThresholdOnScreen)
{
    struct Case
    {
        float high;
        int vertices, triangles, border;
    };
    const Case cases[] = {
        {20.0f, 9, 8, 8},    // nothing is long enough
        {18.43f, 11, 12, 8}, // two diagonals
        {13.03f, 17, 24, 8}, // the inner edges and the diagonals
        {1.0f, 25, 32, 16},  // every edge
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.high);
        kyvTrimesh mesh;
        make_grid(mesh, 2);
        Screen screen(c.high, 1e6f);
        mesh.tessellate(0, 0, kyvVectorf(1, 1, 10), false, 1, kNoAngleLimit, nullptr, nullptr,
                        &screen.ray, screen.identity);
        EXPECT_EQ(mesh.number_of_vertices, c.vertices);
        ASSERT_EQ(mesh.number_of_triangles, c.triangles);
        EXPECT_EQ(border_edges(mesh), c.border) << "a T-junction or a doubled edge";
        for (int t = 0; t < mesh.number_of_triangles; ++t)
            EXPECT_GT(geometric_normal(mesh, t).z, 0) << "triangle " << t << " turned over";
        // New vertices are the midpoints of the split edges: a half-integer coordinate.
        for (int v = 9; v < mesh.number_of_vertices; ++v)
            EXPECT_TRUE(std::fmod(mesh.vertices[v].x, 1.0f) == 0.5f ||
                        std::fmod(mesh.vertices[v].y, 1.0f) == 0.5f)
                << mesh.vertices[v];
        const int before = warnings(messages);
        mesh.build_neighbor_array();
        mesh.check();
        EXPECT_EQ(warnings(messages), before) << "check found a fault";
        ASSERT_NE(mesh.vnormals, nullptr); // recomputed at the end
    }
}

TEST_F(Tessellation, PassesKeepTheSurfaceWhole)
{
    // A 4 x 4 square of two triangles, every edge split twice over: the pieces cover it once,
    // share their new vertices and keep its orientation.
    kyvTrimesh mesh;
    set_geometry(mesh, {{0, 0, 0}, {0, 4, 0}, {4, 0, 0}, {4, 4, 0}}, {0, 1, 2, 2, 1, 3});
    Screen screen(1.0f, 1e6f);
    mesh.tessellate(0, 0, kyvVectorf(2, 2, 10), false, 2, kNoAngleLimit, nullptr, nullptr,
                    &screen.ray, screen.identity);
    // Two passes of full splits: 2 -> 8 -> 32 triangles over 25 grid points.
    EXPECT_EQ(mesh.number_of_triangles, 32);
    EXPECT_EQ(mesh.number_of_vertices, 25);
    EXPECT_EQ(border_edges(mesh), 16);
    double area = 0;
    for (int t = 0; t < mesh.number_of_triangles; ++t)
    {
        EXPECT_GT(geometric_normal(mesh, t).z, 0);
        area += mesh.triangle_area(t);
    }
    EXPECT_NEAR(area, 16, 1e-4);
}

TEST_F(Tessellation, DisplacementSearchFindsTheStep)
{
    // A strip from u = 0 to u = 1 (x = u) under a shader that lifts everything beyond u = 0.3
    // by 1 along the normal: the edges across the step are split near it.
    kyvTrimesh mesh;
    set_geometry(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 0.2f, 0}, {1, 0.2f, 0}}, {0, 2, 1, 1, 2, 3});
    mesh.uv_tex = kyv_copy(std::vector<float>{0, 0, 1, 0, 0, 0.2f, 1, 0.2f});
    mesh.uv_dim = 2;
    mesh.number_of_uvs = 4;
    kyvShader step;
    step.displace = [](const kyvRay& r)
    {
        const double h = r.uv[0] > 0.3 ? 1 : 0;
        return kyvVector(r.position[0] + h * r.normal[0], r.position[1] + h * r.normal[1],
                         r.position[2] + h * r.normal[2]);
    };
    Screen screen(1e6f, 0.0f); // every edge is long enough to be looked at, none too long
    mesh.tessellate(0, 0, kyvVectorf(0.5f, 0.1f, 5), false, 1, kNoAngleLimit, nullptr, &step,
                    &screen.ray, screen.identity);
    // Bottom, top and diagonal cross the step; the two short sides do not.
    ASSERT_EQ(mesh.number_of_vertices, 7);
    EXPECT_EQ(mesh.number_of_triangles, 6);
    for (int v = 4; v < 7; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_NEAR(mesh.uv_tex[2 * v], 0.3f, 1.0f / 16); // depth 4 on the first pass
        EXPECT_NEAR(mesh.vertices[v].x, mesh.uv_tex[2 * v], 1e-6f);
    }
    // Every vertex is displaced exactly once: lifted by 1 where u > 0.3.
    for (int v = 0; v < 7; ++v)
        EXPECT_FLOAT_EQ(std::fabs(mesh.vertices[v].z), mesh.uv_tex[2 * v] > 0.3f ? 1.0f : 0.0f);
}

TEST_F(Tessellation, ConstantShaderMovesEveryVertexOnce)
{
    for (float high : {1e6f, 1.0f})
    {
        SCOPED_TRACE(high);
        kyvTrimesh mesh;
        make_grid(mesh, 2);
        kyvShader shift;
        shift.displace = [](const kyvRay& r)
        { return kyvVector(r.position[0] + 0.5, r.position[1] + 0.25, r.position[2] + 1); };
        Screen screen(high, 1e6f);
        mesh.tessellate(0, 0, kyvVectorf(1, 1, 10), false, 3, kNoAngleLimit, nullptr, &shift,
                        &screen.ray, screen.identity);
        for (int v = 0; v < mesh.number_of_vertices; ++v)
        {
            const kyvVectorf& p = mesh.vertices[v];
            EXPECT_FLOAT_EQ(p.z, 1.0f);
            EXPECT_GE(p.x, 0.5f);
            EXPECT_LE(p.x, 2.5f);
        }
        EXPECT_EQ(mesh.displaced, nullptr);
        EXPECT_EQ(mesh.number_of_triangles, high > 100 ? 8 : 8 * 64);
    }
}

TEST_F(Tessellation, LoopPlacementMatchesLoopSubdivision)
{
    kyvTrimesh tessellated, subdivided;
    make_octahedron(tessellated);
    make_octahedron(subdivided);
    Screen screen(0.001f, 1e6f);
    tessellated.tessellate(0, 0, kyvVectorf(0, 0, 10), true, 1, kNoAngleLimit, nullptr, nullptr,
                           &screen.ray, screen.identity);
    subdivided.subdivide_loop();
    ASSERT_EQ(tessellated.number_of_triangles, 32);
    EXPECT_EQ(triangle_set(tessellated), triangle_set(subdivided));
}

TEST_F(Tessellation, NewVerticesLieOnTheExactSurface)
{
    // A four-sided cylinder (seam doubled) scaled by 2 and moved: split vertices go onto the
    // transformed cylinder, not onto the flat faces.
    kyvMatrix place;
    place.scale(2, 2, 2);
    place.translate(1, 2, 3);
    Cylinder cylinder;
    std::vector<kyvVectorf> v;
    std::vector<float> uv;
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= 4; ++i)
        {
            kyvVector p = place.transform_pos(cylinder.evaluate(i / 4.0, j));
            v.push_back(kyvVectorf(float(p.x), float(p.y), float(p.z)));
            uv.insert(uv.end(), {i / 4.0f, float(j)});
        }
    std::vector<int> t;
    for (int i = 0; i < 4; ++i)
        t.insert(t.end(), {i, i + 5, i + 1, i + 1, i + 5, i + 6});
    kyvTrimesh mesh;
    set_geometry(mesh, v, t);
    mesh.uv_tex = kyv_copy(uv);
    mesh.uv_dim = 2;
    mesh.number_of_uvs = 10;
    Screen screen(0.001f, 1e6f);
    mesh.tessellate(0, 0, kyvVectorf(1, 2, 30), false, 2, kNoAngleLimit, &cylinder, nullptr,
                    &screen.ray, place);
    EXPECT_GT(mesh.number_of_vertices, 40);
    const kyvVector centre = place.transform_pos(kyvVector(0, 0, 0));
    const kyvVector rim = place.transform_pos(kyvVector(1, 0, 0));
    const double radius = (rim - centre).length();
    for (int k = 0; k < mesh.number_of_vertices; ++k)
    {
        const kyvVectorf& p = mesh.vertices[k];
        EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), radius, 1e-5) << "vertex " << k;
    }
}

TEST_F(Tessellation, EdgeCasesAndMends)
{
    enum class Setup
    {
        plain,
        materials,
        indexedTextures,
        shaderWithoutNormals,
        noScene,
        zeroPasses,
    };
    struct Case
    {
        const char* what;
        Setup setup;
        float high;
        int passes;
        int triangles;
    };
    const Case cases[] = {
        {"nothing long enough", Setup::plain, 1e6f, 3, 8},
        {"zero passes", Setup::zeroPasses, 1.0f, 0, 8},
        {"materials kept", Setup::materials, 1.0f, 1, 32},
        {"indexed texture coordinates", Setup::indexedTextures, 1.0f, 1, 32},
        {"shader without normals", Setup::shaderWithoutNormals, 1e6f, 1, 8},
        {"no scene record", Setup::noScene, 1.0f, 2, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessageLog log;
        kyvTrimesh mesh;
        make_grid(mesh, 2);
        if (c.setup == Setup::materials)
        {
            std::vector<unsigned short> m;
            std::vector<int> g;
            for (int t = 0; t < 8; ++t)
            {
                m.push_back(static_cast<unsigned short>(t / 2)); // one material per quad
                g.push_back(1);
            }
            mesh.triangle_mat = kyv_copy(m);
            mesh.triangle_smoothing_group = kyv_copy(g);
        }
        if (c.setup == Setup::indexedTextures)
        {
            // Texture coordinates (x / 2, y / 2) held apart from the vertices, in reverse order.
            std::vector<float> uv;
            for (int k = 8; k >= 0; --k)
                uv.insert(uv.end(), {mesh.vertices[k].x / 2, mesh.vertices[k].y / 2});
            std::vector<int> idx;
            for (int k = 0; k < 24; ++k)
                idx.push_back(8 - mesh.triangles[k]);
            mesh.uv_tex = kyv_copy(uv);
            mesh.uv_idx = kyv_copy(idx);
            mesh.uv_dim = 2;
            mesh.number_of_uvs = 9;
        }
        kyvShader lift;
        lift.displace = [](const kyvRay& r)
        {
            return kyvVector(r.position[0] + r.normal[0], r.position[1] + r.normal[1],
                             r.position[2] + r.normal[2]);
        };
        Screen screen(c.high, 1e6f);
        kyvRay bare;
        kyvRay* ray = c.setup == Setup::noScene ? &bare : &screen.ray;
        mesh.tessellate(0, 0, kyvVectorf(1, 1, 10), false, c.passes, kNoAngleLimit, nullptr,
                        c.setup == Setup::shaderWithoutNormals ? &lift : nullptr, ray,
                        screen.identity);
        EXPECT_EQ(mesh.number_of_triangles, c.triangles);
        ASSERT_NE(mesh.vnormals, nullptr);
        switch (c.setup)
        {
        case Setup::materials:
            ASSERT_NE(mesh.triangle_mat, nullptr);
            for (int t = 0; t < mesh.number_of_triangles; ++t)
            {
                const kyvVectorf centroid = (mesh.vertices[mesh.triangles[3 * t]] +
                                             mesh.vertices[mesh.triangles[3 * t + 1]] +
                                             mesh.vertices[mesh.triangles[3 * t + 2]]) /
                                            3.0f;
                const int quad = int(centroid.y) * 2 + int(centroid.x);
                EXPECT_EQ(mesh.triangle_mat[t], quad) << "triangle " << t;
            }
            break;
        case Setup::indexedTextures:
            EXPECT_EQ(mesh.uv_idx, nullptr);
            ASSERT_NE(mesh.uv_tex, nullptr);
            for (int v = 0; v < mesh.number_of_vertices; ++v)
            {
                EXPECT_FLOAT_EQ(mesh.uv_tex[2 * v], mesh.vertices[v].x / 2) << "vertex " << v;
                EXPECT_FLOAT_EQ(mesh.uv_tex[2 * v + 1], mesh.vertices[v].y / 2) << "vertex " << v;
            }
            break;
        case Setup::shaderWithoutNormals:
            // Lifted once along the computed normal (0, 0, 1).
            for (int v = 0; v < mesh.number_of_vertices; ++v)
                EXPECT_FLOAT_EQ(mesh.vertices[v].z, 1.0f);
            break;
        case Setup::noScene:
            EXPECT_TRUE(log.contains("nothing is split"));
            break;
        default:
            break;
        }
    }
}
