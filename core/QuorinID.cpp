/*
 * Resolves references between entities lazily and keeps both ends in step. GetEntity looks the
 * target up through its document and caches it, and whenever an ID gains, loses or hands over that
 * cache, the entity's list of referrers is changed with it. Ownership is a flag on each ID;
 * changing it on a resolved ID can delete or restore the target. A process-wide registry collects
 * IDs while it is on, so that they can all be resolved together when it is switched off.
 */
#include "core/QuorinID.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinEntity.h"

#include <set>

namespace
{

// The set is filled only while enabled is true, and each switch of the state empties it. It holds
// plain addresses, so an ID must leave it before it is destroyed.
struct Registry
{
    bool enabled = false;
    std::set<CQuorinID*> ids;
};

// Never destroyed: IDs may outlive static destruction order at process exit.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

} // namespace

bool CQuorinIDKey::operator<(const CQuorinIDKey& other) const
{
    if (type != other.type)
        return type < other.type;
    if (document != other.document)
        return document < other.document;
    return index < other.index;
}

CQuorinID::CQuorinID()
{
    if (registry().enabled)
        JoinRegistry();
}

// Delegating to the default constructor joins the registry when needed and leaves the
// owner-deleted flag set, so a copy never owns the target.
CQuorinID::CQuorinID(const CQuorinID& source) : CQuorinID()
{
    Assign(source);
}

CQuorinID::CQuorinID(CQuorinID&& source) noexcept
{
    if (registry().enabled)
        JoinRegistry();
    TakeOver(source);
}

CQuorinID& CQuorinID::operator=(const CQuorinID& source)
{
    if (this == &source)
        return *this;
    Registry& reg = registry();
    // Membership spreads from a registered source to this ID, so that a target copied while still
    // unresolved is resolved along with the others.
    if (reg.enabled && reg.ids.count(const_cast<CQuorinID*>(&source)))
        JoinRegistry();
    DropCache();
    m_index = 0;
    Assign(source);
    return *this;
}

CQuorinID& CQuorinID::operator=(CQuorinID&& source) noexcept
{
    if (this == &source)
        return *this;
    Registry& reg = registry();
    if (reg.enabled && reg.ids.count(&source))
        JoinRegistry();
    DropCache();
    TakeOver(source);
    return *this;
}

CQuorinID::~CQuorinID()
{
    // The entity and the registry both hold this ID's address, which would dangle if either kept
    // it.
    DropCache();
    LeaveRegistry();
}

// Expects this ID to have no cached entity, or its old target would go on listing it. The move
// constructor starts without one and move assignment drops it first.
void CQuorinID::TakeOver(CQuorinID& source) noexcept
{
    m_index = source.m_index;
    m_type = source.m_type;
    m_document = source.m_document;
    m_ownerDeleted = source.m_ownerDeleted;
    m_cached = source.m_cached;
    if (m_cached)
        m_cached->ReplaceReferencingID(&source, this);

    // The referrer entry now belongs to this ID, so the source's cache is nulled directly.
    // DropCache would ask the entity to remove an entry the source no longer has.
    source.m_cached = nullptr;
    source.m_index = 0;
    source.m_type = eQuorinTypeNone;
    source.m_document = CQuorinUUID();
    source.m_ownerDeleted = true;
}

void CQuorinID::Assign(const CQuorinID& source)
{
    if (this == &source)
        return;
    DropCache();
    m_index = source.m_index;
    m_document = source.m_document;
    m_type = source.m_type;
    if (source.m_cached)
    {
        m_cached = source.m_cached;
        m_cached->AddReferencingID(this);
    }
}

void CQuorinID::Clear()
{
    DropCache();
    m_index = 0;
    m_type = eQuorinTypeNone;
    m_document = CQuorinUUID();
}

void CQuorinID::DropCache() const
{
    if (m_cached)
    {
        CQuorinEntity* entity = m_cached;
        // The cache is nulled before the call, so the ID already counts as unresolved while the
        // entity updates its referrers.
        m_cached = nullptr;
        entity->RemoveReferencingID(const_cast<CQuorinID*>(this));
    }
}

CQuorinDocument* CQuorinID::GetDocument() const
{
    return CQuorinDocumentsContainer::GetInstance()->GetDocument(m_document);
}

CQuorinEntity* CQuorinID::GetEntity() const
{
    if (m_index == 0)
        return nullptr;
    // The document is looked up even when an entity is cached, so a cached entity is not returned
    // once its document can no longer be found.
    CQuorinDocument* document = GetDocument();
    if (!document)
    {
        DropCache();
        return nullptr;
    }
    if (m_cached)
        return m_cached;
    CQuorinEntity* entity = document->GetEntity(m_type, m_index);
    if (entity)
    {
        m_cached = entity;
        entity->AddReferencingID(const_cast<CQuorinID*>(this));
    }
    return entity;
}

void CQuorinID::SetOwnerDeleted(bool ownerDeleted)
{
    if (ownerDeleted == m_ownerDeleted)
        return;
    m_ownerDeleted = ownerDeleted;
    // An unresolved ID only stores the flag; no lookup is made, and the target is neither deleted
    // nor restored.
    CQuorinEntity* target = m_cached;
    if (!target)
        return;
    // The entity has to hear of the change before its owning count is tested. With two owning IDs,
    // the first to set its flag leaves a count of 1 and the target stays; the second leaves 0 and
    // the target is deleted.
    target->ReferrerFlagChanged(this, ownerDeleted);
    if (ownerDeleted)
    {
        // The count of owning referrers makes this test constant-time however many IDs
        // share the target.
        if (!target->IsDeleted() && target->GetOwningReferrerCount() == 0 &&
            this != &target->m_ownID)
        {
            target->SetDeleted(true);
            target->SetAutoDeleted(true);
        }
    }
    else if (target->IsDeleted() && target->IsAutoDeleted())
    {
        target->SetDeleted(false);
        target->SetAutoDeleted(false);
    }
}

bool CQuorinID::Write(CQuorinArchive& archive) const
{
    return archive.WriteInt(m_index) && m_document.Write(archive) && archive.WriteInt(m_type);
}

bool CQuorinID::Read(CQuorinArchive& archive)
{
    // The cached entity belongs to the old value and must go before the index changes. The
    // owner-deleted flag is not read and stays as it was.
    DropCache();
    if (registry().enabled)
        JoinRegistry();
    int type = 0;
    if (!archive.ReadInt(m_index) || !m_document.Read(archive) || !archive.ReadInt(type))
        return false;
    m_type = static_cast<EQuorinEntityType>(type);
    return true;
}

void CQuorinID::JoinRegistry()
{
    registry().ids.insert(this);
}

void CQuorinID::LeaveRegistry()
{
    Registry& reg = registry();
    if (!reg.ids.empty())
        reg.ids.erase(this);
}

void CQuorinID::SetRegistryEnabled(bool enabled)
{
    Registry& reg = registry();
    if (reg.enabled == enabled)
        return;
    // Resolving is left until the end so that an ID read before its target can still find it. Each
    // ID found this way also enters its target's referrer list. IDs without a target stay
    // unresolved.
    if (!enabled)
        for (CQuorinID* id : reg.ids)
            id->GetEntity();
    reg.ids.clear();
    reg.enabled = enabled;
}

bool CQuorinID::IsRegistryEnabled()
{
    return registry().enabled;
}

std::size_t CQuorinID::GetRegistrySize()
{
    return registry().ids.size();
}

void CQuorinID::ResetRegistry()
{
    Registry& reg = registry();
    reg.ids.clear();
    reg.enabled = false;
}
