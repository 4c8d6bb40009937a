/*
 * Builds, combines and inverts the 4x4 float transforms that place nodes. Rotate, translate and
 * scale each build one transform and multiply it onto the right of the running matrix, so the
 * transform added last acts first on a point. Products, transposes and inverses are gathered in
 * locals and stored at the end, so an output may be the same object as an input.
 */
#include "CrtMatrix.h"

#include <cmath>

void CrtMatrixTranspose(const CrtMatrix& source, CrtMatrix& destination)
{
    CrtMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[4 * r + c] = source[4 * c + r];
    destination = t;
}

void CrtMatrixMultiply(const CrtMatrix& a, const CrtMatrix& b, CrtMatrix& out)
{
    CrtMatrix result;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            // Row r of b times column c of a; with storage by columns, k steps through b by 4 and
            // through a by 1.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += b[4 * k + r] * a[4 * c + k];
            result[4 * c + r] = sum;
        }
    }
    out = result;
}

void CrtMatrixMultiplyInto(const CrtMatrix& t, CrtMatrix& m)
{
    CrtMatrixMultiply(t, m, m);
}

void CrtQuaternionToMatrix(const float q[4], CrtMatrix& m)
{
    // The squared length; dividing 2 by it cancels the scale of q. For q = (0, 0, 2, 2), norm is 8
    // and s is 0.25, so zz and wz are 1 and m[0] = 0, m[1] = 1, m[4] = -1: a quarter turn about z,
    // as for the unit quaternion.
    const float norm = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    m = CrtIdentityMatrix();
    // Written as a negation so that a NaN norm also leaves the identity.
    if (!(norm > 0.0f))
        return; // no rotation to speak of (a zero axis at half a turn)
    const float s = 2.0f / norm;
    const float xs = q[0] * s, ys = q[1] * s, zs = q[2] * s;
    const float wx = q[3] * xs, wy = q[3] * ys, wz = q[3] * zs;
    const float xx = q[0] * xs, xy = q[0] * ys, xz = q[0] * zs;
    const float yy = q[1] * ys, yz = q[1] * zs, zz = q[2] * zs;
    // Row r, column c at 4c + r.
    m[0] = 1.0f - (yy + zz);
    m[4] = xy - wz;
    m[8] = xz + wy;
    m[1] = xy + wz;
    m[5] = 1.0f - (xx + zz);
    m[9] = yz - wx;
    m[2] = xz - wy;
    m[6] = yz + wx;
    m[10] = 1.0f - (xx + yy);
}

void CrtMatrixRotate(CrtMatrix& m, float x, float y, float z, float angle)
{
    const float half = angle * 0.5f * 0.017453292f;
    const float s = std::sin(half);
    const float q[4] = {s * x, s * y, s * z, std::cos(half)};
    CrtMatrix rotation;
    CrtQuaternionToMatrix(q, rotation);
    CrtMatrixMultiplyInto(rotation, m);
}

void CrtMatrixTranslate(CrtMatrix& m, float x, float y, float z)
{
    CrtMatrix t = CrtIdentityMatrix();
    t[12] = x;
    t[13] = y;
    t[14] = z;
    CrtMatrixMultiplyInto(t, m);
}

void CrtMatrixScale(CrtMatrix& m, float x, float y, float z)
{
    CrtMatrix s = CrtIdentityMatrix();
    s[0] = x;
    s[5] = y;
    s[10] = z;
    CrtMatrixMultiplyInto(s, m);
}

void CrtMatrixRotateVector(const CrtMatrix& m, const float v[3], float out[3])
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void CrtMatrixTransformPoint(const CrtMatrix& m, const float p[3], float out[3])
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void CrtMatrixInvertAffine(const CrtMatrix& m, CrtMatrix& out)
{
    // a(r, c) of the 3x3 part.
    auto a = [&m](int r, int c) { return m[4 * c + r]; };
    const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const float det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    CrtMatrix inv = CrtIdentityMatrix();
    // A zero determinant, as from a scale of 0 on one axis, has no inverse: the 3x3 part stays the
    // identity and the translation is merely negated.
    if (det != 0.0f)
    {
        const float f = 1.0f / det;
        // inverse(r, c) = cofactor(c, r) / det
        inv[0] = c00 * f;
        inv[1] = c01 * f;
        inv[2] = c02 * f;
        inv[4] = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * f;
        inv[5] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * f;
        inv[6] = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * f;
        inv[8] = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * f;
        inv[9] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * f;
        inv[10] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * f;
    }
    // p' = A p + t inverts to p = A^-1 p' - A^-1 t. Scale 2 with translation 4 gives 0.5 and -2:
    // point 3 goes to 10, and 10 * 0.5 - 2 is 3 again.
    const float t[3] = {m[12], m[13], m[14]};
    float moved[3];
    CrtMatrixRotateVector(inv, t, moved);
    inv[12] = -moved[0];
    inv[13] = -moved[1];
    inv[14] = -moved[2];
    out = inv;
}

CrtMatrix CrtMatrixFromRows(const float rows[16])
{
    // rows[3], in row 0 and column 3, lands at m[12], where the x translation is kept.
    CrtMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = rows[4 * r + c];
    return m;
}
