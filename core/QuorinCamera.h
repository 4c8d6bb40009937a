#pragma once
// A camera: a scene node whose view is kept in its node transform, whose matrix is the view
// matrix built from position, up and direction. Position, up and direction are recovered
// from that matrix, so a camera attached to another transform reports that transform's view.
#include "core/QuorinBasicCamera.h"
#include "core/QuorinSceneNode.h"

class CQuorinBoundingBox;
class CQuorinDocument;

class CQuorinCamera : public CQuorinSceneNode
{
public:
    // A new camera registered in the document (the current document when null); unless the
    // ID registry is on (an archive is being read), it gets a transform of its own holding the
    // view from (0, 0, 1) down -z with up +y, and target distance 1. It becomes the
    // document's current camera.
    static CQuorinCamera* Create(CQuorinDocument* document);

    // The type name follows the node kind, as for every scene node.
    EQuorinEntityType GetType() const override { return eQuorinTypeCamera; }

    // A new camera in the target with this one's projection, target distance and name; the
    // subtree copy then attaches this camera's transform, and with it the view.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // A camera has no links of its own to relink.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}
    // The node part, then, unless mask holds the camera bit or the camera is auto-deleted, a
    // valid box of +-0.001 around its origin.
    void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask) override;

    // The view, through the node transform (the identity's view when it has none).
    CQuorin3DVertex GetPosition() const;
    CQuorin3DVertex GetUp() const;
    CQuorin3DVertex GetDirection() const;
    // Position + direction * target distance.
    CQuorin3DVertex GetTarget() const;
    // Position + up.
    CQuorin3DVertex GetUpPoint() const;

    // The view operations of readers. Each changes position P, up U or target T and writes
    // the view back: direction towards T, target distance |T - P|, and the node transform's
    // matrix rebuilt (a camera without a transform gets one).
    void SetPosition(double x, double y, double z);
    // U = the vector normalised.
    void SetUp(double x, double y, double z);
    void SetTarget(double x, double y, double z);
    // P = position, T = position + normalised direction * distance.
    void SetView(const CQuorin3DVertex& direction, const CQuorin3DVertex& position,
                 double distance);
    // U = normalised (point - P).
    void SetUpTowards(const CQuorin3DVertex& point);
    // Perspective, aspect 4/3, field of view 45, from (0, 0, 5) towards the origin, up +y.
    void ResetView();
    // A parallel view of the box from +z, two of its largest extents away; a missing or
    // invalid box stands for the unit box.
    void FitToBoundingBox(const CQuorinBoundingBox* box);
    // The transform takes the basic camera's view matrix, the camera its projection and
    // target distance.
    void SetFromBasicCamera(const CQuorinBasicCamera& basic);

    double GetTargetDistance() const { return m_targetDistance; }
    void SetTargetDistance(double distance) { m_targetDistance = distance; }
    CQuorinProjectionMatrix& GetProjection() { return m_projection; }
    const CQuorinProjectionMatrix& GetProjection() const { return m_projection; }

    // The node part, target distance, projection. Archives of version 10010 and below keep
    // the older layout (entity part, up, position, target point, projection), which is
    // converted into a view held by a new transform.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinCamera() : CQuorinSceneNode(true) {}

private:
    CQuorinViewMatrix GetView() const;
    // Writes P, U and T back as the view (see the view operations).
    void StoreView(const CQuorin3DVertex& position, const CQuorin3DVertex& up,
                   const CQuorin3DVertex& target);
    void StoreMatrix(const CQuorinMatrix& matrix);
    bool ReadOlderLayout(CQuorinArchive& archive);

    double m_targetDistance = 1.0;
    CQuorinProjectionMatrix m_projection;
};
