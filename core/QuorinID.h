#pragma once
// The reference through which entities point at each other: document UUID, type bit and
// index in the document's table of that kind, resolved through the documents container.
//
// A resolved ID caches its entity and is listed in the entity's referrer set, so that the
// entity can turn every live reference to it into a null reference when it dies. An ID whose
// owner-deleted flag is clear keeps its target alive: when the last such reference sets the
// flag, the target is deleted (auto-deleted), and clearing a flag restores it.
#include "core/QuorinEntityType.h"
#include "core/QuorinUUID.h"

#include <cstddef>

class CQuorinArchive;
class CQuorinDocument;
class CQuorinEntity;

// The value of an ID (type, document UUID, index) without any of its bookkeeping; the key of
// ID sets, which must not change while an entry is in the set.
struct CQuorinIDKey
{
    EQuorinEntityType type = eQuorinTypeNone;
    CQuorinUUID document;
    int index = 0;

    // By type, then document UUID, then index.
    bool operator<(const CQuorinIDKey& other) const;
    bool operator==(const CQuorinIDKey& other) const = default;
};

class CQuorinID
{
public:
    // A null reference with the owner-deleted flag set; joins the registry when it is on.
    CQuorinID();
    // A copy: the same target, resolved when the source is; the owner-deleted flag is set.
    CQuorinID(const CQuorinID& source);
    // Moving relocates the referrer membership and carries the owner-deleted flag, so that
    // IDs survive being stored in growing containers. The source is left a null reference.
    CQuorinID(CQuorinID&& source) noexcept;
    // Copies the target; this ID keeps its own owner-deleted flag.
    CQuorinID& operator=(const CQuorinID& source);
    // Takes the target, the resolution and the owner-deleted flag of the source.
    CQuorinID& operator=(CQuorinID&& source) noexcept;
    virtual ~CQuorinID();

    // Leaves the current target and takes the source's target and cached entity; the
    // owner-deleted flag is not copied.
    void Assign(const CQuorinID& source);
    // Makes this a null reference (no type, no document, index 0), keeping the flag.
    void Clear();

    // The entity named by this ID, or null (index 0, no such document, index past the end or
    // an unknown type bit). A found entity is cached.
    CQuorinEntity* GetEntity() const;
    template <class T> T* GetEntityAs() const { return dynamic_cast<T*>(GetEntity()); }
    // The document named by the UUID, or null.
    CQuorinDocument* GetDocument() const;

    // See the class comment: setting the flag on the last owning reference deletes the
    // target; clearing it restores a target that was deleted that way.
    void SetOwnerDeleted(bool ownerDeleted);
    bool IsOwnerDeleted() const { return m_ownerDeleted; }

    int GetIndex() const { return m_index; }
    EQuorinEntityType GetType() const { return m_type; }
    const CQuorinUUID& GetDocumentUUID() const { return m_document; }
    bool IsNull() const { return m_index == 0; }
    CQuorinIDKey GetKey() const { return {m_type, m_document, m_index}; }
    // The cached entity without resolving (null while unresolved).
    CQuorinEntity* PeekCachedEntity() const { return m_cached; }

    // By type, then document UUID, then index.
    bool operator<(const CQuorinID& other) const { return GetKey() < other.GetKey(); }
    // Names the same target (type, document UUID and index).
    bool operator==(const CQuorinID& other) const { return GetKey() == other.GetKey(); }

    // Index, document UUID (text), type.
    bool Write(CQuorinArchive& archive) const;
    // Drops the cached entity, then reads index, UUID (mapped through the container's read
    // map) and type; joins the registry when it is on.
    bool Read(CQuorinArchive& archive);

    // The ID registry, used while archives are read: while it is on, every ID constructed,
    // copied or read joins it. Switching it off resolves every registered ID; every change
    // empties it. Setting the value it already has does nothing.
    static void SetRegistryEnabled(bool enabled);
    static bool IsRegistryEnabled();
    static std::size_t GetRegistrySize();
    // Switches the registry off and empties it without resolving anything (process reset).
    static void ResetRegistry();

private:
    friend class CQuorinEntity;

    void DropCache() const;
    void JoinRegistry();
    void LeaveRegistry();
    void TakeOver(CQuorinID& source) noexcept;

    int m_index = 0;
    EQuorinEntityType m_type = eQuorinTypeNone;
    CQuorinUUID m_document;
    mutable CQuorinEntity* m_cached = nullptr;
    bool m_ownerDeleted = true;
};
