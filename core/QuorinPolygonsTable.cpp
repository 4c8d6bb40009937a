/*
 * Holds the faces of a geometry in a deque, appends to it, edits single faces, and collects the
 * distinct vertex indices they use. The add methods construct the polygon in place at the end and
 * then fill it, so the table is the one owner and callers work through indices or pointers.
 * Writing and reading pass over the polygons in table order, framed by the entity part and count
 * before them and the triangulated flag after.
 */
#include "core/QuorinPolygonsTable.h"

#include "core/QuorinArchive.h"

#include <algorithm>
#include <limits>
#include <memory>

CQuorinPolygonsTable* CQuorinPolygonsTable::Create(CQuorinDocument* document)
{
    // The constructor is protected, which std::make_unique cannot reach, hence the plain new; the
    // pointer is owned from the start and handed to Register.
    return Register(std::unique_ptr<CQuorinPolygonsTable>(new CQuorinPolygonsTable), document);
}

CQuorinPolygon* CQuorinPolygonsTable::AddEmptyPolygon(unsigned char flag, int firstAttribute,
                                                      int secondAttribute)
{
    CQuorinPolygon& polygon = m_polygons.emplace_back(flag, firstAttribute, secondAttribute);
    polygon.Resize(3);
    return &polygon;
}

int CQuorinPolygonsTable::AddTriangle(int i0, int i1, int i2, unsigned char flag,
                                      int firstAttribute, int secondAttribute)
{
    const int indices[3] = {i0, i1, i2};
    return AddPolygon(indices, 3, flag, firstAttribute, secondAttribute);
}

int CQuorinPolygonsTable::AddPolygon(const int* indices, int count, unsigned char flag,
                                     int firstAttribute, int secondAttribute)
{
    CQuorinPolygon& polygon = m_polygons.emplace_back(flag, firstAttribute, secondAttribute);
    // Without usable indices the polygon is still appended, with an empty list and corner count 0,
    // so the returned index is valid either way.
    if (indices && count > 0)
        polygon.SetIndices(std::span<const int>(indices, static_cast<std::size_t>(count)));
    return GetPolygonsCount() - 1;
}

CQuorinPolygon* CQuorinPolygonsTable::GetPolygon(int index)
{
    if (index < 0 || index >= GetPolygonsCount())
        return nullptr;
    return &m_polygons[static_cast<std::size_t>(index)];
}

const CQuorinPolygon* CQuorinPolygonsTable::GetPolygonConst(int index) const
{
    if (index < 0 || index >= GetPolygonsCount())
        return nullptr;
    return &m_polygons[static_cast<std::size_t>(index)];
}

void CQuorinPolygonsTable::SetTriangle(int index, const std::vector<int>& indices)
{
    CQuorinPolygon* polygon = GetPolygon(index);
    if (!polygon || indices.size() > 3)
        return;
    // Only existing entries change: SetIndex refuses positions past the list, and a quad keeps its
    // fourth index. The corner count is left as it was.
    for (int corner = 0; corner < 3; ++corner)
        polygon->SetIndex(corner, corner < static_cast<int>(indices.size()) ? indices[corner] : 0);
}

void CQuorinPolygonsTable::Triangulate()
{
    m_triangulated = true;
}

void CQuorinPolygonsTable::GetUsedVertexIndices(std::vector<int>& indices) const
{
    indices.clear();
    std::size_t total = 0;
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const CQuorinPolygon& polygon : m_polygons)
    {
        total += static_cast<std::size_t>(polygon.GetIndexCount());
        for (int index : polygon.GetIndices())
        {
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
    }
    // With no index seen, lowest and highest still hold their starting limits and give no range.
    if (total == 0)
        return;
    // Widened first, since the difference of two ints may not fit in an int.
    const std::size_t range =
        static_cast<std::size_t>(static_cast<long long>(highest) - lowest) + 1;
    // The limit keeps the marker array in proportion to the input. Two triangles over vertices 0
    // to 3 have total 6 and range 4, under 88, and are marked; one triangle on 0, 1 and 1000 has
    // range 1001 against 76 and is sorted. Both ways give ascending, distinct indices.
    if (range <= 4 * total + 64)
    {
        // Indices of a mesh cover a dense range: mark them instead of sorting them.
        std::vector<unsigned char> used(range, 0);
        for (const CQuorinPolygon& polygon : m_polygons)
            for (int index : polygon.GetIndices())
                used[static_cast<std::size_t>(static_cast<long long>(index) - lowest)] = 1;
        for (std::size_t i = 0; i < range; ++i)
            if (used[i])
                indices.push_back(static_cast<int>(lowest + static_cast<long long>(i)));
        return;
    }
    indices.reserve(total);
    for (const CQuorinPolygon& polygon : m_polygons)
        for (int index : polygon.GetIndices())
            indices.push_back(index);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

bool CQuorinPolygonsTable::Write(CQuorinArchive& archive) const
{
    if (!CQuorinEntity::Write(archive) || !archive.WriteInt(GetPolygonsCount()))
        return false;
    for (const CQuorinPolygon& polygon : m_polygons)
        if (!polygon.Write(archive))
            return false;
    return archive.WriteBool(m_triangulated);
}

bool CQuorinPolygonsTable::Read(CQuorinArchive& archive)
{
    int count = 0;
    if (!CQuorinEntity::Read(archive) || !QuorinReadCount(archive, count))
        return false;
    // Growing one polygon at a time means a corrupt count stops at the first failed read instead
    // of reserving memory for it.
    for (int i = 0; i < count; ++i)
        if (!m_polygons.emplace_back().Read(archive))
            return false;
    return archive.ReadBool(m_triangulated);
}
