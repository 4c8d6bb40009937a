#pragma once
// A scene node carrying a curve as point-and-direction pairs. The core keeps, copies, stores
// and bounds it; nothing here evaluates the curve.
#include "core/QuorinNormal.h"
#include "core/QuorinSceneNode.h"

#include <vector>

class CQuorinDocument;

class CQuorinBSpline : public CQuorinSceneNode
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinBSpline* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeBSpline; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"BSPLINE"); }

    // A new B-spline in the target with this one's points, flag and name.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // A B-spline refers to no other entity.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}
    // Only a change of state reaches the node's links.
    void SetDeleted(bool deleted) override;
    // The node part, then, unless mask holds the B-spline bit or the B-spline is
    // auto-deleted, the valid box of its points. A B-spline without points adds no box: its
    // empty box would span the whole number range, and a transform would turn it into
    // infinities.
    void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask) override;

    // The node part, the number of points, each point and direction, the flag. A read that
    // fails inside the points keeps the old points.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    const std::vector<CQuorinNormal>& GetPoints() const { return m_points; }
    void SetPoints(std::vector<CQuorinNormal> points) { m_points = std::move(points); }
    void AddPoint(const CQuorinNormal& point) { m_points.push_back(point); }
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

protected:
    CQuorinBSpline() : CQuorinSceneNode(true) {}

private:
    std::vector<CQuorinNormal> m_points;
    bool m_flag = false;
};
