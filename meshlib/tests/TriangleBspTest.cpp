// The ray-intersection tree answers every ray as testing every triangle would, in both
// precisions, for every build method, leaf size and depth.
#include "meshlib/BspArena.h"
#include "meshlib/RandomSource.h"
#include "meshlib/tests/MeshTestSupport.h"
#include "meshlib/tests/SphereShape.h"
#include "meshlib/triangle_bsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using meshtest::LeakCheckedTest;
using meshtest::MessageLog;

// Reaches the tree's private members (declared a friend of triangle_bsp).
struct TriangleBspAccess
{
    static bool box(const triangle_bsp& tree, const kyvVector& min, const kyvVector& max, int t)
    {
        return tree.intersect_box(min, max, t);
    }
    static bool segment(const triangle_bsp& tree, const kyvVector& min, const kyvVector& max,
                        const kyvVector& origin, const kyvVector& delta)
    {
        return tree.kyv_intersect_box(min, max, origin, delta);
    }
    static bool triangle(const triangle_bsp& tree, kyvRay& ray, int t)
    {
        return tree.intersect_triangle(ray, t);
    }
    static bool triangle_float(const triangle_bsp& tree, kyvRay& ray, int t, float& best)
    {
        const float o[3] = {float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])};
        const float d[3] = {float(ray.direction[0]), float(ray.direction[1]),
                            float(ray.direction[2])};
        return tree.intersect_triangle_float2(ray, t, o, d, 1e-5f, best);
    }
    static bool others(const triangle_bsp& tree, kyvRay& ray, int t)
    {
        tree.compute_hit_info(ray);
        return tree.intersect_triangle_short(ray, t) || tree.intersect_triangle_v0_float(ray, t);
    }
    static bool v0(triangle_bsp& tree, const bsp_triangle_record* records, kyvRay& ray, int t)
    {
        tree.triangle_records = records;
        const bool hit = tree.intersect_triangle_v0_float(ray, t);
        tree.triangle_records = nullptr;
        return hit;
    }
    static bool root_is_leaf(const triangle_bsp& tree)
    {
        return tree.root && (tree.root->word & 3) == 3;
    }
    static bool built(const triangle_bsp& tree) { return tree.root != nullptr; }
    // Builds with the splitter that no method selects: over the root leaf of a method-3 build.
    static void build_with_subdivide3(triangle_bsp& tree, const kyvTrimesh& mesh)
    {
        tree.method = 3;
        tree.build(&mesh);
        if (!tree.root || mesh.number_of_triangles <= tree.leaf_size || tree.max_depth <= 1)
            return;
        triangle_list* all = tree.init_triangle_list(mesh.number_of_triangles);
        tree.subdivide3(all, tree.root, 1, 0, {tree.box_min[0], tree.box_min[1], tree.box_min[2]},
                        {tree.box_max[0], tree.box_max[1], tree.box_max[2]}, 0);
        tree.list_stack.release();
    }
    static void bind(triangle_bsp& tree, const kyvTrimesh& mesh)
    {
        tree.triangles = mesh.triangles;
        tree.vertices = mesh.vertices;
    }
};

namespace
{

double rnd(double lo, double hi)
{
    return lo + (hi - lo) * kyvgeo::draw_random();
}

kyvVector unit(kyvVector v)
{
    return v / v.length();
}

kyvRay make_ray(const kyvVector& origin, const kyvVector& direction, double distance = 1e30)
{
    kyvRay ray;
    const kyvVector d = unit(direction);
    for (int a = 0; a < 3; ++a)
    {
        ray.origin[a] = origin[a];
        ray.direction[a] = d[a];
    }
    ray.distance = distance;
    return ray;
}

struct Shape
{
    std::string name;
    std::vector<kyvVectorf> vertices;
    std::vector<int> triangles;
};

Shape noisy_sphere()
{
    meshtest::SphereData s = meshtest::make_uv_sphere(12, 24);
    for (auto& v : s.vertices)
        v = v * float(1 + rnd(-0.1, 0.1));
    return {"noisy sphere", s.vertices, s.triangles};
}

Shape sliver_soup()
{
    Shape s{"sliver soup", {}, {}};
    for (int i = 0; i < 150; ++i)
    {
        const kyvVectorf a(float(rnd(-1, 1)), float(rnd(-1, 1)), float(rnd(-1, 1)));
        const kyvVectorf b(float(rnd(-1, 1)), float(rnd(-1, 1)), float(rnd(-1, 1)));
        const kyvVectorf off(float(rnd(-0.01, 0.01)), float(rnd(-0.01, 0.01)),
                             float(rnd(-0.01, 0.01)));
        const int base = int(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {a, b, a + off});
        s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2});
    }
    return s;
}

// Triangles lying in the planes x = 0, y = 0 and z = 0 of a box symmetric about the origin,
// where the first splits of a naive tree fall, plus small ones on quarter planes.
Shape plane_triangles()
{
    Shape s{"split planes", {}, {}};
    auto add = [&](kyvVectorf a, kyvVectorf b, kyvVectorf c)
    {
        const int base = int(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {a, b, c});
        s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2});
    };
    add({0, -1, -1}, {0, 1, -1}, {0, 0, 1});
    add({-1, 0, -1}, {1, 0, -1}, {0, 0, 1});
    add({-1, -1, 0}, {1, -1, 0}, {-1, 1, 0});
    for (int i = 0; i < 40; ++i)
    {
        const float q = (i % 2) ? 0.5f : -0.5f;
        const float y = float(rnd(-1, 0.8)), z = float(rnd(-1, 0.8));
        add({q, y, z}, {q, y + 0.2f, z}, {q, y, z + 0.2f});
        add({y, q, z}, {y, q, z + 0.15f}, {y + 0.2f, q, z});
    }
    add({1, 1, 1}, {-1, -1, -1}, {1, -1, 1});
    return s;
}

// One triangle over a grid of 400 small ones below and above it.
Shape huge_over_small()
{
    Shape s{"huge over small", {}, {}};
    for (int layer = 0; layer < 2; ++layer)
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i)
            {
                const float x = i * 0.1f, y = j * 0.1f, z = layer ? 0.6f : 0.4f;
                const int base = int(s.vertices.size());
                s.vertices.insert(s.vertices.end(), {{x, y, z},
                                                     {x + 0.1f, y, z},
                                                     {x, y + 0.1f, z},
                                                     {x + 0.1f, y + 0.1f, z + 0.01f}});
                s.triangles.insert(s.triangles.end(),
                                   {base, base + 1, base + 2, base + 1, base + 3, base + 2});
            }
    const int base = int(s.vertices.size());
    s.vertices.insert(s.vertices.end(), {{-5, -5, 0.5f}, {6, -5, 0.52f}, {0.5f, 6, 0.48f}});
    s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2});
    return s;
}

void fill(kyvTrimesh& mesh, const Shape& s)
{
    meshtest::set_geometry(mesh, s.vertices, s.triangles);
}

// Rays of every kind the walk must handle: incoherent ones from a surrounding sphere, axis
// parallel ones (on grid lines that meet split planes), ones from inside and from the box.
std::vector<kyvRay> rays_for(const kyvTrimesh& mesh, int count)
{
    kyvVector lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
    for (int i = 0; i < mesh.number_of_vertices; ++i)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], double(mesh.vertices[i][a]));
            hi[a] = std::max(hi[a], double(mesh.vertices[i][a]));
        }
    const kyvVector centre = (lo + hi) * 0.5, size = hi - lo;
    const double radius = size.length();
    auto inside = [&] { return kyvVector(rnd(lo.x, hi.x), rnd(lo.y, hi.y), rnd(lo.z, hi.z)); };
    std::vector<kyvRay> rays;
    for (int i = 0; i < count; ++i)
    {
        const kyvVector on_sphere =
            centre + unit(kyvVector(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1))) * radius;
        rays.push_back(make_ray(on_sphere, inside() - on_sphere));
        // Axis-parallel, both signs, starting outside; the lateral coordinates on a coarse
        // grid so that many lie on split planes exactly.
        const int axis = i % 3;
        kyvVector o = centre + kyvVector(std::round(rnd(-4, 4)) * size.x / 8,
                                         std::round(rnd(-4, 4)) * size.y / 8,
                                         std::round(rnd(-4, 4)) * size.z / 8);
        kyvVector d(0, 0, 0);
        d[axis] = (i & 1) ? 1 : -1;
        o[axis] = centre[axis] - d[axis] * radius;
        rays.push_back(make_ray(o, d));
        const kyvVector start = inside();
        rays.push_back(make_ray(start, kyvVector(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1))));
        kyvVector face = inside();
        face[axis] = (i & 2) ? lo[axis] : hi[axis];
        rays.push_back(make_ray(face, inside() - face));
        // A finite reach that ends inside the mesh.
        rays.push_back(make_ray(on_sphere, centre - on_sphere, radius * rnd(0.5, 1.2)));
    }
    return rays;
}

struct Answer
{
    bool hit;
    int triangle;
    double distance;
    float u, v;
};

Answer brute_double(const triangle_bsp& tree, const kyvTrimesh& mesh, kyvRay ray)
{
    bool hit = false;
    for (int t = 0; t < mesh.number_of_triangles; ++t)
        hit = TriangleBspAccess::triangle(tree, ray, t) || hit;
    return {hit, ray.hit_triangle, ray.distance, ray.hit_u, ray.hit_v};
}

Answer brute_float(const triangle_bsp& tree, const kyvTrimesh& mesh, kyvRay ray)
{
    bool hit = false;
    float best = float(ray.distance);
    for (int t = 0; t < mesh.number_of_triangles; ++t)
        hit = TriangleBspAccess::triangle_float(tree, ray, t, best) || hit;
    return {hit, ray.hit_triangle, best, ray.hit_u, ray.hit_v};
}

void expect_same(const Answer& tree, const Answer& brute, const std::string& where)
{
    ASSERT_EQ(tree.hit, brute.hit) << where;
    if (!tree.hit)
        return;
    if (tree.triangle != brute.triangle)
    {
        // Two triangles meeting where the ray passes: in single precision their distances
        // may differ in the last bits, and a later leaf may hold the one rounded nearer.
        EXPECT_NEAR(tree.distance, brute.distance, 1e-6 * brute.distance) << where;
    }
    else
    {
        EXPECT_EQ(tree.distance, brute.distance) << where;
        EXPECT_EQ(tree.u, brute.u) << where;
        EXPECT_EQ(tree.v, brute.v) << where;
    }
}

class TriangleBspTest : public LeakCheckedTest
{
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        kyvgeo::seed_random(33);
    }
    MessageLog m_log; // keeps the build's notes off the test output
};

struct Config
{
    int method, leaf_size, depth;
};

TEST_F(TriangleBspTest, EveryBuildAnswersLikeTestingEveryTriangle)
{
    const std::vector<Shape> shapes = {noisy_sphere(), sliver_soup(), plane_triangles(),
                                       huge_over_small()};
    // Method 0 stands for the splitter no method selects (subdivide3).
    // Leaf size 1 keeps splitting wherever two triangles touch, down to the depth limit:
    // moderate depths there, the full depth with leaves of 8.
    const std::vector<Config> configs = {
        {1, 1, 1}, {1, 1, 6},  {1, 1, 12}, {1, 8, 60}, {2, 1, 20}, {3, 8, 60}, {4, 1, 1},
        {4, 1, 9}, {4, 1, 60}, {4, 8, 2},  {4, 8, 60}, {7, 8, 30}, {0, 1, 10}, {0, 8, 24},
    };
    for (const Shape& shape : shapes)
    {
        kyvTrimesh mesh;
        fill(mesh, shape);
        const std::vector<kyvRay> rays = rays_for(mesh, 60);
        for (const Config& c : configs)
        {
            triangle_bsp tree(c.depth, c.leaf_size, c.method);
            if (c.method == 0)
                TriangleBspAccess::build_with_subdivide3(tree, mesh);
            else
                tree.build(&mesh);
            int hits = 0;
            for (size_t i = 0; i < rays.size(); ++i)
            {
                const std::string where = shape.name + " method " + std::to_string(c.method) +
                                          " leaf " + std::to_string(c.leaf_size) + " depth " +
                                          std::to_string(c.depth) + " ray " + std::to_string(i);
                kyvRay ray = rays[i];
                const bool hit = tree.intersect(ray);
                const Answer expected = brute_double(tree, mesh, rays[i]);
                expect_same({hit, ray.hit_triangle, ray.distance, ray.hit_u, ray.hit_v}, expected,
                            where + " double");
                hits += hit;
                kyvRay single = rays[i];
                const bool single_hit = tree.intersect_float(single);
                const Answer expected_single = brute_float(tree, mesh, rays[i]);
                expect_same(
                    {single_hit, single.hit_triangle, single.distance, single.hit_u, single.hit_v},
                    expected_single, where + " float");
                kyvRay any = rays[i];
                any.kind = 16;
                EXPECT_EQ(tree.intersect(any), expected.hit) << where << " any";
                kyvRay any_single = rays[i];
                any_single.kind = 16;
                EXPECT_EQ(tree.intersect_float(any_single), expected_single.hit)
                    << where << " any float";
                if (::testing::Test::HasFailure())
                    return;
            }
            EXPECT_GT(hits, int(rays.size()) / 20) << shape.name; // the rays do meet the mesh
        }
    }
}

TEST_F(TriangleBspTest, EdgeCases)
{
    {
        MessageLog log;
        triangle_bsp clamped(100, 4, 1);
        EXPECT_TRUE(log.contains("Maximum depth of the bsp tree is 60\n"));
    }
    // One triangle in the plane z = 1: a root leaf for every method.
    kyvTrimesh mesh;
    meshtest::set_geometry(mesh, {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}, {0, 1, 2});
    for (int method : {1, 3, 4})
    {
        triangle_bsp tree(10, 1, method);
        tree.build(&mesh);
        EXPECT_TRUE(TriangleBspAccess::root_is_leaf(tree));
        // The point 0.2 of the way to v1 and 0.3 towards v2.
        kyvRay ray = make_ray({0.4, 0.6, 0}, {0, 0, 1});
        ASSERT_TRUE(tree.intersect(ray)) << method;
        EXPECT_NEAR(ray.distance, 1, 1e-12);
        EXPECT_NEAR(ray.hit_u, 0.2, 1e-6);
        EXPECT_NEAR(ray.hit_v, 0.3, 1e-6);
        EXPECT_EQ(ray.hit_triangle, 0);
        kyvRay single = make_ray({0.4, 0.6, 0}, {0, 0, 1});
        ASSERT_TRUE(tree.intersect_float(single));
        EXPECT_NEAR(single.distance, 1, 1e-6);
        EXPECT_NEAR(single.hit_u, 0.2, 1e-6);
        EXPECT_NEAR(single.hit_v, 0.3, 1e-6);
        // The unnormalised geometric normal (v2 - v0) x (v1 - v0) = (0, 2, 0) x (2, 0, 0).
        EXPECT_FLOAT_EQ(single.geometric_normal[2], -4);
        // Short reach: the triangle at distance 1 is not reported.
        kyvRay short_ray = make_ray({0.4, 0.6, 0}, {0, 0, 1}, 0.5);
        EXPECT_FALSE(tree.intersect(short_ray));
        EXPECT_EQ(short_ray.distance, 0.5);
        kyvRay short_single = make_ray({0.4, 0.6, 0}, {0, 0, 1}, 0.5);
        EXPECT_FALSE(tree.intersect_float(short_single));
        // Beyond the box and pointing away: no node, no test.
        for (kyvRay away : {make_ray({0.4, 0.6, 3}, {0, 0, 1}), make_ray({0.4, 0.6, 0}, {0, 0, -1}),
                            make_ray({5, 5, 5}, {1, 0, 0})})
        {
            EXPECT_FALSE(tree.intersect(away));
            EXPECT_FALSE(tree.intersect_float(away));
            EXPECT_EQ(away.tests, 0);
        }
    }
    // A straddling triangle across the first split (x = 0) of a naive tree, hit from both
    // sides of the plane and from both faces.
    kyvTrimesh straddle;
    meshtest::set_geometry(straddle,
                           {{-1, -1, 0},
                            {1, -1, 0},
                            {0, 1, 0},
                            {-1, -1, -1},
                            {-0.9f, -1, -1},
                            {-1, -0.9f, -1},
                            {1, 1, 1},
                            {0.9f, 1, 1},
                            {1, 0.9f, 1}},
                           {0, 1, 2, 3, 4, 5, 6, 7, 8});
    triangle_bsp tree(8, 1, 1);
    tree.build(&straddle);
    for (double x : {-0.3, 0.3})
        for (double dz : {1.0, -1.0})
        {
            kyvRay ray = make_ray({x, -0.5, -dz * 2}, {0, 0, dz});
            ASSERT_TRUE(tree.intersect(ray)) << x << " " << dz;
            EXPECT_EQ(ray.hit_triangle, 0);
            EXPECT_NEAR(ray.distance, 2, 1e-12);
        }
}

// The overlap test against every separating axis worked out in full (box axes, normal, and
// each box axis crossed with each edge), over triangles and boxes on a quarter grid, where
// corners, edges and faces touch, and over random ones.
TEST_F(TriangleBspTest, BoxOverlapAgreesWithEveryAxisInFull)
{
    auto separated =
        [](const kyvVector& axis, const kyvVector(&p)[3], const kyvVector& lo, const kyvVector& hi)
    {
        double tmin = 1e300, tmax = -1e300, bmin = 1e300, bmax = -1e300;
        for (const kyvVector& q : p)
        {
            tmin = std::min(tmin, axis.dot(q));
            tmax = std::max(tmax, axis.dot(q));
        }
        for (int corner = 0; corner < 8; ++corner)
        {
            const kyvVector q(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                              corner & 4 ? hi.z : lo.z);
            bmin = std::min(bmin, axis.dot(q));
            bmax = std::max(bmax, axis.dot(q));
        }
        return tmin > bmax || tmax < bmin;
    };
    std::vector<kyvVectorf> corners;
    std::vector<int> triangles;
    std::vector<std::pair<kyvVector, kyvVector>> boxes;
    auto grid = [] { return std::round(rnd(-4, 4)) * 0.25; };
    for (int t = 0; t < 20000; ++t)
    {
        const bool on_grid = t % 2 == 0;
        for (int k = 0; k < 3; ++k)
            corners.push_back(on_grid ? kyvVectorf(float(grid()), float(grid()), float(grid()))
                                      : kyvVectorf(float(rnd(-1.5, 1.5)), float(rnd(-1.5, 1.5)),
                                                   float(rnd(-1.5, 1.5))));
        triangles.insert(triangles.end(), {3 * t, 3 * t + 1, 3 * t + 2});
        const kyvVector lo(grid(), grid(), grid());
        boxes.push_back({lo, lo + kyvVector(0.25 + std::fabs(grid()), 0.25 + std::fabs(grid()),
                                            0.25 + std::fabs(grid()))});
    }
    kyvTrimesh mesh;
    meshtest::set_geometry(mesh, corners, triangles);
    triangle_bsp tree(10, 1, 1);
    TriangleBspAccess::bind(tree, mesh);
    int overlaps = 0, by_edge_axis = 0;
    for (int t = 0; t < 20000; ++t)
    {
        const auto& [lo, hi] = boxes[size_t(t)];
        kyvVector p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = kyvVector(corners[size_t(3 * t + k)].x, corners[size_t(3 * t + k)].y,
                             corners[size_t(3 * t + k)].z);
        const kyvVector e[3] = {p[1] - p[0], p[2] - p[1], p[0] - p[2]};
        bool apart = separated(e[0].cross(e[1]), p, lo, hi);
        for (int axis = 0; axis < 3; ++axis)
        {
            kyvVector unit(0, 0, 0);
            unit[axis] = 1;
            apart = apart || separated(unit, p, lo, hi);
        }
        bool edge_apart = false;
        for (const kyvVector& edge : e)
            for (int axis = 0; axis < 3; ++axis)
            {
                kyvVector unit(0, 0, 0);
                unit[axis] = 1;
                edge_apart = edge_apart || separated(unit.cross(edge), p, lo, hi);
            }
        by_edge_axis += !apart && edge_apart;
        const bool expected = !apart && !edge_apart;
        overlaps += expected;
        ASSERT_EQ(TriangleBspAccess::box(tree, lo, hi, t), expected) << "triangle " << t;
    }
    // Both answers occur, and some boxes only an edge axis keeps apart.
    EXPECT_GT(overlaps, 1000);
    EXPECT_LT(overlaps, 19000);
    EXPECT_GT(by_edge_axis, 50);
}

// A triangle that cuts the box [0,1]^3 with no vertex, edge or corner probe inside it.
TEST_F(TriangleBspTest, BoxOverlapIsExact)
{
    kyvTrimesh mesh;
    meshtest::set_geometry(mesh,
                           {{-10, -10, 1.9f},
                            {10, -10, 21.9f},
                            {0, 10, -8.1f},
                            {2, 2, 2},
                            {3, 2, 2},
                            {2, 3, 2},
                            {0.5f, 0.5f, 1.0f},
                            {0.5f, 0.5f, 1.0f}},
                           {0, 1, 2, 3, 4, 5, 5, 6, 7});
    triangle_bsp tree(10, 1, 1);
    TriangleBspAccess::bind(tree, mesh);
    struct Case
    {
        kyvVector min, max;
        int triangle;
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, 0, true},      // cut through the middle only
        {{0, 0, 0}, {1, 1, 1}, 1, false},     // apart on the box axes
        {{2, 2, 2}, {3, 3, 3}, 1, true},      // lying on a face
        {{2.5, 2.5, 1}, {3, 3, 2}, 1, true},  // its long edge touching a box edge
        {{2.6, 2.6, 1}, {3, 3, 3}, 1, false}, // beyond the hypotenuse (edge axis)
        {{5, 5, 5}, {6, 6, 6}, 0, false},     // beside the plane (normal axis)
        {{0, 0, 0}, {1, 1, 1}, 2, true},      // a degenerate point inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleBspAccess::box(tree, c.min, c.max, c.triangle), c.overlap)
            << c.min.x << " " << c.triangle;
    // The segment test of the tree.
    EXPECT_TRUE(TriangleBspAccess::segment(tree, {0, 0, 0}, {1, 1, 1}, {-1, 0.5, 0.5}, {3, 0, 0}));
    EXPECT_FALSE(
        TriangleBspAccess::segment(tree, {0, 0, 0}, {1, 1, 1}, {-1, 0.5, 0.5}, {0.5, 0, 0}));
    EXPECT_FALSE(TriangleBspAccess::segment(tree, {0, 0, 0}, {1, 1, 1}, {-1, 2, 0.5}, {3, 0, 0}));

    // In a tree whose cells are small against the big triangle, rays through the middle of
    // [0,1]^3 still meet it: (0, 0.95, 0.95) lies on it.
    kyvTrimesh scatter;
    Shape s{"scatter", {{-10, -10, 1.9f}, {10, -10, 21.9f}, {0, 10, -8.1f}}, {0, 1, 2}};
    for (int i = 0; i < 300; ++i)
    {
        const kyvVectorf a(float(rnd(-10, 10)), float(rnd(-10, 10)), float(rnd(-10, 22)));
        const int base = int(s.vertices.size());
        s.vertices.insert(s.vertices.end(),
                          {a, a + kyvVectorf(0.05f, 0, 0), a + kyvVectorf(0, 0.05f, 0)});
        s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2});
    }
    fill(scatter, s);
    triangle_bsp deep(14, 1, 1);
    deep.build(&scatter);
    for (int i = 0; i < 200; ++i)
    {
        const kyvVector target(rnd(0, 1), rnd(0, 1), 0);
        // The big triangle's plane: z = 1.9 + x - 0.5 (y + 10) ... solved through its normal.
        const kyvVector n = kyvVector(20, 0, 20).cross(kyvVector(10, 20, -10));
        const double z = 1.9 - (n.x * (target.x + 10) + n.y * (target.y + 10)) / n.z;
        const kyvVector on(target.x, target.y, z);
        const kyvVector origin = on + unit(kyvVector(rnd(-1, 1), rnd(-1, 1), 1)) * 0.5;
        kyvRay ray = make_ray(origin, on - origin);
        const Answer expected = brute_double(deep, scatter, ray);
        ASSERT_TRUE(expected.hit);
        const bool hit = deep.intersect(ray);
        expect_same({hit, ray.hit_triangle, ray.distance, ray.hit_u, ray.hit_v}, expected,
                    "scatter ray " + std::to_string(i));
    }
}

// Triangles with edges of 1e-4 and below are hit where the unit mesh is.
TEST_F(TriangleBspTest, TinyMeshIsHitWhereTheUnitMeshIs)
{
    const Shape shape = noisy_sphere();
    kyvTrimesh unit_mesh, tiny_mesh;
    fill(unit_mesh, shape);
    Shape scaled = shape;
    for (auto& v : scaled.vertices)
        v = v * 1e-4f;
    fill(tiny_mesh, scaled);
    triangle_bsp unit_tree(20, 4, 4), tiny_tree(20, 4, 4);
    unit_tree.build(&unit_mesh);
    tiny_tree.build(&tiny_mesh);
    int hits = 0;
    for (int i = 0; i < 200; ++i)
    {
        const kyvVector from = unit(kyvVector(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1))) * 3;
        const kyvVector to(rnd(-0.5, 0.5), rnd(-0.5, 0.5), rnd(-0.5, 0.5));
        kyvRay a = make_ray(from, to - from), b = make_ray(from * 1e-4, to - from);
        kyvRay af = a, bf = b;
        const bool hit = unit_tree.intersect(a);
        ASSERT_EQ(tiny_tree.intersect(b), hit);
        ASSERT_EQ(unit_tree.intersect_float(af), hit);
        ASSERT_EQ(tiny_tree.intersect_float(bf), hit);
        if (!hit)
            continue;
        ++hits;
        EXPECT_EQ(a.hit_triangle, b.hit_triangle);
        EXPECT_NEAR(b.distance, a.distance * 1e-4, 1e-9);
        EXPECT_NEAR(bf.distance, af.distance * 1e-4, 1e-8);
        EXPECT_NEAR(a.hit_u, b.hit_u, 1e-4);
        EXPECT_NEAR(a.hit_v, b.hit_v, 1e-4);
    }
    EXPECT_EQ(hits, 200);
}

TEST_F(TriangleBspTest, ThreadsGetTheSingleThreadAnswers)
{
    kyvTrimesh mesh;
    fill(mesh, noisy_sphere());
    triangle_bsp tree(30, 2, 4);
    tree.build(&mesh);
    const std::vector<kyvRay> rays = rays_for(mesh, 200);
    std::vector<kyvRay> expected = rays;
    for (kyvRay& r : expected)
        r.kind = tree.intersect(r) ? 1 : 0;
    std::vector<std::vector<kyvRay>> results(4, rays);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back(
            [&tree, &result]
            {
                for (kyvRay& r : result)
                    r.kind = tree.intersect(r) ? 1 : 0;
            });
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
        for (size_t i = 0; i < rays.size(); ++i)
        {
            ASSERT_EQ(result[i].kind, expected[i].kind) << i;
            EXPECT_EQ(result[i].distance, expected[i].distance) << i;
            EXPECT_EQ(result[i].hit_triangle, expected[i].hit_triangle) << i;
        }
}

TEST_F(TriangleBspTest, LifetimeCopiesAndFailures)
{
    kyvTrimesh mesh;
    fill(mesh, noisy_sphere());
    kyvRay probe = make_ray({3, 0.1, 0.05}, {-1, 0, 0});
    {
        // Unbuilt and empty trees answer false.
        triangle_bsp unbuilt(10, 4, 1);
        kyvRay r = probe;
        EXPECT_FALSE(unbuilt.intersect(r));
        EXPECT_FALSE(unbuilt.intersect_float(r));
        kyvTrimesh empty;
        unbuilt.build(&empty);
        EXPECT_FALSE(unbuilt.intersect(r));
        EXPECT_EQ(unbuilt.get_obj_cache_size(), 8192);
        unbuilt.set_obj_cache_id(5);
    }
    {
        // A copy keeps answering after the original is gone; rebuilding releases the old tree.
        auto* original = new triangle_bsp(20, 4, 4);
        original->build(&mesh);
        original->build(&mesh);
        triangle_bsp copy(1, 1, 1);
        copy = *original;
        triangle_bsp second(*original);
        delete original;
        kyvRay a = probe, b = probe;
        EXPECT_TRUE(copy.intersect(a));
        EXPECT_TRUE(second.intersect_float(b));
        EXPECT_NEAR(a.distance, b.distance, 1e-5);
    }
    {
        MessageLog log;
        mesh.build_bsp_tree(12, 4);
        EXPECT_TRUE(log.contains("Creating bsp-tree for 528 triangles\n"));
        EXPECT_TRUE(log.contains("- Nodes.............: 2\n"));
        EXPECT_TRUE(log.contains("bsp extent <"));
    }
    // Out of memory at every step of a build: no tree, nothing leaked, no crash.
    for (long allowed = 0; allowed < 8; ++allowed)
    {
        triangle_bsp tree(20, 1, allowed % 2 ? 1 : 4);
        kyvrender::fail_allocations_after(allowed);
        tree.build(&mesh);
        kyvrender::fail_allocations_after(-1);
        kyvRay r = probe;
        if (TriangleBspAccess::built(tree))
            EXPECT_TRUE(tree.intersect(r));
        else
            EXPECT_FALSE(tree.intersect(r));
    }
}

TEST_F(TriangleBspTest, ArenaPiecesStayApartAndAlignedInSmallAndLargeBlocks)
{
    // Enough pieces to fill the first small blocks and several large ones, with requests larger
    // than a whole block of either kind among them; each piece is filled and checked afterwards.
    kyvgeo::BspArena arena;
    struct Piece
    {
        unsigned char* at;
        std::size_t bytes;
    };
    std::vector<Piece> pieces;
    const std::size_t sizes[] = {8, 40, 32, 200, 3000, 900000, 1500000, 9000000, 17000000};
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(sizes); ++i)
        {
            const std::size_t bytes = sizes[(i + std::size_t(round)) % std::size(sizes)];
            auto* at = static_cast<unsigned char*>(arena.allocate(bytes));
            ASSERT_NE(at, nullptr);
            if (bytes >= 32)
            {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 32, 0u) << bytes;
            }
            std::memset(at, int(pieces.size() % 251), bytes);
            pieces.push_back({at, bytes});
        }
    EXPECT_GT(arena.block_count, 4);
    for (std::size_t p = 0; p < pieces.size(); ++p)
    {
        const unsigned char want = static_cast<unsigned char>(p % 251);
        EXPECT_EQ(pieces[p].at[0], want) << p;
        EXPECT_EQ(pieces[p].at[pieces[p].bytes - 1], want) << p;
    }
    arena.release();
    EXPECT_EQ(arena.blocks, nullptr);
    EXPECT_EQ(arena.block_count, 0);
}

TEST_F(TriangleBspTest, UnusedTriangleTests)
{
    kyvTrimesh mesh;
    meshtest::set_geometry(mesh, {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}, {0, 1, 2});
    triangle_bsp tree(10, 1, 3);
    tree.build(&mesh);
    kyvRay ray = make_ray({0.4, 0.6, 0}, {0, 0, 1});
    EXPECT_FALSE(TriangleBspAccess::others(tree, ray, 0)); // no records: false
    // With a record of the plane z = 1, projected onto x and y.
    const bsp_triangle_record record = {{0, 0, 1}, -1, 0, 1, {0, 1, 2}};
    ASSERT_TRUE(TriangleBspAccess::v0(tree, &record, ray, 0));
    EXPECT_NEAR(ray.distance, 1, 1e-6);
    EXPECT_NEAR(ray.hit_u, 0.2, 1e-6);
    EXPECT_NEAR(ray.hit_v, 0.3, 1e-6);
    kyvRay outside = make_ray({1.5, 1.5, 0}, {0, 0, 1});
    EXPECT_FALSE(TriangleBspAccess::v0(tree, &record, outside, 0));
}

} // namespace
