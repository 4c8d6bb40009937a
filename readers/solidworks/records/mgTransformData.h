#pragma once
// Placements of the display-list stream: a rotation (points are row vectors multiplied
// from the left, p' = p . R), a translation, a uniform scale, a parity flag and an
// optional perspective. The readers place components and carry vertices with it.
#include "readers/solidworks/archive/suArchiveRead.h"

#include <array>
#include <cstdint>
#include <memory>

// Perspective of a transform; it has no stream form of its own.
class mgPerspInfo_c
{
public:
    virtual ~mgPerspInfo_c() = default;

    // The eye point with the distance added to z.
    virtual suPoint3 ProjectionPoint() const;

    suPoint3 m_eyePoint;
    double m_distance = 0;
    double m_second = 0;
    // A positive override replaces the distance.
    double m_overrideDistance = -1.0;
};

class mgTransformData
{
public:
    using Rows = std::array<suVector3, 3>;

    // Scales at or beyond these bounds are taken for damage and become 1.0 on copy.
    static constexpr double kMaxScale = 6e12;
    static constexpr double kMinScale = 1.0000000000000002e-13;

    mgTransformData() = default;
    // Copies apply the scale clamp; the perspective is copied when the source has one.
    mgTransformData(const mgTransformData& source);
    // As the copy, but an existing perspective stays when the source has none.
    mgTransformData& operator=(const mgTransformData& source);
    // Moves take everything as it stands.
    mgTransformData(mgTransformData&&) noexcept = default;
    mgTransformData& operator=(mgTransformData&&) noexcept = default;
    ~mgTransformData() = default;

    // Made from a rotation taken with its identity flag as given, a translation and a
    // scale (clamped as on copy).
    static mgTransformData FromRotation(const Rows& rotation, bool identityFlag,
                                        const suPoint3& translation, double scale);
    // A copy of every field as it stands, without the clamps of a copy.
    static mgTransformData ExactCopy(const mgTransformData& source);
    // A rotation by angle (radians) about an axis through the origin.
    static mgTransformData AxisRotation(const suVector3& axis, double angle);

    // Stream form: byte has-rotation, three rows when it is set (re-orthonormalised),
    // translation, scale, one ignored byte.
    void Read(mfc::CArchive& ar);
    // Raw form, 120 bytes: nine rotation doubles, int identity flag, 4 ignored bytes,
    // translation, scale, int parity, 4 ignored bytes. Drops any perspective.
    void ReadRaw(mfc::CArchive& ar);

    void Apply(suPoint3& point) const;
    suPoint3 Applied(const suPoint3& point) const;
    // Rotation only, always multiplied.
    suVector3 RotateVector(const suVector3& w) const;
    // Rotation and scale, no translation; a zero vector comes back unchanged.
    suVector3 RotateAndScaleVector(const suVector3& w) const;

    // This, then other; the result replaces this.
    void Compose(const mgTransformData& other);
    static mgTransformData Composed(const mgTransformData& first, const mgTransformData& then);

    // Row-major: rows 0 to 2 hold rotation x scale with 0 in the fourth column, row 3 the
    // translation and 1.0.
    std::array<std::array<double, 4>, 4> To4x4() const;

    // Brings three rotation rows back to an orthonormal frame unless they already are
    // one within 1e-15 in total.
    static void Orthonormalise(Rows& rows);
    static bool RowsAreUnitAxes(const Rows& rows);

    Rows m_rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    bool m_identityFlag = true;
    suVector3 m_translation;
    double m_scale = 1.0;
    std::int32_t m_parity = 0;
    std::unique_ptr<mgPerspInfo_c> m_perspective;

private:
    bool RotationIsExactIdentity() const;
    void CopyFrom(const mgTransformData& source);
};
