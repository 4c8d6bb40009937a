/*
 * Keeps a camera as view, projection and target distance, and converts the view to and from a 4x4
 * matrix. The view works with unit directions: setters normalise what they are given, and LookAt
 * can also square up against the direction. The target point is not stored but derived from
 * position, direction and distance, so LookAt and ReadOld must set the distance together with the
 * direction. Two stream layouts exist, one holding direction and distance, the older one holding
 * the target point.
 */
#include "core/QuorinBasicCamera.h"

#include "core/QuorinArchive.h"

#include <cmath>

namespace
{

// A vector this close to unit length is stored as it is.
constexpr double kUnitBand = 1e-9;

bool IsUnitLength(const CQuorin3DVertex& v)
{
    const double length = v.Length();
    return length > 1.0 - kUnitBand && length < 1.0 + kUnitBand;
}

// Leaving near-unit vectors alone keeps their exact bits, so setting a stored direction again does
// not make it drift through repeated rounding.
CQuorin3DVertex UnitLength(CQuorin3DVertex v)
{
    if (!IsUnitLength(v))
        v.Normalize();
    return v;
}

// Parallel or opposite, judged on the directions alone; a zero vector is parallel to all.
bool AreParallel(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
{
    const double lengths = a.Length() * b.Length();
    // Written as a negated comparison so that NaN lengths also count as parallel, as do zero and
    // infinite ones. The division below then has a finite, positive divisor.
    if (!(lengths > 0.0) || !std::isfinite(lengths))
        return true;
    // This is the absolute cosine of the angle, so vectors within about 0.000045 radians of one
    // line count as parallel.
    return std::fabs(CQuorin3DVertex::Dot(a, b)) / lengths > 1.0 - kUnitBand;
}

// The coordinate axis least aligned with the vector.
CQuorin3DVertex LeastAlignedAxis(const CQuorin3DVertex& v)
{
    const double x = std::fabs(v.GetX()), y = std::fabs(v.GetY()), z = std::fabs(v.GetZ());
    // The smallest component of a nonzero vector is at most about 0.577 of its length, so the
    // chosen axis cannot be parallel to it. Ties go to the earlier axis: (0, 0, -1) gives the x
    // axis.
    if (x <= y && x <= z)
        return {1.0, 0.0, 0.0};
    if (y <= z)
        return {0.0, 1.0, 0.0};
    return {0.0, 0.0, 1.0};
}

} // namespace

bool CQuorinProjectionMatrix::Write(CQuorinArchive& archive) const
{
    return archive.WriteDouble(m_left) && archive.WriteDouble(m_right) &&
           archive.WriteDouble(m_top) && archive.WriteDouble(m_bottom) &&
           archive.WriteDouble(m_aspect) && archive.WriteDouble(m_fieldOfView) &&
           archive.WriteInt(m_kind);
}

bool CQuorinProjectionMatrix::Read(CQuorinArchive& archive)
{
    return archive.ReadDouble(m_left) && archive.ReadDouble(m_right) && archive.ReadDouble(m_top) &&
           archive.ReadDouble(m_bottom) && archive.ReadDouble(m_aspect) &&
           archive.ReadDouble(m_fieldOfView) && archive.ReadInt(m_kind);
}

void CQuorinViewMatrix::SetUp(const CQuorin3DVertex& up)
{
    m_up = UnitLength(up);
}

void CQuorinViewMatrix::SetDirection(const CQuorin3DVertex& direction)
{
    m_direction = UnitLength(direction);
}

void CQuorinViewMatrix::LookAt(const CQuorin3DVertex& eye, const CQuorin3DVertex& up,
                               const CQuorin3DVertex& target, bool orthogonalise)
{
    // Taken before the direction is overwritten, because SetUpAndDirection may need the old one
    // when the new direction runs along up.
    const CQuorin3DVertex before = m_direction;
    m_position = eye;
    m_direction = CQuorin3DVertex::Subtract(target, eye);
    m_direction.Normalize();
    m_up = up;
    if (orthogonalise)
        SetUpAndDirection(before);
}

void CQuorinViewMatrix::SetUpAndDirection(const CQuorin3DVertex& fallback)
{
    CQuorin3DVertex side;
    // With direction (0, 0, -1) and up (0, 1, 1), side is (1, 0, 0) and up becomes (0, 1, 0).
    // Turning from there to look straight down, direction (0, -1, 0), makes up parallel, so the
    // old direction supplies the same side and up becomes (0, 0, -1).
    if (!AreParallel(m_direction, m_up))
        side = CQuorin3DVertex::Cross(m_direction, m_up);
    else if (!AreParallel(fallback, m_up))
        side = CQuorin3DVertex::Cross(fallback, m_up);
    else
        side = CQuorin3DVertex::Cross(m_direction, LeastAlignedAxis(m_direction));
    side = UnitLength(side);
    m_up = UnitLength(CQuorin3DVertex::Cross(side, m_direction));
}

CQuorinMatrix CQuorinViewMatrix::BuildMatrix() const
{
    const CQuorin3DVertex z = CQuorin3DVertex::Scaled(m_direction, -1.0);
    const CQuorin3DVertex& y = m_up;
    // Not normalised: if up is not perpendicular to the direction, x is shorter than 1 and the
    // matrix is no pure rotation and shift. The default view gives x = (1, 0, 0) and a last column
    // of 0, 0, -1, 1.
    const CQuorin3DVertex x = CQuorin3DVertex::Cross(y, z);
    const CQuorin3DVertex& p = m_position;
    return CQuorinMatrix(x.GetX(), x.GetY(), x.GetZ(), -CQuorin3DVertex::Dot(x, p), //
                         y.GetX(), y.GetY(), y.GetZ(), -CQuorin3DVertex::Dot(y, p), //
                         z.GetX(), z.GetY(), z.GetZ(), -CQuorin3DVertex::Dot(z, p), //
                         0.0, 0.0, 0.0, 1.0);
}

CQuorinViewMatrix CQuorinViewMatrix::FromMatrix(const CQuorinMatrix& m)
{
    CQuorinViewMatrix view;
    // Up and direction are set without the normalising setters, so the rows come back exactly as
    // they are.
    view.m_up.Set(m(1, 0), m(1, 1), m(1, 2));
    view.m_direction.Set(-m(2, 0), -m(2, 1), -m(2, 2));
    if (const auto inverse = m.TryGetInverse())
    {
        // The matrix maps the position to the origin, so the last column of the inverse is the
        // position itself.
        view.m_position.Set((*inverse)(0, 3), (*inverse)(1, 3), (*inverse)(2, 3));
    }
    else
    {
        CQuorin3DVertex position;
        for (int row = 0; row < 3; ++row)
            position.AddInPlace(
                CQuorin3DVertex::Scaled({m(row, 0), m(row, 1), m(row, 2)}, -m(row, 3)));
        view.m_position = position;
    }
    return view;
}

bool CQuorinViewMatrix::Write(CQuorinArchive& archive) const
{
    return m_up.Write(archive) && m_position.Write(archive) && m_direction.Write(archive);
}

bool CQuorinViewMatrix::Read(CQuorinArchive& archive)
{
    return m_up.Read(archive) && m_position.Read(archive) && m_direction.Read(archive);
}

void CQuorinBasicCamera::LookAt(const CQuorin3DVertex& target, const CQuorin3DVertex& eye,
                                bool orthogonalise)
{
    // The argument order differs: the target comes first here, the eye first in the view's LookAt.
    m_view.LookAt(eye, m_view.GetUp(), target, orthogonalise);
    m_targetDistance = CQuorin3DVertex::Subtract(target, eye).Length();
}

CQuorin3DVertex CQuorinBasicCamera::GetTarget() const
{
    return CQuorin3DVertex::AddVirtual(
        m_view.GetPosition(), CQuorin3DVertex::Scaled(m_view.GetDirection(), m_targetDistance));
}

bool CQuorinBasicCamera::Write(CQuorinArchive& archive) const
{
    return m_view.Write(archive) && m_projection.Write(archive) &&
           archive.WriteDouble(m_targetDistance);
}

bool CQuorinBasicCamera::Read(CQuorinArchive& archive)
{
    return m_view.Read(archive) && m_projection.Read(archive) &&
           archive.ReadDouble(m_targetDistance);
}

bool CQuorinBasicCamera::WriteOld(CQuorinArchive& archive) const
{
    return m_view.GetUp().Write(archive) && m_view.GetPosition().Write(archive) &&
           GetTarget().Write(archive) && m_projection.Write(archive);
}

bool CQuorinBasicCamera::ReadOld(CQuorinArchive& archive)
{
    // Everything is read into locals first, so a failed read leaves the camera as it was, unlike
    // Read, which fills the members directly.
    CQuorin3DVertex up, position, target;
    CQuorinProjectionMatrix projection;
    if (!up.Read(archive) || !position.Read(archive) || !target.Read(archive) ||
        !projection.Read(archive))
        return false;
    m_view.SetUp(up);
    m_view.SetPosition(position);
    const CQuorin3DVertex towards = CQuorin3DVertex::Subtract(target, position);
    m_targetDistance = towards.Length();
    m_view.SetDirection(towards);
    m_projection = projection;
    return true;
}
