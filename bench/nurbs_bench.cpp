// NURBS tessellation: a rational bicubic 8 x 8 patch at 256 x 256 segments and the unit square
// with a round hole at 256 x 256, beside Open CASCADE evaluating the same grid (D1 and the normal)
// and meshing the same face with BRepMesh at a deflection that gives a comparable triangle count.
// Threads: ours and Open CASCADE (BRepMesh without its parallel mode) run on one thread; each
// row's label says so.
#include "BenchThreads.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef NURBS_BENCH_OCCT
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#endif

namespace
{
// Order 4 means degree 3, and the Open CASCADE half derives its degree as kOrder - 1. Changing a
// value here changes both sides together, which keeps the rows comparable.
constexpr int kPoles = 8, kOrder = 4, kSegments = 256;
constexpr double kPi = 3.14159265358979323846;

// Both the RationalPatch and the Open CASCADE poles take their height from here, so the two sides
// evaluate one shape. The value stays within 0.3 of zero.
double pole_height(int i, int j)
{
    return 0.3 * std::sin(1.3 * i) * std::cos(0.9 * j);
}

// Cycles through 1, 1.5 and 2 along the diagonals, so the weights are positive but unequal and the
// rational division cannot cancel out. Pole (1, 1) gets 1 + 0.5 * 2 = 2.
double pole_weight(int i, int j)
{
    return 1.0 + 0.5 * ((i + j) % 3);
}

// Clamped uniform knots: 0 x order, the interior steps, 1 x order.
std::vector<float> clamped_knots()
{
    std::vector<float> k;
    // A clamped knot vector holds poles + order values: 4 zeros, then 1/5, 2/5, 3/5, 4/5, then 4
    // ones, 12 in all for 8 poles.
    const int interior = kPoles - kOrder;
    for (int i = 0; i < kOrder; ++i)
        k.push_back(0);
    for (int i = 1; i <= interior; ++i)
        k.push_back(float(i) / (interior + 1));
    for (int i = 0; i < kOrder; ++i)
        k.push_back(1);
    return k;
}

// Owns the arrays that data points into. The pointers go to this object's own vectors, so a copy's
// data would still refer to the source object; build it in place and keep it alive while data is
// in use.
struct RationalPatch
{
    std::vector<float> knots = clamped_knots(), weights;
    std::vector<double> points;
    nurbs_data data;

    RationalPatch()
    {
        // The u index i runs fastest, so pole (i, j) is entry j * kPoles + i in both points and
        // weights.
        for (int j = 0; j < kPoles; ++j)
            for (int i = 0; i < kPoles; ++i)
            {
                const double w = pole_weight(i, j);
                // Points are stored already multiplied by their weight. Pole (1, 1) has weight 2
                // and sits at x = 1/7, so 2/7 is stored.
                points.insert(points.end(),
                              {w * i / (kPoles - 1), w * j / (kPoles - 1), w * pole_height(i, j)});
                weights.push_back(float(w));
            }
        data.nu = data.nv = kPoles;
        data.ku = data.kv = kOrder;
        // Pointers are taken only now that the vectors are full, since a later push_back could
        // reallocate and leave them dangling. Both directions share one knot vector because the
        // pole count and order are the same in u and v.
        data.uknots = data.vknots = knots.data();
        data.uknot_count = data.vknot_count = static_cast<int>(knots.size());
        data.uend = data.vend = 1;
        data.points = points.data();
        data.weights = weights.data();
        data.weight_count = static_cast<int>(weights.size());
        data.usegments = data.vsegments = kSegments;
    }
};

// The unit square with a hole of radius 0.23 at (0.47, 0.52): a degree-1 square and a rational
// quadratic circle of nine points.
struct HoledSquare
{
    std::vector<float> knots = {0, 0, 1, 1}, curve_knots, starts, ends, uw, vw, w;
    // The four corners in the z = 0 plane, u fastest: (0,0), (1,0), (0,1), (1,1). With the knots
    // 0, 0, 1, 1 this makes u equal x and v equal y, so the trim curves can be given in plain
    // square coordinates.
    std::vector<double> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // One curve in each of the two loops; orders and counts then have one entry per curve, the
    // square first and the circle second.
    std::vector<int> loops = {1, 1}, orders = {2, 3}, counts = {5, 9};
    nurbs_data data;

    HoledSquare()
    {
        // The curves' knots lie back to back with no separator, so each curve's share follows from
        // its point count plus order: 5 + 2 = 7 for the square, then 9 + 3 = 12 for the circle.
        curve_knots = {0, 0, 1, 2, 3, 4, 4};
        // The first corner is repeated at the end to close the loop.
        const float square[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
        for (const auto& p : square)
            uw.push_back(p[0]), vw.push_back(p[1]), w.push_back(1);
        const float quarter = float(kPi / 2);
        // Double knots at the quarter turns join four quadratic arcs, each a quarter circle.
        // Scaling by quarter makes the parameter run from 0 to 2 pi, and the last knot equals the
        // float(2 * kPi) in ends exactly, as multiplying by 4 does not round.
        for (float k : {0.f, 0.f, 0.f, 1.f, 1.f, 2.f, 2.f, 3.f, 3.f, 4.f, 4.f, 4.f})
            curve_knots.push_back(k * quarter);
        const double cx = 0.47, cy = 0.52, r = 0.23, s = std::sqrt(0.5);
        // Columns are x, y and weight on a unit circle. The corner points carry the weight cos 45°
        // = 0.7071, which makes each arc an exact circle and not just a close parabola.
        const double ring[9][3] = {{1, 0, 1},   {1, 1, s},  {0, 1, 1},  {-1, 1, s}, {-1, 0, 1},
                                   {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
        for (const auto& p : ring)
        {
            // Trim points are premultiplied by weight like the surface poles. The corner (1, 1)
            // lies at u = 0.47 + 0.23 = 0.70 and is stored as 0.70 * 0.7071 = 0.495.
            uw.push_back(float((cx + r * p[0]) * p[2]));
            vw.push_back(float((cy + r * p[1]) * p[2]));
            w.push_back(float(p[2]));
        }
        starts = {0, 0};
        ends = {4, float(2 * kPi)};
        data.nu = data.nv = data.ku = data.kv = 2;
        data.uknots = data.vknots = knots.data();
        data.uknot_count = data.vknot_count = 4;
        data.uend = data.vend = 1;
        data.points = points.data();
        data.usegments = data.vsegments = kSegments;
        nurbs_trim& t = data.trim;
        t.loop_count = 2;
        t.loop_curve_counts = loops.data();
        t.curve_orders = orders.data();
        t.curve_knots = curve_knots.data();
        t.curve_starts = starts.data();
        t.curve_ends = ends.data();
        t.curve_point_counts = counts.data();
        t.curve_uw = uw.data();
        t.curve_vw = vw.data();
        t.curve_w = w.data();
    }
};

void BM_RationalGrid_Ours(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    // Messages are dropped so that printing them does not count in the timing.
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    RationalPatch patch;
    for (auto _ : state)
    {
        // A fresh mesh in each pass puts its construction, allocation and destruction inside the
        // measured time.
        kyvTrimesh mesh;
        mesh.tessellate_nurbs(patch.data);
        benchmark::DoNotOptimize(mesh.vertices);
    }
}
BENCHMARK(BM_RationalGrid_Ours)->Unit(benchmark::kMillisecond);

void BM_HoledSquare_Ours(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    HoledSquare face;
    int triangles = 0;
    for (auto _ : state)
    {
        kyvTrimesh mesh;
        mesh.tessellate_nurbs_adaptive(face.data, nullptr, nullptr);
        // Keeps the count of the last pass for the counter, which shows how fine a mesh the time
        // paid for.
        triangles = mesh.number_of_triangles;
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_HoledSquare_Ours)->Unit(benchmark::kMillisecond);

#ifdef NURBS_BENCH_OCCT
void BM_RationalGrid_OpenCascade(benchmark::State& state)
{
    bench_threads::Label(state, "Open CASCADE, 1 thread");
    TColgp_Array2OfPnt poles(1, kPoles, 1, kPoles);
    TColStd_Array2OfReal weights(1, kPoles, 1, kPoles);
    for (int i = 0; i < kPoles; ++i)
        for (int j = 0; j < kPoles; ++j)
        {
            // These arrays count from 1. Open CASCADE takes the poles unweighted with the weights
            // apart, unlike the premultiplied points of RationalPatch.
            poles(i + 1, j + 1) =
                gp_Pnt(double(i) / (kPoles - 1), double(j) / (kPoles - 1), pole_height(i, j));
            weights(i + 1, j + 1) = pole_weight(i, j);
        }
    const int interior = kPoles - kOrder;
    // Open CASCADE wants each distinct knot once with its multiplicity: 0, 0.2, 0.4, 0.6, 0.8, 1
    // with 4, 1, 1, 1, 1, 4. These add up to the same 12 knots that clamped_knots writes out.
    TColStd_Array1OfReal knots(1, interior + 2);
    TColStd_Array1OfInteger mults(1, interior + 2);
    for (int i = 0; i < interior + 2; ++i)
    {
        knots(i + 1) = double(i) / (interior + 1);
        mults(i + 1) = (i == 0 || i == interior + 1) ? kOrder : 1;
    }
    Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, weights, knots, knots, mults, mults, kOrder - 1, kOrder - 1);
    // 257 x 257 grid points, allocated before the loop so that only the evaluation is timed.
    std::vector<gp_Pnt> points((kSegments + 1) * (kSegments + 1));
    std::vector<gp_Dir> normals(points.size());
    for (auto _ : state)
    {
        size_t k = 0;
        for (int i = 0; i <= kSegments; ++i)
            for (int j = 0; j <= kSegments; ++j, ++k)
            {
                gp_Vec du, dv;
                surface->D1(double(j) / kSegments, double(i) / kSegments, points[k], du, dv);
                // Taking dv first makes the normal point opposite to du x dv, towards negative z
                // on this patch. gp_Dir throws on a vector of zero length, hence the length test
                // before it.
                gp_Vec n = dv.Crossed(du);
                if (n.Magnitude() > 1e-12)
                    normals[k] = gp_Dir(n);
            }
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_RationalGrid_OpenCascade)->Unit(benchmark::kMillisecond);

void BM_HoledSquare_OpenCascade(benchmark::State& state)
{
    bench_threads::Label(state, "Open CASCADE, 1 thread");
    BRepBuilderAPI_MakePolygon square(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0),
                                      gp_Pnt(0, 1, 0), true);
    // The default gp_Pln is the z = 0 plane, in which the square lies.
    BRepBuilderAPI_MakeFace maker(gp_Pln(), square.Wire());
    // The axis points down, so the circle runs clockwise seen from above, against the square's
    // direction, as a hole's wire must.
    gp_Circ circle(gp_Ax2(gp_Pnt(0.47, 0.52, 0), gp_Dir(0, 0, -1)), 0.23);
    maker.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire());
    const TopoDS_Face face = maker.Face();
    const double deflection = state.range(0) * 1e-6;
    // Debian's 7.6 headers for the triangulation record are incomplete, so its triangle count
    // is not read here; the deflections span coarse to fine.
    for (auto _ : state)
    {
        // The triangulation is stored on the shape itself. Without removing it, every pass after
        // the first would find a mesh that already meets the deflection and time almost nothing.
        BRepTools::Clean(face);
        // The deflection is absolute, not relative to edge size (false), and 0.05 is the angular
        // limit in radians.
        BRepMesh_IncrementalMesh mesh(face, deflection, false, 0.05);
        benchmark::DoNotOptimize(mesh.IsDone());
    }
}
// The arguments are millionths, giving deflections of 1e-6, 2e-5 and 4e-4.
BENCHMARK(BM_HoledSquare_OpenCascade)->Arg(1)->Arg(20)->Arg(400)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
