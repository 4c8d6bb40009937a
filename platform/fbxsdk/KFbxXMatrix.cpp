/*
 * Does the matrix arithmetic of the transforms: composing from translation, rotation and scaling,
 * multiplying, inverting and moving points. Two kinds of state sit side by side: the elements in
 * m_m, and the angles and scaling from which RebuildLinear refills the 3x3 part. SetR, SetS and
 * SetTRS go through RebuildLinear, which takes its rotation from RotationXYZ and so from the three
 * single-axis matrices. Products and inverses write elements only, so calling SetR or SetS on such
 * a result replaces its 3x3 part instead of adding to it.
 */
#include "platform/fbxsdk/KFbxXMatrix.h"

#include <cmath>
#include <numbers>
#include <utility>

void KFbxXMatrix::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = r == c ? 1.0 : 0.0;
    // The remembered angles and scaling are reset too, or the next SetR or SetS would bring the
    // old ones back.
    m_rotation.Set(0, 0, 0, 0);
    m_scaling.Set(1, 1, 1, 0);
}

void KFbxXMatrix::SetT(const KFbxVector4& translation)
{
    for (int r = 0; r < 3; ++r)
        m_m[r][3] = translation[r];
}

void KFbxXMatrix::SetR(const KFbxVector4& rotation)
{
    m_rotation = rotation;
    RebuildLinear();
}

void KFbxXMatrix::SetS(const KFbxVector4& scaling)
{
    m_scaling = scaling;
    RebuildLinear();
}

void KFbxXMatrix::SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation,
                         const KFbxVector4& scaling)
{
    m_rotation = rotation;
    m_scaling = scaling;
    RebuildLinear();
    SetT(translation);
}

// Scaling column c by m_scaling[c] gives R * S, so scaling acts before rotation. With 90 degrees
// about Z and scaling (2, 1, 1), the point (1, 0, 0) goes to (0, 2, 0). The translation is not
// touched.
void KFbxXMatrix::RebuildLinear()
{
    const KFbxXMatrix rotation = RotationXYZ(m_rotation[0], m_rotation[1], m_rotation[2]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_m[r][c] = rotation.m_m[r][c] * m_scaling[c];
}

KFbxVector4 KFbxXMatrix::GetT() const
{
    return KFbxVector4(m_m[0][3], m_m[1][3], m_m[2][3], 1.0);
}

KFbxXMatrix KFbxXMatrix::operator*(const KFbxXMatrix& right) const
{
    KFbxXMatrix product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m_m[r][k] * right.m_m[k][c];
            product.m_m[r][c] = sum;
        }
    return product;
}

bool KFbxXMatrix::TryInverse(KFbxXMatrix& inverse) const
{
    // Gauss-Jordan with partial pivoting on [M | I].
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = m_m[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    double largest = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            largest = std::max(largest, std::fabs(m_m[r][c]));
    if (!(largest > 0.0) || !std::isfinite(largest))
        return false;
    // The limit is relative to the largest element, translation included: a largest element of 100
    // gives 1e-12.
    const double tolerance = largest * 1e-14;
    for (int column = 0; column < 4; ++column)
    {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r)
            if (std::fabs(a[r][column]) > std::fabs(a[pivot][column]))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot is refused as well.
        if (!(std::fabs(a[pivot][column]) > tolerance))
            return false;
        if (pivot != column)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[column][c]);
        const double scale = 1.0 / a[column][column];
        for (int c = 0; c < 8; ++c)
            a[column][c] *= scale;
        for (int r = 0; r < 4; ++r)
        {
            if (r == column || a[r][column] == 0.0)
                continue;
            const double factor = a[r][column];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[column][c];
        }
    }
    // Copied out only on success, so a failed call leaves the caller's matrix as it was.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse.m_m[r][c] = a[r][c + 4];
    return true;
}

KFbxXMatrix KFbxXMatrix::Inverse() const
{
    KFbxXMatrix inverse;
    if (!TryInverse(inverse))
        return KFbxXMatrix();
    return inverse;
}

double KFbxXMatrix::Determinant3() const
{
    return m_m[0][0] * (m_m[1][1] * m_m[2][2] - m_m[1][2] * m_m[2][1]) -
           m_m[0][1] * (m_m[1][0] * m_m[2][2] - m_m[1][2] * m_m[2][0]) +
           m_m[0][2] * (m_m[1][0] * m_m[2][1] - m_m[1][1] * m_m[2][0]);
}

// The point's own w is ignored and taken as 1, and the result is not divided by its w.
KFbxVector4 KFbxXMatrix::MultT(const KFbxVector4& point) const
{
    KFbxVector4 out;
    for (int r = 0; r < 4; ++r)
        out[r] = m_m[r][0] * point[0] + m_m[r][1] * point[1] + m_m[r][2] * point[2] + m_m[r][3];
    return out;
}

KFbxXMatrix KFbxXMatrix::Translation(double x, double y, double z)
{
    KFbxXMatrix m;
    m.m_m[0][3] = x;
    m.m_m[1][3] = y;
    m.m_m[2][3] = z;
    return m;
}

KFbxXMatrix KFbxXMatrix::Scaling(double x, double y, double z)
{
    KFbxXMatrix m;
    m.m_m[0][0] = x;
    m.m_m[1][1] = y;
    m.m_m[2][2] = z;
    // Remembered so that a later SetR keeps this scaling.
    m.m_scaling.Set(x, y, z, 0);
    return m;
}

namespace
{
double Radians(double degrees)
{
    return degrees * (std::numbers::pi / 180.0);
}
} // namespace

KFbxXMatrix KFbxXMatrix::RotationX(double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    KFbxXMatrix m;
    m.m_m[1][1] = c;
    m.m_m[1][2] = -s;
    m.m_m[2][1] = s;
    m.m_m[2][2] = c;
    return m;
}

// Here the minus sits below the diagonal, unlike in X and Z: 90 degrees takes the Z axis to X.
KFbxXMatrix KFbxXMatrix::RotationY(double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    KFbxXMatrix m;
    m.m_m[0][0] = c;
    m.m_m[0][2] = s;
    m.m_m[2][0] = -s;
    m.m_m[2][2] = c;
    return m;
}

KFbxXMatrix KFbxXMatrix::RotationZ(double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    KFbxXMatrix m;
    m.m_m[0][0] = c;
    m.m_m[0][1] = -s;
    m.m_m[1][0] = s;
    m.m_m[1][1] = c;
    return m;
}

KFbxXMatrix KFbxXMatrix::RotationXYZ(double x, double y, double z)
{
    KFbxXMatrix m = RotationZ(z) * RotationY(y) * RotationX(x);
    // The product carries no angles, so they are stored here for a later SetS to rebuild from.
    m.m_rotation.Set(x, y, z, 0);
    return m;
}
