#pragma once
// Analytic forms of faces (plane, cylinder, cone, sphere, torus) with the analytic curves
// of their edges (line, circle, ellipse). They are read to keep the stream in step; no
// reader turns them into scene content. Values the stream does not explain are kept.
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/records/uoBoxData.h"

#include "platform/mfc/Collections.h"
#include "platform/mfc/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

class gcFCEdgeData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(gcFCEdgeData_c)
public:
    static constexpr int kTypeCode = 3;
    virtual int GetTypeCode() const { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_point1;
    suPoint3 m_point2;
    std::int32_t m_valueEA = 0;
    uoBoxData m_box;
    std::int32_t m_valueEB = 0;
};

class gcFCLine_c : public gcFCEdgeData_c
{
    MFC_DECLARE_SERIAL(gcFCLine_c)
public:
    static constexpr int kTypeCode = 0;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_origin;
    suVector3 m_direction;
};

class gcFCCircle_c : public gcFCEdgeData_c
{
    MFC_DECLARE_SERIAL(gcFCCircle_c)
public:
    static constexpr int kTypeCode = 1;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_centre;
    double m_radius = 0;
    suVector3 m_axis;
};

class gcFCEllipse_c : public gcFCEdgeData_c
{
    MFC_DECLARE_SERIAL(gcFCEllipse_c)
public:
    static constexpr int kTypeCode = 2;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_centre;
    double m_radius1 = 0;
    double m_radius2 = 0;
    suVector3 m_vector1;
    suVector3 m_vector2;
};

class gcFCAnalyticData_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(gcFCAnalyticData_c)
public:
    static constexpr int kTypeCode = 5;
    virtual int GetTypeCode() const { return kTypeCode; }
    // The edge list: a count, then each edge as an object.
    void Serialize(mfc::CArchive& ar) override;

    // Replaces this surface's edges by copies of another surface's: a line, circle or
    // ellipse by its type code; an element of any other code, or one that is not an edge
    // at all, adds an empty entry. Edges read from the stream belong to the archive and
    // are only let go; the copies belong to this surface.
    virtual void ReplaceEdges(const gcFCAnalyticData_c& source);

    // Edges in order; an entry may be empty after a replacement.
    std::vector<mfc::CObject*> m_edges;
    std::int32_t m_unfilledValue = 0;

private:
    std::vector<std::unique_ptr<gcFCEdgeData_c>> m_ownedEdges;
};

class gcFCPlane_c : public gcFCAnalyticData_c
{
    MFC_DECLARE_SERIAL(gcFCPlane_c)
public:
    static constexpr int kTypeCode = 0;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_origin;
    suVector3 m_normal;
};

class gcFCCylinder_c : public gcFCAnalyticData_c
{
    MFC_DECLARE_SERIAL(gcFCCylinder_c)
public:
    static constexpr int kTypeCode = 1;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_axisOrigin;
    suVector3 m_axisDirection{0, 0, 1};
    double m_radius = 0.01;
    double m_valueCA = 0;
};

class gcFCCone_c : public gcFCAnalyticData_c
{
    MFC_DECLARE_SERIAL(gcFCCone_c)
public:
    static constexpr int kTypeCode = 2;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_axisOrigin;
    suVector3 m_axisDirection{0, 0, 1};
    double m_valueKA = -2.0;
    double m_valueKB = -2.0;
};

class gcFCSphere_c : public gcFCAnalyticData_c
{
    MFC_DECLARE_SERIAL(gcFCSphere_c)
public:
    static constexpr int kTypeCode = 3;
    int GetTypeCode() const override { return kTypeCode; }
    void Serialize(mfc::CArchive& ar) override;

    suPoint3 m_centre;
    double m_radius = 0;
};

class gcFCTorus_c : public gcFCSphere_c
{
    MFC_DECLARE_SERIAL(gcFCTorus_c)
public:
    static constexpr int kTypeCode = 4;
    int GetTypeCode() const override { return kTypeCode; }
    // The sphere's fields, then the axis and the second radius.
    void Serialize(mfc::CArchive& ar) override;

    suVector3 m_axis;
    double m_radius2 = 0;
};
