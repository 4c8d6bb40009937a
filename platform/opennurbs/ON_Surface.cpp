/*
 * Evaluates parametric surfaces (NURBS, planes, revolutions, sums of two curves) and samples them
 * into grid meshes. The kinds differ in how they supply breaks, derivatives and closed or singular
 * sides; EvNormal adds normals on top of Evaluate. ON_MeshSurface samples each span in as many
 * steps as the degree, then joins seams, pinches singular sides and last culls what collapsed.
 * That order matters, since pinching relies on the regular grid numbering that culling destroys.
 */
#include "platform/opennurbs/ON_Surface.h"

#include "platform/opennurbs/VectorMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace
{

using quorin::opennurbs::Add;
using quorin::opennurbs::Dot;
using quorin::opennurbs::IsFinite;
using quorin::opennurbs::Scale;
using quorin::opennurbs::Sub;

double Length(const ON_3dVector& v)
{
    return ON_Length3d(v.x, v.y, v.z);
}

bool IsFinite(const ON_SurfaceDerivatives& d)
{
    return IsFinite(d.point) && IsFinite(d.du) && IsFinite(d.dv) && IsFinite(d.duu) &&
           IsFinite(d.duv) && IsFinite(d.dvv);
}

ON_3dVector UnitCross(const ON_3dVector& a, const ON_3dVector& b)
{
    ON_3dVector n = ON_CrossProduct(a, b);
    ON_Unitize(n);
    return n;
}

// The evenly split interval, `count` parts.
std::vector<double> EvenBreaks(const ON_Interval& domain, int count)
{
    // An empty, reversed or NaN interval gives no breaks and so no spans. The last break is t1
    // itself, not a rounded sum, so equality tests against the domain end hold.
    const double t0 = domain.m_t[0], t1 = domain.m_t[1];
    if (!(t0 < t1) || !std::isfinite(t1 - t0))
        return {};
    std::vector<double> breaks(count + 1);
    for (int i = 0; i <= count; ++i)
        breaks[i] = i == count ? t1 : t0 + (t1 - t0) * i / count;
    return breaks;
}

} // namespace

int ON_Surface::SpanCount(int dir) const
{
    const auto breaks = SpanVector(dir);
    return breaks.empty() ? 0 : static_cast<int>(breaks.size()) - 1;
}

// Can return true with a zero normal, when the point evaluates but no direction is found, so true
// does not promise a unit vector. Ordinary points use the cross product of the first derivatives;
// degenerate ones on the domain boundary use a limit built from second derivatives.
bool ON_Surface::EvNormal(double u, double v, ON_3dPoint& point, ON_3dVector& normal) const
{
    normal = {};
    ON_SurfaceDerivatives d;
    if (!Evaluate(u, v, d))
        return false;
    point = d.point;
    const double lu = Length(d.du), lv = Length(d.dv);
    // Neither derivative may be negligible beside the other; two zero lengths fail too, as both
    // comparisons are strict. Scaling to unit length first keeps the product independent of how
    // fast the parameters run.
    if (lu > ON_SQRT_EPSILON * lv && lv > ON_SQRT_EPSILON * lu)
    {
        normal = UnitCross(Scale(d.du, 1.0 / lu), Scale(d.dv, 1.0 / lv));
        return true;
    }
    const ON_Interval ud = Domain(0), vd = Domain(1);
    const bool onBoundary = u == ud.m_t[0] || u == ud.m_t[1] || v == vd.m_t[0] || v == vd.m_t[1];
    if (onBoundary)
    {
        // The quadrant the limit is taken from: the one inside the domain.
        int q = 0;
        // Quadrant 1 is where both parameters grow. At the upper end of both domains q becomes 2
        // and then 3, giving a = b = -1, a step back into the domain. On a single edge the free
        // direction keeps +1.
        if (u == ud.m_t[0])
            q = q >= 3 ? 4 : 1;
        else if (u == ud.m_t[1])
            q = q >= 3 ? 3 : 2;
        if (v == vd.m_t[0])
            q = (q == 2 || q == 3) ? 2 : 1;
        else if (v == vd.m_t[1])
            q = (q == 2 || q == 3) ? 3 : 4;
        const double a = (q == 1 || q == 4) ? 1.0 : -1.0;
        const double b = (q == 1 || q == 2) ? 1.0 : -1.0;
        // A * C - B * B is the squared length of du x dv, so it vanishes for parallel derivatives
        // too. At the pole of a sphere with u as the angle, du is zero, so A is 0 and the limit is
        // used.
        const double A = Dot(d.du, d.du), B = Dot(d.du, d.dv), C = Dot(d.dv, d.dv);
        const bool jacobianFails =
            A <= C * ON_EPSILON || C <= A * ON_EPSILON ||
            std::fabs(A * C - B * B) <= std::max(A * C, B * B) * ON_SQRT_EPSILON;
        // Stepping by (a, b) off the edge changes du x dv at the rate du x (a duv + b dvv) + (a
        // duu + b duv) x dv. Where the product itself is zero, this first-order term gives the
        // direction it approaches.
        if (!jacobianFails)
            normal = UnitCross(d.du, d.dv);
        else
            normal = Add(ON_CrossProduct(d.du, Add(Scale(d.duv, a), Scale(d.dvv, b))),
                         ON_CrossProduct(Add(Scale(d.duu, a), Scale(d.duv, b)), d.dv));
        ON_Unitize(normal);
        return true;
    }
    // Inside the domain the plain product is retried with a looser ratio; failing that, the normal
    // stays zero.
    if (lu > ON_EPSILON * lv && lv > ON_EPSILON * lu)
        normal = UnitCross(Scale(d.du, 1.0 / lu), Scale(d.dv, 1.0 / lv));
    return true;
}

// NURBS surfaces

bool ON_NurbsSurface::HasMatchingCounts() const
{
    // Orders stop at 64 because Evaluate keeps its basis values in arrays of that length. Knots
    // number order + count - 2: order 4 with 7 control points needs 9.
    if (m_dim < 1 || m_dim > 3)
        return false;
    for (int dir = 0; dir < 2; ++dir)
        if (m_order[dir] < 2 || m_order[dir] > 64 || m_cv_count[dir] < m_order[dir] ||
            m_knot[dir].size() != std::size_t(m_order[dir] + m_cv_count[dir] - 2))
            return false;
    return m_cv.size() == std::size_t(m_cv_count[0]) * std::size_t(m_cv_count[1]) *
                              std::size_t(m_dim + (m_is_rat ? 1 : 0));
}

bool ON_NurbsSurface::IsConsistent() const
{
    return HasMatchingCounts() && ON_KnotsAreNonDecreasing(m_knot[0]) &&
           ON_KnotsAreNonDecreasing(m_knot[1]);
}

// The second index runs fastest and a weight comes last in its point. In a rational 3D surface
// with m_cv_count[1] = 5, CV(2, 1) begins at value (2 * 5 + 1) * 4 = 44. Indices are not checked.
const double* ON_NurbsSurface::CV(int i, int j) const
{
    const std::size_t stride = std::size_t(m_dim + (m_is_rat ? 1 : 0));
    return m_cv.data() + (std::size_t(i) * std::size_t(m_cv_count[1]) + std::size_t(j)) * stride;
}

ON_Interval ON_NurbsSurface::Domain(int dir) const
{
    dir &= 1;
    if (!HasMatchingCounts())
        return {};
    // The outer order - 2 knots at each end lie outside the domain: order 4 with 7 control points
    // runs from knot 2 to knot 6 of 0 to 8.
    return {{m_knot[dir][m_order[dir] - 2], m_knot[dir][m_cv_count[dir] - 1]}};
}

std::vector<double> ON_NurbsSurface::SpanVector(int dir) const
{
    dir &= 1;
    if (!IsConsistent())
        return {};
    return ON_NurbsSpanVector(m_order[dir], m_cv_count[dir], m_knot[dir]);
}

bool ON_NurbsSurface::Evaluate(double u, double v, ON_SurfaceDerivatives& out) const
{
    // Evaluated once per grid point: only the cheap checks here, the knots were checked when
    // the span vectors were made.
    if (!HasMatchingCounts())
        return false;
    // bu[k][i] holds the k-th derivative of the basis function that weighs control point su + i;
    // bv does the same for v.
    int su = 0, sv = 0;
    double bu[3][64], bv[3][64];
    if (!ON_EvaluateNurbsBasis(m_order[0], m_cv_count[0], m_knot[0].data(), u, su, bu) ||
        !ON_EvaluateNurbsBasis(m_order[1], m_cv_count[1], m_knot[1].data(), v, sv, bv))
        return false;
    const int stride = m_dim + (m_is_rat ? 1 : 0);
    // Homogeneous partial derivatives h[k][l] = d^(k+l) / du^k dv^l, k + l <= 2.
    double h[3][3][4] = {};
    for (int i = 0; i < m_order[0]; ++i)
        for (int j = 0; j < m_order[1]; ++j)
        {
            const double* cv = CV(su + i, sv + j);
            for (int k = 0; k < 3; ++k)
                for (int l = 0; k + l < 3; ++l)
                {
                    const double w = bu[k][i] * bv[l][j];
                    for (int c = 0; c < stride; ++c)
                        h[k][l][c] += w * cv[c];
                }
        }
    auto vec = [this](const double* p) {
        return ON_3dPoint{p[0], m_dim > 1 ? p[1] : 0.0, m_dim > 2 ? p[2] : 0.0};
    };
    if (!m_is_rat)
    {
        out = {vec(h[0][0]), vec(h[1][0]), vec(h[0][1]), vec(h[2][0]), vec(h[1][1]), vec(h[0][2])};
        return IsFinite(out);
    }
    const double w = h[0][0][m_dim];
    if (w == 0.0)
        return false;
    const double wu = h[1][0][m_dim], wv = h[0][1][m_dim];
    const double wuu = h[2][0][m_dim], wuv = h[1][1][m_dim], wvv = h[0][2][m_dim];
    const double r = 1.0 / w;
    // The quotient rule in steps, each line needing those above it: P = H / w, then P' = (H' - P
    // w') / w. With H = 4, w = 2, H' = 6 and w' = 1, P is 2 and P' is (6 - 2) / 2 = 2.
    out.point = Scale(vec(h[0][0]), r);
    out.du = Scale(Sub(vec(h[1][0]), Scale(out.point, wu)), r);
    out.dv = Scale(Sub(vec(h[0][1]), Scale(out.point, wv)), r);
    out.duu = Scale(Sub(Sub(vec(h[2][0]), Scale(out.du, 2 * wu)), Scale(out.point, wuu)), r);
    out.dvv = Scale(Sub(Sub(vec(h[0][2]), Scale(out.dv, 2 * wv)), Scale(out.point, wvv)), r);
    out.duv = Scale(
        Sub(Sub(Sub(vec(h[1][1]), Scale(out.du, wv)), Scale(out.dv, wu)), Scale(out.point, wuv)),
        r);
    return IsFinite(out);
}

// Clamped means the order - 1 knots at that end are equal; with non-decreasing knots, comparing
// the two ends of the run is enough. Sizes are not checked here, so callers run IsConsistent
// first.
bool ON_NurbsSurface::IsClamped(int dir, int end) const
{
    const auto& k = m_knot[dir];
    const int order = m_order[dir], count = m_cv_count[dir];
    return end == 0 ? k[0] == k[order - 2] : k[count - 1] == k[order + count - 3];
}

bool ON_NurbsSurface::IsPeriodic(int dir) const
{
    dir &= 1;
    if (!IsConsistent() || !ON_KnotsArePeriodic(m_order[dir], m_cv_count[dir], m_knot[dir]))
        return false;
    // Only the first row across the direction is compared: the writer this mirrors never
    // reset its row index, so later rows were never looked at.
    const int shift = m_cv_count[dir] - m_order[dir] + 1;
    // The last order - 1 control points must repeat the first ones: with order 4 and 7 points,
    // shift is 4, and 0, 1, 2 are compared with 4, 5, 6.
    for (int i = 0; i < m_order[dir] - 1; ++i)
    {
        const double* a = dir == 0 ? CV(i, 0) : CV(0, i);
        const double* b = dir == 0 ? CV(shift + i, 0) : CV(0, shift + i);
        if (!ON_PointsAreCoincident(m_dim, m_is_rat, a, b))
            return false;
    }
    return true;
}

// With both ends clamped, the first and last rows of control points define the edges, so closure
// is equality of those rows. Unclamped edge rows need not lie on the surface, which leaves
// periodicity as the test.
bool ON_NurbsSurface::IsClosed(int dir) const
{
    dir &= 1;
    if (!IsConsistent())
        return false;
    if (!IsClamped(dir, 0) || !IsClamped(dir, 1))
        return IsPeriodic(dir);
    const int stride = m_dim + (m_is_rat ? 1 : 0);
    const int last = m_cv_count[dir] - 1;
    const int across = m_cv_count[1 - dir];
    auto at = [&](int i, int j) { return dir == 0 ? CV(i, j) : CV(j, i); };
    // Stored values must agree within a tolerance that grows with their size. Rational points get
    // a second comparison, as one point can be stored with different weights.
    auto rowsEqual = [&](const double* a, const double* b)
    {
        bool stored = true;
        for (int c = 0; c < stride && stored; ++c)
        {
            const double tolerance =
                std::max(ON_ZERO_TOLERANCE,
                         (std::fabs(a[c]) + std::fabs(b[c])) * 2.27373675443232059478759765625e-13);
            stored = std::fabs(a[c] - b[c]) <= tolerance;
        }
        return stored || (m_is_rat && ON_PointsAreCoincident(m_dim, true, a, b));
    };
    if (!ON_PointsAreCoincident(m_dim, m_is_rat, at(0, 0), at(last, 0)) ||
        !ON_PointsAreCoincident(m_dim, m_is_rat, at(0, across - 1), at(last, across - 1)))
        return false;
    for (int j = 0; j < across; ++j)
        if (!rowsEqual(at(0, j), at(last, j)))
            return false;
    return true;
}

bool ON_NurbsSurface::IsSingular(int side) const
{
    if (!IsConsistent() || side < south || side > west)
        return false;
    // South and north are the ends of the second direction, west and east those of the first. A
    // side is singular when its control points all coincide, as at the tip of a cone; an unclamped
    // side is refused because its control points need not lie on the edge.
    const int dir = (side == south || side == north) ? 1 : 0;
    const int end = (side == south || side == west) ? 0 : 1;
    if (!IsClamped(dir, end))
        return false;
    const int fixed = end == 0 ? 0 : m_cv_count[dir] - 1;
    const int count = m_cv_count[1 - dir];
    auto at = [&](int k) { return dir == 1 ? CV(k, fixed) : CV(fixed, k); };
    for (int k = 1; k < count; ++k)
        if (!ON_PointsAreCoincident(m_dim, m_is_rat, at(0), at(k)))
            return false;
    return true;
}

// Plane surfaces

std::vector<double> ON_PlaneSurface::SpanVector(int dir) const
{
    return EvenBreaks(m_domain[dir & 1], 1);
}

// Maps each parameter linearly from its domain to the extent along its axis: domain [0, 2], extent
// [0, 10] and u = 1 give scale 5 and coordinate 5. A zero-length domain fails before the division.
bool ON_PlaneSurface::Evaluate(double u, double v, ON_SurfaceDerivatives& out) const
{
    double scale[2], at[2];
    const double params[2] = {u, v};
    for (int dir = 0; dir < 2; ++dir)
    {
        const ON_Interval& d = m_domain[dir];
        const ON_Interval& e = m_extents[dir];
        const double length = d.m_t[1] - d.m_t[0];
        if (!(length != 0.0))
            return false;
        scale[dir] = (e.m_t[1] - e.m_t[0]) / length;
        at[dir] = e.m_t[0] + (params[dir] - d.m_t[0]) * scale[dir];
    }
    out = {};
    out.point = Add(m_origin, Add(Scale(m_xaxis, at[0]), Scale(m_yaxis, at[1])));
    out.du = Scale(m_xaxis, scale[0]);
    out.dv = Scale(m_yaxis, scale[1]);
    return IsFinite(out);
}

// Surfaces of revolution

bool ON_RevSurface::IsFullTurn() const
{
    return std::fabs(m_angle.m_t[1] - m_angle.m_t[0]) >= 2.0 * std::numbers::pi - ON_ZERO_TOLERANCE;
}

// One span up to 90 degrees, two up to 180, four beyond: 120 degrees gives 2 and 270 gives 4. The
// slack in `quarter` keeps a slightly rounded 90 degrees in the first class.
int ON_RevSurface::AngleSpanCount() const
{
    const double length = std::fabs(m_angle.m_t[1] - m_angle.m_t[0]);
    const double quarter = (0.5 + ON_SQRT_EPSILON) * std::numbers::pi;
    return length <= quarter ? 1 : length <= 2.0 * quarter ? 2 : 4;
}

// The angle is the first parameter unless m_bTransposed swaps the two. m_t is the parameter range
// for the angle, m_angle the radians it maps to.
ON_Interval ON_RevSurface::Domain(int dir) const
{
    const bool angleDir = (dir & 1) == (m_bTransposed ? 1 : 0);
    if (angleDir)
        return m_t;
    return m_curve ? m_curve->Domain() : ON_Interval{};
}

// Degree 2 makes the grid split each angle span in two, so a full turn of 4 spans takes 8 steps of
// 45 degrees.
int ON_RevSurface::Degree(int dir) const
{
    const bool angleDir = (dir & 1) == (m_bTransposed ? 1 : 0);
    if (angleDir)
        return 2;
    return m_curve ? m_curve->Degree() : 0;
}

std::vector<double> ON_RevSurface::SpanVector(int dir) const
{
    const bool angleDir = (dir & 1) == (m_bTransposed ? 1 : 0);
    if (angleDir)
        return EvenBreaks(m_t, AngleSpanCount());
    return m_curve ? m_curve->SpanVector() : std::vector<double>{};
}

// Evaluates the curve at t and turns the result about the axis by the angle s maps to. It fails
// without a curve, with a zero-length m_t, or when the axis cannot be unitized.
bool ON_RevSurface::Evaluate(double u, double v, ON_SurfaceDerivatives& out) const
{
    if (!m_curve)
        return false;
    const double s = m_bTransposed ? v : u;
    const double t = m_bTransposed ? u : v;
    const double length = m_t.m_t[1] - m_t.m_t[0];
    ON_3dVector axis = Sub(m_axis_to, m_axis_from);
    if (!(length != 0.0) || !ON_Unitize(axis))
        return false;
    ON_CurveDerivatives c;
    if (!m_curve->Evaluate(t, c))
        return false;
    // k is radians per unit of s, so each derivative by s brings in one factor: k for ds and dst,
    // k * k for dss.
    const double k = (m_angle.m_t[1] - m_angle.m_t[0]) / length;
    const double a = m_angle.m_t[0] + (s - m_t.m_t[0]) * k;
    const double ca = std::cos(a), sa = std::sin(a);
    // The rotation by a about the axis and its first two derivatives by a, applied to vectors.
    auto rotate = [&](const ON_3dVector& w, int order)
    {
        // Rodrigues' formula, w cos a + (axis x w) sin a + axis (axis . w)(1 - cos a), with the
        // other cases differentiating it term by term. It needs the unit axis made above.
        const ON_3dVector across = ON_CrossProduct(axis, w);
        const ON_3dVector along = Scale(axis, Dot(axis, w));
        switch (order)
        {
        case 0:
            return Add(Add(Scale(w, ca), Scale(across, sa)), Scale(along, 1.0 - ca));
        case 1:
            return Add(Add(Scale(w, -sa), Scale(across, ca)), Scale(along, sa));
        default:
            return Add(Add(Scale(w, -ca), Scale(across, -sa)), Scale(along, ca));
        }
    };
    // The point is rotated relative to m_axis_from and moved back; derivatives are directions and
    // need no such shift.
    const ON_3dVector radial = Sub(c.point, m_axis_from);
    const ON_3dPoint point = Add(m_axis_from, rotate(radial, 0));
    const ON_3dVector ds = Scale(rotate(radial, 1), k);
    const ON_3dVector dss = Scale(rotate(radial, 2), k * k);
    const ON_3dVector dt = rotate(c.d1, 0);
    const ON_3dVector dtt = rotate(c.d2, 0);
    const ON_3dVector dst = Scale(rotate(c.d1, 1), k);
    if (m_bTransposed)
        out = {point, dt, ds, dtt, dst, dss};
    else
        out = {point, ds, dt, dss, dst, dtt};
    return IsFinite(out);
}

bool ON_RevSurface::IsClosed(int dir) const
{
    const bool angleDir = (dir & 1) == (m_bTransposed ? 1 : 0);
    if (angleDir)
        return IsFullTurn();
    return m_curve && m_curve->IsClosed();
}

bool ON_RevSurface::IsPeriodic(int dir) const
{
    const bool angleDir = (dir & 1) == (m_bTransposed ? 1 : 0);
    if (angleDir)
        return IsFullTurn();
    return m_curve && m_curve->IsPeriodic();
}

// The curve parameter runs along v, or along u when transposed, so just the sides at its two ends
// can shrink to a point. One does when that curve end coincides with its projection onto the axis.
bool ON_RevSurface::IsSingular(int side) const
{
    if (!m_curve)
        return false;
    const int start = m_bTransposed ? west : south;
    const int end = m_bTransposed ? east : north;
    if (side != start && side != end)
        return false;
    const ON_Interval domain = m_curve->Domain();
    ON_3dPoint p;
    if (!m_curve->PointAt(domain.m_t[side == start ? 0 : 1], p))
        return false;
    ON_3dVector axis = Sub(m_axis_to, m_axis_from);
    if (!ON_Unitize(axis))
        return false;
    const ON_3dPoint onAxis = Add(m_axis_from, Scale(axis, Dot(axis, Sub(p, m_axis_from))));
    return ON_PointsAreCoincident(p, onAxis);
}

// Sum surfaces

ON_Interval ON_SumSurface::Domain(int dir) const
{
    const auto& curve = m_curve[dir & 1];
    return curve ? curve->Domain() : ON_Interval{};
}

int ON_SumSurface::Degree(int dir) const
{
    const auto& curve = m_curve[dir & 1];
    return curve ? curve->Degree() : 0;
}

std::vector<double> ON_SumSurface::SpanVector(int dir) const
{
    const auto& curve = m_curve[dir & 1];
    return curve ? curve->SpanVector() : std::vector<double>{};
}

bool ON_SumSurface::Evaluate(double u, double v, ON_SurfaceDerivatives& out) const
{
    ON_CurveDerivatives a, b;
    if (!m_curve[0] || !m_curve[1] || !m_curve[0]->Evaluate(u, a) || !m_curve[1]->Evaluate(v, b))
        return false;
    // The point is a term in u plus a term in v, so the mixed derivative is zero and each curve's
    // own derivatives pass through unchanged.
    out = {Add(m_basepoint, Add(a.point, b.point)), a.d1, b.d1, a.d2, {}, b.d2};
    return IsFinite(out);
}

bool ON_SumSurface::IsClosed(int dir) const
{
    const auto& curve = m_curve[dir & 1];
    return curve && curve->IsClosed();
}

bool ON_SumSurface::IsPeriodic(int dir) const
{
    const auto& curve = m_curve[dir & 1];
    return curve && curve->IsPeriodic();
}

// The grid mesh

namespace
{

// Removes faces that collapsed when sides were pinched and the vertices no face uses.
void CullUnusedVertices(ON_Mesh& mesh)
{
    // Repairs or drops faces, marks the vertices still named, then compacts and renumbers. Besides
    // m_V just m_N, m_T and m_S are compacted, the per-vertex arrays ON_MeshSurface fills.
    const int vertexCount = mesh.VertexCount();
    // Vertices at equal float coordinates are one point of the surface.
    std::vector<int> topo(vertexCount);
    // Exact float comparison is enough for seams and pinched sides, whose vertices were given
    // copies of the same coordinates.
    std::map<std::tuple<float, float, float>, int> first;
    for (int i = 0; i < vertexCount; ++i)
    {
        const ON_3fPoint& p = mesh.m_V[i];
        topo[i] = first.try_emplace({p.x, p.y, p.z}, i).first->second;
    }
    std::vector<ON_MeshFace> kept;
    kept.reserve(mesh.m_F.size());
    for (const ON_MeshFace& face : mesh.m_F)
    {
        const int n = face.IsTriangle() ? 3 : 4;
        bool inRange = true;
        for (int c = 0; c < n; ++c)
            inRange = inRange && face.vi[c] >= 0 && face.vi[c] < vertexCount;
        if (!inRange)
            continue;
        // Corners whose point repeats the next one's are dropped.
        int corners[4];
        // For {A, B, C, D} with D at the point of C, C is dropped and A, B, D remain, stored below
        // as {A, B, D, D}. Fewer than three corners, or a point met twice, discards the face.
        int m = 0;
        for (int c = 0; c < n; ++c)
            if (topo[face.vi[c]] != topo[face.vi[(c + 1) % n]])
                corners[m++] = face.vi[c];
        bool distinct = m >= 3;
        for (int a = 0; a < m && distinct; ++a)
            for (int b = a + 1; b < m; ++b)
                distinct = distinct && topo[corners[a]] != topo[corners[b]];
        if (!distinct)
            continue;
        ON_MeshFace repaired;
        for (int c = 0; c < 4; ++c)
            repaired.vi[c] = corners[std::min(c, m - 1)];
        kept.push_back(repaired);
    }
    mesh.m_F = std::move(kept);

    std::vector<int> newIndex(vertexCount, -1);
    for (const ON_MeshFace& face : mesh.m_F)
        for (int corner : face.vi)
            newIndex[corner] = 0;
    int next = 0;
    // next never passes i, so moving entries down in place cannot overwrite one still to be read.
    for (int i = 0; i < vertexCount; ++i)
        if (newIndex[i] == 0)
        {
            newIndex[i] = next;
            mesh.m_V[next] = mesh.m_V[i];
            if (mesh.m_N.size() == std::size_t(vertexCount))
                mesh.m_N[next] = mesh.m_N[i];
            if (mesh.m_T.size() == std::size_t(vertexCount))
                mesh.m_T[next] = mesh.m_T[i];
            if (mesh.m_S.size() == std::size_t(vertexCount))
                mesh.m_S[next] = mesh.m_S[i];
            ++next;
        }
    for (ON_MeshFace& face : mesh.m_F)
        for (int& corner : face.vi)
            corner = newIndex[corner];
    const auto resize = [next, vertexCount](auto& array)
    {
        if (array.size() == std::size_t(vertexCount))
            array.resize(next);
    };
    resize(mesh.m_N);
    resize(mesh.m_T);
    resize(mesh.m_S);
    mesh.m_V.resize(next);
}

// How to walk one side of the grid: j0 and step go through its faces, vstart and vstep through its
// vertices. c0 and c1 are the corners opposite the side, which each face keeps, and faces counts
// the quads, one fewer than the vertices.
struct PinchedSide
{
    int side;
    int j0, step, vstart, vstep, c0, c1;
    int faces;
};

} // namespace

// Predicts the vertex count of ON_MeshSurface and a work figure that multiplies it by (du + 1) *
// (dv + 1). Degrees 3 and 3 with 2 and 3 spans make 7 * 10 = 70 vertices and work 70 * 16 = 1120.
ON_SurfaceGridSize ON_MeshSurfaceGridSize(const ON_Surface& surface)
{
    const long long du = surface.Degree(0), dv = surface.Degree(1);
    const long long nu = surface.SpanCount(0), nv = surface.SpanCount(1);
    if (du < 1 || dv < 1 || nu < 1 || nv < 1)
        return {};
    // Spans and degrees are each below 2^31, so the sides fit; the products are kept from
    // overflowing by saturating at a count no grid reaches.
    constexpr long long kSaturated = 1LL << 62;
    const long long sideU = nu * du + 1, sideV = nv * dv + 1;
    ON_SurfaceGridSize size;
    size.vertices = sideU > kSaturated / sideV ? kSaturated : sideU * sideV;
    const long long weighed = (du + 1) * (dv + 1);
    size.work = size.vertices > kSaturated / weighed ? kSaturated : size.vertices * weighed;
    return size;
}

std::unique_ptr<ON_Mesh> ON_MeshSurface(const ON_Surface& surface)
{
    const int du = surface.Degree(0), dv = surface.Degree(1);
    if (du < 1 || dv < 1)
        return nullptr;
    const std::vector<double> s = surface.SpanVector(0), t = surface.SpanVector(1);
    if (s.size() < 2 || t.size() < 2)
        return nullptr;
    // Kept in 64 bits so the limits are tested before narrowing; once each side is known to fit an
    // int, their product cannot overflow.
    const long long nu = static_cast<long long>(s.size()) - 1;
    const long long nv = static_cast<long long>(t.size()) - 1;
    // Counts come from the file: a small one can describe a grid no index can address.
    if (nu * du >= INT_MAX || nv * dv >= INT_MAX || (nu * du + 1) * (nv * dv + 1) > INT_MAX)
        return nullptr;
    const int Fu = static_cast<int>(nu * du), Fv = static_cast<int>(nv * dv);
    const int Nu = Fu + 1, Nv = Fv + 1;
    const std::size_t vertexCount = std::size_t(Nu) * std::size_t(Nv);

    auto mesh = std::make_unique<ON_Mesh>();
    mesh->m_V.reserve(vertexCount);
    mesh->m_N.reserve(vertexCount);
    mesh->m_T.reserve(vertexCount);
    mesh->m_S.reserve(vertexCount);
    mesh->m_F.reserve(std::size_t(Fu) * std::size_t(Fv));
    mesh->m_srf_domain[0] = {{s.front(), s.back()}};
    mesh->m_srf_domain[1] = {{t.front(), t.back()}};

    // Exactly 1.0 at the end of a span makes the parameter equal the break itself, which
    // EvNormal's boundary tests and the comparisons with s.back() and t.back() depend on.
    auto fraction = [](int j, int d) { return j == d ? 1.0 : j * (1.0 / d); };
    int iu = 0;
    // A break shared by two spans is sampled once, as later spans start at j = 1. Degree 2 over 4
    // spans gives 3 + 2 + 2 + 2 = 9 rows, which is Nu.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        for (int j = i == 0 ? 0 : 1; j <= du; ++j, ++iu)
        {
            const double a = fraction(j, du);
            const double u = (1.0 - a) * s[i] + a * s[i + 1];
            const float tu =
                u == s.back() ? 1.0f : static_cast<float>((u - s[0]) / (s.back() - s[0]));
            int iv = 0;
            for (std::size_t k = 0; k + 1 < t.size(); ++k)
                for (int n = k == 0 ? 0 : 1; n <= dv; ++n, ++iv)
                {
                    const double b = fraction(n, dv);
                    const double v = (1.0 - b) * t[k] + b * t[k + 1];
                    ON_3dPoint p;
                    ON_3dVector normal;
                    if (!surface.EvNormal(u, v, p, normal))
                        return nullptr;
                    const ON_3fPoint fp{static_cast<float>(p.x), static_cast<float>(p.y),
                                        static_cast<float>(p.z)};
                    if (!std::isfinite(fp.x) || !std::isfinite(fp.y) || !std::isfinite(fp.z))
                        return nullptr;
                    mesh->m_V.push_back(fp);
                    mesh->m_N.push_back({static_cast<float>(normal.x), static_cast<float>(normal.y),
                                         static_cast<float>(normal.z)});
                    const float tv =
                        v == t.back() ? 1.0f : static_cast<float>((v - t[0]) / (t.back() - t[0]));
                    mesh->m_T.push_back({tu, tv});
                    mesh->m_S.push_back({u, v});
                    if (iu > 0 && iv > 0)
                    {
                        // Vertex (i, j) sits at i * Nv + j, and the one just pushed is the highest
                        // of the four, so all exist. Corners turn in the sense of du x dv. Faces
                        // come out numbered (iu - 1) * Fv + (iv - 1), which the pinching below
                        // relies on.
                        ON_MeshFace face;
                        face.vi[0] = (iu - 1) * Nv + (iv - 1);
                        face.vi[1] = iu * Nv + (iv - 1);
                        face.vi[2] = iu * Nv + iv;
                        face.vi[3] = (iu - 1) * Nv + iv;
                        mesh->m_F.push_back(face);
                    }
                }
        }

    // Seams: the first row takes the coordinates of the last, the normal too when periodic.
    auto V = [Nv](int i, int j) { return std::size_t(i) * std::size_t(Nv) + std::size_t(j); };
    // Seam vertices stay separate, so texture coordinates can be 0 on one row and 1 on the other.
    // A closed surface that is not periodic may crease at the seam, so there each row keeps its
    // own normal.
    for (int dir = 0; dir < 2; ++dir)
    {
        if (!surface.IsClosed(dir))
            continue;
        const bool periodic = surface.IsPeriodic(dir);
        const int count = dir == 0 ? Nv : Nu;
        for (int k = 0; k < count; ++k)
        {
            const std::size_t to = dir == 0 ? V(0, k) : V(k, 0);
            const std::size_t from = dir == 0 ? V(Nu - 1, k) : V(k, Nv - 1);
            mesh->m_V[to] = mesh->m_V[from];
            if (periodic)
                mesh->m_N[to] = mesh->m_N[from];
        }
    }

    // Singular sides: each quad along the side becomes a triangle whose apex is a vertex of
    // the side, and every vertex of the side takes the coordinates of its first.
    const PinchedSide sides[4] = {
        {ON_Surface::south, 0, Fv, 0, Nv, 2, 3, Fu},
        {ON_Surface::east, Fv * (Fu - 1), 1, Nv * (Nu - 1), 1, 3, 0, Fv},
        {ON_Surface::north, Fv - 1, Fv, Nv - 1, Nv, 0, 1, Fu},
        {ON_Surface::west, 0, 1, 0, 1, 1, 2, Fv},
    };
    bool pinched = false;
    for (const PinchedSide& side : sides)
    {
        if (!surface.IsSingular(side.side))
            continue;
        pinched = true;
        const ON_3fPoint p = mesh->m_V[side.vstart];
        const long long k = side.j0 + static_cast<long long>(side.faces) * side.step;
        long long j = side.j0;
        long long vi = side.vstart;
        for (; j < k; j += side.step, vi += side.vstep)
        {
            ON_MeshFace& face = mesh->m_F[j];
            // Both candidates are side vertices of this quad and end up at p, so the choice
            // affects the normal and texture coordinates at the tip, not its position.
            const int apex = static_cast<int>(j < k / 2 ? vi : vi + side.vstep);
            // The copy keeps corners readable while they are replaced: for east, vi[0] takes old
            // corner 3 before vi[1] takes old corner 0.
            const ON_MeshFace old = face;
            face.vi[0] = old.vi[side.c0];
            face.vi[1] = old.vi[side.c1];
            face.vi[2] = face.vi[3] = apex;
            mesh->m_V[vi] = p;
        }
        // A side has one vertex more than it has faces, and the loop stops just before it.
        mesh->m_V[vi] = p;
    }
    if (pinched)
        CullUnusedVertices(*mesh);
    return mesh;
}
