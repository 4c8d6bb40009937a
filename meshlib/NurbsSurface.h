#pragma once
// Evaluation of the renderer's NURBS patches and of their 2D trimming curves.
#include "platform/kyvrender/kyvNurbs.h"
#include "platform/kyvrender/kyvVector.h"

#include <vector>

namespace kyvgeo
{

// Why a record cannot be tessellated, or null when it can.
const char* nurbs_record_fault(const nurbs_data& data);

// The knot span of u: U[span] <= u < U[span + 1], kept within [degree, last] (a u below
// U[degree] takes the first span, one at or past U[last + 1] the last non-empty one).
int nurbs_find_span(const float* knots, int degree, int last, float u);

// The degree + 1 basis functions that are not zero at u in `span`, and their first
// derivatives (Cox-de Boor, single precision).
void nurbs_basis(const float* knots, int degree, int span, float u, float* values,
                 float* derivatives);

class NurbsSurface
{
public:
    explicit NurbsSurface(const nurbs_data& data);

    // The parameter rectangle: the range clipped to the knots.
    float u0, u1, v0, v1;

    // The point and the unit normal (dS/dv x dS/du) at (u, v); a normal that is not a number or
    // vanishes becomes (0, 0, 1).
    void evaluate(float u, float v, kyvVectorf& point, kyvVectorf& normal);

    // The point from the recursive definition of the basis over all control points.
    kyvVectorf evaluate_directly(float u, float v) const;

private:
    double weight(int i, int j) const;

    const nurbs_data& m_data;
    std::vector<float> m_nu, m_du, m_nv, m_dv;
};

// A trimming curve: a rational B-spline in the parameter plane.
class TrimCurve
{
public:
    TrimCurve(int order, const float* knots, int points, const float* uw, const float* vw,
              const float* w);
    // (u, v) at t; NaN when the weights vanish.
    void evaluate(float t, float& u, float& v);

private:
    int m_order, m_points;
    const float *m_knots, *m_uw, *m_vw, *m_w;
    std::vector<float> m_basis, m_unused;
};

} // namespace kyvgeo
