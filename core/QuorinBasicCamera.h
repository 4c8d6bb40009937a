#pragma once
// The camera as plain values: the view (up, position, direction), the projection and the
// distance to the point looked at. Camera key frames carry these; the camera entity keeps
// its view in its node transform.
#include "core/Quorin3DVertex.h"
#include "core/QuorinMatrix.h"

class CQuorinArchive;

class CQuorinProjectionMatrix
{
public:
    static constexpr int kPerspective = 0;
    static constexpr int kParallel = 1;

    // Copies every member.
    void Assign(const CQuorinProjectionMatrix& other) { *this = other; }

    // Left, right, top, bottom, aspect, field of view (doubles), kind (int).
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

    int m_kind = kPerspective;
    double m_left = -1.0;
    double m_right = 1.0;
    double m_top = 1.0;
    double m_bottom = -1.0;
    // Width over height.
    double m_aspect = 4.0 / 3.0;
    // Degrees.
    double m_fieldOfView = 45.0;
};

class CQuorinViewMatrix
{
public:
    CQuorin3DVertex GetUp() const { return m_up; }
    const CQuorin3DVertex& GetPosition() const { return m_position; }
    const CQuorin3DVertex& GetDirection() const { return m_direction; }
    // Stored at unit length: normalised unless the length already lies within 1e-9 of 1.
    void SetUp(const CQuorin3DVertex& up);
    void SetDirection(const CQuorin3DVertex& direction);
    void SetPosition(const CQuorin3DVertex& position) { m_position = position; }

    // Position eye, direction towards target (normalised), up as given. With orthogonalise,
    // up is then made perpendicular to the direction (SetUpAndDirection), the direction held
    // before the call serving as fallback.
    void LookAt(const CQuorin3DVertex& eye, const CQuorin3DVertex& up,
                const CQuorin3DVertex& target, bool orthogonalise);
    // Makes up a unit vector perpendicular to the direction, turned from the current up.
    // When up is parallel to the direction (either sense, any length) the side vector comes
    // from the fallback instead, and when that is parallel too, from an axis perpendicular
    // to the direction, so the view never degenerates.
    void SetUpAndDirection(const CQuorin3DVertex& fallback);

    // Rows (x, -x.p), (y, -y.p), (z, -z.p), (0, 0, 0, 1) with z = -direction, y = up as
    // stored and x = y cross z.
    CQuorinMatrix BuildMatrix() const;
    CQuorinMatrix GetMatrix() const { return BuildMatrix(); }
    // The view that BuildMatrix made the matrix from. Position comes from the inverse (up
    // need not be perpendicular to the direction); for a matrix without an inverse (up
    // parallel to the direction) the rows are taken as orthonormal.
    static CQuorinViewMatrix FromMatrix(const CQuorinMatrix& matrix);

    // Up, position, direction (three doubles each).
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

private:
    CQuorin3DVertex m_up{0.0, 1.0, 0.0};
    CQuorin3DVertex m_position{0.0, 0.0, 1.0};
    CQuorin3DVertex m_direction{0.0, 0.0, -1.0};
};

class CQuorinBasicCamera
{
public:
    // The view's LookAt from eye with the current up; the target distance becomes
    // |target - eye|. The point looked at comes first.
    void LookAt(const CQuorin3DVertex& target, const CQuorin3DVertex& eye, bool orthogonalise);
    void SetUp(const CQuorin3DVertex& up) { m_view.SetUp(up); }
    void SetDirection(const CQuorin3DVertex& direction) { m_view.SetDirection(direction); }
    void SetPosition(double x, double y, double z) { m_view.SetPosition({x, y, z}); }
    CQuorin3DVertex GetUp() const { return m_view.GetUp(); }
    CQuorin3DVertex GetPosition() const { return m_view.GetPosition(); }
    // Position + direction * target distance.
    CQuorin3DVertex GetTarget() const;

    CQuorinMatrix GetViewMatrix4x4() const { return m_view.BuildMatrix(); }
    const CQuorinViewMatrix& GetView() const { return m_view; }
    CQuorinViewMatrix& GetView() { return m_view; }
    CQuorinProjectionMatrix GetProjectionMatrix() const { return m_projection; }
    CQuorinProjectionMatrix& GetProjection() { return m_projection; }
    const CQuorinProjectionMatrix& GetProjection() const { return m_projection; }
    double GetTargetDistance() const { return m_targetDistance; }
    void SetTargetDistance(double distance) { m_targetDistance = distance; }

    // View, projection, target distance.
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);
    // The older layout that camera key frames keep: up, position, target point (three
    // doubles each), left, right, top, bottom, aspect, field of view, kind. ReadOld takes up,
    // position and the distance and direction towards the target point from it.
    bool WriteOld(CQuorinArchive& archive) const;
    bool ReadOld(CQuorinArchive& archive);

private:
    CQuorinViewMatrix m_view;
    CQuorinProjectionMatrix m_projection;
    double m_targetDistance = 1.0;
};
