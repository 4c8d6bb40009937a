/*
 * Keeps an axis-aligned box in two linked forms, the extents min and max and the eight corners.
 * Growing works on the extents, and the corners are then derived from them; placing works the
 * other way, moving the corners and regrowing the extents around them. The corners must therefore
 * be up to date before a box is transformed. Archives carry both forms, because the corners of a
 * rotated box cannot be got back from its extents.
 */
#include "core/QuorinBoxRecord.h"

#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinArchive.h"
#include "core/QuorinBSpline.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinPolygonsTable.h"

#include <algorithm>

void CQuorinBoxRecord::Extend(const CQuorin3DVertex& p)
{
    m_min.Set(std::min(m_min.GetX(), p.GetX()), std::min(m_min.GetY(), p.GetY()),
              std::min(m_min.GetZ(), p.GetZ()));
    m_max.Set(std::max(m_max.GetX(), p.GetX()), std::max(m_max.GetY(), p.GetY()),
              std::max(m_max.GetZ(), p.GetZ()));
}

void CQuorinBoxRecord::UpdateCorners()
{
    // Bit 0 of i picks the side in x, bit 1 in y and bit 2 in z: i = 5 gives (max.x, min.y,
    // max.z).
    for (int i = 0; i < 8; ++i)
        m_corners[i].Set((i & 1) ? m_max.GetX() : m_min.GetX(),
                         (i & 2) ? m_max.GetY() : m_min.GetY(),
                         (i & 4) ? m_max.GetZ() : m_min.GetZ());
}

void CQuorinBoxRecord::FromGeometry(const CQuorinGeometry& geometry)
{
    const CQuorinPolygonsTable* polygons = geometry.GetPolygonsTable();
    const CQuorinVerticiesTable* vertices = geometry.GetVerticiesTable();
    if (!polygons || !vertices)
        return;
    std::vector<int> used;
    polygons->GetUsedVertexIndices(used);
    for (int index : used)
        Extend(*vertices->GetVectorConst(index));
    UpdateCorners();
}

void CQuorinBoxRecord::FromBSpline(const CQuorinBSpline& spline)
{
    for (const CQuorinNormal& point : spline.GetPoints())
        Extend(point.GetPoint());
    UpdateCorners();
}

void CQuorinBoxRecord::Transform(const CQuorinMatrix& matrix)
{
    if (matrix.IsIdentity())
        return;
    // Extend only grows, so without this reset the box would still cover its old place.
    m_min.Set(kEmptyExtent, kEmptyExtent, kEmptyExtent);
    m_max.Set(-kEmptyExtent, -kEmptyExtent, -kEmptyExtent);
    for (CQuorin3DVertex& corner : m_corners)
    {
        corner.Transform(matrix);
        Extend(corner);
    }
}

bool CQuorinBoxRecord::HasExtent() const
{
    // The first axis whose sides differ decides: an empty box fails on x, a single point falls
    // through to z and fails there.
    if (m_min.GetX() != m_max.GetX())
        return m_min.GetX() < m_max.GetX();
    if (m_min.GetY() != m_max.GetY())
        return m_min.GetY() < m_max.GetY();
    return m_min.GetZ() < m_max.GetZ();
}

bool CQuorinBoxRecord::Write(CQuorinArchive& archive) const
{
    if (!archive.WriteBool(m_valid) || !m_min.Write(archive) || !m_max.Write(archive))
        return false;
    for (const CQuorin3DVertex& corner : m_corners)
        if (!corner.Write(archive))
            return false;
    return true;
}

bool CQuorinBoxRecord::Read(CQuorinArchive& archive)
{
    if (!archive.ReadBool(m_valid) || !m_min.Read(archive) || !m_max.Read(archive))
        return false;
    for (CQuorin3DVertex& corner : m_corners)
        if (!corner.Read(archive))
            return false;
    return true;
}
