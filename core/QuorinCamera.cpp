/*
 * Keeps a camera's view as the matrix of its node transform, with the target distance and the
 * projection beside it. The getters decode that matrix afresh on every call. The setters read the
 * current position, up and target, replace what changes and pass all three to StoreView, which
 * derives direction and distance and hands the rebuilt matrix to StoreMatrix. The matrix holds no
 * distance, so code that writes a matrix directly must also set the target distance, or GetTarget
 * gives a wrong point.
 */
#include "core/QuorinCamera.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinTransform.h"
#include "core/animation/QuorinBoundingBox.h"

#include <cmath>
#include <memory>

namespace
{

// Archives up to this version store a camera as three points.
constexpr int kVersionOlderCamera = 10010;
// Half the edge of the box that marks a camera's place.
constexpr double kMarkerExtent = 0.001;

CQuorin3DVertex Normalized(CQuorin3DVertex v)
{
    v.Normalize();
    return v;
}

} // namespace

CQuorinCamera* CQuorinCamera::Create(CQuorinDocument* document)
{
    CQuorinCamera* camera = Register(std::unique_ptr<CQuorinCamera>(new CQuorinCamera), document);
    if (!camera)
        return nullptr;
    // While an archive is read the transform link comes from the archive.
    if (!CQuorinID::IsRegistryEnabled() && camera->GetIndex() != 0)
    {
        SetTransform(CQuorinTransform::Create(camera->GetOwnerDocument()), camera);
        camera->StoreMatrix(CQuorinViewMatrix().BuildMatrix());
        camera->m_targetDistance = 1.0;
    }
    if (CQuorinDocument* owner = camera->GetOwnerDocument())
        owner->SetCurrentCamera(camera);
    return camera;
}

CQuorinSceneNode* CQuorinCamera::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    CQuorinCamera* copy = Create(target);
    if (!copy)
        return nullptr;
    // Create has already made the copy the current camera of its document and, outside archive
    // reading, given it a default view; only the values kept outside the transform are copied
    // here.
    copy->m_projection = m_projection;
    copy->m_targetDistance = m_targetDistance;
    copy->SetName(GetName());
    return copy;
}

void CQuorinCamera::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    CQuorinSceneNode::GetBoundingBoxes(list, mask);
    if ((mask & eQuorinTypeCamera) || IsAutoDeleted())
        return;
    CQuorinBoxRecord marker;
    marker.Extend({-kMarkerExtent, -kMarkerExtent, -kMarkerExtent});
    marker.Extend({kMarkerExtent, kMarkerExtent, kMarkerExtent});
    // Extend leaves the corners alone, and a later Transform of the record works from the corners,
    // so they must be set before the marker is handed out.
    marker.UpdateCorners();
    marker.SetValid(true);
    list.push_back(marker);
}

CQuorinViewMatrix CQuorinCamera::GetView() const
{
    const CQuorinTransform* transform = GetTransform();
    return CQuorinViewMatrix::FromMatrix(transform ? transform->GetMatrix() : CQuorinMatrix());
}

CQuorin3DVertex CQuorinCamera::GetPosition() const
{
    return GetView().GetPosition();
}

CQuorin3DVertex CQuorinCamera::GetUp() const
{
    return GetView().GetUp();
}

CQuorin3DVertex CQuorinCamera::GetDirection() const
{
    return GetView().GetDirection();
}

CQuorin3DVertex CQuorinCamera::GetTarget() const
{
    const CQuorinViewMatrix view = GetView();
    // Position (0, 0, 5), direction (0, 0, -1) and distance 5 give the target (0, 0, 0).
    return CQuorin3DVertex::AddVirtual(
        view.GetPosition(), CQuorin3DVertex::Scaled(view.GetDirection(), m_targetDistance));
}

CQuorin3DVertex CQuorinCamera::GetUpPoint() const
{
    const CQuorinViewMatrix view = GetView();
    return CQuorin3DVertex::AddVirtual(view.GetPosition(), view.GetUp());
}

void CQuorinCamera::StoreMatrix(const CQuorinMatrix& matrix)
{
    CQuorinTransform* transform = GetTransform();
    if (!transform)
    {
        // The link is made first and then read back, since creation can fail; in that case the
        // matrix is dropped.
        SetTransform(CQuorinTransform::Create(GetOwnerDocument()), this);
        transform = GetTransform();
        if (!transform)
            return;
    }
    // This writes to whichever transform is attached, so anything else that uses the same
    // transform moves too.
    transform->SetMatrix(matrix);
}

void CQuorinCamera::StoreView(const CQuorin3DVertex& position, const CQuorin3DVertex& up,
                              const CQuorin3DVertex& target)
{
    // From position (0, 0, 5) to target (0, 0, 0) this is (0, 0, -5), which is stored as direction
    // (0, 0, -1) and distance 5.
    const CQuorin3DVertex towards = CQuorin3DVertex::Subtract(target, position);
    CQuorinViewMatrix view;
    view.SetPosition(position);
    view.SetUp(up);
    view.SetDirection(Normalized(towards));
    m_targetDistance = towards.Length();
    StoreMatrix(view.BuildMatrix());
}

void CQuorinCamera::SetPosition(double x, double y, double z)
{
    // The target stays where it is, so moving the camera also turns it and changes the distance:
    // going from (0, 0, 5) to (0, 0, 2) with the target at the origin leaves distance 2.
    StoreView({x, y, z}, GetUp(), GetTarget());
}

void CQuorinCamera::SetUp(double x, double y, double z)
{
    StoreView(GetPosition(), Normalized({x, y, z}), GetTarget());
}

void CQuorinCamera::SetTarget(double x, double y, double z)
{
    StoreView(GetPosition(), GetUp(), {x, y, z});
}

void CQuorinCamera::SetView(const CQuorin3DVertex& direction, const CQuorin3DVertex& position,
                            double distance)
{
    // The distance reaches StoreView only through the target point. A negative one puts the target
    // behind the position, so the stored direction is reversed and the stored distance positive.
    const CQuorin3DVertex target = CQuorin3DVertex::AddVirtual(
        position, CQuorin3DVertex::Scaled(Normalized(direction), distance));
    StoreView(position, GetUp(), target);
}

void CQuorinCamera::SetUpTowards(const CQuorin3DVertex& point)
{
    const CQuorin3DVertex position = GetPosition();
    StoreView(position, Normalized(CQuorin3DVertex::Subtract(point, position)), GetTarget());
}

void CQuorinCamera::ResetView()
{
    // The sides of the parallel window are not reset; they keep what FitToBoundingBox or a reader
    // last stored.
    m_projection.m_aspect = 4.0 / 3.0;
    m_projection.m_kind = CQuorinProjectionMatrix::kPerspective;
    m_projection.m_fieldOfView = 45.0;
    StoreView({0.0, 0.0, 5.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 0.0});
}

void CQuorinCamera::FitToBoundingBox(const CQuorinBoundingBox* box)
{
    CQuorinBoundingBox fitted;
    if (box && box->IsValid())
    {
        fitted = *box;
    }
    else
    {
        fitted.SetMin({0.0, 0.0, 0.0});
        fitted.SetMax({1.0, 1.0, 1.0});
    }
    const CQuorin3DVertex& min = fitted.GetMin();
    const CQuorin3DVertex& max = fitted.GetMax();
    // The signed extent of the largest magnitude; on a tie the earlier axis wins.
    double s = max.GetX() - min.GetX();
    // For a box from (0, 0, 0) to (4, 2, 1), s stays 4: the target is (2, 1, 0.5), the position
    // (2, 1, 8.5), top and bottom are 4 and -4, left and right about -5.33 and 5.33.
    if (std::fabs(max.GetY() - min.GetY()) > std::fabs(s))
        s = max.GetY() - min.GetY();
    if (std::fabs(max.GetZ() - min.GetZ()) > std::fabs(s))
        s = max.GetZ() - min.GetZ();
    const CQuorin3DVertex target((min.GetX() + max.GetX()) * 0.5, (min.GetY() + max.GetY()) * 0.5,
                                 (min.GetZ() + max.GetZ()) * 0.5);
    m_projection.m_kind = CQuorinProjectionMatrix::kParallel;
    StoreView({target.GetX(), target.GetY(), target.GetZ() + 2.0 * s}, {0.0, 1.0, 0.0}, target);
    m_projection.m_aspect = 4.0 / 3.0;
    m_projection.m_top = s;
    m_projection.m_bottom = -s;
    // The half width is 4/3 of the half height, to agree with the aspect set above.
    m_projection.m_left = -s * 4.0 / 3.0;
    m_projection.m_right = s * 4.0 / 3.0;
}

void CQuorinCamera::SetFromBasicCamera(const CQuorinBasicCamera& basic)
{
    StoreMatrix(basic.GetViewMatrix4x4());
    m_projection = basic.GetProjectionMatrix();
    m_targetDistance = basic.GetTargetDistance();
}

bool CQuorinCamera::Write(CQuorinArchive& archive) const
{
    return CQuorinSceneNode::Write(archive) && archive.WriteDouble(m_targetDistance) &&
           m_projection.Write(archive);
}

bool CQuorinCamera::Read(CQuorinArchive& archive)
{
    // The version belongs to the archive now being read, so it must be tested before the first
    // field is taken.
    if (CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion() <= kVersionOlderCamera)
        return ReadOlderLayout(archive);
    return CQuorinSceneNode::Read(archive) && archive.ReadDouble(m_targetDistance) &&
           m_projection.Read(archive);
}

bool CQuorinCamera::ReadOlderLayout(CQuorinArchive& archive)
{
    CQuorin3DVertex up, position, target;
    CQuorinProjectionMatrix projection;
    // The older layout starts with the entity part alone, so the scene node's Read would take
    // bytes that belong to the points. The order is up, position, target.
    if (!CQuorinEntity::Read(archive) || !up.Read(archive) || !position.Read(archive) ||
        !target.Read(archive) || !projection.Read(archive))
        return false;
    CQuorinBasicCamera basic;
    basic.LookAt(target, position, false);
    basic.SetUp(up);
    basic.GetProjection() = projection;
    // Create makes no transform while an archive is read, and this layout names none, so the view
    // needs a new one to live in.
    SetTransform(CQuorinTransform::Create(GetOwnerDocument()), this);
    SetFromBasicCamera(basic);
    return true;
}
