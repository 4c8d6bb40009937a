#pragma once
// One face of a polygons table: its corners as indices into the geometry's vertex, normal
// and texture-coordinate tables, with a flag and two attributes that readers pass through.
//
// Up to four corners live inside the record, so triangles and quads cost no allocation of
// their own; longer index lists go to the heap.
#include <memory>
#include <span>
#include <vector>

class CQuorinArchive;
class CQuorinVerticiesTable;
class CQuorinVerticiesNormalsTable;

class CQuorinPolygon
{
public:
    static constexpr int kInlineCorners = 4;

    CQuorinPolygon() = default;
    CQuorinPolygon(unsigned char flag, int firstAttribute, int secondAttribute)
        : m_firstAttribute(firstAttribute), m_secondAttribute(secondAttribute), m_flag(flag)
    {
    }
    CQuorinPolygon(const CQuorinPolygon& other);
    CQuorinPolygon& operator=(const CQuorinPolygon& other);
    // The source is left an empty polygon: its index count must never outlive its heap list.
    CQuorinPolygon(CQuorinPolygon&& other) noexcept;
    CQuorinPolygon& operator=(CQuorinPolygon&& other) noexcept;

    // The index list; it may be longer than the corner count (an empty polygon holds three
    // zeros), and the writer and the normals use all of it.
    std::span<const int> GetIndices() const { return {Data(), static_cast<std::size_t>(m_size)}; }
    std::span<int> GetIndicesForUpdate() { return {Data(), static_cast<std::size_t>(m_size)}; }
    int GetIndexCount() const { return m_size; }
    // The index at the position, or 0 outside the list.
    int GetIndex(int position) const
    {
        return position >= 0 && position < m_size ? Data()[position] : 0;
    }
    // false (nothing changed) outside the list.
    bool SetIndex(int position, int index);
    // Replaces the index list and sets the corner count to its length.
    void SetIndices(std::span<const int> indices);
    // Grows the list with zeros or shrinks it from the end; the corner count is unchanged.
    void Resize(int count);

    int GetCornerCount() const { return m_cornerCount; }
    void SetCornerCount(int count) { m_cornerCount = count; }
    unsigned char GetFlag() const { return m_flag; }
    void SetFlag(unsigned char flag) { m_flag = flag; }
    int GetFirstAttribute() const { return m_firstAttribute; }
    int GetSecondAttribute() const { return m_secondAttribute; }
    void SetAttributes(int first, int second)
    {
        m_firstAttribute = first;
        m_secondAttribute = second;
    }

    // Whether the polygon's winding agrees with the normal at its first corner: false only
    // when ((v1 - v0) x (v2 - v1)) . n0 < 0. Missing tables or fewer than three corners count
    // as facing.
    static bool IsFacingNormals(const CQuorinVerticiesTable* vertices,
                                const CQuorinPolygon* polygon,
                                const CQuorinVerticiesNormalsTable* normals);

    // Flag, the two attributes, the corner count, then that many indices.
    bool Write(CQuorinArchive& archive) const;
    // The same order. A negative corner count fails; the index list gets the corner count's
    // indices and is padded to at least three entries.
    bool Read(CQuorinArchive& archive);

private:
    int* Data() { return m_size <= kInlineCorners ? m_inline : m_heap->data(); }
    const int* Data() const { return m_size <= kInlineCorners ? m_inline : m_heap->data(); }

    int m_inline[kInlineCorners] = {0, 0, 0, 0};
    // Only for more than four corners; kept behind a pointer so the record stays small.
    std::unique_ptr<std::vector<int>> m_heap;
    int m_size = 0;
    int m_cornerCount = 0;
    int m_firstAttribute = 0;
    int m_secondAttribute = 0;
    unsigned char m_flag = 0;
};
