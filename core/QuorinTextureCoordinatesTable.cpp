/*
 * Keeps the texture coordinates of 3D objects and transforms them in place. The pairs live in a
 * storage object that each table owns alone, and the users are recorded by ID beside it. Scale and
 * Rotate change every pair for all users at once, so a caller that means one object only should
 * look at GetLiveUsersCount first and work on a CreateCopy if the table is shared.
 */
#include "core/QuorinTextureCoordinatesTable.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"

#include <cmath>

bool CQuorinTextureCoordinate::Write(CQuorinArchive& archive) const
{
    return archive.WriteDouble(u) && archive.WriteDouble(v);
}

bool CQuorinTextureCoordinate::Read(CQuorinArchive& archive)
{
    return archive.ReadDouble(u) && archive.ReadDouble(v);
}

CQuorinTextureCoordinatesTable::CQuorinTextureCoordinatesTable()
    : m_storage(std::make_unique<CQuorinBasicTextureCoordinatesTable>())
{
}

// The storage is cloned, not shared, so scaling or rotating the copy leaves the source's pairs
// alone. m_users starts empty, and the new owner has to be added with AddUser.
CQuorinTextureCoordinatesTable::CQuorinTextureCoordinatesTable(
    const CQuorinTextureCoordinatesTable& source)
    : CQuorinEntity(source), m_storage(source.m_storage->Clone())
{
}

CQuorinTextureCoordinatesTable::~CQuorinTextureCoordinatesTable() = default;

CQuorinTextureCoordinatesTable* CQuorinTextureCoordinatesTable::Create(CQuorinDocument* document)
{
    return Register(
        std::unique_ptr<CQuorinTextureCoordinatesTable>(new CQuorinTextureCoordinatesTable),
        document);
}

CQuorinTextureCoordinatesTable*
CQuorinTextureCoordinatesTable::CreateCopy(const CQuorinTextureCoordinatesTable& source,
                                           CQuorinDocument* document)
{
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    return Register(
        std::unique_ptr<CQuorinTextureCoordinatesTable>(new CQuorinTextureCoordinatesTable(source)),
        document);
}

bool CQuorinTextureCoordinatesTable::Write(CQuorinArchive& archive) const
{
    return CQuorinEntity::Write(archive) && m_storage->Write(archive) &&
           m_users.Write(archive, false);
}

bool CQuorinTextureCoordinatesTable::Read(CQuorinArchive& archive)
{
    // The parts are read in the order Write stores them, and the first failure stops the rest;
    // parts read before it keep their new values.
    return CQuorinEntity::Read(archive) && m_storage->Read(archive) && m_users.Read(archive, true);
}

int CQuorinTextureCoordinatesTable::AddCoordinate(double u, double v)
{
    return m_storage->Add({u, v});
}

void CQuorinTextureCoordinatesTable::Rotate(double angle)
{
    const int count = GetCoordinatesCount();
    if (count == 0)
        return;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < count; ++i)
    {
        const CQuorinTextureCoordinate pair = GetCoordinate(i);
        // Both results come from the old pair. For a quarter turn c is about 0 and s is 1, so (1,
        // 0) becomes about (0, 1).
        SetCoordinate(i, pair.u * c - pair.v * s, pair.v * c + pair.u * s);
    }
}

void CQuorinTextureCoordinatesTable::Scale(double su, double sv)
{
    // Exact comparison is enough, since this only saves work: a factor that is merely close to 1
    // is still multiplied in.
    if (su == 1.0 && sv == 1.0)
        return;
    const int count = GetCoordinatesCount();
    for (int i = 0; i < count; ++i)
    {
        const CQuorinTextureCoordinate pair = GetCoordinate(i);
        SetCoordinate(i, su * pair.u, sv * pair.v);
    }
}

void CQuorinTextureCoordinatesTable::AddUser(const CQuorin3DObject* object)
{
    if (object)
        m_users.Insert(object->GetOwnID());
}

void CQuorinTextureCoordinatesTable::RemoveUser(const CQuorin3DObject* object)
{
    if (object)
        m_users.Erase(object->GetOwnID());
}

// Counts users by resolving each stored ID, because an ID can outlast its entity. With three IDs,
// one unresolved and one deleted, the result is 1, and the texture bake then edits the table
// without copying it.
int CQuorinTextureCoordinatesTable::GetLiveUsersCount() const
{
    int live = 0;
    for (const CQuorinID& user : m_users)
    {
        const CQuorinEntity* entity = user.GetEntity();
        if (entity && !entity->IsDeleted())
            ++live;
    }
    return live;
}
