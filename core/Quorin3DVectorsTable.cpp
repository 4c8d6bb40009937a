/*
 * Edits, stores and loads a table of 3D vectors, and records by ID the geometries that use it. The
 * vector operations go through GetStorage, so while external storage is set, edits land in that
 * shared storage, where its other holders see them, and the table's own vectors stay untouched.
 */
#include "core/Quorin3DVectorsTable.h"

#include "core/QuorinGeometry.h"

#include <memory>

int CQuorin3DVectorsTable::AddVector(std::unique_ptr<CQuorin3DVertex> vertex)
{
    return GetStorage().Add(std::move(vertex));
}

int CQuorin3DVectorsTable::AddVector(const CQuorin3DVertex& vertex)
{
    return GetStorage().Add(vertex);
}

int CQuorin3DVectorsTable::AddVectorXYZ(double x, double y, double z)
{
    return GetStorage().Add(CQuorin3DVertex(x, y, z));
}

void CQuorin3DVectorsTable::RemoveLastVector()
{
    GetStorage().RemoveLast();
}

bool CQuorin3DVectorsTable::SetVector(int index, CQuorin3DVertex vertex)
{
    return GetStorage().Set(index, vertex);
}

void CQuorin3DVectorsTable::AddUser(const CQuorinGeometry* geometry)
{
    if (geometry)
        m_users.Insert(geometry->GetOwnID());
}

void CQuorin3DVectorsTable::RemoveUser(const CQuorinGeometry* geometry)
{
    if (geometry)
        m_users.Erase(geometry->GetOwnID());
}

bool CQuorin3DVectorsTable::Write(CQuorinArchive& archive) const
{
    // Saves the active storage's vectors without noting whether they were external. Read takes the
    // parts in the same order and fills whichever storage is active then.
    return CQuorinEntity::Write(archive) && GetStorage().Write(archive) &&
           m_users.Write(archive, false);
}

bool CQuorin3DVectorsTable::Read(CQuorinArchive& archive)
{
    return CQuorinEntity::Read(archive) && GetStorage().Read(archive) &&
           m_users.Read(archive, true);
}

CQuorinVerticiesTable* CQuorinVerticiesTable::Create(CQuorinDocument* document)
{
    // Built with new because std::make_unique cannot reach the protected constructor.
    return Register(std::unique_ptr<CQuorinVerticiesTable>(new CQuorinVerticiesTable), document);
}

CQuorinVerticiesNormalsTable* CQuorinVerticiesNormalsTable::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinVerticiesNormalsTable>(new CQuorinVerticiesNormalsTable),
                    document);
}
