#pragma once
// Curves as B-rep curve arrays, revolutions and sum surfaces hold them: their domains, spans
// and evaluation up to second derivatives.
#include "platform/opennurbs/ON_Object.h"

#include <memory>
#include <vector>

// Points coincide when every coordinate agrees within an absolute or a relative tolerance.
bool ON_PointsAreCoincident(const ON_3dPoint& a, const ON_3dPoint& b);
// The same for points that may carry weights (homogeneous when `weighted`): two zero weights
// compare the stored values, one zero weight makes the points differ.
bool ON_PointsAreCoincident(int dim, bool weighted, const double* a, const double* b);

// A point with its first and second derivatives.
struct ON_CurveDerivatives
{
    ON_3dPoint point;
    ON_3dVector d1;
    ON_3dVector d2;
};

class ON_Curve : public ON_Object
{
public:
    ON::object_type ObjectType() const override { return ON::curve_object; }

    virtual ON_Interval Domain() const = 0;
    virtual int Degree() const = 0;
    virtual int SpanCount() const = 0;
    // SpanCount() + 1 strictly increasing break points; empty when the curve has none.
    virtual std::vector<double> SpanVector() const = 0;
    // Point and derivatives at t, taken from the right at interior break points. False when the
    // curve cannot be evaluated there or the result is not finite.
    virtual bool Evaluate(double t, ON_CurveDerivatives& out) const = 0;
    virtual bool IsClosed() const;
    virtual bool IsPeriodic() const { return false; }

    // The point at t; false as Evaluate.
    bool PointAt(double t, ON_3dPoint& point) const;

protected:
    // The start and end points coincide while the points at a third and two thirds differ.
    bool EndsMeetAroundALoop() const;
};

// B-spline basis of the given order on the span holding t (from the right), for knots stored
// without the two end knots (order + cvCount - 2 of them). `span` gets the index of the first
// control point the basis weighs; ders[k][j] the k-th derivative of basis j (k <= 2).
bool ON_EvaluateNurbsBasis(int order, int cvCount, const double* knot, double t, int& span,
                           double ders[3][64]);
// Knots stored without their end knots that repeat their spacing at the start and the end,
// as periodic B-splines have them.
bool ON_KnotsArePeriodic(int order, int cvCount, const std::vector<double>& knot);
// Knots that never decrease.
bool ON_KnotsAreNonDecreasing(const std::vector<double>& knot);
// Break points of a knot vector stored without its end knots; empty when it has no span.
std::vector<double> ON_NurbsSpanVector(int order, int cvCount, const std::vector<double>& knot);

class ON_NurbsCurve : public ON_Curve
{
public:
    ON_Interval Domain() const override;
    int Degree() const override { return m_order - 1; }
    int SpanCount() const override;
    std::vector<double> SpanVector() const override;
    bool Evaluate(double t, ON_CurveDerivatives& out) const override;
    bool IsClosed() const override;
    bool IsPeriodic() const override;

    // Dimension, order, control-point and knot counts agree with each other and the knots
    // never decrease.
    bool IsConsistent() const;
    // The same without looking at the knots' order.
    bool HasMatchingCounts() const;

    int m_dim = 3;
    bool m_is_rat = false;
    int m_order = 0;
    int m_cv_count = 0;
    std::vector<double> m_knot;
    // m_cv_count points of m_dim (+1 when rational) doubles, homogeneous when rational.
    std::vector<double> m_cv;
};

class ON_LineCurve : public ON_Curve
{
public:
    ON_Interval Domain() const override { return m_t; }
    int Degree() const override { return 1; }
    int SpanCount() const override { return 1; }
    std::vector<double> SpanVector() const override;
    bool Evaluate(double t, ON_CurveDerivatives& out) const override;
    bool IsClosed() const override { return false; }

    ON_3dPoint m_from;
    ON_3dPoint m_to;
    ON_Interval m_t;
    int m_dim = 3;
};

class ON_ArcCurve : public ON_Curve
{
public:
    ON_Interval Domain() const override { return m_t; }
    int Degree() const override { return 2; }
    int SpanCount() const override { return 1; }
    std::vector<double> SpanVector() const override;
    bool Evaluate(double t, ON_CurveDerivatives& out) const override;
    bool IsClosed() const override { return IsCircle(); }
    bool IsPeriodic() const override { return IsCircle(); }
    bool IsCircle() const;

    ON_3dPoint m_origin;
    ON_3dVector m_xaxis;
    ON_3dVector m_yaxis;
    double m_radius = 0;
    ON_Interval m_angle;
    ON_Interval m_t;
    int m_dim = 3;
};

class ON_PolylineCurve : public ON_Curve
{
public:
    ON_Interval Domain() const override;
    int Degree() const override { return 1; }
    int SpanCount() const override;
    std::vector<double> SpanVector() const override;
    bool Evaluate(double t, ON_CurveDerivatives& out) const override;
    bool IsClosed() const override;

    std::vector<ON_3dPoint> m_pline;
    std::vector<double> m_t;
    int m_dim = 3;
};

class ON_PolyCurve : public ON_Curve
{
public:
    ON_Interval Domain() const override;
    int Degree() const override;
    int SpanCount() const override;
    std::vector<double> SpanVector() const override;
    bool Evaluate(double t, ON_CurveDerivatives& out) const override;
    bool IsClosed() const override;

    std::vector<std::unique_ptr<ON_Curve>> m_segment;
    // One more than there are segments, increasing.
    std::vector<double> m_t;

private:
    bool IsConsistent() const;
};
