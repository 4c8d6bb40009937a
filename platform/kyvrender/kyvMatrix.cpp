/*
 * Builds 4x4 transforms in one array, m, and applies them to points and normals. Each building
 * call fills a separate operation matrix and hands it to compose_before, which multiplies it in on
 * the left, so points undergo the operations in call order. Inversion works in a scratch array and
 * writes m back only on success. Points are computed in doubles even when given as floats.
 */
#include "platform/kyvrender/kyvMatrix.h"

#include <cmath>
#include <utility>

namespace
{
void copy(double to[4][4], const double from[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            to[r][c] = from[r][c];
}

void identity(double a[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = r == c ? 1.0 : 0.0;
}
} // namespace

kyvMatrix::kyvMatrix()
{
    identity(m);
}

kyvMatrix::kyvMatrix(const kyvMatrix& other)
{
    copy(m, other.m);
}

kyvMatrix& kyvMatrix::operator=(const kyvMatrix& other)
{
    copy(m, other.m);
    return *this;
}

void kyvMatrix::make_identity()
{
    identity(m);
}

// The product is gathered in r because later sums still read the old entries of m. With m scaling
// by 2 and op moving x by 1, the result takes x = 3 to 7.
void kyvMatrix::compose_before(const double op[4][4])
{
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += op[i][k] * m[k][j];
            r[i][j] = s;
        }
    copy(m, r);
}

void kyvMatrix::translate(const double& x, const double& y, const double& z)
{
    double t[4][4];
    identity(t);
    t[0][3] = x;
    t[1][3] = y;
    t[2][3] = z;
    compose_before(t);
}

void kyvMatrix::scale(const double& x, const double& y, const double& z)
{
    double s[4][4];
    identity(s);
    s[0][0] = x;
    s[1][1] = y;
    s[2][2] = z;
    compose_before(s);
}

void kyvMatrix::rotate(const double& x, const double& y, const double& z)
{
    double rx[4][4], ry[4][4], rz[4][4];
    identity(rx);
    identity(ry);
    identity(rz);
    rx[1][1] = std::cos(x);
    rx[1][2] = -std::sin(x);
    rx[2][1] = std::sin(x);
    rx[2][2] = std::cos(x);
    ry[0][0] = std::cos(y);
    ry[0][2] = std::sin(y);
    ry[2][0] = -std::sin(y);
    ry[2][2] = std::cos(y);
    rz[0][0] = std::cos(z);
    rz[0][1] = -std::sin(z);
    rz[1][0] = std::sin(z);
    rz[1][1] = std::cos(z);
    // All three matrices are filled before m first changes, so arguments that refer to entries of
    // m are still read with their old values.
    compose_before(rx);
    compose_before(ry);
    compose_before(rz);
}

void kyvMatrix::rotate_deg(const double& x, const double& y, const double& z)
{
    const double to_radians = 3.14159265358979323846 / 180.0;
    rotate(x * to_radians, y * to_radians, z * to_radians);
}

int kyvMatrix::invert()
{
    // Gauss-Jordan with partial pivoting on [m | I].
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = m[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col)
    {
        // Taking the largest remaining entry of the column as pivot limits rounding error and gets
        // past a zero on the diagonal when a lower row can replace it.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300)
            return 0;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        double d = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= d;
        for (int r = 0; r < 4; ++r)
        {
            if (r == col || a[r][col] == 0.0)
                continue;
            double f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = a[r][c + 4];
    return 1;
}

kyvVector kyvMatrix::transform_pos(const kyvVector& p) const
{
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3];
    // An affine matrix gives w = 1 and skips the division. With w = 2, (4, 6, 8) becomes (2, 3,
    // 4); w = 0 leaves the sums undivided.
    double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    if (w != 1.0 && w != 0.0)
        return {out[0] / w, out[1] / w, out[2] / w};
    return {out[0], out[1], out[2]};
}

kyvVectorf kyvMatrix::transform_pos(const kyvVectorf& p) const
{
    kyvVector d = transform_pos(kyvVector(p.x, p.y, p.z));
    return {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
}

// Summing down the columns of m applies the transpose. On the inverse of a scale by 2 along x, (1,
// 1, 0) becomes (0.5, 1, 0); the length is not brought back to 1.
kyvVectorf kyvMatrix::transform_normal(const kyvVectorf& n) const
{
    double out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = m[0][c] * n.x + m[1][c] * n.y + m[2][c] * n.z;
    return {static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2])};
}
