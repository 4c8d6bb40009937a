/*
 * Files key frames per entity, ordered by first frame, and answers a request for a frame with a
 * copy of a stored key or a blend of its two neighbours. GetOverlappingKeys files a key after
 * taking out those it overlaps, and FindKeysInRange, on which the frame lookups rest, relies on
 * keys of one entity not overlapping. Filing also records an alias from the key's target to its
 * subject, which lookups starting from a target follow through ResolveAlias. Write and Read go
 * through the same fields in the same order, so a change to one needs the same change in the
 * other.
 */
#include "core/animation/QuorinKeyFrameManager.h"

#include "core/QuorinArchive.h"
#include "core/QuorinBasicMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTransform.h"
#include "core/QuorinUUID.h"

#include <iterator>

namespace
{

// Returns a reference to the pointer so that GetInstance can fill it in. The reset step and
// ForgetDocument test it directly and so do not create a manager just to empty it. The local
// static starts as a constant null, which makes it usable during static initialisation too.
CQuorinKeyFrameManager*& Instance()
{
    static CQuorinKeyFrameManager* manager = nullptr;
    return manager;
}

// The constant exists for its initialiser, which registers the reset step during static
// initialisation; its value is not read.
[[maybe_unused]] const bool kResetRegistered = []
{
    quorin::RegisterProcessResetStep(
        []
        {
            if (CQuorinKeyFrameManager* manager = Instance())
                manager->Clear();
        });
    return true;
}();

// The archive form of an ID (index, UUID text, type) from its value.
bool WriteIDKey(CQuorinArchive& archive, const CQuorinIDKey& key)
{
    return archive.WriteInt(key.index) && key.document.Write(archive) &&
           archive.WriteInt(static_cast<int>(key.type));
}

// Keeps the ID registry on for a read and switches it off on every way out.
class RegistryWhileReading
{
public:
    RegistryWhileReading() { CQuorinID::SetRegistryEnabled(true); }
    // Sets the flag to false rather than restoring its earlier state, so these guards do not nest:
    // an inner one would end the registry for the outer one as well.
    ~RegistryWhileReading() { CQuorinID::SetRegistryEnabled(false); }
    RegistryWhileReading(const RegistryWhileReading&) = delete;
    RegistryWhileReading& operator=(const RegistryWhileReading&) = delete;
};

} // namespace

CQuorinKeyFrameManager* CQuorinKeyFrameManager::GetInstance()
{
    if (!Instance())
        Instance() = new CQuorinKeyFrameManager;
    return Instance();
}

void CQuorinKeyFrameManager::ForgetDocument(const CQuorinUUID& document)
{
    CQuorinKeyFrameManager* manager = Instance();
    if (!manager)
        return;
    // Keys go by the document of the subject they are filed under. An alias joins two IDs that may
    // belong to different documents, so it goes when either end belongs to this one.
    std::erase_if(manager->m_keys,
                  [&](const auto& entry) { return entry.first.document == document; });
    std::erase_if(
        manager->m_aliases, [&](const auto& entry)
        { return entry.first.document == document || entry.second.GetDocumentUUID() == document; });
}

// Empties the manager in place, so pointers from GetInstance stay valid, while key pointers handed
// out by GetKeyAtFrame or GetKeys dangle afterwards.
void CQuorinKeyFrameManager::Clear()
{
    m_keys.clear();
    m_aliases.clear();
    m_currentFrame = m_secondFrameWord = m_endFrame = 0;
}

// Follows one step only: the ID found is not looked up again.
CQuorinID CQuorinKeyFrameManager::ResolveAlias(const CQuorinID& id) const
{
    const auto found = m_aliases.find(id.GetKey());
    return found == m_aliases.end() ? id : found->second;
}

const CQuorinKeyFrameManager::Entity* CQuorinKeyFrameManager::FindEntity(const CQuorinID& id) const
{
    const auto found = m_keys.find(id.GetKey());
    return found == m_keys.end() ? nullptr : &found->second;
}

CQuorinKeyFrameManager::Entity* CQuorinKeyFrameManager::FindEntity(const CQuorinID& id)
{
    const auto found = m_keys.find(id.GetKey());
    return found == m_keys.end() ? nullptr : &found->second;
}

CQuorinKeyFrameManager::KeyList& CQuorinKeyFrameManager::GetKeyList(const CQuorinID& id)
{
    auto [entry, inserted] = m_keys.try_emplace(id.GetKey());
    if (inserted)
        entry->second.id = id;
    return entry->second.keys;
}

CQuorinKeyFrameManager::KeyRange CQuorinKeyFrameManager::FindKeysInRange(int first, int last,
                                                                         KeyList& list)
{
    if (list.empty() || last < first)
        return {list.end(), list.end()};
    // With keys 0..10 and 20..30, the range 5..20 starts at key 20, but key 0 ends at 10 and
    // reaches 5, so both are returned. For 12..15 key 0 ends too early and both bounds land on key
    // 20, which gives an empty range. Checking one earlier key is enough because keys do not
    // overlap.
    auto begin = list.lower_bound(first);
    if (begin != list.begin())
        if (auto before = std::prev(begin); before->second->GetLastFrame() >= first)
            begin = before;
    return {begin, list.upper_bound(last)};
}

std::vector<std::unique_ptr<CQuorinKeyFrameData>>
CQuorinKeyFrameManager::GetOverlappingKeys(std::unique_ptr<CQuorinKeyFrameData> key)
{
    std::vector<std::unique_ptr<CQuorinKeyFrameData>> displaced;
    if (!key)
        return displaced;
    KeyList& list = GetKeyList(key->GetSubjectID());
    auto [begin, end] = FindKeysInRange(key->GetFirstFrame(), key->GetLastFrame(), list);
    // Ownership moves out before the erase, which then removes entries holding null pointers;
    // erasing first would destroy the keys the caller is to receive.
    for (auto it = begin; it != end; ++it)
        displaced.push_back(std::move(it->second));
    list.erase(begin, end);
    // Matters when the key's last frame lies before its first: the range is then empty, yet a key
    // may sit at the same first frame. It is handed over here instead of being destroyed by the
    // assignment below.
    if (auto same = list.find(key->GetFirstFrame()); same != list.end())
        displaced.push_back(std::move(same->second));
    m_aliases.insert_or_assign(key->GetTargetID().GetKey(), key->GetSubjectID());
    // std::move is only a cast here and the parameter is a reference, so GetFirstFrame still reads
    // the key whichever argument is evaluated first.
    list.insert_or_assign(key->GetFirstFrame(), std::move(key));
    return displaced;
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameManager::GetKeyFrameAt(const CQuorinID& id,
                                                                           int frame)
{
    // An entity can be present with an empty list, since GetKeyList creates one on request, so
    // both cases are tested.
    Entity* entity = FindEntity(id);
    if (!entity || entity->keys.empty())
        return nullptr;
    KeyList& list = entity->keys;
    if (auto [begin, end] = FindKeysInRange(frame, frame, list); begin != end)
    {
        // The frame is set on the copy, so the stored key keeps its own current frame. The
        // branches below do move the current frame of stored keys.
        std::unique_ptr<CQuorinKeyFrameData> copy = begin->second->Clone(false);
        copy->SetCurrentFrame(frame);
        return copy;
    }
    const auto next = list.lower_bound(frame);
    if (next == list.end())
    {
        // No key starts at or after the frame, so the last one holds at its final frame. The
        // position is set before cloning so that the copy carries it.
        CQuorinKeyFrameData& last = *std::prev(next)->second;
        last.SetCurrentFrame(last.GetLastFrame());
        return last.Clone(false);
    }
    if (next == list.begin())
    {
        next->second->SetCurrentFrame(next->second->GetFirstFrame());
        return next->second->Clone(false);
    }
    // The frame lies in a gap. The key getters read data at the current position, so the earlier
    // key is put on its last frame and the later one on its first before blending. With keys 0..10
    // and 20..30 and frame 15, Interpolate gets e0 = 10 and e1 = 20.
    CQuorinKeyFrameData& prev = *std::prev(next)->second;
    prev.SetCurrentFrame(prev.GetLastFrame());
    next->second->SetCurrentFrame(next->second->GetFirstFrame());
    return Interpolate(id, prev, *next->second, frame);
}

std::unique_ptr<CQuorinKeyFrameData> CQuorinKeyFrameManager::Interpolate(const CQuorinID& id,
                                                                         CQuorinKeyFrameData& prev,
                                                                         CQuorinKeyFrameData& next,
                                                                         int frame) const
{
    const int e0 = prev.GetLastFrame();
    const int e1 = next.GetFirstFrame();
    // Neighbours of different kinds have nothing to blend: the earlier one holds.
    if (prev.GetKind() != next.GetKind())
        return prev.Clone(false);
    switch (prev.GetKind())
    {
    case CQuorinKeyFrameData::kKindTransform:
    {
        const auto& a = static_cast<const CQuorinKeyFrameDataTransform&>(prev);
        const auto& b = static_cast<const CQuorinKeyFrameDataTransform&>(next);
        return CQuorinKeyFrameDataTransform::Create(
            InterpolateTransformKey(a.GetMatrix(), b.GetMatrix(),
                                    a.GetSubjectID().GetEntityAs<CQuorinTransform>(), frame, e1,
                                    e0),
            id);
    }
    case CQuorinKeyFrameData::kKindMaterial:
    {
        const auto& a = static_cast<const CQuorinKeyFrameDataMaterial&>(prev);
        const auto& b = static_cast<const CQuorinKeyFrameDataMaterial&>(next);
        if (!a.GetMaterial() || !b.GetMaterial())
            return prev.Clone(false);
        std::unique_ptr<CQuorinBasicMaterial> material =
            InterpolateMaterialKey(e1, e0, frame, *a.GetMaterial(), *b.GetMaterial());
        // The blended material may have the class of either neighbour; the new key takes its
        // target from the earlier key when the classes match, else from the later one.
        const bool earlierKind =
            material && material->GetClassName() == a.GetMaterial()->GetClassName();
        return CQuorinKeyFrameDataMaterial::Create(material.get(), id,
                                                   earlierKind ? a.GetTargetID() : b.GetTargetID());
    }
    case CQuorinKeyFrameData::kKindCamera:
    {
        const auto& a = static_cast<const CQuorinKeyFrameDataCamera&>(prev);
        const auto& b = static_cast<const CQuorinKeyFrameDataCamera&>(next);
        CQuorinBasicCamera camera;
        // Copied by value because GetCamera may return a shared default camera that the call for
        // the later key can overwrite.
        const CQuorinBasicCamera earlier = a.GetCamera();
        InterpolateCameraKey(e1, e0, frame, earlier, camera, b.GetCamera());
        return CQuorinKeyFrameDataCamera::Create(id, camera);
    }
    case CQuorinKeyFrameData::kKindVertices:
    {
        const auto& a = static_cast<const CQuorinKeyFrameDataVertices&>(prev);
        const auto& b = static_cast<const CQuorinKeyFrameDataVertices&>(next);
        // These shared pointers keep both storages alive while the interpolation works on raw
        // pointers, either of which may be null.
        const auto earlier = a.GetCurrentStorage();
        const auto later = b.GetCurrentStorage();
        return CQuorinKeyFrameDataVertices::Create(
            InterpolateVertexStorage(e1, e0, later.get(), earlier.get(), frame), id);
    }
    default:
        return prev.Clone(false);
    }
}

CQuorinID CQuorinKeyFrameManager::GetTargetAtCurrentFrame(const CQuorinID& id)
{
    // Resolved here because GetKeyFrameAt takes its ID as given. Its result is a new key, so a
    // target is found even in a gap between keys, where GetKeyAtFrame returns none.
    const std::unique_ptr<CQuorinKeyFrameData> key =
        GetKeyFrameAt(ResolveAlias(id), m_currentFrame);
    return key ? key->GetTargetID() : CQuorinID();
}

CQuorinKeyFrameData* CQuorinKeyFrameManager::GetKeyAtFrame(const CQuorinID& id, int frame)
{
    Entity* entity = FindEntity(ResolveAlias(id));
    if (!entity)
        return nullptr;
    auto [begin, end] = FindKeysInRange(frame, frame, entity->keys);
    return begin == end ? nullptr : begin->second.get();
}

bool CQuorinKeyFrameManager::HasKeys(const CQuorinID& id) const
{
    return FindEntity(ResolveAlias(id)) != nullptr;
}

void CQuorinKeyFrameManager::GetKeys(const CQuorinID& id,
                                     std::vector<CQuorinKeyFrameData*>& keys) const
{
    if (const Entity* entity = FindEntity(ResolveAlias(id)))
        for (const auto& [frame, key] : entity->keys)
            keys.push_back(key.get());
}

bool CQuorinKeyFrameManager::Write(CQuorinArchive& archive) const
{
    if (!archive.WriteInt(static_cast<int>(m_keys.size())))
        return false;
    for (const auto& [id, entity] : m_keys)
    {
        if (!WriteIDKey(archive, id) || !archive.WriteInt(static_cast<int>(entity.keys.size())))
            return false;
        // The kind precedes the key's own data because Read needs it to create the right class
        // before that class can read itself.
        for (const auto& [frame, key] : entity.keys)
            if (!archive.WriteInt(frame) || !archive.WriteInt(key->GetKind()) ||
                !key->Write(archive))
                return false;
    }
    if (!archive.WriteInt(static_cast<int>(m_aliases.size())))
        return false;
    for (const auto& [id, mapped] : m_aliases)
        if (!WriteIDKey(archive, id) || !mapped.Write(archive))
            return false;
    return archive.WriteInt(m_currentFrame) && archive.WriteInt(m_secondFrameWord) &&
           archive.WriteInt(m_endFrame);
}

bool CQuorinKeyFrameManager::Read(CQuorinArchive& archive)
{
    RegistryWhileReading registry;
    int entities = 0;
    if (!QuorinReadCount(archive, entities))
        return false;
    for (int e = 0; e < entities; ++e)
    {
        CQuorinID id;
        int count = 0;
        if (!id.Read(archive) || !QuorinReadCount(archive, count))
            return false;
        // Keys gather in a local list, so a failure midway leaves this entity's earlier list
        // untouched. Entities already completed stay replaced, and those the archive does not name
        // are kept.
        KeyList keys;
        for (int k = 0; k < count; ++k)
        {
            int frame = 0, kind = 0;
            if (!archive.ReadInt(frame) || !archive.ReadInt(kind))
                return false;
            // An unknown kind ends the read: no length is stored ahead of the key's data, so there
            // is no way to step over it.
            std::unique_ptr<CQuorinKeyFrameData> key = CQuorinKeyFrameData::CreateByKind(kind, id);
            if (!key || !key->Read(archive))
                return false;
            keys.insert_or_assign(frame, std::move(key));
        }
        Entity& entity = m_keys[id.GetKey()];
        entity.id = id;
        entity.keys = std::move(keys);
    }
    int aliases = 0;
    if (!QuorinReadCount(archive, aliases))
        return false;
    for (int a = 0; a < aliases; ++a)
    {
        CQuorinID from, to;
        if (!from.Read(archive) || !to.Read(archive))
            return false;
        // Merged into the existing map: an alias from the same ID is replaced, others remain.
        m_aliases.insert_or_assign(from.GetKey(), to);
    }
    return archive.ReadInt(m_currentFrame) && archive.ReadInt(m_secondFrameWord) &&
           archive.ReadInt(m_endFrame);
}
