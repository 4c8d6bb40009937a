/*
 * Checks NURBS records and evaluates surfaces and trimming curves. nurbs_record_fault has to come
 * first for a surface, as the evaluation indexes the arrays without checking them. nurbs_find_span
 * locates the knot interval of a parameter, nurbs_basis gives the basis values and derivatives for
 * it, and the classes sum the matching control points and divide by the summed weights where there
 * are any. evaluate_directly reaches a surface point by plain recursion instead, without spans or
 * scratch arrays.
 */
#include "meshlib/NurbsSurface.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kyvgeo
{
namespace
{
// Equal neighbours pass, as knots may repeat. NaN needs its own test because a less-than
// comparison with it is false.
bool knots_increase(const float* knots, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::isnan(knots[i]) || (i > 0 && knots[i] < knots[i - 1]))
            return false;
    return true;
}

// Returns null when nothing is wrong. Four control points of order 4 need 8 knots.
const char* direction_fault(int points, int order, const float* knots, int count)
{
    if (points < 1 || order < 1 || order > points)
        return "order below 1 or above the control points";
    if (!knots || count != points + order)
        return "knot count is not control points + order";
    if (!knots_increase(knots, count))
        return "knots decrease";
    return nullptr;
}

// Order-1 basis on the closed interval, then the recursion; a term whose numerator is at most
// 1e-20 counts 0, so repeated knots divide nothing by zero.
double recursive_basis(const float* U, int i, int order, double u)
{
    // An interior knot lies in two closed intervals, so both give 1 and an order-2 basis can reach
    // 2 there; evaluate_directly divides by the total, which cancels the doubling.
    if (order == 1)
        return U[i] <= u && u <= U[i + 1] ? 1.0 : 0.0;
    double value = 0;
    const double a = (u - U[i]) * recursive_basis(U, i, order - 1, u);
    if (std::fabs(a) > 1e-20)
        value += a / (U[i + order - 1] - U[i]);
    const double b = (U[i + order] - u) * recursive_basis(U, i + 1, order - 1, u);
    if (std::fabs(b) > 1e-20)
        value += b / (U[i + order] - U[i + 1]);
    return value;
}
} // namespace

const char* nurbs_record_fault(const nurbs_data& d)
{
    if (const char* fault = direction_fault(d.nu, d.ku, d.uknots, d.uknot_count))
        return fault;
    if (const char* fault = direction_fault(d.nv, d.kv, d.vknots, d.vknot_count))
        return fault;
    if (static_cast<long long>(d.nu) * d.nv > INT_MAX / 24 || !d.points)
        return "control points missing or too many";
    // Fewer weights than control points are allowed, as weight() gives 1 beyond the end.
    if (d.weight_count < 0 || (d.weight_count > 0 && !d.weights))
        return "weights missing";
    if (d.usegments < 1 || d.vsegments < 1)
        return "segment count below 1";
    if (4LL * (d.usegments + 1) * (d.vsegments + 1) > INT_MAX / 12)
        return "too many vertices or triangles";
    const nurbs_trim& t = d.trim;
    if (t.loop_count < 0)
        return "negative loop count";
    if (t.loop_count == 0)
        return nullptr;
    if (!t.loop_curve_counts || !t.curve_orders || !t.curve_knots || !t.curve_starts ||
        !t.curve_ends || !t.curve_point_counts || !t.curve_uw || !t.curve_vw || !t.curve_w)
        return "trimming arrays missing";
    long long curves = 0;
    for (int l = 0; l < t.loop_count; ++l)
    {
        if (t.loop_curve_counts[l] < 0)
            return "trimming counts disagree";
        curves += t.loop_curve_counts[l];
    }
    if (curves > INT_MAX / 4)
        return "trimming counts disagree";
    for (long long c = 0; c < curves; ++c)
        if (t.curve_orders[c] < 1 || t.curve_point_counts[c] < t.curve_orders[c])
            return "trimming counts disagree";
    return nullptr;
}

// Bisects between p and n, the last control point, for the span with U[span] <= u < U[span + 1],
// and clamps values outside. With p = 2, n = 3 and knots 0 0 0 1 2 2 2, u = 0.5 gives 2 and u = 1
// gives 3.
int nurbs_find_span(const float* U, int p, int n, float u)
{
    if (u >= U[n + 1])
    {
        // The end of the range lies in no half-open span, so the last one with a length is taken:
        // u = 2 gives 3 for the same knots.
        int span = n;
        while (span > p && !(U[span] < U[span + 1]))
            --span;
        return span;
    }
    // Written as a negation so that NaN returns here too and does not reach the search.
    if (!(u > U[p]))
        return p;
    int low = p, high = n + 1;
    int mid = (low + high) / 2;
    while (u < U[mid] || u >= U[mid + 1])
    {
        if (u < U[mid])
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

// N and D each receive p + 1 values, for control points span - p to span. With p = 1, knots 0 0 1
// 1, span 1 and u = 0.25, N is 0.75, 0.25 and D is -1, 1.
void nurbs_basis(const float* U, int p, int span, float u, float* N, float* D)
{
    // ndu[j][r]: basis values above the diagonal, knot differences below it. Common degrees
    // work on the stack.
    constexpr int kStackOrder = 16;
    float stackTable[kStackOrder * kStackOrder], stackLeft[kStackOrder], stackRight[kStackOrder];
    std::vector<float> heap;
    float *ndu = stackTable, *left = stackLeft, *right = stackRight;
    if (p + 1 > kStackOrder)
    {
        heap.resize(static_cast<size_t>((p + 1) * (p + 3)));
        ndu = heap.data();
        left = ndu + (p + 1) * (p + 1);
        right = left + (p + 1);
    }
    auto at = [&](int j, int r) -> float& { return ndu[j * (p + 1) + r]; };
    at(0, 0) = 1;
    for (int j = 1; j <= p; ++j)
    {
        left[j] = u - U[span + 1 - j];
        right[j] = U[span + j] - u;
        float saved = 0;
        for (int r = 0; r < j; ++r)
        {
            // This knot difference is kept because the derivative loop divides by it again.
            at(j, r) = right[r + 1] + left[j - r];
            const float temp = at(r, j - 1) / at(j, r);
            at(r, j) = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        at(j, j) = saved;
    }
    for (int r = 0; r <= p; ++r)
    {
        N[r] = at(r, p);
        float d = 0;
        if (p > 0)
        {
            if (r >= 1)
                d += at(r - 1, p - 1) / at(p, r - 1);
            if (r <= p - 1)
                d -= at(r, p - 1) / at(p, r);
        }
        D[r] = static_cast<float>(p) * d;
    }
}

NurbsSurface::NurbsSurface(const nurbs_data& data)
    : m_data(data), m_nu(data.ku), m_du(data.ku), m_nv(data.kv), m_dv(data.kv)
{
    u0 = std::max(data.ustart, data.uknots[0]);
    u1 = std::min(data.uend, data.uknots[data.uknot_count - 1]);
    v0 = std::max(data.vstart, data.vknots[0]);
    v1 = std::min(data.vend, data.vknots[data.vknot_count - 1]);
}

double NurbsSurface::weight(int i, int j) const
{
    const int k = j * m_data.nu + i;
    return k < m_data.weight_count ? m_data.weights[k] : 1.0;
}

// Control points are summed without multiplying by their weights, so stored coordinates count as
// already weighted: position 3 with weight 2 is stored as 6. The member scratch arrays are
// overwritten by each call, so two threads must not share an object.
void NurbsSurface::evaluate(float u, float v, kyvVectorf& point, kyvVectorf& normal)
{
    const nurbs_data& d = m_data;
    const int p = d.ku - 1, q = d.kv - 1;
    const int su = nurbs_find_span(d.uknots, p, d.nu - 1, u);
    const int sv = nurbs_find_span(d.vknots, q, d.nv - 1, v);
    nurbs_basis(d.uknots, p, su, u, m_nu.data(), m_du.data());
    nurbs_basis(d.vknots, q, sv, v, m_nv.data(), m_dv.data());
    const bool rational = d.weight_count > 0;
    kyvVectorf s, su_h, sv_h;
    float w = 0, wu = 0, wv = 0;
    for (int l = 0; l <= q; ++l)
    {
        const int j = sv - q + l;
        for (int k = 0; k <= p; ++k)
        {
            const int i = su - p + k;
            const double* c = d.points + 3 * (static_cast<size_t>(j) * d.nu + i);
            const kyvVectorf cp(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                static_cast<float>(c[2]));
            const float b = m_nu[k] * m_nv[l], bu = m_du[k] * m_nv[l], bv = m_nu[k] * m_dv[l];
            s += cp * b;
            su_h += cp * bu;
            sv_h += cp * bv;
            if (rational)
            {
                const float cw = static_cast<float>(weight(i, j));
                w += cw * b;
                wu += cw * bu;
                wv += cw * bv;
            }
        }
    }
    kyvVectorf dsu = su_h, dsv = sv_h;
    if (rational)
    {
        s /= w;
        // Quotient rule: the slope of a sum divided by w also depends on how w changes.
        dsu = (su_h - s * wu) / w;
        dsv = (sv_h - s * wv) / w;
    }
    point = s;
    auto tiny = [](const kyvVectorf& x, float limit)
    { return std::fabs(x.x) < limit && std::fabs(x.y) < limit && std::fabs(x.z) < limit; };
    // The operand order fixes the side: a u derivative along x and a v derivative along y give a
    // normal along -z.
    normal = dsv.cross(dsu);
    // Where a derivative vanishes, as at a collapsed edge, there is no usable direction and +z
    // stands in. NaN is tested apart because it would not count as tiny.
    if (normal.has_nan() || tiny(normal, 1e-5f) || tiny(dsu, 1e-10f) || tiny(dsv, 1e-10f))
        normal = kyvVectorf(0, 0, 1);
    normal.normalize();
}

// Visits the whole control net in double precision; a row whose v basis is 0 is skipped before the
// u recursion runs for it.
kyvVectorf NurbsSurface::evaluate_directly(float u, float v) const
{
    const nurbs_data& d = m_data;
    kyvVector sum;
    double total = 0;
    for (int j = 0; j < d.nv; ++j)
    {
        const double bv = recursive_basis(d.vknots, j, d.kv, v);
        if (bv == 0)
            continue;
        for (int i = 0; i < d.nu; ++i)
        {
            const double b = recursive_basis(d.uknots, i, d.ku, u) * bv;
            if (b == 0)
                continue;
            const double* c = d.points + 3 * (static_cast<size_t>(j) * d.nu + i);
            sum += kyvVector(c[0], c[1], c[2]) * b;
            total += b * weight(i, j);
        }
    }
    sum /= total;
    return kyvVectorf(static_cast<float>(sum.x), static_cast<float>(sum.y),
                      static_cast<float>(sum.z));
}

TrimCurve::TrimCurve(int order, const float* knots, int points, const float* uw, const float* vw,
                     const float* w)
    : m_order(order), m_points(points), m_knots(knots), m_uw(uw), m_vw(vw), m_w(w), m_basis(order),
      m_unused(order)
{
}

// Treats uw and vw as already weighted, hence the division by the summed weight. m_unused takes
// the derivatives, which nurbs_basis writes in any case.
void TrimCurve::evaluate(float t, float& u, float& v)
{
    const int p = m_order - 1;
    const int span = nurbs_find_span(m_knots, p, m_points - 1, t);
    nurbs_basis(m_knots, p, span, t, m_basis.data(), m_unused.data());
    float su = 0, sv = 0, sw = 0;
    for (int k = 0; k <= p; ++k)
    {
        const int i = span - p + k;
        su += m_basis[k] * m_uw[i];
        sv += m_basis[k] * m_vw[i];
        sw += m_basis[k] * m_w[i];
    }
    u = su / sw;
    v = sv / sw;
}

} // namespace kyvgeo
