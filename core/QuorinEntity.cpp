/*
 * Gives an entity its identity in a document and tracks the IDs that resolve to it. AddToDocument
 * passes ownership to the document and completes the entity's own ID. The referrer methods keep
 * the set of IDs and the count of owning referrers in step, and the destructor uses that set to
 * cut the remaining IDs loose.
 */
#include "core/QuorinEntity.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"

CQuorinEntity::CQuorinEntity()
{
    m_ownID.SetOwnerDeleted(false);
}

CQuorinEntity::CQuorinEntity(const CQuorinEntity& other)
    : CQuorinDataMembersManager(other), m_name(other.m_name)
{
    m_dataMembersCount = 0;
    m_ownID.SetOwnerDeleted(false);
}

CQuorinEntity::~CQuorinEntity()
{
    // The fields are cleared directly, since removal through RemoveReferencingID would change the
    // set during the loop. The own ID dies after m_referrers, being declared before it, and by
    // then caches nothing.
    for (CQuorinID* id : m_referrers)
    {
        id->m_cached = nullptr;
        id->m_index = 0;
    }
    m_referrers.clear();
    m_owningReferrers = 0;
}

void* CQuorinEntity::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                   bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinDataMembersManager::GetDataMember(index, kind, name, apply);
        m_dataMembersCount = 1;
        return nullptr;
    }
    if (index == 0)
    {
        kind = EQuorinDataMemberKind::String;
        name = CQuorinString(L"Name");
        return &m_name;
    }
    return nullptr;
}

bool CQuorinEntity::Write(CQuorinArchive& archive) const
{
    return m_ownID.Write(archive) && archive.WriteBool(m_deleted) && archive.WriteString(m_name);
}

bool CQuorinEntity::Read(CQuorinArchive& archive)
{
    return m_ownID.Read(archive) && archive.ReadBool(m_deleted) && archive.ReadString(m_name);
}

CQuorinEntity* CQuorinEntity::AddToDocument(std::unique_ptr<CQuorinEntity> entity,
                                            CQuorinDocument* document)
{
    if (!entity || entity->m_filed)
        return nullptr;
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetCurrentDocument();
    if (!document)
        return nullptr;

    // AddEntity empties the unique_ptr when it takes the entity, so the pointer is kept here
    // first.
    CQuorinEntity* raw = entity.get();
    CQuorinID& own = raw->m_ownID;
    own.m_document = document->GetUUID();
    int index = document->AddEntity(entity);
    if (entity)
        return nullptr; // refused: destroyed with the unique_ptr

    own.DropCache();
    own.m_index = index;
    own.m_type = raw->GetType();
    // Index 0 marks a null reference, so it is neither cached nor entered as a referrer.
    if (index != 0)
    {
        own.m_cached = raw;
        raw->AddReferencingID(&own);
    }
    // Index 3 with the type name UnKnown gives "UnKnown::3".
    if (raw->m_name.IsEmpty())
        raw->m_name = raw->GetTypeName() + CQuorinString(L"::") + CQuorinString(index);
    return raw;
}

bool CQuorinEntity::IsInDefaultDocument() const
{
    const CQuorinDocument* owner = GetOwnerDocument();
    return owner && owner->IsDefaultDocument();
}

CQuorinString CQuorinEntity::GetUniqueKey() const
{
    return CQuorinString(static_cast<int>(GetType())) + L'_' +
           m_ownID.GetDocumentUUID().ToString() + L'_' + CQuorinString(m_ownID.GetIndex());
}

void CQuorinEntity::GetReferencingIDs(std::vector<CQuorinID*>& ids, bool includeOwn) const
{
    for (CQuorinID* id : m_referrers)
        if (includeOwn || id != &m_ownID)
            ids.push_back(id);
}

void CQuorinEntity::AddReferencingID(CQuorinID* id) const
{
    // Only a first insertion counts, so adding the same ID twice leaves the count right.
    if (m_referrers.insert(id).second && id != &m_ownID && !id->m_ownerDeleted)
        ++m_owningReferrers;
}

void CQuorinEntity::RemoveReferencingID(CQuorinID* id) const
{
    if (m_referrers.erase(id) > 0 && id != &m_ownID && !id->m_ownerDeleted)
        --m_owningReferrers;
}

// The count is not touched, so both IDs must have the same owner-deleted flag.
void CQuorinEntity::ReplaceReferencingID(CQuorinID* from, CQuorinID* to) const
{
    // Re-keys the node in place: no allocation, so moving an ID cannot fail.
    auto node = m_referrers.extract(from);
    if (node.empty())
        return;
    node.value() = to;
    m_referrers.insert(std::move(node));
}

// Moves the count without looking in the set, so it must be called just for a registered ID whose
// flag really changed.
void CQuorinEntity::ReferrerFlagChanged(const CQuorinID* id, bool ownerDeleted) const
{
    if (id == &m_ownID)
        return;
    if (ownerDeleted)
        --m_owningReferrers;
    else
        ++m_owningReferrers;
}
