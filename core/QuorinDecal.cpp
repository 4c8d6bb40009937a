/*
 * Keeps a decal's textures and the IDs of the objects it lies on, and ties its place to one of
 * them, the anchor. AddObject sets anchor and anchor matrix when the set is empty; RemoveObject
 * hands both on when the anchor leaves. The property calls reach only the name and the textures,
 * while Write and Read go through one field order that must stay the same in both.
 */
#include "core/QuorinDecal.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"

namespace
{
constexpr int kImageTextureMember = 1;
constexpr int kMaskTextureMember = 2;
constexpr int kMemberCount = 3;
} // namespace

CQuorinDecal::CQuorinDecal(const CQuorinDecal& source)
    : CQuorinEntity(source), m_image(source.m_image), m_mask(source.m_mask),
      m_aspect(source.m_aspect), m_placement(source.m_placement),
      m_firstVector(source.m_firstVector), m_secondVector(source.m_secondVector)
{
}

CQuorinDecal* CQuorinDecal::Create(CQuorinDocument* document)
{
    // Plain new, as make_unique cannot reach the protected constructor.
    return Register(std::unique_ptr<CQuorinDecal>(new CQuorinDecal), document);
}

CQuorinDecal* CQuorinDecal::CreateCopy(CQuorinDocument* document, const CQuorinDecal& source)
{
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    return Register(std::unique_ptr<CQuorinDecal>(new CQuorinDecal(source)), document);
}

void* CQuorinDecal::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                  bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinEntity::GetDataMember(index, kind, name, apply);
        // Set after the base call, because each level stores into the same field and the last one
        // wins.
        m_dataMembersCount = kMemberCount;
        return nullptr;
    }
    if (index <= 0)
        return CQuorinEntity::GetDataMember(index, kind, name, apply);
    if (index == kImageTextureMember)
        return m_image.GetDataMemberAt(0, &kind, &name, apply);
    if (index == kMaskTextureMember)
    {
        void* value = m_mask.GetDataMemberAt(0, &kind, &name, apply);
        // Replaced after the call, which fills in name itself; both textures are of one class and
        // would show the same label.
        name = CQuorinString(L"Mask File");
        return value;
    }
    return nullptr;
}

std::unique_ptr<CQuorinDataMembersManager> CQuorinDecal::CloneData() const
{
    return std::unique_ptr<CQuorinDataMembersManager>(new CQuorinDecal(*this));
}

void CQuorinDecal::SetData(const CQuorinDataMembersManager* source)
{
    const auto* other = dynamic_cast<const CQuorinDecal*>(source);
    if (!other || other == this)
        return;
    SetName(other->GetName());
    m_image = other->m_image;
    m_mask = other->m_mask;
}

void CQuorinDecal::GetObjects(std::vector<CQuorin3DObject*>& objects) const
{
    for (const CQuorinID& id : m_objects)
        if (CQuorin3DObject* object = id.GetEntityAs<CQuorin3DObject>())
            objects.push_back(object);
}

void CQuorinDecal::AddObject(CQuorin3DObject* object)
{
    if (!object)
        return;
    // Tested before the insert, after which the set is no longer empty.
    if (m_objects.IsEmpty())
    {
        m_anchor.Assign(object->GetOwnID());
        m_anchorMatrix = object->GetWorldMatrix();
    }
    m_objects.Insert(object->GetOwnID());
}

void CQuorinDecal::RemoveObject(CQuorin3DObject* object)
{
    if (!object || !m_objects.Erase(object->GetOwnID()))
        return;
    if (!(m_anchor == object->GetOwnID()))
        return;
    std::vector<CQuorin3DObject*> remaining;
    GetObjects(remaining);
    if (remaining.empty())
        return;
    CQuorin3DObject* anchor = remaining.front();
    // The anchor matrix is carried over so that the motion since anchoring stays the same. With
    // shifts along x only, an old anchor at 5, its matrix at 2 and a new anchor at 9 give 9 - 5 +
    // 2 = 6, and 9 - 6 equals the earlier 5 - 2.
    m_anchor.Assign(anchor->GetOwnID());
    // Without an inverse of the old placement there is no carrying the decal over; a
    // stand-in would move it somewhere arbitrary.
    if (const auto oldInverse = object->GetWorldMatrix().TryGetInverse())
        m_anchorMatrix = anchor->GetWorldMatrix() * *oldInverse * m_anchorMatrix;
}

bool CQuorinDecal::Write(CQuorinArchive& archive) const
{
    return m_image.Write(archive) && m_mask.Write(archive) && m_objects.Write(archive, true) &&
           archive.WriteDouble(m_aspect) && m_placement.Write(archive) &&
           m_firstVector.Write(archive) && m_secondVector.Write(archive) &&
           m_anchorMatrix.Write(archive) && m_anchor.Write(archive);
}

bool CQuorinDecal::Read(CQuorinArchive& archive)
{
    // Cleared before the first read, so a read that fails in a texture leaves no objects, while
    // the fields after the failing one keep their old values.
    m_objects.Clear();
    return m_image.Read(archive) && m_mask.Read(archive) && m_objects.Read(archive, false) &&
           archive.ReadDouble(m_aspect) && m_placement.Read(archive) &&
           m_firstVector.Read(archive) && m_secondVector.Read(archive) &&
           m_anchorMatrix.Read(archive) && m_anchor.Read(archive);
}
