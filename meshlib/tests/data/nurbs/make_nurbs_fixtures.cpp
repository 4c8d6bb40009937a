// Writes the NURBS fixtures of the mesh library's tests with Open CASCADE: surfaces with points
// and first derivatives at chosen parameters, and trimmed faces of the unit square with their
// areas. Built and run by make_nurbs_fixtures.sh; the tests only read the text files.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Each knot is repeated by its multiplicity: knots 0, 0.5, 1 with multiplicities 4, 1, 4 become 0
// 0 0 0 0.5 1 1 1 1. Those nine values match 5 poles plus order 4, the count a reader expects.
std::vector<double> flat_knots(const TColStd_Array1OfReal& knots,
                               const TColStd_Array1OfInteger& mults)
{
    std::vector<double> out;
    for (int i = knots.Lower(); i <= knots.Upper(); ++i)
        for (int m = 0; m < mults(i); ++m)
            out.push_back(knots(i));
    return out;
}

// The file holds order and flat knots per direction, the range, the poles, the weights and then
// the samples, in that sequence. The range is written as passed in, even where it is wider than
// the surface's domain.
void write_surface(const char* name, const Handle(Geom_BSplineSurface) & s, double ustart,
                   double uend, double vstart, double vend, bool rational)
{
    FILE* f = std::fopen(name, "w");
    const int nu = s->NbUPoles(), nv = s->NbVPoles();
    TColStd_Array1OfReal uk(1, s->NbUKnots()), vk(1, s->NbVKnots());
    TColStd_Array1OfInteger um(1, s->NbUKnots()), vm(1, s->NbVKnots());
    s->UKnots(uk);
    s->VKnots(vk);
    s->UMultiplicities(um);
    s->VMultiplicities(vm);
    std::vector<double> U = flat_knots(uk, um), V = flat_knots(vk, vm);
    // The second number is the order, one more than the degree, so a bicubic surface writes 4.
    // Seventeen significant digits let a double survive the trip through text unchanged.
    std::fprintf(f, "u %d %d\n", nu, s->UDegree() + 1);
    for (double k : U)
        std::fprintf(f, "%.17g ", k);
    std::fprintf(f, "\nv %d %d\n", nv, s->VDegree() + 1);
    for (double k : V)
        std::fprintf(f, "%.17g ", k);
    std::fprintf(f, "\nrange %.17g %.17g %.17g %.17g\n", ustart, uend, vstart, vend);
    std::fprintf(f, "points\n");
    // The u index runs fastest, and the weights below follow the same order, so the n-th weight
    // belongs to the n-th point.
    for (int j = 1; j <= nv; ++j)
        for (int i = 1; i <= nu; ++i)
        {
            const gp_Pnt p = s->Pole(i, j);
            const double w = s->Weight(i, j);
            // Points are homogeneous, already multiplied by their weight. A surface without
            // weights has weight 1 at each pole, so its points come out unscaled.
            std::fprintf(f, "%.17g %.17g %.17g\n", p.X() * w, p.Y() * w, p.Z() * w);
        }
    std::fprintf(f, "weights %d\n", rational ? nu * nv : 0);
    if (rational)
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i)
                std::fprintf(f, "%.17g\n", s->Weight(i, j));
    // Points and derivatives on an 8 x 8 grid over the rectangle the tessellator uses (the range
    // clipped to the knots), where the surface is defined.
    double u0 = std::max(ustart, U.front()), u1 = std::min(uend, U.back());
    double v0 = std::max(vstart, V.front()), v1 = std::min(vend, V.back());
    double a, b, c, d;
    // These are the bounds of the domain, which can be narrower than the first and last knot when
    // the end knots are not fully repeated.
    s->Bounds(a, b, c, d);
    // The rows are collected first because their count is printed ahead of them and is known only
    // after points outside the domain are skipped.
    std::vector<std::vector<double>> rows;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
        {
            // Parameters are computed in float, and the minimum stops rounding from stepping past
            // the end. Eight steps include both ends, so there are at most 9 x 9 samples, with u
            // running fastest.
            const float fu = std::fmin(float(u0) + (float(u1) - float(u0)) / 8 * j, float(u1));
            const float fv = std::fmin(float(v0) + (float(v1) - float(v0)) / 8 * i, float(v1));
            // For the range 0 to 7 on a surface defined on [2, 5], the step is 0.875 and only
            // 2.625, 3.5 and 4.375 remain per direction, nine samples in all. An end that rounds
            // up in float is dropped too: float(M_PI / 2) lies just above M_PI / 2.
            if (fu < a || fu > b || fv < c || fv > d)
                continue;
            gp_Pnt p;
            gp_Vec du, dv;
            s->D1(fu, fv, p, du, dv);
            rows.push_back(
                {fu, fv, p.X(), p.Y(), p.Z(), du.X(), du.Y(), du.Z(), dv.X(), dv.Y(), dv.Z()});
        }
    std::fprintf(f, "samples %zu\n", rows.size());
    for (const auto& r : rows)
    {
        for (double x : r)
            std::fprintf(f, "%.17g ", x);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

// Builds a surface whose poles are spread evenly over the unit square, with z taken from `height`
// at the 1-based pole indices. Both pole counts must be at least 2, since the spacing divides by
// the count minus one, and each multiplicity list must be as long as its knot list.
Handle(Geom_BSplineSurface)
    make_surface(int nu, int nv, int du, int dv, const std::vector<double>& uknots,
                 const std::vector<int>& umults, const std::vector<double>& vknots,
                 const std::vector<int>& vmults, double (*height)(int, int),
                 double (*weight)(int, int), bool collapse = false)
{
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j)
        {
            double x = double(i - 1) / (nu - 1), y = double(j - 1) / (nv - 1);
            if (collapse && j == 1)
                x = 0.5; // the whole first row of poles at one point
            poles(i, j) = gp_Pnt(x, y, height(i, j));
            weights(i, j) = weight ? weight(i, j) : 1.0;
        }
    TColStd_Array1OfReal uk(1, int(uknots.size())), vk(1, int(vknots.size()));
    TColStd_Array1OfInteger um(1, int(umults.size())), vm(1, int(vmults.size()));
    for (size_t k = 0; k < uknots.size(); ++k)
        uk(int(k) + 1) = uknots[k], um(int(k) + 1) = umults[k];
    for (size_t k = 0; k < vknots.size(); ++k)
        vk(int(k) + 1) = vknots[k], vm(int(k) + 1) = vmults[k];
    // A null `weight` selects the constructor without weights, which gives a polynomial surface.
    if (weight)
        return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, du, dv);
    return new Geom_BSplineSurface(poles, uk, vk, um, vm, du, dv);
}

double flat(int, int)
{
    return 0;
}
// On 2 x 2 poles this gives the plane z = 0.3 + 0.2 x + 0.1 y, so the derivatives are the same
// everywhere: (1, 0, 0.2) and (0, 1, 0.1).
double tilt(int i, int j)
{
    return 0.2 * i + 0.1 * j;
}
// The heights are not symmetric in i and j: hills(1, 2) is about -0.066 and hills(2, 1) about
// 0.096. Swapping the two directions therefore changes the surface.
double hills(int i, int j)
{
    return 0.3 * std::sin(1.3 * i) * std::cos(0.9 * j);
}

// Trimming curves in the format the tests read: order, points, range, knots, then the
// homogeneous control points (u w, v w, w).
void write_curve(FILE* f, const Handle(Geom2d_BSplineCurve) & c)
{
    TColStd_Array1OfReal k(1, c->NbKnots());
    TColStd_Array1OfInteger m(1, c->NbKnots());
    c->Knots(k);
    c->Multiplicities(m);
    std::vector<double> K = flat_knots(k, m);
    std::fprintf(f, "curve %d %d %.17g %.17g\n", c->Degree() + 1, c->NbPoles(), c->FirstParameter(),
                 c->LastParameter());
    for (double x : K)
        std::fprintf(f, "%.17g ", x);
    std::fprintf(f, "\n");
    for (int i = 1; i <= c->NbPoles(); ++i)
    {
        const double w = c->Weight(i);
        std::fprintf(f, "%.17g %.17g %.17g\n", c->Pole(i).X() * w, c->Pole(i).Y() * w, w);
    }
}

// The first corner is repeated to close the loop, hence 5 points and 7 knots at order 2. Each side
// takes one unit of parameter: 1.5 is (1, 0.5), halfway up the right side.
void write_square(FILE* f)
{
    // The unit square, counter-clockwise, as one degree-1 curve through its corners.
    std::fprintf(f, "loop 1\ncurve 2 5 0 4\n0 0 1 2 3 4 4\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n0 0 1\n");
}

struct Hole
{
    double x, y, r;
};

// The area comes from an Open CASCADE face, while the loops are written separately from the same
// hole data, so both must describe one shape. Holes have to lie inside the square and apart from
// each other for that face to be valid.
void write_face(const char* name, const std::vector<Hole>& holes)
{
    gp_Pln plane;
    BRepBuilderAPI_MakePolygon square(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0),
                                      gp_Pnt(0, 1, 0), true);
    BRepBuilderAPI_MakeFace face(plane, square.Wire());
    for (const Hole& h : holes)
    {
        // The axis points down, so this circle runs clockwise seen from above, against the
        // square's counter-clockwise wire. That makes it a hole, and its area is subtracted.
        gp_Circ circle(gp_Ax2(gp_Pnt(h.x, h.y, 0), gp_Dir(0, 0, -1)), h.r);
        face.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire());
    }
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face.Face(), props);
    FILE* f = std::fopen(name, "w");
    // Mass is the surface area here. For one hole of radius 0.23 it is 1 - pi * 0.0529, about
    // 0.8338. The loop count includes the square.
    std::fprintf(f, "area %.17g\nloops %zu\n", props.Mass(), holes.size() + 1);
    write_square(f);
    for (const Hole& h : holes)
    {
        // This circle runs counter-clockwise, the same way as the written square and opposite to
        // the face's edge above. The direction of a loop in the file therefore does not tell a
        // hole from the outline.
        Handle(Geom2d_Circle) c =
            new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(h.x, h.y), gp_Dir2d(1, 0)), h.r);
        Handle(Geom2d_TrimmedCurve) whole = new Geom2d_TrimmedCurve(c, 0, 2 * M_PI);
        std::fprintf(f, "loop 1\n");
        write_curve(f, Geom2dConvert::CurveToBSplineCurve(whole));
    }
    std::fclose(f);
}
} // namespace

int main()
{
    write_surface("bilinear.txt",
                  make_surface(2, 2, 1, 1, {0, 1}, {2, 2}, {0, 1}, {2, 2}, tilt, nullptr), 0, 1, 0,
                  1, false);
    // Multiplicities must add up to poles + degree + 1: 4+1+1+4 = 10 = 6+3+1 in u and 4+1+4 = 9 =
    // 5+3+1 in v. Change a pole count and its knots together.
    write_surface("bicubic.txt",
                  make_surface(6, 5, 3, 3, {0, 1.0 / 3, 2.0 / 3, 1}, {4, 1, 1, 4}, {0, 0.5, 1},
                               {4, 1, 4}, hills, nullptr),
                  0, 1, 0, 1, false);
    // The tube of radius 1 circles the z axis at distance 3. The patch covers a quarter turn in u
    // and the whole tube in v; its circular arcs need a rational surface to be exact.
    Handle(Geom_ToroidalSurface) torus = new Geom_ToroidalSurface(gp_Ax3(), 3, 1);
    Handle(Geom_RectangularTrimmedSurface) quarter =
        new Geom_RectangularTrimmedSurface(torus, 0, M_PI / 2, 0, 2 * M_PI);
    Handle(Geom_BSplineSurface) rational = GeomConvert::SurfaceToBSplineSurface(quarter);
    double a, b, c, d;
    rational->Bounds(a, b, c, d);
    write_surface("torus.txt", rational, a, b, c, d, true);
    // Knots 0, 1, ..., 7 with single multiplicity: defined on [2, 5] only, while the range the
    // tests give starts at the first knot.
    write_surface("unclamped.txt",
                  make_surface(5, 5, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1, 1},
                               {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1, 1}, hills, nullptr),
                  0, 7, 0, 7, false);
    write_surface("collapsed.txt",
                  make_surface(4, 4, 3, 3, {0, 1}, {4, 4}, {0, 1}, {4, 4}, hills, nullptr, true), 0,
                  1, 0, 1, false);
    write_face("hole.txt", {{0.47, 0.52, 0.23}});
    write_face("two_holes.txt", {{0.3, 0.3, 0.15}, {0.7, 0.65, 0.2}});
    // The circle's lowest and highest points are at exactly 0.25 and 0.75, so a grid of 4 or 8
    // equal rows has row edges that just touch it.
    write_face("hole_on_rows.txt", {{0.5, 0.5, 0.25}});
    return 0;
}
