#include "core/QuorinTextureCoordinatesTable.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"

#include <cmath>

int CQuorinBasicTextureCoordinatesTable::Add(const CQuorinTextureCoordinate& pair)
{
    m_pairs.push_back(pair);
    return static_cast<int>(m_pairs.size()) - 1;
}

void CQuorinBasicTextureCoordinatesTable::RemoveLast()
{
    if (!m_pairs.empty())
        m_pairs.pop_back();
}

const CQuorinTextureCoordinate& CQuorinBasicTextureCoordinatesTable::Get(int index) const
{
    static const CQuorinTextureCoordinate zero;
    if (index < 0 || index >= GetCount())
        return zero;
    return m_pairs[static_cast<std::size_t>(index)];
}

void CQuorinBasicTextureCoordinatesTable::Set(int index, double u, double v)
{
    if (index < 0 || index >= GetCount())
        return;
    m_pairs[static_cast<std::size_t>(index)] = {u, v};
}

bool CQuorinBasicTextureCoordinatesTable::Write(CQuorinArchive& archive) const
{
    if (!archive.WriteInt(GetCount()))
        return false;
    for (const CQuorinTextureCoordinate& pair : m_pairs)
        if (!archive.WriteDouble(pair.u) || !archive.WriteDouble(pair.v))
            return false;
    return true;
}

bool CQuorinBasicTextureCoordinatesTable::Read(CQuorinArchive& archive)
{
    int count = 0;
    if (!QuorinReadCount(archive, count))
        return false;
    m_pairs.clear();
    for (int i = 0; i < count; ++i)
    {
        CQuorinTextureCoordinate pair;
        if (!archive.ReadDouble(pair.u) || !archive.ReadDouble(pair.v))
            return false;
        m_pairs.push_back(pair);
    }
    return true;
}

std::unique_ptr<CQuorinBasicTextureCoordinatesTable> CQuorinBasicTextureCoordinatesTable::Clone() const
{
    auto copy = std::make_unique<CQuorinBasicTextureCoordinatesTable>();
    copy->m_pairs = m_pairs;
    return copy;
}

CQuorinTextureCoordinatesTable::CQuorinTextureCoordinatesTable()
    : m_storage(std::make_unique<CQuorinBasicTextureCoordinatesTable>())
{
}

CQuorinTextureCoordinatesTable::CQuorinTextureCoordinatesTable(const CQuorinTextureCoordinatesTable& source)
    : CQuorinEntity(source), m_storage(source.m_storage->Clone())
{
}

CQuorinTextureCoordinatesTable::~CQuorinTextureCoordinatesTable() = default;

CQuorinTextureCoordinatesTable* CQuorinTextureCoordinatesTable::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinTextureCoordinatesTable>(new CQuorinTextureCoordinatesTable), document);
}

CQuorinTextureCoordinatesTable* CQuorinTextureCoordinatesTable::CreateCopy(const CQuorinTextureCoordinatesTable& source,
                                                                           CQuorinDocument* document)
{
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    return Register(std::unique_ptr<CQuorinTextureCoordinatesTable>(new CQuorinTextureCoordinatesTable(source)),
                    document);
}

bool CQuorinTextureCoordinatesTable::Write(CQuorinArchive& archive) const
{
    return CQuorinEntity::Write(archive) && m_storage->Write(archive) && m_users.Write(archive, false);
}

bool CQuorinTextureCoordinatesTable::Read(CQuorinArchive& archive)
{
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
        SetCoordinate(i, pair.u * c - pair.v * s, pair.v * c + pair.u * s);
    }
}

void CQuorinTextureCoordinatesTable::Scale(double su, double sv)
{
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
