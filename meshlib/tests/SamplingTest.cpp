// Point sampling: stratified points per triangle, random samples, the walk over edges, the
// nearest-neighbour tree and the repulsion pass, with expected values worked out by hand.
#include "ByteBuilder.h"
#include "MeshTestSupport.h"
#include "SphereShape.h"
#include "meshlib/PointTree.h"
#include "meshlib/RandomSource.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unistd.h>

using namespace meshtest;

namespace
{

// The using declarations make these members callable from the tests; the struct adds no data and
// no behaviour of its own.
struct SamplingAccess : kyvTrimesh
{
    using kyvTrimesh::point_compute_repulsive_forces;
    using kyvTrimesh::point_move;
    using kyvTrimesh::point_regularize;
    using kyvTrimesh::point_sample_mesh;
    using kyvTrimesh::remove_duplicate_points;
    using kyvTrimesh::triangle_plane_intersect;
};

// What a point file holds, read field by field from its bytes.
struct PointFileContents
{
    // It stays -1 when the file is missing, too short or has the wrong first bytes, so a failed
    // read differs from a file with 0 points.
    int count = -1;
    std::vector<kyvVectorf> positions, normals;
    std::vector<float> areas;
};

// The bytes are put together low byte first, whatever the order of the machine, and memcpy turns
// the bits into a float without breaking aliasing rules. The bytes 00 00 00 3f give 0x3f000000,
// which is 0.5. The caller must make sure that four bytes are there.
float f32_at(const std::vector<unsigned char>& b, size_t at)
{
    float f;
    uint32_t u = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24;
    std::memcpy(&f, &u, 4);
    return f;
}

int32_t i32_at(const std::vector<unsigned char>& b, size_t at)
{
    // The shifts are done on unsigned values, so a top byte of 0x80 or more does not shift into a
    // sign bit.
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
                                uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

PointFileContents read_point_file(const std::string& path)
{
    PointFileContents c;
    std::vector<unsigned char> b = read_file(path);
    // The header takes 36 bytes: 4 of text, two ints and the six floats of the box. The point
    // count is the second int, at offset 8.
    if (b.size() < 36 || std::memcmp(b.data(), "kyvP", 4) != 0)
        return c;
    c.count = i32_at(b, 8);
    size_t at = 36;
    auto vectors = [&](size_t from, size_t bytes)
    {
        std::vector<kyvVectorf> v;
        // The bound compares i + 12 with the size, so an incomplete vector at the end of a chunk
        // is left out.
        for (size_t i = 0; i + 12 <= bytes; i += 12)
            v.push_back(
                kyvVectorf(f32_at(b, from + i), f32_at(b, from + i + 4), f32_at(b, from + i + 8)));
        return v;
    };
    // Each chunk starts with a tag and a byte length, and the loop needs all 8 bytes of that pair.
    while (at + 8 <= b.size())
    {
        const int tag = i32_at(b, at);
        const size_t bytes = static_cast<size_t>(i32_at(b, at + 4));
        at += 8;
        // A chunk that claims more bytes than remain ends the walk and keeps what was read so far.
        // The tests notice through the sizes of the vectors.
        if (at + bytes > b.size())
            break;
        if (tag == 1)
            c.positions = vectors(at, bytes);
        else if (tag == 2)
            c.normals = vectors(at, bytes);
        else if (tag == 7)
            for (size_t i = 0; i + 4 <= bytes; i += 4)
                c.areas.push_back(f32_at(b, at + i));
        // This also steps over chunks whose tag is not collected, so they do not disturb the ones
        // behind them.
        at += bytes;
    }
    return c;
}

// positions2 is not freed because the sampler sets it to the same array as positions, and a second
// free would follow. Resetting the struct lets a test fill it again.
void free_points(kyvPoints& points)
{
    kyv_free(points.positions);
    kyv_free(points.normals);
    kyv_free(points.areas);
    points = kyvPoints();
}

// Runs a test inside a private folder and goes back to the old working folder however the
// test ends.
class WorkingFolder
{
public:
    // The old folder is read before chdir changes it. get_current_dir_name allocates the string,
    // which the destructor frees.
    WorkingFolder() : m_old(get_current_dir_name())
    {
        EXPECT_EQ(chdir(m_folder.path().c_str()), 0);
    }
    // The body runs before the members are destroyed, so the process has left m_folder by the time
    // TempFolder's own destructor runs.
    ~WorkingFolder()
    {
        if (chdir(m_old) != 0)
            ADD_FAILURE() << "cannot return to " << m_old;
        free(m_old);
    }
    // A copy would share m_old and free it a second time.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    support::TempFolder m_folder;
    char* m_old;
};

void make_sphere(kyvTrimesh& mesh, int stacks, int slices)
{
    fill_mesh(mesh, make_uv_sphere(stacks, slices));
}

kyvVectorf vertex(const kyvTrimesh& mesh, int t, int c)
{
    return mesh.vertices[mesh.triangles[3 * t + c]];
}

// The triangle whose plane has normal n and that holds p.
int triangle_containing(const kyvTrimesh& mesh, const kyvVectorf& p, const kyvVectorf& n)
{
    // This reads triangle_normals, so compute_triangle_normals must have run. The normal tells
    // apart faces that lie over each other: for a point on top of the cube, +z rules out the
    // bottom. A point on a shared edge gets the first matching triangle, and -1 means none
    // matched.
    for (int t = 0; t < mesh.number_of_triangles; ++t)
    {
        kyvVectorf tn = mesh.triangle_normals[t];
        float u, v;
        if ((tn - n).length() < 1e-5f && std::fabs(n.dot(p - vertex(mesh, t, 0))) < 1e-5f &&
            mesh.compute_uv(p, t, u, v))
            return t;
    }
    return -1;
}

// Compares all pairs, so the result does not depend on the tree under test. A point without any
// neighbour keeps 1e30.
std::vector<float> nearest_distances(const std::vector<kyvVectorf>& points)
{
    std::vector<float> d(points.size(), 1e30f);
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = 0; j < points.size(); ++j)
            if (i != j)
                d[i] = std::min(d[i], (points[i] - points[j]).length());
    return d;
}

// Standard deviation divided by the mean, so point sets with different average spacing can be
// compared. The values 1 and 3 have mean 2 and deviation 1, which gives 0.5. The list must not be
// empty.
float spread(const std::vector<float>& values)
{
    double mean = 0, square = 0;
    for (float v : values)
        mean += v;
    mean /= values.size();
    for (float v : values)
        square += (v - mean) * (v - mean);
    return static_cast<float>(std::sqrt(square / values.size()) / mean);
}

class Sampling : public LeakCheckedTest
{
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        // A fixed seed before each test makes the random samples repeatable and independent of
        // which tests ran earlier.
        kyvgeo::seed_random(7);
    }
    MessageLog messages;
};

} // namespace

// With radius 100 a disc is far larger than the triangle, yet a triangle of ordinary size must
// still get one point. That point stands for the whole area of 2.
TEST_F(Sampling, OnePointPerTriangleWhenTheRadiusIsLarge)
{
    kyvTrimesh mesh;
    // A triangle of area 2, and one of area 5e-11 that gets no point.
    set_geometry(mesh,
                 {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}, {5.00001f, 5, 5}, {5, 5.00001f, 5}},
                 {0, 1, 2, 3, 4, 5});
    kyvPoints points;
    mesh.make_point_sampling(100.0f, 4, points);
    ASSERT_EQ(points.number_of_points, 1);
    EXPECT_EQ(points.positions, points.positions2);
    EXPECT_EQ(points.normals, nullptr);
    // Point l of n uses s = 1 - sqrt(l / (n + 1)) and w = sqrt(l / (n + 1)) times the base-2
    // radical inverse of l. For l = n = 1 both fractions are 0.5, so s is about 0.293, w about
    // 0.354 and the point is near (0.586, 0.707, 0).
    const float s = 1 - std::sqrt(0.5f), w = std::sqrt(0.5f) * 0.5f;
    expect_near(points.positions[0], kyvVectorf(2 * s, 2 * w, 0));
    EXPECT_FLOAT_EQ(points.areas[0], 2.0f);
    free_points(points);
}

TEST_F(Sampling, StratifiedPointsFollowTheRadicalInverse)
{
    kyvTrimesh mesh;
    set_geometry(mesh, {{1, 1, 0}, {3, 1, 0}, {1, 5, 0}}, {0, 1, 2}); // area 4
    // Normals indexed per corner: (0,0,1), (1,0,0), (0,1,0).
    mesh.vnormals = kyv_copy(std::vector<kyvVectorf>{{9, 9, 9}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
    mesh.number_of_normals = 4;
    // The indices skip entry 0, whose (9, 9, 9) would show up in the results if the sampler used
    // the vertex indices 0 to 2 instead.
    mesh.normal_idx = kyv_copy(std::vector<int>{1, 2, 3});
    // 4 / (r^2 pi) = 3.5 gives three points, each for an area of 4/3.
    const float radius = std::sqrt(4.0f / (3.5f * 3.1415925635897f));
    kyvPoints points;
    mesh.make_point_sampling(radius, 2, points);
    ASSERT_EQ(points.number_of_points, 3);
    // l = 1: s = 1 - sqrt(1/4) = 0.5, w = 0.5 * 0.5; l = 2: s = 1 - sqrt(1/2),
    // w = sqrt(1/2) * 0.25; l = 3: s = 1 - sqrt(3/4), w = sqrt(3/4) * 0.75.
    const double s[3] = {0.5, 1 - std::sqrt(0.5), 1 - std::sqrt(0.75)};
    const double w[3] = {0.25, std::sqrt(0.5) * 0.25, std::sqrt(0.75) * 0.75};
    for (int l = 0; l < 3; ++l)
    {
        SCOPED_TRACE(l);
        // s weighs the second vertex and w the third. The first point has s = 0.5 and w = 0.25,
        // which gives (1 + 1, 1 + 1, 0) = (2, 2, 0).
        expect_near(points.positions[l], kyvVectorf(float(1 + 2 * s[l]), float(1 + 4 * w[l]), 0));
        // The corner normals are the three unit axes, so the blend shows the weights directly. It
        // is expected without normalisation: the first point has (0.5, 0.25, 0.25).
        expect_near(points.normals[l],
                    kyvVectorf(float(s[l]), float(w[l]), float(1 - s[l] - w[l])));
        EXPECT_NEAR(points.areas[l], 4.0f / 3, 1e-6);
    }
    free_points(points);
}

TEST_F(Sampling, PointCountsPerTriangleAndTheirAreas)
{
    kyvTrimesh mesh;
    make_grid(mesh, 3); // 18 triangles of area 0.5
    kyvPoints points;
    // 0.5 / (r^2 pi) = 4.2: four points each.
    const float radius = std::sqrt(0.5f / (4.2f * 3.1415925635897f));
    mesh.make_point_sampling(radius, 60, points);
    // 18 triangles with four points each make 72, which fits the room of 60 + 18 = 78.
    ASSERT_EQ(points.number_of_points, 72);
    double total = 0;
    for (int i = 0; i < points.number_of_points; ++i)
        total += points.areas[i];
    // Each point carries a quarter of its triangle, 0.125, so the 72 areas add up to the mesh area
    // of 9.
    EXPECT_NEAR(total, mesh.mesh_area(), 1e-4);
    free_points(points);

    // The room is the count asked for plus one per triangle; no more points are made.
    mesh.make_point_sampling(radius, 10, points);
    // The radius still asks for 72 points, but the room is now 10 + 18 = 28.
    EXPECT_EQ(points.number_of_points, 28);
    free_points(points);
}

TEST_F(Sampling, WritesStratifiedPointsToAFile)
{
    support::TempFolder folder;
    kyvTrimesh mesh;
    make_grid(mesh, 2);
    // There is one normal per vertex and the test sets no normal_idx, so the normals go with the
    // vertex indices.
    std::vector<kyvVectorf> normals(mesh.number_of_vertices, kyvVectorf(0, 0, 1));
    mesh.vnormals = kyv_copy(normals);
    const std::string path = folder.pathOf("grid.kyvp");
    // r = sqrt(4 / 8 / pi): each triangle of area 0.5 holds one disc, so one point each.
    mesh.make_point_sampling(8, path.c_str());
    PointFileContents file = read_point_file(path);
    // A missing or unreadable file gives -1 here and stops the test before the vectors are
    // indexed.
    ASSERT_EQ(file.count, 8);
    ASSERT_EQ(file.positions.size(), 8u);
    ASSERT_EQ(file.normals.size(), 8u);
    ASSERT_EQ(file.areas.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        expect_near(file.normals[i], kyvVectorf(0, 0, 1));
        EXPECT_FLOAT_EQ(file.areas[i], 0.5f);
    }
    EXPECT_TRUE(messages.contains("Saving point cloud with 8 points and normals"));
}

// Covers a mesh without triangles through each way of sampling, and a request for 0 points on a
// mesh that does have triangles. Neither may leave a file with content or a points struct with
// arrays.
TEST_F(Sampling, NothingToSampleIsReported)
{
    support::TempFolder folder;
    kyvTrimesh empty;
    kyvPoints points;
    empty.make_point_sampling(1.0f, 10, points);
    EXPECT_EQ(points.number_of_points, 0);
    EXPECT_EQ(points.positions, nullptr);
    const std::string path = folder.pathOf("none.kyvp");
    empty.make_point_sampling(10, path.c_str());
    EXPECT_TRUE(read_file(path).empty());

    kyvTrimesh mesh;
    make_grid(mesh, 1);
    mesh.make_point_sampling(0, path.c_str());
    EXPECT_TRUE(read_file(path).empty());
    point_sample s[1];
    // The return value is the sampled area, so 0 tells the caller that no sample was made.
    EXPECT_EQ(static_cast<SamplingAccess&>(empty).point_sample_mesh(s, 1), 0.0f);
    EXPECT_TRUE(messages.contains("Cannot sample a mesh without triangles"));
    EXPECT_TRUE(messages.contains("Cannot make 0 sample points"));
}

// The weights satisfy p = (1 - u - v) a + u b + v c. In the last case 0.5 (0, 1, 0) + 0.25 (1, 0,
// 0) gives the point (0.25, 0.5, 0). A weight of -0.0005 is snapped to 0 and counts as inside,
// while -0.01 is returned as it is and counts as outside.
TEST_F(Sampling, ComputeUvWeighsTheSecondAndThirdVertex)
{
    struct Case
    {
        const char* what;
        std::vector<kyvVectorf> triangle;
        kyvVectorf p;
        float u, v;
        int inside;
    };
    const std::vector<kyvVectorf> xy = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Case cases[] = {
        {"first vertex", xy, {0, 0, 0}, 0, 0, 1},
        {"second vertex", xy, {1, 0, 0}, 1, 0, 1},
        {"third vertex", xy, {0, 1, 0}, 0, 1, 1},
        {"centroid", xy, {1.0f / 3, 1.0f / 3, 0}, 1.0f / 3, 1.0f / 3, 1},
        {"outside beyond the long edge", xy, {1, 1, 0}, 1, 1, 0},
        {"just outside, snapped to 0", xy, {-0.0005f, 0.5f, 0}, 0, 0.5f, 1},
        {"outside", xy, {-0.01f, 0.5f, 0}, -0.01f, 0.5f, 0},
        {"x dominant", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0.25f, 0.5f}, 0.25f, 0.5f, 1},
        {"y dominant", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0.25f, 0, 0.5f}, 0.25f, 0.5f, 1},
        {"first edge without extent in the first axis",
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
         {0.25f, 0.5f, 0},
         0.5f,
         0.25f,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kyvTrimesh mesh;
        set_geometry(mesh, c.triangle, {0, 1, 2});
        // No case expects -9, so the checks also prove that both outputs are written, even for a
        // point outside.
        float u = -9, v = -9;
        EXPECT_EQ(mesh.compute_uv(c.p, 0, u, v), c.inside);
        EXPECT_NEAR(u, c.u, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
    }
}

TEST_F(Sampling, TrianglePlaneIntersections)
{
    SamplingAccess mesh;
    set_geometry(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    kyvVectorf hits[3];
    float params[3];
    // The plane is x = 0.5, and entry k belongs to the edge from corner k to the next. Edge 0 runs
    // from x = 0 to 2 and is cut at 0.5 / 2 = 0.25. Edge 1 runs back from 2 to 0 and is cut at 1.5
    // / 2 = 0.75, where y = 1.5.
    mesh.triangle_plane_intersect(kyvVectorf(1, 0, 0), kyvVectorf(0.5f, 0.3f, 0), 0, hits, params);
    EXPECT_FLOAT_EQ(params[0], 0.25f);
    expect_near(hits[0], kyvVectorf(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(params[1], 0.75f);
    expect_near(hits[1], kyvVectorf(0.5f, 1.5f, 0));
    EXPECT_TRUE(std::isinf(params[2])); // the edge lies parallel to the plane
}

TEST_F(Sampling, PointMoveWalksOverTheSurface)
{
    struct Case
    {
        const char* what;
        int grid; // 0: the unit cube
        kyvVectorf start, step, end, endNormal;
    };
    // The border walk crosses eight edges on its way to x = 4, which is under the depth limit, so
    // that limit needs the grid of 10. On the cube the walk spends 0.4 of its length to reach x =
    // 1 and the other 0.6 going down the side, from z = 1 to 0.4.
    const Case cases[] = {
        {"inside one triangle",
         4,
         {0.2f, 0.2f, 0},
         {0.05f, 0.02f, 0},
         {0.25f, 0.22f, 0},
         {0, 0, 1}},
        {"over two edges of a flat grid",
         4,
         {0.2f, 0.2f, 0},
         {1, 0, 0},
         {1.2f, 0.2f, 0},
         {0, 0, 1}},
        {"to the border", 4, {0.2f, 0.2f, 0}, {100, 0, 0}, {4, 0.2f, 0}, {0, 0, 1}},
        // Crossings at x = 0.8, 1, 1.8, 2, ...: the eleventh, at depth 10, ends the walk.
        {"depth limit", 10, {0.2f, 0.2f, 0}, {100, 0, 0}, {5.8f, 0.2f, 0}, {0, 0, 1}},
        {"over a cube edge", 0, {0.6f, 0.4f, 1}, {1, 0, 0}, {1, 0.4f, 0.4f}, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SamplingAccess mesh;
        if (c.grid)
            make_grid(mesh, c.grid);
        else
            make_cube(mesh);
        mesh.build_neighbor_array();
        // triangle_containing reads these normals, so they must exist before the start triangle is
        // looked up.
        mesh.compute_triangle_normals();
        // Every walk starts on a face that looks up +z.
        int t = triangle_containing(mesh, c.start, kyvVectorf(0, 0, 1));
        ASSERT_GE(t, 0);
        kyvVectorf p = c.start;
        // p and t are both updated in place. The squared length of the step goes in beside the
        // step itself, and the walk starts at depth 0.
        mesh.point_move(p, t, c.step, c.step.length2(), 0);
        expect_near(p, c.end, 1e-5f);
        // The triangle index is checked again because the walk may have changed it and the next
        // lines index with it.
        ASSERT_GE(t, 0);
        expect_near(mesh.triangle_normals[t], c.endNormal);
        float u, v;
        EXPECT_TRUE(mesh.compute_uv(p, t, u, v)) << "ends outside its triangle";
    }
}

TEST_F(Sampling, RandomSamplesLieInTheirTrianglesOnePerStratum)
{
    SamplingAccess mesh;
    std::vector<kyvVectorf> v;
    std::vector<int> t;
    // The grid has 7 by 7 vertices and 72 triangles. The sines and cosines push the vertices
    // around so that the triangles differ in area and tilt.
    const int n = 6;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back(kyvVectorf(i + 0.3f * std::sin(j * 1.7f + i), j + 0.3f * std::cos(i * 2.1f),
                                   0.4f * std::sin(float(i + j))));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // a and b lie in row j, c and d above them in the next row. For the first cell they
            // are 0, 1, 7 and 8. Both triangles share the edge from b to c and are wound the same
            // way.
            int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    set_geometry(mesh, v, t);
    mesh.compute_triangle_normals();
    const int count = 2000;
    std::vector<point_sample> samples(count);
    const float area = mesh.point_sample_mesh(samples.data(), count);
    EXPECT_NEAR(area, mesh.mesh_area(), 1e-4f);
    const float step = area / count;
    std::vector<int> perTriangle(mesh.number_of_triangles);
    for (const point_sample& s : samples)
    {
        ASSERT_GE(s.triangle, 0);
        ASSERT_LT(s.triangle, mesh.number_of_triangles);
        float u, w;
        EXPECT_TRUE(mesh.compute_uv(s.position, s.triangle, u, w));
        EXPECT_NEAR(mesh.triangle_normals[s.triangle].dot(s.position - vertex(mesh, s.triangle, 0)),
                    0, 1e-5f);
        ++perTriangle[s.triangle];
    }
    // Each sample stands for one slice of area step. A triangle worth 27.6 slices covers at least
    // 26 of them whole and touches at most 29, so its count is off by less than 2.
    for (int k = 0; k < mesh.number_of_triangles; ++k)
        EXPECT_LT(std::fabs(perTriangle[k] - mesh.triangle_area(k) / step), 2.0f)
            << "triangle " << k;

    // The same seed gives the same samples.
    kyvgeo::seed_random(7);
    // SetUp seeded with 7 as well, so the first run began from the same state and the positions
    // must be equal to the last bit.
    std::vector<point_sample> again(count);
    mesh.point_sample_mesh(again.data(), count);
    for (int k = 0; k < count; ++k)
        ASSERT_EQ(again[k].position, samples[k].position);
}

TEST_F(Sampling, TreeFindsTheNearestWithinTheSearchDistance)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-3.0f, 5.0f);
    std::vector<kyvVectorf> points(2000);
    kyvgeo::PointTree tree;
    for (int i = 0; i < 2000; ++i)
    {
        points[i] = kyvVectorf(coordinate(random), coordinate(random), 0.25f * coordinate(random));
        // The index is the place in points and the triangle follows from it, so an answer can be
        // traced back and both stored values checked.
        tree.store(points[i], i % 7, i);
    }
    tree.balance();
    const float limit = tree.max_distance2();
    // 64 is 8 squared, the longest side of the points' box and not its diagonal, whose square
    // would be about 132. The tolerance is there because random points do not quite reach the ends
    // of the range.
    EXPECT_NEAR(limit, 64.0f, 0.5f);
    std::vector<kyvgeo::PointTree::Found> found;
    for (int q = 0; q < 300; ++q)
    {
        // The first 150 queries sit on stored points, the last index being 149 * 13 = 1937. The
        // others have z = 30, more than 28 away from every point and so beyond the limit, and must
        // find nothing.
        const kyvVectorf p =
            q < 150 ? points[q * 13] : kyvVectorf(coordinate(random), coordinate(random), 30.0f);
        std::vector<float> expected;
        for (const kyvVectorf& x : points)
            if ((x - p).length2() < limit)
                expected.push_back((x - p).length2());
        std::sort(expected.begin(), expected.end());
        // Asked with 50, locate returns at most 49 points.
        expected.resize(std::min<size_t>(expected.size(), 49));
        const int n = tree.locate(p, 50, found);
        std::vector<float> got;
        for (int i = 0; i < n; ++i)
        {
            got.push_back(found[i].distance2);
            EXPECT_EQ(found[i].element->triangle, found[i].element->index % 7);
            EXPECT_EQ(found[i].distance2, (points[found[i].element->index] - p).length2());
        }
        // The order of the answers is not part of what is tested, so both lists are compared
        // sorted.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "query " << q;
    }
}

TEST_F(Sampling, TreeKeepsPointsThatAreNotNumbersOutOfAnswers)
{
    kyvgeo::PointTree tree;
    const float nan = std::nanf("");
    // Even indices get ordinary points and odd ones get a coordinate that is not a number, so the
    // parity of an index tells which kind was found.
    tree.store(kyvVectorf(0, 0, 0), 0, 0);
    tree.store(kyvVectorf(nan, 1, 1), 0, 1);
    tree.store(kyvVectorf(1, 0, 0), 0, 2);
    tree.store(kyvVectorf(0, nan, 0), 0, 3);
    tree.balance();
    std::vector<kyvgeo::PointTree::Found> found;
    const int n = tree.locate(kyvVectorf(0.1f, 0, 0), 50, found);
    // This must hold before found[1] is read.
    ASSERT_EQ(n, 2);
    EXPECT_NE(found[0].element->index % 2, 1);
    EXPECT_NE(found[1].element->index % 2, 1);
}

TEST_F(Sampling, RepulsionSpreadsSamplesAndDropsNearDuplicates)
{
    SamplingAccess mesh;
    make_sphere(mesh, 16, 32);
    const int count = 400;
    std::vector<point_sample> samples(count);
    const float area = mesh.point_sample_mesh(samples.data(), count);
    // The lambda refers to the live samples, so each call sees their present state. A sample with
    // a negative triangle has been removed and is left out.
    auto positions = [&]
    {
        std::vector<kyvVectorf> p;
        for (const point_sample& s : samples)
            if (s.triangle >= 0)
                p.push_back(s.position);
        return p;
    };
    const float before = spread(nearest_distances(positions()));
    // area / count is the share of one sample, and its root is the side of a square of that size.
    // The unit sphere has an area of about 12.5, so the radius is about 2 * 0.177 = 0.35.
    const float radius = 2 * std::sqrt(area / count);
    mesh.point_regularize(samples.data(), count, radius);
    const float after = spread(nearest_distances(positions()));
    EXPECT_LT(after, before);
    for (const point_sample& s : samples)
    {
        // Still on the surface, on the triangle it names.
        float u, v;
        EXPECT_TRUE(mesh.compute_uv(s.position, s.triangle, u, v));
        EXPECT_NEAR(mesh.triangle_normals[s.triangle].dot(s.position - vertex(mesh, s.triangle, 0)),
                    0, 1e-4f);
    }

    // Two samples closer than eps: the later one goes.
    samples[1].position = samples[0].position + kyvVectorf(1e-4f, 0, 0);
    samples[1].triangle = samples[0].triangle;
    // Removed samples stay in the array with a negative triangle. The smallest distance allowed is
    // about 0.3 * 0.35 = 0.1, far more than the 0.0001 between the first two samples.
    mesh.remove_duplicate_points(samples.data(), count, 0.3f * radius);
    // This holds when exactly one of the two is left.
    EXPECT_EQ(samples[0].triangle >= 0, samples[1].triangle < 0);
    const std::vector<kyvVectorf> kept = positions();
    for (float d : nearest_distances(kept))
        EXPECT_GE(d, 0.3f * radius);
}

TEST_F(Sampling, UniformSamplingWritesTheKeptPoints)
{
    // The sampler is given no path and writes test.kyvP into the current folder, so the test must
    // move to a private one first and read the file before leaving it.
    WorkingFolder here;
    kyvTrimesh mesh;
    make_sphere(mesh, 16, 32);
    // The file gets normals only from the mesh, so they are computed before sampling.
    mesh.compute_vertex_normals();
    const float area = mesh.mesh_area();
    const int count = 400;
    mesh.make_uniform_point_sampling(count);
    PointFileContents file = read_point_file("test.kyvP");
    // Dropping near duplicates may cost points, but more than half of those asked for must remain.
    // A missing file gives -1 and fails here.
    ASSERT_GT(file.count, count / 2);
    ASSERT_LE(file.count, count);
    ASSERT_EQ(file.positions.size(), size_t(file.count));
    ASSERT_EQ(file.normals.size(), size_t(file.count));
    ASSERT_EQ(file.areas.size(), size_t(file.count));
    // The kept points share the whole area equally, so the divisor is the number left and not the
    // number asked for.
    EXPECT_FLOAT_EQ(file.areas[0], area / file.count);
    const float radius = 2 * std::sqrt(area / count);
    for (float d : nearest_distances(file.positions))
        EXPECT_GE(d, 0.3f * radius);
    for (int i = 0; i < file.count; ++i)
    {
        // Samples lie on flat triangles, which cut slightly below the unit sphere, hence the
        // tolerance.
        EXPECT_NEAR(file.positions[i].length(), 1.0f, 0.03f);
        // Interpolated vertex normals of a sphere point outward.
        EXPECT_GT(file.normals[i].dot(file.positions[i]), 0.9f);
    }
    EXPECT_TRUE(messages.contains("points has been removed from the mesh (leaving " +
                                  std::to_string(file.count) + ")"));
}
