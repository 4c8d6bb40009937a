#pragma once
// The faces of a geometry as lists of vertex indices.
#include "core/QuorinEntity.h"
#include "core/QuorinPolygon.h"

#include <deque>
#include <span>
#include <vector>

class CQuorinDocument;

class CQuorinPolygonsTable : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinPolygonsTable* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypePolygonsTable; }

    // Appends a polygon of three zero indices and corner count 0 for the caller to fill.
    // The pointer stays valid while the table lives: polygons never move.
    CQuorinPolygon* AddEmptyPolygon(unsigned char flag, int firstAttribute, int secondAttribute);
    // Returns the index of the new polygon.
    int AddTriangle(int i0, int i1, int i2, unsigned char flag, int firstAttribute,
                    int secondAttribute);
    // A polygon of count corners copied from the array (none for a null array or count <= 0).
    int AddPolygon(const int* indices, int count, unsigned char flag, int firstAttribute,
                   int secondAttribute);
    // Null outside the table.
    CQuorinPolygon* GetPolygon(int index);
    const CQuorinPolygon* GetPolygonConst(int index) const;
    int GetPolygonsCount() const { return static_cast<int>(m_polygons.size()); }
    // Every polygon in table order, for passes over the whole table.
    const std::deque<CQuorinPolygon>& GetPolygons() const { return m_polygons; }
    // Overwrites the first three indices of the polygon (0 for entries the list lacks);
    // nothing for a missing polygon or a list of more than three entries.
    void SetTriangle(int index, const std::vector<int>& indices);

    // Prepares the table for writing, once: the first call marks it triangulated. Quads stay
    // four-corner faces (writing an extra triangle beside a quad would overlap it), so
    // nothing is appended.
    void Triangulate();
    bool IsTriangulated() const { return m_triangulated; }

    // The distinct vertex indices that the polygons use, ascending (the vector is emptied
    // first).
    void GetUsedVertexIndices(std::vector<int>& indices) const;

    // The entity part, the polygon count, each polygon, then the triangulated flag.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinPolygonsTable() = default;

private:
    // A deque keeps the polygons in place as the table grows, so that pointers handed out
    // by AddEmptyPolygon and GetPolygon stay good.
    std::deque<CQuorinPolygon> m_polygons;
    bool m_triangulated = false;
};
