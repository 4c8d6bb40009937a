/*
 * Builds, reads, combines and applies placements that act on row vectors. A point is rotated,
 * scaled and translated, and then projected if a perspective is present. The stream reader, the
 * axis rotation and composition square up the rows and then derive the identity flag from them,
 * while the raw reader and FromRotation take both as given. Copying and composing trust the flag,
 * but applying a placement compares the rows themselves, so rows and flag must agree. Ordinary
 * copies also tidy the scale and translation, which is why exact copies and moves exist beside
 * them.
 */
#include "readers/solidworks/records/mgTransformData.h"

#include <cmath>

namespace
{

// Below this a translation component counts as zero, and a scale this close to 1 is
// not applied.
constexpr double kNegligible = 1e-8;
// Rows within this of the unit axes (per component) set the identity flag.
constexpr double kIdentityTolerance = 1e-12;
// Rows whose total deviation from orthonormal is below this are kept exactly as read.
constexpr double kOrthonormalTolerance = 1e-15;
// Angles and axes smaller than these give the identity.
constexpr double kTinyAngle = 1e-12;
constexpr double kTinySquaredAxis = 1e-17;
// Perspective points this close to the eye plane are left where they are.
constexpr double kEyePlaneTolerance = 1e-8;

double Dot(const suVector3& a, const suVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

suVector3 Scaled(const suVector3& a, double f)
{
    return {a.x * f, a.y * f, a.z * f};
}

suVector3 Cross(const suVector3& a, const suVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Tests each component on its own, not the length of the vector.
bool IsZero(const suVector3& v)
{
    return std::fabs(v.x) < kNegligible && std::fabs(v.y) < kNegligible &&
           std::fabs(v.z) < kNegligible;
}

// An out-of-range scale is not moved to the nearest bound but replaced by 1.0; zero, negative
// values and the bounds themselves are replaced too.
double ClampedScale(double scale)
{
    return scale >= mgTransformData::kMaxScale || scale <= mgTransformData::kMinScale ? 1.0 : scale;
}

// p . R, p'_i = x R[0][i] + y R[1][i] + z R[2][i].
suVector3 RowTimes(const suVector3& p, const mgTransformData::Rows& r)
{
    // Each row is the image of one axis: (1, 0, 0) comes out as row 0.
    return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x, p.x * r[0].y + p.y * r[1].y + p.z * r[2].y,
            p.x * r[0].z + p.y * r[1].z + p.z * r[2].z};
}

const mgTransformData::Rows kIdentityRows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

} // namespace

// Uses the stored distance even when a positive override is set.
suPoint3 mgPerspInfo_c::ProjectionPoint() const
{
    return {m_eyePoint.x, m_eyePoint.y, m_eyePoint.z + m_distance};
}

mgTransformData::mgTransformData(const mgTransformData& source)
{
    CopyFrom(source);
}

mgTransformData& mgTransformData::operator=(const mgTransformData& source)
{
    // Without this test a self-assignment would still clamp the object's own scale and clear a
    // negligible translation.
    if (this != &source)
        CopyFrom(source);
    return *this;
}

void mgTransformData::CopyFrom(const mgTransformData& source)
{
    // The flag wins over the rows: a source flagged as identity yields exact unit axes, whatever
    // its rows hold.
    m_rotation = source.m_identityFlag ? kIdentityRows : source.m_rotation;
    m_identityFlag = source.m_identityFlag;
    // Cleared only when all three components are negligible: (5e-9, 0, 0) becomes zero, while
    // (5e-9, 1, 0) is kept whole.
    m_translation = IsZero(source.m_translation) ? suVector3{} : source.m_translation;
    m_scale = ClampedScale(source.m_scale);
    m_parity = source.m_parity;
    if (source.m_perspective)
        m_perspective = std::make_unique<mgPerspInfo_c>(*source.m_perspective);
}

mgTransformData mgTransformData::ExactCopy(const mgTransformData& source)
{
    mgTransformData t;
    t.m_rotation = source.m_rotation;
    t.m_identityFlag = source.m_identityFlag;
    t.m_translation = source.m_translation;
    t.m_scale = source.m_scale;
    t.m_parity = source.m_parity;
    if (source.m_perspective)
        t.m_perspective = std::make_unique<mgPerspInfo_c>(*source.m_perspective);
    // The local leaves by move or elision, not through the copy constructor, which would clamp it
    // after all.
    return t;
}

// The rows are neither squared up nor checked against the flag. A caller passing true with other
// rows loses them at the next ordinary copy.
mgTransformData mgTransformData::FromRotation(const Rows& rotation, bool identityFlag,
                                              const suPoint3& translation, double scale)
{
    mgTransformData t;
    t.m_rotation = rotation;
    t.m_identityFlag = identityFlag;
    t.m_translation = translation;
    t.m_scale = ClampedScale(scale);
    return t;
}

mgTransformData mgTransformData::AxisRotation(const suVector3& axis, double angle)
{
    mgTransformData t;
    if (std::fabs(angle) < kTinyAngle)
        return t;
    const double squared = Dot(axis, axis);
    const suVector3 a =
        squared < kTinySquaredAxis ? suVector3{} : Scaled(axis, 1.0 / std::sqrt(squared));
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double d = 1.0 - c;
    // Rodrigues' formula laid out for row vectors. Axis (0, 0, 2) with a quarter turn gives a =
    // (0, 0, 1), c about 0, s = 1 and d = 1, so row 0 is (0, 1, 0) and row 1 is (-1, 0, 0): the x
    // axis turns onto the y axis.
    t.m_rotation = {{{c + d * a.x * a.x, d * a.x * a.y + s * a.z, d * a.x * a.z - s * a.y},
                     {d * a.x * a.y - s * a.z, c + d * a.y * a.y, d * a.y * a.z + s * a.x},
                     {d * a.x * a.z + s * a.y, d * a.y * a.z - s * a.x, c + d * a.z * a.z}}};
    Orthonormalise(t.m_rotation);
    // Taken from the finished rows, so a full turn also ends up flagged as identity.
    t.m_identityFlag = RowsAreUnitAxes(t.m_rotation);
    return t;
}

// Makes a single correction step meant for rows that are already nearly orthonormal; it does not
// iterate, so large deviations are only reduced or altered, not removed.
void mgTransformData::Orthonormalise(Rows& rows)
{
    suVector3& r0 = rows[0];
    suVector3& r1 = rows[1];
    const suVector3 r2 = rows[2];
    const double e0 = 1.0 - Dot(r0, r0);
    const double e1 = 1.0 - Dot(r1, r1);
    const double e2 = 1.0 - Dot(r2, r2);
    const double d01 = Dot(r0, r1);
    const double d02 = Dot(r0, r2);
    const double d12 = Dot(r1, r2);
    if (std::fabs(e0) + std::fabs(e1) + std::fabs(e2) + std::fabs(d01) + std::fabs(d02) +
            std::fabs(d12) <
        kOrthonormalTolerance)
        return;
    // 1 + e/2 approximates 1/sqrt(1 - e). A row of length 1.001 has e = -0.002001 and is scaled by
    // 0.9989995, which gives a length of about 0.9999985.
    r0 = Scaled(r0, 1.0 + e0 / 2.0);
    r1 = Scaled(r1, 1.0 + e1 / 2.0);
    // Takes out of row 1 its part along row 0, using the dot product measured before scaling.
    const suVector3 along = Scaled(r0, d01);
    r1 = {r1.x - along.x, r1.y - along.y, r1.z - along.z};
    suVector3 n = Cross(r0, r1);
    // Row 2 is rebuilt from the other two, and the old row 2 only decides the sign. Without this a
    // mirrored frame would turn into an unmirrored one.
    if (Dot(n, r2) < 0)
        n = Scaled(n, -1.0);
    rows[2] = n;
}

bool mgTransformData::RowsAreUnitAxes(const Rows& rows)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        const suVector3& unit = kIdentityRows[i];
        if (std::fabs(rows[i].x - unit.x) > kIdentityTolerance ||
            std::fabs(rows[i].y - unit.y) > kIdentityTolerance ||
            std::fabs(rows[i].z - unit.z) > kIdentityTolerance)
            return false;
    }
    return true;
}

// Ignores the flag: rows that are within the flag's tolerance but not equal to the unit axes are
// still multiplied.
bool mgTransformData::RotationIsExactIdentity() const
{
    return m_rotation == kIdentityRows;
}

void mgTransformData::Read(mfc::CArchive& ar)
{
    // Without a stored rotation the rows and the flag stay as they were, so reading into a fresh
    // object gives the identity. Parity and perspective are not touched in either case.
    if (suReadByte(ar) != 0)
    {
        for (suVector3& row : m_rotation)
            row = suReadVector(ar);
        Orthonormalise(m_rotation);
        m_identityFlag = RowsAreUnitAxes(m_rotation);
    }
    m_translation = suReadVector(ar);
    // Kept as read; the clamp comes with the next ordinary copy.
    m_scale = suReadDouble(ar);
    suReadByte(ar);
}

// The rows and the flag are taken as stored, without squaring up or deriving one from the other.
void mgTransformData::ReadRaw(mfc::CArchive& ar)
{
    for (suVector3& row : m_rotation)
        row = suReadVector(ar);
    m_identityFlag = suReadInt32(ar) != 0;
    ar.Skip(4);
    m_translation = suReadVector(ar);
    m_scale = suReadDouble(ar);
    m_parity = suReadInt32(ar);
    ar.Skip(4);
    m_perspective.reset();
}

// The order is fixed. With no rotation, scale 2 and translation (1, 0, 0), the point (3, 0, 0)
// goes to (7, 0, 0); translating first would give (8, 0, 0).
void mgTransformData::Apply(suPoint3& p) const
{
    if (!RotationIsExactIdentity())
        p = RowTimes(p, m_rotation);
    if (std::fabs(m_scale - 1.0) > kNegligible)
        p = Scaled(p, m_scale);
    p = {p.x + m_translation.x, p.y + m_translation.y, p.z + m_translation.z};
    if (!m_perspective)
        return;
    // Zero switches the projection off, a positive value is used as the distance, and a negative
    // one, such as the default -1, falls back to the stored distance.
    double d = m_perspective->m_overrideDistance;
    if (d == 0)
        return;
    if (!(d > 0))
        d = m_perspective->m_distance;
    const suPoint3& e = m_perspective->m_eyePoint;
    const double delta = p.z - e.z;
    if (std::fabs(delta) <= kEyePlaneTolerance)
        return;
    // Scales x and y about the eye point and leaves z alone. With the eye at the origin and d =
    // 10, the point (4, 2, 20) has factor 0.5 and becomes (2, 1, 20).
    p.x = e.x + (d / delta) * (p.x - e.x);
    p.y = e.y + (d / delta) * (p.y - e.y);
}

suPoint3 mgTransformData::Applied(const suPoint3& point) const
{
    suPoint3 p = point;
    Apply(p);
    return p;
}

suVector3 mgTransformData::RotateVector(const suVector3& w) const
{
    return RowTimes(w, m_rotation);
}

suVector3 mgTransformData::RotateAndScaleVector(const suVector3& w) const
{
    if (w.x == 0 && w.y == 0 && w.z == 0)
        return w;
    suVector3 r = RotationIsExactIdentity() ? w : RowTimes(w, m_rotation);
    if (std::fabs(m_scale - 1.0) > kNegligible)
        r = Scaled(r, m_scale);
    return r;
}

void mgTransformData::Compose(const mgTransformData& other)
{
    // Two flagged identities need no product, which also spares the rows any rounding.
    if (!(m_identityFlag && other.m_identityFlag))
    {
        const Rows a = m_rotation;
        for (std::size_t i = 0; i < 3; ++i)
            m_rotation[i] = RowTimes(a[i], other.m_rotation);
        Orthonormalise(m_rotation);
        m_identityFlag = RowsAreUnitAxes(m_rotation);
    }
    // This translation passes through the other's rotation and scale before the other's
    // translation is added: (1, 0, 0) followed by scale 2 and translation (0, 5, 0) gives (2, 5,
    // 0). A negligible one is dropped.
    if (!IsZero(m_translation))
    {
        const suVector3 moved = other.RotateAndScaleVector(m_translation);
        m_translation = {moved.x + other.m_translation.x, moved.y + other.m_translation.y,
                         moved.z + other.m_translation.z};
    }
    else
    {
        m_translation = other.m_translation;
    }
    // The product is not clamped here.
    m_scale *= other.m_scale;
    // The other's perspective replaces this one; if it has none, the present one stays.
    if (other.m_perspective)
        m_perspective = std::make_unique<mgPerspInfo_c>(*other.m_perspective);
    // Two parities of 1 cancel to 0.
    m_parity ^= other.m_parity;
}

mgTransformData mgTransformData::Composed(const mgTransformData& first, const mgTransformData& then)
{
    // An ordinary copy would clamp first: scale 1e13 followed by 1e-3 gives 1e10 here, but would
    // give 1e-3 from a clamped start.
    mgTransformData result = ExactCopy(first);
    result.Compose(then);
    return result;
}

// Perspective and parity have no place in the result, so a caller who needs them must take them
// from the transform.
std::array<std::array<double, 4>, 4> mgTransformData::To4x4() const
{
    std::array<std::array<double, 4>, 4> m{};
    for (std::size_t i = 0; i < 3; ++i)
        m[i] = {m_rotation[i].x * m_scale, m_rotation[i].y * m_scale, m_rotation[i].z * m_scale,
                0.0};
    m[3] = {m_translation.x, m_translation.y, m_translation.z, 1.0};
    return m;
}
