// NURBS patches against Open CASCADE's own evaluation and face areas (text fixtures written by
// tests/data/nurbs/make_nurbs_fixtures.sh), with the edge cases of the grids worked out by hand.
#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace meshtest;

namespace
{

struct Sample
{
    double u, v;
    kyvVector point, du, dv;
};

// A fixture read into a record whose arrays it owns.
struct Patch
{
    std::vector<float> uknots, vknots, weights;
    std::vector<double> points;
    std::vector<Sample> samples;
    double area = 0; // trimmed faces
    // Loops and curves are stored flat: one curve count per loop, then one order and one point
    // count per curve. A curve's knots and points start where those of the curve before it end.
    std::vector<int> loop_curves, orders, point_counts;
    std::vector<float> curve_knots, starts, ends, uw, vw, w;
    nurbs_data data;

    // The record gets bare pointers into the vectors, so this has to run after loading and again
    // whenever a vector is refilled or resized. Changing elements in place needs no new call.
    void bind(int usegments, int vsegments)
    {
        data.uknots = uknots.data();
        data.uknot_count = static_cast<int>(uknots.size());
        data.vknots = vknots.data();
        data.vknot_count = static_cast<int>(vknots.size());
        data.points = points.data();
        // A patch without weights passes null and a count of 0.
        data.weights = weights.empty() ? nullptr : weights.data();
        data.weight_count = static_cast<int>(weights.size());
        data.usegments = usegments;
        data.vsegments = vsegments;
        nurbs_trim& t = data.trim;
        t.loop_count = static_cast<int>(loop_curves.size());
        t.loop_curve_counts = loop_curves.data();
        t.curve_orders = orders.data();
        t.curve_knots = curve_knots.data();
        t.curve_starts = starts.data();
        t.curve_ends = ends.data();
        t.curve_point_counts = point_counts.data();
        t.curve_uw = uw.data();
        t.curve_vw = vw.data();
        t.curve_w = w.data();
    }
};

std::string fixture(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/nurbs/" + name;
}

// Labels in the file are read into a word and dropped, so the order of the sections is fixed. The
// sizes come first because they set how many knots and points follow.
void read_surface(std::istream& in, Patch& p)
{
    std::string word;
    int count;
    in >> word >> p.data.nu >> p.data.ku;
    // A direction with n control points and order k has n + k knots.
    p.uknots.resize(static_cast<size_t>(p.data.nu + p.data.ku));
    for (float& k : p.uknots)
        in >> k;
    in >> word >> p.data.nv >> p.data.kv;
    p.vknots.resize(static_cast<size_t>(p.data.nv + p.data.kv));
    for (float& k : p.vknots)
        in >> k;
    in >> word >> p.data.ustart >> p.data.uend >> p.data.vstart >> p.data.vend;
    in >> word;
    p.points.resize(3 * static_cast<size_t>(p.data.nu * p.data.nv));
    for (double& x : p.points)
        in >> x;
    in >> word >> count;
    p.weights.resize(static_cast<size_t>(count));
    for (float& x : p.weights)
        in >> x;
    in >> word >> count;
    for (int i = 0; i < count; ++i)
    {
        Sample s;
        in >> s.u >> s.v >> s.point.x >> s.point.y >> s.point.z >> s.du.x >> s.du.y >> s.du.z >>
            s.dv.x >> s.dv.y >> s.dv.z;
        p.samples.push_back(s);
    }
}

Patch load_surface(const std::string& name)
{
    Patch p;
    std::ifstream in(fixture(name));
    read_surface(in, p);
    // A failed read sticks to the stream, so its state here also tells of earlier failures.
    // Reaching the end of the file on the last number does not count as one.
    EXPECT_TRUE(in) << "cannot read " << name;
    return p;
}

// The unit square as a bilinear patch (x, y) = (u, v), with the trimming loops of a face file.
Patch load_face(const std::string& name)
{
    Patch p;
    p.data.nu = p.data.nv = p.data.ku = p.data.kv = 2;
    // Order 2 with two points needs four knots. Doubled at both ends, they make the patch start
    // and stop exactly on its outer control points.
    p.uknots = p.vknots = {0, 0, 1, 1};
    // Control points run along u first: (0, 0), (1, 0), (0, 1), (1, 1).
    p.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    p.data.uend = p.data.vend = 1;
    std::ifstream in(fixture(name));
    std::string word;
    int loops;
    in >> word >> p.area >> word >> loops;
    for (int l = 0; l < loops; ++l)
    {
        int curves;
        in >> word >> curves;
        p.loop_curves.push_back(curves);
        for (int c = 0; c < curves; ++c)
        {
            int order, points;
            float start, end;
            in >> word >> order >> points >> start >> end;
            p.orders.push_back(order);
            p.point_counts.push_back(points);
            p.starts.push_back(start);
            p.ends.push_back(end);
            // A curve brings order + points knots, appended to the shared list without a
            // separator; the orders and point counts are what divides them up again.
            for (int k = 0; k < order + points; ++k)
            {
                float knot;
                in >> knot;
                p.curve_knots.push_back(knot);
            }
            for (int k = 0; k < points; ++k)
            {
                float a, b, c2;
                in >> a >> b >> c2;
                p.uw.push_back(a);
                p.vw.push_back(b);
                p.w.push_back(c2);
            }
        }
    }
    EXPECT_TRUE(in) << "cannot read " << name;
    return p;
}

// Vertices are found by their (u, v) pair rather than by index, so the tests do not depend on the
// mesh's numbering. The lowest match wins, and -1 means there is none.
int vertex_at(const kyvTrimesh& m, double u, double v)
{
    for (int k = 0; k < m.number_of_vertices; ++k)
        if (std::fabs(m.uv_tex[2 * k] - u) < 1e-6 && std::fabs(m.uv_tex[2 * k + 1] - v) < 1e-6)
            return k;
    return -1;
}

// No directed edge is used twice (a doubled or overlapping triangle would use one twice).
bool edges_used_once(const kyvTrimesh& m)
{
    // Two triangles that adjoin properly use their common edge as (a, b) and (b, a), which are
    // different entries. A failed insert therefore means two triangles run it the same way.
    std::set<std::pair<int, int>> seen;
    for (int t = 0; t < m.number_of_triangles; ++t)
        for (int e = 0; e < 3; ++e)
            if (!seen.insert({m.triangles[3 * t + e], m.triangles[3 * t + (e + 1) % 3]}).second)
                return false;
    return true;
}

double mesh_area(const kyvTrimesh& m)
{
    double area = 0;
    for (int t = 0; t < m.number_of_triangles; ++t)
        area += m.triangle_area(t);
    return area;
}

class Nurbs : public LeakCheckedTest
{
protected:
    MessageLog messages;
};

} // namespace

TEST_F(Nurbs, GridPointsAndNormalsMatchOpenCascade)
{
    const struct
    {
        const char* file;
        // Scales the tolerances: positions may differ by 1e-5 times this, so by 8e-5 on the torus.
        double size;
    } surfaces[] = {{"bilinear.txt", 1},
                    {"bicubic.txt", 1},
                    {"torus.txt", 8},
                    {"unclamped.txt", 1},
                    {"collapsed.txt", 1}};
    for (const auto& s : surfaces)
    {
        SCOPED_TRACE(s.file);
        Patch p = load_surface(s.file);
        // Eight segments each way give 9 x 9 = 81 vertices and 2 x 64 = 128 triangles.
        p.bind(8, 8);
        kyvTrimesh mesh;
        mesh.tessellate_nurbs(p.data);
        ASSERT_EQ(mesh.number_of_vertices, 81);
        ASSERT_EQ(mesh.number_of_triangles, 128);
        ASSERT_FALSE(p.samples.empty());
        for (const Sample& sample : p.samples)
        {
            const int k = vertex_at(mesh, sample.u, sample.v);
            ASSERT_GE(k, 0) << "no vertex at " << sample.u << ", " << sample.v;
            const kyvVectorf& q = mesh.vertices[k];
            EXPECT_NEAR(q.x, sample.point.x, 1e-5 * s.size);
            EXPECT_NEAR(q.y, sample.point.y, 1e-5 * s.size);
            EXPECT_NEAR(q.z, sample.point.z, 1e-5 * s.size);
            // The order dv, du gives the side that the mesh's clockwise triangles face; du, dv
            // would point the opposite way.
            kyvVector n = sample.dv.cross(sample.du);
            // A cross product grows with the square of the size, and so does the limit below which
            // it counts as zero.
            if (n.length() < 1e-6 * s.size * s.size)
                continue; // no normal there (the collapsed edge)
            n /= n.length();
            expect_near(mesh.vnormals[k], kyvVectorf(float(n.x), float(n.y), float(n.z)), 1e-4f);
        }
        // Unlike the samples, this covers every vertex, including those on the collapsed edge:
        // their normals must still have unit length.
        for (int k = 0; k < mesh.number_of_vertices; ++k)
        {
            EXPECT_FALSE(mesh.vertices[k].has_nan());
            EXPECT_NEAR(mesh.vnormals[k].length(), 1.0f, 1e-5f);
        }
        // Each triangle faces the way its corners' normals do.
        for (int t = 0; t < mesh.number_of_triangles; ++t)
        {
            const int* c = mesh.triangles + 3 * t;
            const kyvVectorf& a = mesh.vertices[c[0]];
            kyvVectorf g = (mesh.vertices[c[2]] - a).cross(mesh.vertices[c[1]] - a);
            // Slivers along a collapsed edge have no usable direction to compare.
            if (g.length() < 1e-9f)
                continue;
            // The collapsed edge's corners have no normal of their own ((0, 0, 1) stands in).
            const bool collapsed = std::string(s.file) == "collapsed.txt";
            for (int k = 0; k < 3; ++k)
            {
                if (collapsed && mesh.vnormals[c[k]] == kyvVectorf(0, 0, 1))
                    continue;
                EXPECT_GT(g.dot(mesh.vnormals[c[k]]), 0) << "triangle " << t;
            }
        }
    }
}

TEST_F(Nurbs, GridEdgeCases)
{
    Patch p = load_surface("bilinear.txt");
    struct Case
    {
        const char* what;
        int su, sv;
        float ustart;
        int vertices, triangles;
    };
    // A grid of su by sv cells has (su + 1)(sv + 1) vertices and 2 * su * sv triangles: 4 by 2
    // gives 15 and 16.
    const Case cases[] = {
        {"one cell", 1, 1, 0, 4, 2},
        {"four by two", 4, 2, 0, 15, 16},
        {"range start below the first knot", 2, 2, -1, 9, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        p.bind(c.su, c.sv);
        p.data.ustart = c.ustart;
        kyvTrimesh mesh;
        mesh.tessellate_nurbs(p.data);
        EXPECT_EQ(mesh.number_of_vertices, c.vertices);
        EXPECT_EQ(mesh.number_of_triangles, c.triangles);
        EXPECT_EQ(mesh.uv_dim, 2);
        // Both start at the opposite end of the range, so the loop has to find a real 0 and a real
        // 1. This also holds for the case whose range starts at -1.
        float low = 1, high = 0;
        for (int k = 0; k < 2 * mesh.number_of_vertices; ++k)
        {
            low = std::min(low, mesh.uv_tex[k]);
            high = std::max(high, mesh.uv_tex[k]);
        }
        EXPECT_EQ(low, 0.0f);
        EXPECT_EQ(high, 1.0f);
    }
    // One cell: the corners of the unit square, in grid order.
    p.bind(1, 1);
    // The last case left the start at -1, and the same patch is used again here.
    p.data.ustart = 0;
    kyvTrimesh one;
    one.tessellate_nurbs(p.data);
    const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(one.uv_tex[k], corners[k]);
    // Both triangles share the diagonal from vertex 0 to vertex 3 and run it in opposite
    // directions.
    const int triangles[6] = {0, 1, 3, 0, 3, 2};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(one.triangles[k], triangles[k]);
}

TEST_F(Nurbs, BaseMeshCornersAreTheCornerControlPoints)
{
    for (const char* file : {"bicubic.txt", "torus.txt"})
    {
        SCOPED_TRACE(file);
        Patch p = load_surface(file);
        p.bind(3, 3);
        // The using declaration makes the base mesh method callable from the test through this
        // local type.
        struct Access : kyvTrimesh
        {
            using kyvTrimesh::tessellate_nurbs_basemesh;
        } mesh;
        mesh.tessellate_nurbs_basemesh(p.data);
        ASSERT_EQ(mesh.number_of_vertices, 4);
        ASSERT_EQ(mesh.number_of_triangles, 2);
        EXPECT_EQ(mesh.vnormals, nullptr);
        const int nu = p.data.nu, nv = p.data.nv;
        // The corners go round the patch instead of row by row, as pairs of a u and a v index.
        const int corner[4][2] = {{0, 0}, {0, nv - 1}, {nu - 1, nv - 1}, {nu - 1, 0}};
        for (int k = 0; k < 4; ++k)
        {
            // Point (i, j) starts at 3 * (j * nu + i), since u runs fastest. With 4 by 4 points,
            // corner (3, 3) would start at 45.
            const size_t at = 3 * (static_cast<size_t>(corner[k][1]) * nu + corner[k][0]);
            // Control points are stored already multiplied by their weight, so the true position
            // needs a division. Dropping the factor 3 from the offset gives the weight's index.
            const double w = p.weights.empty() ? 1.0 : p.weights[at / 3];
            expect_near(mesh.vertices[k],
                        kyvVectorf(float(p.points[at] / w), float(p.points[at + 1] / w),
                                   float(p.points[at + 2] / w)),
                        1e-5f);
        }
        const int triangles[6] = {0, 1, 2, 2, 3, 0};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(mesh.triangles[k], triangles[k]);
    }
}

TEST_F(Nurbs, RefusesRecordsThatDoNotHoldTogether)
{
    struct Case
    {
        const char* what;
        void (*spoil)(Patch&);
    };
    // Each entry breaks one rule of an otherwise good record. For too many vertices, INT_MAX / 4
    // segments each way would give 2^58 vertices, far beyond an int.
    const Case cases[] = {
        {"knot count", [](Patch& p) { p.data.uknot_count -= 1; }},
        {"order 0", [](Patch& p) { p.data.kv = 0; }},
        {"order above the points", [](Patch& p) { p.data.ku = p.data.nu + 1; }},
        {"knots decrease", [](Patch& p) { p.uknots[4] = p.uknots[3] - 0.5f; }},
        {"no segments", [](Patch& p) { p.data.vsegments = 0; }},
        {"too many vertices", [](Patch& p) { p.data.usegments = p.data.vsegments = INT_MAX / 4; }},
        {"negative loop count", [](Patch& p) { p.data.trim.loop_count = -1; }},
        {"trimming counts disagree",
         [](Patch& p)
         {
             // Order 3 with just 2 points cannot form a curve. The arrays are also shorter than
             // the 5 knots these counts call for, so the refusal must come before they are read.
             // The vectors were replaced, hence the new bind.
             p.loop_curves = {1};
             p.orders = {3};
             p.point_counts = {2};
             p.starts = p.ends = p.curve_knots = p.uw = p.vw = p.w = {0};
             p.bind(p.data.usegments, p.data.vsegments);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Loaded afresh for each case, because the spoilers change the patch itself. Binding comes
        // before spoiling, or it would overwrite the damaged fields.
        Patch p = load_surface("bicubic.txt");
        p.bind(4, 4);
        c.spoil(p);
        kyvTrimesh mesh;
        make_rich_cube(mesh);
        // A full copy taken before the calls; a refusal has to leave every part of the mesh as it
        // was.
        kyvTrimesh before(mesh);
        MessageLog log;
        mesh.tessellate_nurbs(p.data);
        mesh.tessellate_nurbs_adaptive(p.data, nullptr, nullptr);
        expect_same_mesh(mesh, before);
        EXPECT_TRUE(log.contains("Refusing NURBS surface"));
    }
}

TEST_F(Nurbs, ReleasesWhatNoLongerFits)
{
    Patch p = load_surface("bicubic.txt");
    p.bind(2, 2);
    kyvTrimesh mesh;
    make_rich_cube(mesh);
    // Neighbours and triangle normals are added to the cube's other arrays so that there is
    // something of each kind to release.
    mesh.build_neighbor_array();
    mesh.compute_triangle_normals();
    mesh.tessellate_nurbs(p.data);
    EXPECT_EQ(mesh.number_of_vertices, 9);
    // These arrays were sized for the cube's triangles, corners and vertices, and kept alongside
    // the new 3 x 3 grid they would be indexed out of step.
    EXPECT_EQ(mesh.triangle_mat, nullptr);
    EXPECT_EQ(mesh.triangle_smoothing_group, nullptr);
    EXPECT_EQ(mesh.uv_idx, nullptr);
    EXPECT_EQ(mesh.normal_idx, nullptr);
    EXPECT_EQ(mesh.neighbors, nullptr);
    EXPECT_EQ(mesh.triangle_normals, nullptr);
    EXPECT_EQ(mesh.vcolors, nullptr);
    EXPECT_EQ(mesh.mvec, nullptr);
    EXPECT_EQ(mesh.displaced, nullptr);
    EXPECT_STREQ(mesh.material_names[0], "steel"); // names are the mesh's, not the grid's
}

TEST_F(Nurbs, TrimmedFacesApproachTheirArea)
{
    struct Hole
    {
        double x, y, r;
    };
    // In the third face the circle's extremes, 0.25 and 0.75, fall exactly on grid lines at every
    // resolution used, since 0.25 * 16 = 4.
    const struct
    {
        const char* file;
        std::vector<Hole> holes;
    } faces[] = {
        {"hole.txt", {{0.47, 0.52, 0.23}}},
        {"two_holes.txt", {{0.3, 0.3, 0.15}, {0.7, 0.65, 0.2}}},
        {"hole_on_rows.txt", {{0.5, 0.5, 0.25}}},
    };
    for (const auto& f : faces)
    {
        SCOPED_TRACE(f.file);
        Patch p = load_face(f.file);
        // A negative value marks that no resolution has been measured yet; the first round, 16
        // segments, replaces it.
        double first_error = -1, error = 0;
        for (int segments : {16, 32, 64, 128})
        {
            SCOPED_TRACE(segments);
            p.bind(segments, segments);
            kyvTrimesh mesh;
            mesh.tessellate_nurbs_adaptive(p.data, nullptr, nullptr);
            ASSERT_GT(mesh.number_of_triangles, 0);
            // The error is relative to the fixture's trimmed area, so one limit suits every face.
            error = std::fabs(mesh_area(mesh) - p.area) / p.area;
            if (first_error < 0)
                first_error = error;
            // Inside the square and outside every hole, within a row or a column.
            const double tolerance = std::max(1.0 / segments, 1.0 / 512);
            for (int k = 0; k < mesh.number_of_vertices; ++k)
            {
                const kyvVectorf& q = mesh.vertices[k];
                EXPECT_GE(q.x, 0);
                EXPECT_LE(q.x, 1);
                // A vertex may intrude into a hole by about one cell: at 16 segments that is
                // 0.0625, so around the radius 0.23 the distance must be at least 0.1675.
                for (const Hole& h : f.holes)
                    EXPECT_GE(std::hypot(q.x - h.x, q.y - h.y), h.r - tolerance)
                        << "vertex " << k << " in a hole";
            }
            EXPECT_TRUE(edges_used_once(mesh));
        }
        // After the loop this is the error at 128 segments. It must be under one percent and below
        // the error at 16.
        EXPECT_LT(error, 0.01);
        EXPECT_LT(error, first_error);
    }
}

TEST_F(Nurbs, AdaptiveDisplacementMovesAndWelds)
{
    Patch p = load_surface("torus.txt");
    p.bind(8, 8);
    // The same patch without displacement gives the positions to which the shift is added.
    kyvTrimesh plain;
    plain.tessellate_nurbs(p.data);
    kyvShader shift;
    // A constant shift moves all vertices alike, so points that coincide before it still coincide
    // after it and can be welded.
    shift.displace = [](const kyvRay& r)
    { return kyvVector(r.position[0] + 0.5, r.position[1] - 0.25, r.position[2] + 2); };
    kyvRay ray;
    // Bits outside those the call handles are set beforehand to show that they survive: 0x101 with
    // 0x80 added gives 0x181.
    ray.flags = 0x101;
    kyvTrimesh mesh;
    mesh.tessellate_nurbs_adaptive(p.data, &ray, &shift);
    EXPECT_EQ(ray.flags, 0x101u | 0x80u); // 0x94 raised, 0x14 cleared again
    // The quarter torus closes around its tube: the seam row is welded.
    EXPECT_EQ(mesh.number_of_vertices, 81 - 9);
    // Welding renumbers corners but drops no triangle, as no cell has corners on both rows of the
    // seam.
    EXPECT_EQ(mesh.number_of_triangles, 128);
    for (int k = 0; k < mesh.number_of_vertices; ++k)
    {
        // Welding changes the vertex numbers, so each vertex is matched to the plain grid by its
        // (u, v). On the seam either of the two rows will do, since they share their positions.
        const int at = vertex_at(plain, mesh.uv_tex[2 * k], mesh.uv_tex[2 * k + 1]);
        ASSERT_GE(at, 0);
        expect_near(mesh.vertices[k], plain.vertices[at] + kyvVectorf(0.5f, -0.25f, 2), 1e-5f);
        EXPECT_NEAR(mesh.vnormals[k].length(), 1.0f, 1e-5f);
    }
}
