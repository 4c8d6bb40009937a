#pragma once
// Surfaces as 3DM files store them (NURBS, plane, revolution and sum surfaces), their
// evaluation, and the grid mesh made of a surface at mesh density 0.
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Mesh.h"

#include <memory>
#include <vector>

// A point with its first and second partial derivatives.
struct ON_SurfaceDerivatives
{
    ON_3dPoint point;
    ON_3dVector du, dv;
    ON_3dVector duu, duv, dvv;
};

class ON_Surface : public ON_Object
{
public:
    // Sides of the parameter rectangle, as IsSingular numbers them.
    enum side : int
    {
        south = 0, // v minimum
        east = 1,  // u maximum
        north = 2, // v maximum
        west = 3,  // u minimum
    };

    ON::object_type ObjectType() const override { return ON::surface_object; }

    virtual ON_Interval Domain(int dir) const = 0;
    virtual int Degree(int dir) const = 0;
    int SpanCount(int dir) const;
    // SpanCount(dir) + 1 strictly increasing break points; empty when there are none.
    virtual std::vector<double> SpanVector(int dir) const = 0;
    // Point and derivatives at (u, v), taken from above at interior break points. False when
    // the surface cannot be evaluated there or the result is not finite.
    virtual bool Evaluate(double u, double v, ON_SurfaceDerivatives& out) const = 0;
    virtual bool IsClosed(int dir) const = 0;
    virtual bool IsPeriodic(int dir) const = 0;
    virtual bool IsSingular(int side) const = 0;

    // Point and unit normal at (u, v); where the first derivatives degenerate on the boundary
    // the normal is the limit from inside. The normal is zero when none can be found; false
    // when the point cannot be evaluated.
    bool EvNormal(double u, double v, ON_3dPoint& point, ON_3dVector& normal) const;
};

class ON_NurbsSurface : public ON_Surface
{
public:
    ON_Interval Domain(int dir) const override;
    int Degree(int dir) const override { return m_order[dir & 1] - 1; }
    std::vector<double> SpanVector(int dir) const override;
    bool Evaluate(double u, double v, ON_SurfaceDerivatives& out) const override;
    bool IsClosed(int dir) const override;
    bool IsPeriodic(int dir) const override;
    bool IsSingular(int side) const override;

    // Dimension, orders, control-point and knot counts agree with each other and the knots
    // never decrease.
    bool IsConsistent() const;
    // The same without looking at the knots' order.
    bool HasMatchingCounts() const;
    // Control point (i, j): m_dim (+1 when rational) doubles, homogeneous when rational.
    const double* CV(int i, int j) const;

    int m_dim = 3;
    bool m_is_rat = false;
    int m_order[2] = {0, 0};
    int m_cv_count[2] = {0, 0};
    std::vector<double> m_knot[2];
    // u outer, v inner.
    std::vector<double> m_cv;

private:
    bool IsClamped(int dir, int end) const;
};

class ON_PlaneSurface : public ON_Surface
{
public:
    ON_Interval Domain(int dir) const override { return m_domain[dir & 1]; }
    int Degree(int) const override { return 1; }
    std::vector<double> SpanVector(int dir) const override;
    bool Evaluate(double u, double v, ON_SurfaceDerivatives& out) const override;
    bool IsClosed(int) const override { return false; }
    bool IsPeriodic(int) const override { return false; }
    bool IsSingular(int) const override { return false; }

    ON_3dPoint m_origin;
    ON_3dVector m_xaxis;
    ON_3dVector m_yaxis;
    ON_Interval m_domain[2];
    ON_Interval m_extents[2];
};

class ON_RevSurface : public ON_Surface
{
public:
    ON_Interval Domain(int dir) const override;
    int Degree(int dir) const override;
    std::vector<double> SpanVector(int dir) const override;
    bool Evaluate(double u, double v, ON_SurfaceDerivatives& out) const override;
    bool IsClosed(int dir) const override;
    bool IsPeriodic(int dir) const override;
    bool IsSingular(int side) const override;

    std::unique_ptr<ON_Curve> m_curve;
    ON_3dPoint m_axis_from;
    ON_3dPoint m_axis_to;
    ON_Interval m_angle;
    // Parameters of the angle direction.
    ON_Interval m_t;
    bool m_bTransposed = false;

private:
    int AngleSpanCount() const;
    bool IsFullTurn() const;
};

class ON_SumSurface : public ON_Surface
{
public:
    ON_Interval Domain(int dir) const override;
    int Degree(int dir) const override;
    std::vector<double> SpanVector(int dir) const override;
    bool Evaluate(double u, double v, ON_SurfaceDerivatives& out) const override;
    bool IsClosed(int dir) const override;
    bool IsPeriodic(int dir) const override;
    bool IsSingular(int) const override { return false; }

    ON_3dVector m_basepoint;
    std::unique_ptr<ON_Curve> m_curve[2];
};

// What ON_MeshSurface asks of a surface, known without evaluating it: the vertices of its
// grid, and the work of evaluating them, counted as the control points each vertex weighs
// ((degree + 1) in each direction). Both 0 when the surface gives no grid.
struct ON_SurfaceGridSize
{
    long long vertices = 0;
    long long work = 0;
};
ON_SurfaceGridSize ON_MeshSurfaceGridSize(const ON_Surface& surface);

// The grid mesh of a surface at mesh density 0: degree-many quads per span in each direction,
// vertex normals, texture coordinates over [0,1]x[0,1] and surface parameters; seam columns
// take the coordinates of the opposite side and singular sides are collapsed to triangles.
// Null when the surface has no spans, cannot be evaluated everywhere on the grid, or the grid
// would be too large to index.
std::unique_ptr<ON_Mesh> ON_MeshSurface(const ON_Surface& surface);
