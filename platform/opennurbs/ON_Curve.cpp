/*
 * Evaluates NURBS, line, arc, polyline and composite curves with their first two derivatives, and
 * finds their break points and whether they close. A NURBS curve checks its counts, gets basis
 * weights for one span and sums the control points under them; a composite curve maps the
 * parameter into one segment's own domain, delegates, and rescales the derivatives. Closure tests
 * mostly sample points through the virtual Evaluate and compare them with the shared coincidence
 * tolerance. The objects cache nothing, so edits to the public fields take effect at the next
 * call. SpanVector checks the order of knots or parameters, while Evaluate leaves that out to stay
 * cheap.
 */
#include "platform/opennurbs/ON_Curve.h"

#include "platform/opennurbs/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

using quorin::opennurbs::Add;
using quorin::opennurbs::Dot;
using quorin::opennurbs::IsFinite;
using quorin::opennurbs::Scale;
using quorin::opennurbs::Sub;

constexpr int kMaxOrder = 64;
constexpr double kRelativeCoincidence = 2.27373675443232059478759765625e-13;

bool IsFinite(const ON_CurveDerivatives& d)
{
    return IsFinite(d.point) && IsFinite(d.d1) && IsFinite(d.d2);
}

bool CoordinatesCoincide(double a, double b)
{
    // The absolute limit serves values near zero, the relative one large values: at 1e6 the second
    // allows about 4.5e-7, far above the first. A NaN coordinate coincides with nothing.
    const double d = std::fabs(a - b);
    return d <= ON_ZERO_TOLERANCE || d <= (std::fabs(a) + std::fabs(b)) * kRelativeCoincidence;
}

// The index of the interval [breaks[i], breaks[i+1]) holding t, from the right; the first or
// last interval for parameters outside.
std::size_t IntervalFromRight(const std::vector<double>& breaks, double t)
{
    const auto it = std::upper_bound(breaks.begin(), breaks.end(), t);
    // Needs at least two breaks, or the unsigned subtraction wraps around.
    const std::size_t last = breaks.size() - 2;
    if (it == breaks.begin())
        return 0;
    // With breaks 0, 1, 2, t = 1 gives interval 1, and t = 2 is held back to interval 1 rather
    // than running past the end.
    return std::min<std::size_t>(static_cast<std::size_t>(it - breaks.begin()) - 1, last);
}

bool StrictlyIncreasing(const std::vector<double>& values)
{
    // The negated comparison rejects NaN as well as equal neighbours.
    for (std::size_t i = 1; i < values.size(); ++i)
        if (!(values[i] > values[i - 1]))
            return false;
    return true;
}

} // namespace

bool ON_KnotsArePeriodic(int order, int cvCount, const std::vector<double>& knot)
{
    // Reads the knots without checking their number, so callers must have matched it to the counts
    // first. The least control-point count is 5 for order 3, 6 for order 4 and 8 for order 5.
    if (order <= 2 || cvCount < (order <= 4 ? order + 2 : 2 * order - 2))
        return false;
    // The tolerance scales with the knots themselves, so the same shape passes whatever its
    // parameter range.
    const double tolerance = std::max(std::fabs(knot[order - 1] - knot[order - 3]),
                                      std::fabs(knot[cvCount - 1] - knot[order - 2])) *
                             ON_SQRT_EPSILON;
    // For order 4 with 7 control points the shift is 4, and the four knot gaps from index 0 are
    // compared with the four from index 4. Knots 0 to 8 in unit steps pass; the clamped
    // 0,0,0,1,2,3,4,4,4 fails at once, as its first gap is 0 and its partner 1.
    const int shift = cvCount - order + 1;
    for (int i = 0; i < 2 * (order - 2); ++i)
    {
        const double start = knot[i + 1] - knot[i];
        const double end = knot[shift + i + 1] - knot[shift + i];
        if (std::fabs(start - end) > tolerance)
            return false;
    }
    return true;
}

bool ON_PointsAreCoincident(const ON_3dPoint& a, const ON_3dPoint& b)
{
    return CoordinatesCoincide(a.x, b.x) && CoordinatesCoincide(a.y, b.y) &&
           CoordinatesCoincide(a.z, b.z);
}

bool ON_PointsAreCoincident(int dim, bool weighted, const double* a, const double* b)
{
    double wa = 1, wb = 1;
    if (weighted)
    {
        wa = a[dim];
        wb = b[dim];
        // A zero weight has no finite point to divide out, so it can only match another zero
        // weight. In that case both divisors become 1 and the stored coordinates are compared.
        if ((wa == 0) != (wb == 0))
            return false;
        if (wa == 0)
            wa = wb = 1;
    }
    for (int i = 0; i < dim; ++i)
        if (!CoordinatesCoincide(a[i] / wa, b[i] / wb))
            return false;
    return true;
}

bool ON_KnotsAreNonDecreasing(const std::vector<double>& knot)
{
    // NaN needs the explicit finiteness test, because a less-than comparison with it is false and
    // would pass as ordered.
    for (std::size_t i = 0; i < knot.size(); ++i)
        if (!std::isfinite(knot[i]) || (i > 0 && knot[i] < knot[i - 1]))
            return false;
    return true;
}

std::vector<double> ON_NurbsSpanVector(int order, int cvCount, const std::vector<double>& knot)
{
    std::vector<double> breaks;
    if (order < 2 || cvCount < order || knot.size() != std::size_t(order + cvCount - 2))
        return breaks;
    // The domain runs from knot[order - 2] to knot[cvCount - 1], and repeated knots collapse into
    // one break. Order 4 with 5 control points and knots 0,0,0,1,2,2,2 gives 0, 1, 2.
    breaks.push_back(knot[order - 2]);
    for (int i = order - 1; i <= cvCount - 1; ++i)
        if (knot[i] > knot[i - 1])
            breaks.push_back(knot[i]);
    // A lone break means the domain has zero length, which callers see as no spans.
    if (breaks.size() < 2)
        breaks.clear();
    return breaks;
}

bool ON_EvaluateNurbsBasis(int order, int cvCount, const double* knot, double t, int& span,
                           double ders[3][64])
{
    // The order limit protects the fixed work arrays and the caller's 64-column result. The knot
    // array's length cannot be checked through a pointer, so the caller has to guarantee it.
    if (order < 2 || order > kMaxOrder || cvCount < order)
        return false;
    const int p = order - 1;
    // With the end knots restored, knot i of the full vector is knot[i - 1] here.
    auto U = [knot](int i) { return knot[i - 1]; };
    // The span i with U(i) <= t < U(i + 1), p <= i <= cvCount - 1, from the right.
    const double* first = knot + (p - 1);
    const double* last = knot + cvCount; // one past U(cvCount)
    int i = p + static_cast<int>(std::upper_bound(first, last, t) - first) - 1;
    // The domain's end has no span to its right, so it falls back to the last one. Parameters
    // outside the domain are clamped to an end span too, whose polynomial is then extrapolated.
    i = std::clamp(i, p, cvCount - 1);
    // Repeated knots can leave the clamped span with zero length. The search then moves to the
    // nearest non-empty span, back for a parameter at or beyond it and forward otherwise; without
    // one, the divisions below would be by zero.
    if (!(U(i) < U(i + 1)))
    {
        if (t >= U(i + 1))
            while (i > p && !(U(i) < U(i + 1)))
                --i;
        else
            while (i < cvCount - 1 && !(U(i) < U(i + 1)))
                ++i;
        if (!(U(i) < U(i + 1)))
            return false;
    }

    // One table holds two things: on and above the diagonal, ndu[r][j] is basis r of degree j;
    // below it, ndu[j][r] is the knot difference that basis was divided by. The derivative pass
    // reuses both.
    double ndu[kMaxOrder][kMaxOrder];
    double left[kMaxOrder], right[kMaxOrder];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j)
    {
        left[j] = t - U(i + 1 - j);
        right[j] = U(i + j) - t;
        // Each lower-degree basis feeds two neighbours of the next degree, and saved carries the
        // second share forward. For degree 1 on the span 0 to 1 at t = 0.25, the weights come out
        // as 0.75 and 0.25.
        double saved = 0.0;
        for (int r = 0; r < j; ++r)
        {
            // This difference always covers the non-empty span found above, so with non-decreasing
            // knots it is positive.
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    // Derivatives above the degree vanish; the loop below zeroes their rows so that a line still
    // yields a complete second-derivative row.
    const int n = std::min(2, p);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j <= p; ++j)
            ders[k][j] = k == 0 ? ndu[j][p] : 0.0;
    // Two rows suffice because the coefficients of derivative k depend only on those of k - 1; s1
    // and s2 swap roles after each step. Three columns cover k up to 2.
    double a[2][3];
    for (int r = 0; r <= p; ++r)
    {
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= n; ++k)
        {
            double d = 0.0;
            const int rk = r - k, pk = p - k;
            if (r >= k)
            {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            // The limits j1 and j2 keep rk + j between 0 and pk, so bases that do not exist at the
            // lower degree are left out of the sum.
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j)
            {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk)
            {
                a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d;
            std::swap(s1, s2);
        }
    }
    // The loop above leaves out the degree factors, which are applied here: p for the first
    // derivative and p * (p - 1) for the second, so 3 and 6 for a cubic.
    double factor = p;
    for (int k = 1; k <= n; ++k)
    {
        for (int j = 0; j <= p; ++j)
            ders[k][j] *= factor;
        factor *= p - k;
    }
    span = i - p;
    return true;
}

bool ON_Curve::PointAt(double t, ON_3dPoint& point) const
{
    ON_CurveDerivatives d;
    // The caller's point is left untouched when evaluation fails.
    if (!Evaluate(t, d))
        return false;
    point = d.point;
    return true;
}

bool ON_Curve::EndsMeetAroundALoop() const
{
    const ON_Interval domain = Domain();
    const double t0 = domain.m_t[0], t1 = domain.m_t[1];
    ON_3dPoint start, end, third, twoThirds;
    // The two inner samples rule out a curve that has collapsed to a single point, whose ends also
    // coincide. On a domain of 0 to 3 the samples lie at 0, 1, 2 and 3.
    if (!PointAt(t0, start) || !PointAt(t1, end) || !PointAt(t0 + (t1 - t0) / 3.0, third) ||
        !PointAt(t0 + 2.0 * (t1 - t0) / 3.0, twoThirds))
        return false;
    return ON_PointsAreCoincident(start, end) && !ON_PointsAreCoincident(third, start) &&
           !ON_PointsAreCoincident(twoThirds, start);
}

bool ON_Curve::IsClosed() const
{
    return EndsMeetAroundALoop();
}

bool ON_NurbsCurve::HasMatchingCounts() const
{
    // A rational cubic in three dimensions with 5 control points needs 7 knots and 5 * 4 = 20
    // doubles. Evaluate and the periodicity test index both arrays on the strength of these
    // equalities.
    return m_dim >= 1 && m_dim <= 3 && m_order >= 2 && m_order <= kMaxOrder &&
           m_cv_count >= m_order && m_knot.size() == std::size_t(m_order + m_cv_count - 2) &&
           m_cv.size() == std::size_t(m_cv_count) * std::size_t(m_dim + (m_is_rat ? 1 : 0));
}

bool ON_NurbsCurve::IsConsistent() const
{
    return HasMatchingCounts() && ON_KnotsAreNonDecreasing(m_knot);
}

ON_Interval ON_NurbsCurve::Domain() const
{
    // Mismatched counts give the unset interval, since the two indices below might lie outside the
    // knots.
    if (!HasMatchingCounts())
        return {};
    return {{m_knot[m_order - 2], m_knot[m_cv_count - 1]}};
}

std::vector<double> ON_NurbsCurve::SpanVector() const
{
    return IsConsistent() ? ON_NurbsSpanVector(m_order, m_cv_count, m_knot) : std::vector<double>{};
}

int ON_NurbsCurve::SpanCount() const
{
    const auto breaks = SpanVector();
    return breaks.empty() ? 0 : static_cast<int>(breaks.size()) - 1;
}

bool ON_NurbsCurve::Evaluate(double t, ON_CurveDerivatives& out) const
{
    // Evaluated once per grid point: only the cheap checks here, the knots were checked when
    // the span vector was made.
    if (!HasMatchingCounts())
        return false;
    int span = 0;
    double ders[3][64];
    if (!ON_EvaluateNurbsBasis(m_order, m_cv_count, m_knot.data(), t, span, ders))
        return false;
    const int stride = m_dim + (m_is_rat ? 1 : 0);
    // Row k collects the k-th derivative in stored coordinates; for a rational curve the column
    // after the last dimension is the weight's derivative.
    double h[3][4] = {};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < m_order; ++j)
        {
            // Only m_order control points starting at span influence this parameter, so the cost
            // does not grow with the length of the curve.
            const double* cv = m_cv.data() + std::size_t(span + j) * stride;
            for (int c = 0; c < stride; ++c)
                h[k][c] += ders[k][j] * cv[c];
        }
    auto vec = [this](const double* v) {
        return ON_3dPoint{v[0], m_dim > 1 ? v[1] : 0.0, m_dim > 2 ? v[2] : 0.0};
    };
    ON_3dPoint a0 = vec(h[0]), a1 = vec(h[1]), a2 = vec(h[2]);
    if (m_is_rat)
    {
        const double w = h[0][m_dim], w1 = h[1][m_dim], w2 = h[2][m_dim];
        if (w == 0.0)
            return false;
        // Quotient rule on homogeneous values: the point must come first, since d1 uses it, and d2
        // uses both. With value 2, weight 2, value slope 3 and weight slope 1, the point is 1 and
        // d1 is (3 - 1 * 1) / 2 = 1.
        out.point = Scale(a0, 1.0 / w);
        out.d1 = Scale(Sub(a1, Scale(out.point, w1)), 1.0 / w);
        out.d2 = Scale(Sub(Sub(a2, Scale(out.d1, 2.0 * w1)), Scale(out.point, w2)), 1.0 / w);
    }
    else
    {
        out.point = a0;
        out.d1 = a1;
        out.d2 = a2;
    }
    return IsFinite(out);
}

bool ON_NurbsCurve::IsPeriodic() const
{
    if (!IsConsistent() || !ON_KnotsArePeriodic(m_order, m_cv_count, m_knot))
        return false;
    const int stride = m_dim + (m_is_rat ? 1 : 0);
    // A periodic curve repeats its first m_order - 1 control points at the end: for a cubic with 7
    // of them, 0, 1, 2 must match 4, 5, 6. The consistency check above has to come first, as it
    // makes these indices valid.
    for (int i = 0; i < m_order - 1; ++i)
        if (!ON_PointsAreCoincident(m_dim, m_is_rat, &m_cv[std::size_t(i) * stride],
                                    &m_cv[std::size_t(m_cv_count - m_order + 1 + i) * stride]))
            return false;
    return true;
}

bool ON_NurbsCurve::IsClosed() const
{
    // Periodicity settles closure without evaluating any point; other curves need at least four
    // control points and the sampled test.
    if (IsPeriodic())
        return true;
    return IsConsistent() && m_cv_count >= 4 && EndsMeetAroundALoop();
}

std::vector<double> ON_LineCurve::SpanVector() const
{
    // An unset domain has two equal ends, so it fails here as a reversed or empty one does.
    if (!(m_t.m_t[0] < m_t.m_t[1]))
        return {};
    return {m_t.m_t[0], m_t.m_t[1]};
}

bool ON_LineCurve::Evaluate(double t, ON_CurveDerivatives& out) const
{
    const double length = m_t.m_t[1] - m_t.m_t[0];
    if (!(length != 0.0))
        return false;
    const ON_3dVector d = Sub(m_to, m_from);
    // The parameter is not clamped, so values outside the domain continue along the same straight
    // line.
    out.point = Add(m_from, Scale(d, (t - m_t.m_t[0]) / length));
    out.d1 = Scale(d, 1.0 / length);
    out.d2 = {};
    return IsFinite(out);
}

std::vector<double> ON_ArcCurve::SpanVector() const
{
    if (!(m_t.m_t[0] < m_t.m_t[1]))
        return {};
    return {m_t.m_t[0], m_t.m_t[1]};
}

bool ON_ArcCurve::Evaluate(double t, ON_CurveDerivatives& out) const
{
    const double length = m_t.m_t[1] - m_t.m_t[0];
    if (!(length != 0.0))
        return false;
    // Angle per unit of parameter, which the chain rule brings into d1 once and into d2 squared. A
    // quarter turn over a domain of 0 to 1 has k = pi / 2, so t = 0.5 falls at 45 degrees from the
    // start when that angle is 0.
    const double k = (m_angle.m_t[1] - m_angle.m_t[0]) / length;
    const double a = m_angle.m_t[0] + (t - m_t.m_t[0]) * k;
    const double c = std::cos(a) * m_radius, s = std::sin(a) * m_radius;
    out.point = Add(m_origin, Add(Scale(m_xaxis, c), Scale(m_yaxis, s)));
    out.d1 = Scale(Add(Scale(m_xaxis, -s), Scale(m_yaxis, c)), k);
    out.d2 = Scale(Add(Scale(m_xaxis, c), Scale(m_yaxis, s)), -k * k);
    return IsFinite(out);
}

bool ON_ArcCurve::IsCircle() const
{
    // The sweep may run either way, but it must be one full turn: two turns do not count as a
    // circle.
    return std::fabs(std::fabs(m_angle.m_t[1] - m_angle.m_t[0]) - 2.0 * std::numbers::pi) <=
           ON_ZERO_TOLERANCE;
}

ON_Interval ON_PolylineCurve::Domain() const
{
    if (m_t.size() < 2)
        return {};
    return {{m_t.front(), m_t.back()}};
}

std::vector<double> ON_PolylineCurve::SpanVector() const
{
    // Demands one parameter per vertex, strictly increasing, because the vertices' parameters are
    // themselves the break points.
    if (m_pline.size() < 2 || m_t.size() != m_pline.size() || !StrictlyIncreasing(m_t))
        return {};
    return m_t;
}

int ON_PolylineCurve::SpanCount() const
{
    const auto breaks = SpanVector();
    return breaks.empty() ? 0 : static_cast<int>(breaks.size()) - 1;
}

bool ON_PolylineCurve::Evaluate(double t, ON_CurveDerivatives& out) const
{
    if (m_pline.size() < 2 || m_t.size() != m_pline.size())
        return false;
    // At an inner vertex this picks the outgoing segment, so d1 jumps there. The order of m_t is
    // not checked: a repeated parameter that leads to a zero length gives non-finite values, and
    // the final test returns false.
    const std::size_t i = IntervalFromRight(m_t, t);
    const double length = m_t[i + 1] - m_t[i];
    const ON_3dVector d = Sub(m_pline[i + 1], m_pline[i]);
    out.point = Add(m_pline[i], Scale(d, (t - m_t[i]) / length));
    out.d1 = Scale(d, 1.0 / length);
    out.d2 = {};
    return IsFinite(out);
}

bool ON_PolylineCurve::IsClosed() const
{
    // The smallest closed polyline is a triangle, stored as four points with the first repeated at
    // the end.
    if (m_pline.size() < 4 || !ON_PointsAreCoincident(m_pline.front(), m_pline.back()))
        return false;
    // One vertex away from both ends is enough to show that the polyline has not collapsed to a
    // point.
    for (std::size_t i = 1; i + 1 < m_pline.size(); ++i)
        if (!ON_PointsAreCoincident(m_pline[i], m_pline.front()) &&
            !ON_PointsAreCoincident(m_pline[i], m_pline.back()))
            return true;
    return false;
}

bool ON_PolyCurve::IsConsistent() const
{
    // One parameter per joint plus both ends; strict order keeps the segment scales free of
    // division by zero.
    if (m_segment.empty() || m_t.size() != m_segment.size() + 1 || !StrictlyIncreasing(m_t))
        return false;
    return std::all_of(m_segment.begin(), m_segment.end(),
                       [](const auto& s) { return s != nullptr; });
}

ON_Interval ON_PolyCurve::Domain() const
{
    if (m_segment.empty() || m_t.size() != m_segment.size() + 1)
        return {};
    return {{m_t.front(), m_t.back()}};
}

int ON_PolyCurve::Degree() const
{
    int degree = 0;
    // An inconsistent curve reports degree 0, which also keeps null segments from being
    // dereferenced.
    if (IsConsistent())
        for (const auto& segment : m_segment)
            degree = std::max(degree, segment->Degree());
    return degree;
}

std::vector<double> ON_PolyCurve::SpanVector() const
{
    std::vector<double> breaks;
    if (!IsConsistent())
        return breaks;
    breaks.push_back(m_t.front());
    for (std::size_t i = 0; i < m_segment.size(); ++i)
    {
        // A segment without spans of its own makes the whole curve spanless, and the non-empty
        // result ensures the divisor below is not zero.
        const auto own = m_segment[i]->SpanVector();
        if (own.empty())
            return {};
        const double scale = (m_t[i + 1] - m_t[i]) / (own.back() - own.front());
        // Only inner breaks are mapped; the joints are taken straight from m_t, so they stay exact
        // and appear once. A segment with own breaks 0, 1, 2 placed on 5 to 6 has scale 0.5 and
        // adds 5.5, then 6.
        for (std::size_t j = 1; j + 1 < own.size(); ++j)
            breaks.push_back(m_t[i] + (own[j] - own.front()) * scale);
        breaks.push_back(m_t[i + 1]);
    }
    // Rounding can make closely spaced breaks equal after scaling, and callers are promised
    // strictly increasing ones.
    if (!StrictlyIncreasing(breaks))
        return {};
    return breaks;
}

int ON_PolyCurve::SpanCount() const
{
    const auto breaks = SpanVector();
    return breaks.empty() ? 0 : static_cast<int>(breaks.size()) - 1;
}

bool ON_PolyCurve::Evaluate(double t, ON_CurveDerivatives& out) const
{
    if (m_segment.empty() || m_t.size() != m_segment.size() + 1)
        return false;
    const std::size_t i = IntervalFromRight(m_t, t);
    // The full consistency check is skipped here, so the chosen segment has to be tested for null
    // on its own.
    if (!m_segment[i])
        return false;
    const ON_Interval own = m_segment[i]->Domain();
    // The inverse of the scale in SpanVector. For own domain 0 to 2 placed on 5 to 6 it is 2, so t
    // = 5.25 evaluates the segment at 0.5, and the chain rule multiplies d1 by 2 and d2 by 4.
    const double scale = (own.m_t[1] - own.m_t[0]) / (m_t[i + 1] - m_t[i]);
    if (!m_segment[i]->Evaluate(own.m_t[0] + (t - m_t[i]) * scale, out))
        return false;
    out.d1 = Scale(out.d1, scale);
    out.d2 = Scale(out.d2, scale * scale);
    return IsFinite(out);
}

bool ON_PolyCurve::IsClosed() const
{
    if (!IsConsistent() || !EndsMeetAroundALoop())
        return false;
    // Matching outer ends are not enough: a gap at any inner joint leaves the loop open. Each end
    // is evaluated in its segment's own domain, not through Evaluate above, which would pick the
    // following segment at a joint.
    for (std::size_t i = 0; i + 1 < m_segment.size(); ++i)
    {
        ON_3dPoint end, start;
        if (!m_segment[i]->PointAt(m_segment[i]->Domain().m_t[1], end) ||
            !m_segment[i + 1]->PointAt(m_segment[i + 1]->Domain().m_t[0], start) ||
            !ON_PointsAreCoincident(end, start))
            return false;
    }
    return true;
}
