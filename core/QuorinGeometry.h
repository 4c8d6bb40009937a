#pragma once
// Binds a vertices table, a vertex-normals table and a polygons table into one shape.
#include "core/QuorinBoxRecord.h"
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"

class CQuorin3DObject;
class CQuorinDocument;
class CQuorinPolygonsTable;
class CQuorinVerticiesNormalsTable;
class CQuorinVerticiesTable;

class CQuorinGeometry : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinGeometry* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeGeometry; }

    // The previous table forgets this geometry; the new one (null: none) records it and is
    // kept alive by the link.
    void SetVerticiesTable(CQuorinVerticiesTable* table);
    void SetVerticiesNormalsTable(CQuorinVerticiesNormalsTable* table);
    // Polygons tables keep no users; the link keeps the table alive.
    void SetPolygonsTable(CQuorinPolygonsTable* table);

    // The linked tables, null when a link is unset or does not resolve.
    CQuorinVerticiesTable* GetVerticiesTable() const;
    CQuorinVerticiesNormalsTable* GetVerticiesNormalsTable() const;
    CQuorinPolygonsTable* GetPolygonsTable() const;
    const CQuorinID& GetVerticiesTableID() const { return m_vertices; }
    const CQuorinID& GetVerticiesNormalsTableID() const { return m_normals; }
    const CQuorinID& GetPolygonsTableID() const { return m_polygons; }

    // The 3D objects that use the geometry.
    void AddUser(const CQuorin3DObject* object);
    void RemoveUser(const CQuorin3DObject* object);
    const CQuorinIDSet& GetUserSet() const { return m_users; }

    // Gives every vertex a normal. Without a vertices table nothing happens; a missing
    // normals table is created in the vertices table's document. Unless force, normals whose
    // count already matches the vertex count are kept. Otherwise the normals table is brought
    // to the vertex count (new normals (0, 1, 0)) and the vertices that triangles and quads
    // use get the normalised sum of the unit normals of the faces around them, vertices equal
    // in position and normal counting as one; other vertices keep their normals.
    void UpdateNormals(bool force);

    // A geometry in the document (the default document when null) that stands for this one:
    // same name, same tables, same cached box; its user set starts empty.
    CQuorinGeometry* CreateCopy(CQuorinDocument* document) const;

    // The box of the vertices that the polygons use, computed on first use and kept until a
    // table link changes.
    const CQuorinBoxRecord& GetBoundingBox();
    const CQuorinBoxRecord& GetCachedBoundingBox() const { return m_box; }

    // Passes the state on to the three table links.
    void SetDeleted(bool deleted) override;

    // The entity part, the three table IDs, the user IDs, then the cached box.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinGeometry() = default;

private:
    CQuorinID m_vertices;
    CQuorinID m_normals;
    CQuorinID m_polygons;
    CQuorinIDSet m_users;
    CQuorinBoxRecord m_box;
};
