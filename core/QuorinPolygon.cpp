/*
 * Keeps a face's indices in a four-slot inline array or, past four, in a heap vector; Resize moves
 * a list from one to the other. Data() chooses between them by m_size alone, so the size, the
 * inline slots and the heap pointer have to change together. The corner count is separate from the
 * list length and decides how many indices go to the archive.
 */
#include "core/QuorinPolygon.h"

#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinArchive.h"

#include <algorithm>
#include <utility>

bool CQuorinPolygon::SetIndex(int position, int index)
{
    if (position < 0 || position >= m_size)
        return false;
    Data()[position] = index;
    return true;
}

// The span must not view part of this polygon's own list, because Resize may zero or free that
// storage before the copy reads it.
void CQuorinPolygon::SetIndices(std::span<const int> indices)
{
    Resize(static_cast<int>(indices.size()));
    std::copy(indices.begin(), indices.end(), Data());
    m_cornerCount = m_size;
}

CQuorinPolygon::CQuorinPolygon(const CQuorinPolygon& other)
{
    *this = other;
}

CQuorinPolygon& CQuorinPolygon::operator=(const CQuorinPolygon& other)
{
    if (this == &other)
        return *this;
    std::copy(other.m_inline, other.m_inline + kInlineCorners, m_inline);
    // The copy gets a heap list of its own, so a later change to one polygon leaves the other
    // alone.
    m_heap = other.m_heap ? std::make_unique<std::vector<int>>(*other.m_heap) : nullptr;
    m_size = other.m_size;
    m_cornerCount = other.m_cornerCount;
    m_firstAttribute = other.m_firstAttribute;
    m_secondAttribute = other.m_secondAttribute;
    m_flag = other.m_flag;
    return *this;
}

CQuorinPolygon::CQuorinPolygon(CQuorinPolygon&& other) noexcept
{
    *this = std::move(other);
}

CQuorinPolygon& CQuorinPolygon::operator=(CQuorinPolygon&& other) noexcept
{
    if (this == &other)
        return *this;
    std::copy(other.m_inline, other.m_inline + kInlineCorners, m_inline);
    m_heap = std::move(other.m_heap);
    // At size 0 the source's Data() falls back to the inline array; a size above four would go
    // through the heap pointer that was just moved away.
    m_size = std::exchange(other.m_size, 0);
    m_cornerCount = std::exchange(other.m_cornerCount, 0);
    m_firstAttribute = other.m_firstAttribute;
    m_secondAttribute = other.m_secondAttribute;
    m_flag = other.m_flag;
    return *this;
}

void CQuorinPolygon::Resize(int count)
{
    if (count < 0)
        count = 0;
    if (count == m_size)
        return;
    if (count <= kInlineCorners)
    {
        if (m_size > kInlineCorners)
        {
            std::copy(m_heap->begin(), m_heap->begin() + count, m_inline);
            m_heap.reset();
        }
        // Inline slots past the end stay zero: shrinking 6 entries to 3 copies three back and
        // clears slot 3, growing 2 to 4 clears slots 2 and 3.
        std::fill(m_inline + std::min(m_size, count), m_inline + kInlineCorners, 0);
    }
    else
    {
        if (m_size <= kInlineCorners)
            m_heap = std::make_unique<std::vector<int>>(m_inline, m_inline + m_size);
        m_heap->resize(static_cast<std::size_t>(count), 0);
    }
    m_size = count;
}

bool CQuorinPolygon::IsFacingNormals(const CQuorinVerticiesTable* vertices,
                                     const CQuorinPolygon* polygon,
                                     const CQuorinVerticiesNormalsTable* normals)
{
    if (!vertices || !normals || !polygon || polygon->GetIndexCount() < 3)
        return true;
    const int i0 = polygon->GetIndex(0);
    const CQuorin3DVertex& v0 = *vertices->GetVectorConst(i0);
    const CQuorin3DVertex& v1 = *vertices->GetVectorConst(polygon->GetIndex(1));
    const CQuorin3DVertex& v2 = *vertices->GetVectorConst(polygon->GetIndex(2));
    const CQuorin3DVertex& n0 = *normals->GetVectorConst(i0);
    const CQuorin3DVertex winding = CQuorin3DVertex::Cross(CQuorin3DVertex::Subtract(v1, v0),
                                                           CQuorin3DVertex::Subtract(v2, v1));
    // For (0,0,0), (1,0,0), (0,1,0) the winding is (0,0,1), so a normal of (0,0,-1) gives -1 and
    // false. Negating the comparison makes a degenerate face (0) or a NaN count as facing.
    return !(CQuorin3DVertex::Dot(winding, n0) < 0.0);
}

bool CQuorinPolygon::Write(CQuorinArchive& archive) const
{
    if (!archive.WriteBool(m_flag != 0) || !archive.WriteInt(m_firstAttribute) ||
        !archive.WriteInt(m_secondAttribute) || !archive.WriteInt(m_cornerCount))
        return false;
    // The list may be shorter than the corner count only through Resize; the missing
    // corners go out as 0 so a reader stays in step.
    for (int i = 0; i < m_cornerCount; ++i)
        if (!archive.WriteInt(GetIndex(i)))
            return false;
    return true;
}

bool CQuorinPolygon::Read(CQuorinArchive& archive)
{
    bool flag = false;
    int first = 0;
    int second = 0;
    int cornerCount = 0;
    if (!archive.ReadBool(flag) || !archive.ReadInt(first) || !archive.ReadInt(second) ||
        !QuorinReadCount(archive, cornerCount))
        return false;
    m_flag = flag ? 1 : 0;
    m_firstAttribute = first;
    m_secondAttribute = second;
    m_cornerCount = cornerCount;
    // Indices are appended as they are read, so a corrupt corner count ends at the end of
    // the data rather than in one huge allocation.
    Resize(0);
    for (int i = 0; i < cornerCount; ++i)
    {
        int index = 0;
        if (!archive.ReadInt(index))
            return false;
        Resize(m_size + 1);
        Data()[m_size - 1] = index;
    }
    // A stored count of 0 still gives three zero indices, the shape that AddEmptyPolygon builds,
    // while the corner count stays 0.
    if (m_size < 3)
        Resize(3);
    return true;
}
