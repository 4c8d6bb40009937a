#pragma once
// The renderer's 4x4 transform (doubles, row-major, applied to column points: p' = M p,
// translation in the fourth column).
//
// Every building call composes after the calls before it: make_identity, then
// scale(s), then translate(t) gives p' = T (S p), i.e. the scale happens first.
// rotate(x, y, z) turns about the x axis first, then about y, then about z
// (R = Rz * Ry * Rx), each by the right-hand rule.
#include "platform/kyvrender/kyvExport.h"
#include "platform/kyvrender/kyvVector.h"

class KYVRENDER_API kyvMatrix
{
public:
    double m[4][4];

    kyvMatrix(); // the identity

    void make_identity();
    void translate(const double& x, const double& y, const double& z);
    void rotate(const double& x, const double& y, const double& z);     // radians
    void rotate_deg(const double& x, const double& y, const double& z); // degrees
    void scale(const double& x, const double& y, const double& z);
    // Replaces the matrix by its inverse; returns 0 (and changes nothing) when it is singular.
    int invert();
    kyvMatrix& operator=(const kyvMatrix& other);
    kyvMatrix(const kyvMatrix& other);

    kyvVectorf transform_pos(const kyvVectorf& p) const;
    kyvVector transform_pos(const kyvVector& p) const;
    // Multiplies by the transpose of the upper 3x3 part, without translation: applied on
    // the inverse of a transform it carries normals along with that transform.
    kyvVectorf transform_normal(const kyvVectorf& n) const;

private:
    void compose_before(const double op[4][4]); // m = op * m
};
