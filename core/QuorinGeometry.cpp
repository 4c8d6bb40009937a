/*
 * Links a geometry to its vertices, normals and polygons tables through IDs, and derives vertex
 * normals and a bounding box from them. The setters write the links and the getters resolve them
 * on each call; UpdateNormals and CreateCopy go through the getters, so a table that no longer
 * resolves counts as absent. The cached box depends on the vertices and polygons links, whose
 * setters discard it, while a change of normals leaves it valid.
 */
#include "core/QuorinGeometry.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinVertexNormals.h"

#include <memory>

CQuorinGeometry* CQuorinGeometry::Create(CQuorinDocument* document)
{
    // The constructor is protected, so make_unique could not call it.
    return Register(std::unique_ptr<CQuorinGeometry>(new CQuorinGeometry), document);
}

namespace
{

// Moves a vector-table link: the old table forgets the geometry, the new one records it and
// is kept alive by the link.
template <class Table>
void RelinkVectorsTable(CQuorinID& link, Table* table, const CQuorinGeometry* geometry)
{
    // The old table has to be resolved before Clear, which wipes the type, document and index that
    // lead to it. Passing the table that is already linked removes the geometry from its users and
    // then adds it again.
    if (Table* old = link.GetEntityAs<Table>())
        old->RemoveUser(geometry);
    link.Clear();
    if (!table)
        return;
    link.Assign(table->GetOwnID());
    // A fresh ID has the owner-deleted flag set and Assign does not copy the flag, so a first link
    // starts to own its table here. This follows Assign because a flag change acts on the target
    // cached at that moment.
    link.SetOwnerDeleted(false);
    table->AddUser(geometry);
}

} // namespace

void CQuorinGeometry::SetVerticiesTable(CQuorinVerticiesTable* table)
{
    m_box = CQuorinBoxRecord();
    RelinkVectorsTable(m_vertices, table, this);
}

void CQuorinGeometry::SetVerticiesNormalsTable(CQuorinVerticiesNormalsTable* table)
{
    RelinkVectorsTable(m_normals, table, this);
}

void CQuorinGeometry::SetPolygonsTable(CQuorinPolygonsTable* table)
{
    m_polygons.Clear();
    m_box = CQuorinBoxRecord();
    if (!table)
        return;
    m_polygons.Assign(table->GetOwnID());
    m_polygons.SetOwnerDeleted(false);
}

CQuorinVerticiesTable* CQuorinGeometry::GetVerticiesTable() const
{
    return m_vertices.GetEntityAs<CQuorinVerticiesTable>();
}

CQuorinVerticiesNormalsTable* CQuorinGeometry::GetVerticiesNormalsTable() const
{
    return m_normals.GetEntityAs<CQuorinVerticiesNormalsTable>();
}

CQuorinPolygonsTable* CQuorinGeometry::GetPolygonsTable() const
{
    return m_polygons.GetEntityAs<CQuorinPolygonsTable>();
}

void CQuorinGeometry::AddUser(const CQuorin3DObject* object)
{
    if (object)
        m_users.Insert(object->GetOwnID());
}

void CQuorinGeometry::RemoveUser(const CQuorin3DObject* object)
{
    if (object)
        m_users.Erase(object->GetOwnID());
}

void CQuorinGeometry::UpdateNormals(bool force)
{
    CQuorinVerticiesTable* vertices = GetVerticiesTable();
    if (!vertices)
        return;
    CQuorinVerticiesNormalsTable* normals = GetVerticiesNormalsTable();
    if (!normals)
    {
        CQuorinDocument* document = vertices->GetOwnerDocument();
        if (!document)
            return;
        normals = CQuorinVerticiesNormalsTable::Create(document);
        if (!normals)
            return;
        SetVerticiesNormalsTable(normals);
    }
    const int vertexCount = vertices->GetVectorsCount();
    // Equal counts are taken to mean that the normals are current. After vertices have moved
    // without any being added or removed, only force gets them recomputed.
    if (!force && normals->GetVectorsCount() == vertexCount)
        return;

    // With 8 vertices and 5 normals, three entries are appended; with 10 normals, the last two are
    // dropped. The remaining entries are not reset, so vertices outside all faces keep the normals
    // they had.
    CQuorinBasicVerticesTable& normalStorage = normals->GetStorage();
    normalStorage.Reserve(vertexCount);
    while (normalStorage.GetCount() < vertexCount)
        normalStorage.Add(CQuorin3DVertex(0.0, 1.0, 0.0));
    while (normalStorage.GetCount() > vertexCount)
        normalStorage.RemoveLast();

    // Both arrays have the same length by now, so one vertex index serves for both. Without a
    // polygons table only the count has been adjusted.
    if (const CQuorinPolygonsTable* polygons = GetPolygonsTable())
        quorin::ComputeVertexNormals(vertices->GetStorage().GetItems(), *polygons,
                                     normalStorage.GetItemsForUpdate());
}

CQuorinGeometry* CQuorinGeometry::CreateCopy(CQuorinDocument* document) const
{
    // Null is replaced before Register sees it, because Register would take null to mean the
    // current document.
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    std::unique_ptr<CQuorinGeometry> copy(new CQuorinGeometry);
    copy->SetName(GetName());
    CQuorinGeometry* added = Register(std::move(copy), document);
    if (!added)
        return nullptr;
    // The tables stay shared: the copy draws the same shape, and tables can be named across
    // documents.
    added->SetVerticiesTable(GetVerticiesTable());
    added->SetVerticiesNormalsTable(GetVerticiesNormalsTable());
    added->SetPolygonsTable(GetPolygonsTable());
    // The box is copied last, since the vertices and polygons setters above reset it.
    added->m_box = m_box;
    return added;
}

const CQuorinBoxRecord& CQuorinGeometry::GetBoundingBox()
{
    if (!m_box.IsValid())
    {
        m_box = CQuorinBoxRecord();
        m_box.FromGeometry(*this);
        // The box is marked valid whatever FromGeometry found, so a geometry without polygons is
        // not measured again on every call.
        m_box.SetValid(true);
    }
    return m_box;
}

void CQuorinGeometry::SetDeleted(bool deleted)
{
    if (deleted == IsDeleted())
        return;
    CQuorinEntity::SetDeleted(deleted);
    // Setting the flags lets a resolved table go once no other owning ID holds it: of two
    // geometries sharing a table, deleting the first leaves it and deleting the second deletes it
    // too. Clearing them brings such a table back.
    m_vertices.SetOwnerDeleted(deleted);
    m_normals.SetOwnerDeleted(deleted);
    m_polygons.SetOwnerDeleted(deleted);
}

bool CQuorinGeometry::Write(CQuorinArchive& archive) const
{
    return CQuorinEntity::Write(archive) && m_vertices.Write(archive) && m_normals.Write(archive) &&
           m_polygons.Write(archive) && m_users.Write(archive, false) && m_box.Write(archive);
}

bool CQuorinGeometry::Read(CQuorinArchive& archive)
{
    if (!CQuorinEntity::Read(archive) || !m_vertices.Read(archive) || !m_normals.Read(archive) ||
        !m_polygons.Read(archive))
        return false;
    // The flag is not part of an ID's archive form, so ownership is set again after reading. The
    // links are unresolved at this point, so this only stores the flag and touches no table.
    m_vertices.SetOwnerDeleted(false);
    m_normals.SetOwnerDeleted(false);
    m_polygons.SetOwnerDeleted(false);
    return m_users.Read(archive, true) && m_box.Read(archive);
}
