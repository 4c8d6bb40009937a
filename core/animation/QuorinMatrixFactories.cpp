/*
 * Blends two key-frame matrices by splitting each into translation, scale, shear and rotation,
 * interpolating the parts and multiplying them together again. BlendMatrices uses Compose to
 * express the motion from A to B around a pivot, blends from the identity to that motion and
 * applies the outcome to A. The split runs through MatrixParts and DecomposeMatrix, the rebuilding
 * through TryDecomposeAndBlend. Both depend on the same factor order, translation * scale * shear
 * * rotation, so a change to one has to be matched in the other. Where a matrix cannot be split,
 * LinearBlend takes over.
 */
#include "core/animation/QuorinMatrixFactories.h"

#include "core/QuorinSceneNode.h"
#include "core/QuorinTransform.h"
#include "core/animation/QuorinBoundingBox.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// A determinant this small beside the product of the row lengths means no inverse.
constexpr double kSingularRatio = 1e-12;
// The trace (with m33) above which the quaternion's w is large enough to divide by.
constexpr double kComfortableTrace = 1.0;
// A length closer to 1 than this is left undivided.
constexpr double kUnitQuaternionTolerance = 1e-12;
// Compared with the sine that the slerp weights are divided by; at or below it the weights are 1 -
// t and t.
constexpr double kSlerpLinearBelow = 0.001;
constexpr double kHalfTurn = 3.1415926535;
constexpr double kFullTurn = 6.283185307;

// Determinant of the 3 by 3 matrix left when one row and one column are struck out. Skipping row 1
// puts rows 0, 2 and 3 at 0, 1 and 2 of the array. Both indices must be 0 to 3; another value
// would skip nothing and overrun the array.
double Minor3(const CQuorinMatrix& m, int skipRow, int skipColumn)
{
    double a[3][3];
    for (int r = 0, i = 0; r < 4; ++r)
    {
        if (r == skipRow)
            continue;
        for (int c = 0, j = 0; c < 4; ++c)
            if (c != skipColumn)
                a[i][j++] = m(r, c);
        ++i;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The sign alternates from plus at (0, 0): the minor at (0, 1) is negated, the one at (1, 1) is
// not.
double Cofactor(const CQuorinMatrix& m, int row, int column)
{
    const double minor = Minor3(m, row, column);
    return (row + column) % 2 == 0 ? minor : -minor;
}

// result := result * factor, unless factor is the identity within 1e-9.
void MultiplyUnlessIdentity(CQuorinMatrix& result, const CQuorinMatrix& factor)
{
    if (!factor.IsIdentity())
        result *= factor;
}

// Works for any pair of matrices but does not keep rotations rigid: halfway from the identity to a
// half turn about z, the first two diagonal entries are 1 + (-1 - 1) * 0.5 = 0.
CQuorinMatrix LinearBlend(const CQuorinMatrix& a, const CQuorinMatrix& b, double t)
{
    CQuorinMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = a(r, c) + (b(r, c) - a(r, c)) * t;
    return result;
}

// The second argument is the difference to the far end, not the far end itself: base 2 and delta 4
// give 3 at t = 0.25.
CQuorin3DVertex Lerp(const CQuorin3DVertex& base, const CQuorin3DVertex& delta, double t)
{
    return CQuorin3DVertex::AddVirtual(base, CQuorin3DVertex::Scaled(delta, t));
}

// The parts of one matrix: scale, shear, translation and rotation quaternion.
bool MatrixParts(CQuorinMatrix matrix, CQuorin3DVertex& scale, CQuorin3DVertex& shear,
                 CQuorin3DVertex& translation, CQuorinQuaternion& rotation)
{
    translation.Set(matrix(0, 3), matrix(1, 3), matrix(2, 3));
    MultiplyUnlessIdentity(
        matrix, Matrix4Translation(-translation.GetX(), -translation.GetY(), -translation.GetZ()));
    CQuorin3DVertex angles, perspective;
    double perspectiveW = 0.0;
    if (!DecomposeMatrix(matrix, shear, scale, angles, perspective, perspectiveW))
        return false;
    // Multiplying x, y, z in this order rebuilds the orthonormal rows that DecomposeMatrix read
    // the angles from. Another order would give a different rotation as soon as two angles are
    // nonzero.
    CQuorinMatrix r;
    MultiplyUnlessIdentity(r, Matrix4Rotation(angles.GetX(), 1, 0, 0));
    MultiplyUnlessIdentity(r, Matrix4Rotation(angles.GetY(), 0, 1, 0));
    MultiplyUnlessIdentity(r, Matrix4Rotation(angles.GetZ(), 0, 0, 1));
    rotation = MatrixToQuaternion(r);
    return true;
}

// On failure the result is left untouched and the callers choose the fallback.
bool TryDecomposeAndBlend(const CQuorinMatrix& a, const CQuorinMatrix& b, double t,
                          CQuorinMatrix& result)
{
    DecomposedTransform parts;
    if (!MatrixToQuaternionParts(parts, a, b))
        return false;
    const CQuorin3DVertex s = Lerp(parts.GetScale(), parts.GetScaleDelta(), t);
    const CQuorin3DVertex h = Lerp(parts.GetShear(), parts.GetShearDelta(), t);
    const CQuorin3DVertex p = Lerp(parts.GetTranslation(), parts.GetTranslationDelta(), t);
    CQuorinQuaternion q = SlerpQuaternion(parts.GetRotation(), parts.GetRotationOfB(), t);
    // The factors are only multiplied on from the right, so whatever the caller left in the result
    // has to go first.
    result.SetIdentity();
    MultiplyUnlessIdentity(result, Matrix4Translation(p.GetX(), p.GetY(), p.GetZ()));
    MultiplyUnlessIdentity(result, Matrix4Scale(s.GetX(), s.GetY(), s.GetZ()));
    // In this order the three shears multiply to exactly one lower triangular matrix with h's
    // values in their own places. With ZY before YX, the product of the two factors would also
    // appear at row 2 column 0.
    MultiplyUnlessIdentity(result, Matrix4ShearYX(h.GetX()));
    MultiplyUnlessIdentity(result, Matrix4ShearZX(h.GetY()));
    MultiplyUnlessIdentity(result, Matrix4ShearZY(h.GetZ()));
    // The slerp result may be shorter than 1; QuaternionToMatrix normalises it before use.
    MultiplyUnlessIdentity(result, QuaternionToMatrix(q));
    return true;
}

} // namespace

CQuorinMatrix Matrix4Copy(const CQuorinMatrix& matrix)
{
    return matrix;
}

CQuorinMatrix Matrix4FromValues(const double (&v)[16])
{
    return CQuorinMatrix(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                         v[12], v[13], v[14], v[15]);
}

void Matrix4Free(std::optional<CQuorinMatrix>& holder)
{
    holder.reset();
}

CQuorinMatrix Matrix4Translation(double tx, double ty, double tz)
{
    return CQuorinMatrix(1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1);
}

CQuorinMatrix Matrix4Scale(double sx, double sy, double sz)
{
    return CQuorinMatrix(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
}

CQuorinMatrix Matrix4ShearYX(double a)
{
    CQuorinMatrix m;
    m(1, 0) = a;
    return m;
}

CQuorinMatrix Matrix4ShearZX(double a)
{
    CQuorinMatrix m;
    m(2, 0) = a;
    return m;
}

CQuorinMatrix Matrix4ShearZY(double a)
{
    CQuorinMatrix m;
    m(2, 1) = a;
    return m;
}

CQuorinMatrix Matrix4Rotation(double angle, double x, double y, double z)
{
    // The axis may have any length, since it is normalised here. A quarter turn about z has c = 0
    // and s = 1, so the first column is (0, 1, 0): the x axis goes to the y axis.
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length also ends in the identity.
    if (!(length > 0.0))
        return CQuorinMatrix();
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    return CQuorinMatrix(c + x * x * k, x * y * k - z * s, x * z * k + y * s, 0, //
                         y * x * k + z * s, c + y * y * k, y * z * k - x * s, 0, //
                         z * x * k - y * s, z * y * k + x * s, c + z * z * k, 0, //
                         0, 0, 0, 1);
}

double Matrix4Determinant(const CQuorinMatrix& m)
{
    // Expansion along row 0.
    double determinant = 0.0;
    for (int c = 0; c < 4; ++c)
        determinant += m(0, c) * Cofactor(m, 0, c);
    return determinant;
}

CQuorinMatrix Matrix4Adjugate(const CQuorinMatrix& m)
{
    CQuorinMatrix adjugate;
    // Row and column are swapped in the call, which does the transposing. The matrix times its
    // adjugate is the determinant times the identity, which is why Matrix4Invert only has to
    // divide.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            adjugate(r, c) = Cofactor(m, c, r);
    return adjugate;
}

bool Matrix4IsSingular(const CQuorinMatrix& m)
{
    // The determinant's magnitude cannot exceed this product, so their ratio tells how nearly
    // dependent the rows are at any scale. A uniform scale of 0.001 has both at 1e-9, a ratio of
    // 1, and is not singular.
    double rowLengths = 1.0;
    for (int r = 0; r < 4; ++r)
        rowLengths *= std::sqrt(m(r, 0) * m(r, 0) + m(r, 1) * m(r, 1) + m(r, 2) * m(r, 2) +
                                m(r, 3) * m(r, 3));
    const double determinant = Matrix4Determinant(m);
    // A NaN determinant would slip through the last comparison as not singular, hence the finite
    // test.
    return !std::isfinite(determinant) || !(rowLengths > 0.0) ||
           std::fabs(determinant) <= kSingularRatio * rowLengths;
}

bool Matrix4Invert(const CQuorinMatrix& matrix, CQuorinMatrix& inverse)
{
    // The inverse is overwritten before the matrix is read again, so the two arguments must be
    // different objects.
    inverse = Matrix4Adjugate(matrix);
    if (Matrix4IsSingular(matrix))
        return false;
    const double determinant = Matrix4Determinant(matrix);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse(r, c) /= determinant;
    return true;
}

bool DecomposeMatrix(const CQuorinMatrix& matrix, CQuorin3DVertex& shear, CQuorin3DVertex& scale,
                     CQuorin3DVertex& angles, CQuorin3DVertex& perspective, double& perspectiveW)
{
    if (matrix(3, 3) == 0.0)
        return false;
    CQuorinMatrix local = matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            local(r, c) /= matrix(3, 3);
    // With the translation column cleared and 1 in the corner, the determinant is that of the
    // upper 3 by 3 part. Rejecting a singular one here keeps the row lengths sy and sz, divided by
    // below, from being 0.
    CQuorinMatrix perspectiveMatrix = local;
    perspectiveMatrix(0, 3) = perspectiveMatrix(1, 3) = perspectiveMatrix(2, 3) = 0.0;
    perspectiveMatrix(3, 3) = 1.0;
    CQuorinMatrix inverse;
    if (!Matrix4Invert(perspectiveMatrix, inverse))
        return false;
    perspective.Set(0.0, 0.0, 0.0);
    perspectiveW = 0.0;
    if (local(0, 3) != 0.0 || local(1, 3) != 0.0 || local(2, 3) != 0.0)
    {
        const double rhs[4] = {local(0, 3), local(1, 3), local(2, 3), local(3, 3)};
        double solution[4];
        for (int r = 0; r < 4; ++r)
            solution[r] = inverse(r, 0) * rhs[0] + inverse(r, 1) * rhs[1] + inverse(r, 2) * rhs[2] +
                          inverse(r, 3) * rhs[3];
        perspective.Set(solution[0], solution[1], solution[2]);
        perspectiveW = solution[3];
    }
    perspective.AddInPlace({local(3, 0), local(3, 1), local(3, 2)});

    CQuorin3DVertex row[3];
    for (int r = 0; r < 3; ++r)
        row[r].Set(local(r, 0), local(r, 1), local(r, 2));
    auto normalise = [](CQuorin3DVertex& v, double length)
    {
        if (length != 0.0)
            v.DivideInPlace(length);
    };
    // Gram-Schmidt on the rows: each row loses its share along the earlier ones and is then
    // normalised. The removed shares are divided by the row's own length because the rebuilding
    // puts the scale to the left of the shear. Rows (1, 0, 0) and (2, 4, 0) give sy = 4 and xy = 2
    // / 4 = 0.5.
    double sx = row[0].Length();
    normalise(row[0], sx);
    double xy = CQuorin3DVertex::Dot(row[0], row[1]);
    row[1].SubtractInPlace(CQuorin3DVertex::Scaled(row[0], xy));
    double sy = row[1].Length();
    normalise(row[1], sy);
    xy /= sy;
    double xz = CQuorin3DVertex::Dot(row[0], row[2]);
    row[2].SubtractInPlace(CQuorin3DVertex::Scaled(row[0], xz));
    double yz = CQuorin3DVertex::Dot(row[1], row[2]);
    row[2].SubtractInPlace(CQuorin3DVertex::Scaled(row[1], yz));
    double sz = row[2].Length();
    normalise(row[2], sz);
    xz /= sz;
    yz /= sz;
    // A negative triple product means the rows mirror, which no rotation can express. Negating the
    // rows and the scales together keeps their product. A mirror in x alone comes out as scale
    // (-1, -1, -1) with a half turn about x.
    if (CQuorin3DVertex::Dot(row[0], CQuorin3DVertex::Cross(row[1], row[2])) < 0.0)
    {
        sx = -sx;
        sy = -sy;
        sz = -sz;
        for (CQuorin3DVertex& r : row)
            r.MultiplyInPlace(-1.0);
    }
    scale.Set(sx, sy, sz);
    shear.Set(xy, xz, yz);

    // Rounding can push the component just past 1, where asin would give NaN.
    const double ay = std::asin(std::clamp(-row[0].GetZ(), -1.0, 1.0));
    double ax = 0.0, az = 0.0;
    if (std::cos(ay) != 0.0)
    {
        ax = std::atan2(row[1].GetZ(), row[2].GetZ());
        az = std::atan2(row[0].GetY(), row[0].GetX());
    }
    else
    {
        ax = std::atan2(-row[2].GetX(), row[1].GetY());
    }
    // A quarter turn about z has first row (0, -1, 0), so az is minus a quarter turn; negated, it
    // is the angle Matrix4Rotation needs to make the same matrix.
    angles.Set(-ax, -ay, -az);
    return true;
}

CQuorinQuaternion MatrixToQuaternion(const CQuorinMatrix& m)
{
    CQuorinQuaternion q{1.0, 0.0, 0.0, 0.0};
    const double trace = m(0, 0) + m(1, 1) + m(2, 2) + m(3, 3);
    // Near a half turn the trace is 0 only up to rounding, where its root is NaN or a tiny w
    // magnifies the rounding; the largest diagonal component is the safe one to start from.
    if (trace > kComfortableTrace)
    {
        // For a rotation the trace is 4w², so w is above 0.5 here and the turn is below 120
        // degrees.
        const double w = std::sqrt(trace) / 2.0;
        q = {w, (m(1, 2) - m(2, 1)) / (4.0 * w), (m(2, 0) - m(0, 2)) / (4.0 * w),
             (m(0, 1) - m(1, 0)) / (4.0 * w)};
        return q;
    }
    // A half turn about z has diagonal (-1, -1, 1), so i = 2, the root is 2 and the result is (0,
    // 0, 0, 1).
    int i = m(0, 0) < m(1, 1) ? 1 : 0;
    if (m(i, i) < m(2, 2))
        i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    double s = std::sqrt(std::max(0.0, m(i, i) - (m(j, j) + m(k, k)) + 1.0));
    double v[3];
    v[i] = s / 2.0;
    // For a rotation the root is at least 1 here. If another matrix makes it 0, the factor stays 0
    // and the quaternion comes out zero.
    if (s != 0.0)
        s = 0.5 / s;
    q[0] = (m(j, k) - m(k, j)) * s;
    v[j] = (m(i, j) + m(j, i)) * s;
    v[k] = (m(i, k) + m(k, i)) * s;
    q[1] = v[0];
    q[2] = v[1];
    q[3] = v[2];
    return q;
}

int NormalizeQuaternion(CQuorinQuaternion& q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length == 0.0)
        return -1;
    if (std::fabs(length - 1.0) < kUnitQuaternionTolerance)
        return 0;
    for (double& c : q)
        c /= length;
    return 1;
}

CQuorinMatrix QuaternionToMatrix(CQuorinQuaternion& q)
{
    // The caller's quaternion is changed too. A zero one stays zero and gives the identity.
    NormalizeQuaternion(q);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const CQuorinMatrix m(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y,
                          0, 2 * x * y + 2 * w * z, 1 - 2 * z * z - 2 * x * x,
                          2 * y * z - 2 * w * x, 0, 2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x,
                          1 - 2 * y * y - 2 * x * x, 0, 0, 0, 0, 1);
    return m.GetTransposed();
}

CQuorinQuaternion SlerpQuaternion(const CQuorinQuaternion& q1, CQuorinQuaternion q2, double t)
{
    double dot = 0.0;
    for (int i = 0; i < 4; ++i)
        dot += q1[i] * q2[i];
    double angle = std::acos(std::clamp(dot, -1.0, 1.0));
    // The angle between quaternions is half the angle between their rotations, hence the doubling.
    // A quaternion and its negative are the same rotation, so the second is negated to take the
    // shorter way. For a dot of -0.5 the angle 2.094 becomes -1.047, whose negative sine selects
    // the linear weights.
    if (std::fabs(2.0 * angle) > kHalfTurn)
    {
        angle = (2.0 * angle > 0.0 ? -(kFullTurn - 2.0 * angle) : 2.0 * angle + kFullTurn) / 2.0;
        for (double& c : q2)
            c = -c;
    }
    double a = 1.0 - t, b = t;
    if (std::sin(angle) > kSlerpLinearBelow)
    {
        a = std::sin((1.0 - t) * angle) / std::sin(angle);
        b = std::sin(t * angle) / std::sin(angle);
    }
    CQuorinQuaternion result;
    for (int i = 0; i < 4; ++i)
        result[i] = a * q1[i] + b * q2[i];
    return result;
}

CQuorinMatrix DecomposedTransform::Compose(const CQuorinMatrix& a, const CQuorinMatrix& b,
                                           const CQuorinMatrix& c)
{
    // The results of both inversions go unchecked, so a and c must be invertible. BlendMatrices
    // has tested its a and passes a translation as c.
    CQuorinMatrix inverseA, result;
    Matrix4Invert(c, result);
    Matrix4Invert(a, inverseA);
    MultiplyUnlessIdentity(result, inverseA);
    MultiplyUnlessIdentity(result, b);
    MultiplyUnlessIdentity(result, c);
    return result;
}

bool MatrixToQuaternionParts(DecomposedTransform& record, const CQuorinMatrix& a,
                             const CQuorinMatrix& b)
{
    CQuorin3DVertex scale, shear, translation;
    // A is split straight into the record, so after a failure the record may be partly filled.
    // Both rotations are kept whole because the slerp needs its two ends, not a difference.
    if (!MatrixParts(a, record.m_scale, record.m_shear, record.m_translation, record.m_rotation) ||
        !MatrixParts(b, scale, shear, translation, record.m_rotationB))
        return false;
    record.m_scaleDelta = CQuorin3DVertex::Subtract(scale, record.m_scale);
    record.m_shearDelta = CQuorin3DVertex::Subtract(shear, record.m_shear);
    record.m_translationDelta = CQuorin3DVertex::Subtract(translation, record.m_translation);
    return true;
}

CQuorinMatrix DecomposeAndBlend(const CQuorinMatrix& a, const CQuorinMatrix& b, double t)
{
    CQuorinMatrix result;
    if (!TryDecomposeAndBlend(a, b, t, result))
        return LinearBlend(a, b, t);
    return result;
}

CQuorinMatrix BlendMatrices(const CQuorinTransform* target, const CQuorinMatrix& a,
                            const CQuorinMatrix& b, double t)
{
    // A key scaled to 0 has no inverse and no rotation to slerp: entry by entry is exact at
    // both ends and follows a scale to or from 0.
    if (Matrix4IsSingular(a) || Matrix4IsSingular(b))
        return LinearBlend(a, b, t);
    CQuorin3DVertex pivot;
    if (target)
    {
        std::vector<CQuorinSceneNode*> users;
        target->GetUsers(users);
        // A user without content has a box without a finite centre; it turns about the origin.
        if (!users.empty() && users.front())
            if (const CQuorinBoundingBox box = users.front()->GetBoundingBox(false); box.IsValid())
                pivot = box.GetCenter();
    }
    const CQuorinMatrix p = Matrix4Translation(pivot.GetX(), pivot.GetY(), pivot.GetZ());
    const CQuorinMatrix pInverse = Matrix4Translation(-pivot.GetX(), -pivot.GetY(), -pivot.GetZ());
    CQuorinMatrix motion;
    // Blending starts from the identity, so at t = 0 the motion drops out and A remains. At t = 1
    // it is inverse(p) * inverse(a) * b * p, and the product below reduces to B.
    if (!TryDecomposeAndBlend(CQuorinMatrix(), DecomposedTransform::Compose(a, b, p), t, motion))
        return LinearBlend(a, b, t);
    CQuorinMatrix result = a;
    MultiplyUnlessIdentity(result, p);
    MultiplyUnlessIdentity(result, motion);
    MultiplyUnlessIdentity(result, pInverse);
    return result;
}
