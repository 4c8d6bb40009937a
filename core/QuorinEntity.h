#pragma once
// The base of every document entity: its own ID, name, deleted state and the set of live
// IDs that currently resolve to it.
#include "core/QuorinDataMembersManager.h"
#include "core/QuorinEntityType.h"
#include "core/QuorinID.h"
#include "core/QuorinString.h"

#include <memory>
#include <set>
#include <vector>

class CQuorinArchive;
class CQuorinDocument;

class CQuorinEntity : public CQuorinDataMembersManager
{
public:
    // Every resolved ID that names this entity, its own included, becomes a null reference.
    ~CQuorinEntity() override;
    CQuorinEntity& operator=(const CQuorinEntity&) = delete;

    // Member 0 is "Name".
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    virtual EQuorinEntityType GetType() const { return eQuorinTypeNone; }
    // The display name of the class and the prefix of default names.
    virtual CQuorinString GetTypeName() const { return CQuorinString(L"UnKnown"); }
    // Own ID, deleted flag, name; stops at the first failing call.
    virtual bool Write(CQuorinArchive& archive) const;
    virtual bool Read(CQuorinArchive& archive);
    // An explicit change of state; it also ends an automatic deletion, so that an entity
    // deleted explicitly is never restored by an owner that comes back.
    virtual void SetDeleted(bool deleted)
    {
        m_deleted = deleted;
        m_autoDeleted = false;
    }

    // Files the entity in its document (the container's current document when none is
    // given) and hands it over to the document. Returns the entity, now owned by the
    // document, or null when the document refuses it (no table for its type), in which case
    // the entity is destroyed. An entity added without a name is named by its type name,
    // "::" and its index.
    static CQuorinEntity* AddToDocument(std::unique_ptr<CQuorinEntity> entity,
                                        CQuorinDocument* document);

    // A copy of the own ID; a resolved copy joins the referrer set while it lives.
    CQuorinID GetID() const { return m_ownID; }
    const CQuorinID& GetOwnID() const { return m_ownID; }
    int GetIndex() const { return m_ownID.GetIndex(); }
    // The document named by the own ID.
    CQuorinDocument* GetOwnerDocument() const { return m_ownID.GetDocument(); }
    // Whether that document is the container's default document.
    bool IsInDefaultDocument() const;

    CQuorinString GetName() const { return m_name; }
    void SetName(CQuorinString name) { m_name = std::move(name); }

    bool IsDeleted() const { return m_deleted; }
    // True while the entity is deleted because its last owning reference went away.
    bool IsAutoDeleted() const { return m_autoDeleted; }
    void SetAutoDeleted(bool autoDeleted) { m_autoDeleted = autoDeleted; }

    // Type bit, "_", document UUID text, "_", index: unique across documents.
    CQuorinString GetUniqueKey() const;

    // Appends the IDs that currently resolve to this entity; the own ID only when includeOwn.
    void GetReferencingIDs(std::vector<CQuorinID*>& ids, bool includeOwn) const;
    // The number of referrers, the own ID left out, whose owner-deleted flag is clear.
    int GetOwningReferrerCount() const { return m_owningReferrers; }

protected:
    CQuorinEntity();
    // Copies the name only; the copy is in no document until it is registered.
    CQuorinEntity(const CQuorinEntity& other);

    // The registration step of every class's Create.
    template <class T> static T* Register(std::unique_ptr<T> entity, CQuorinDocument* document)
    {
        return static_cast<T*>(AddToDocument(std::move(entity), document));
    }

private:
    friend class CQuorinID;
    friend class CQuorinDocument;

    // Referrer bookkeeping, driven by CQuorinID.
    void AddReferencingID(CQuorinID* id) const;
    void RemoveReferencingID(CQuorinID* id) const;
    void ReplaceReferencingID(CQuorinID* from, CQuorinID* to) const;
    void ReferrerFlagChanged(const CQuorinID* id, bool ownerDeleted) const;

    bool m_deleted = false;
    CQuorinID m_ownID;
    CQuorinString m_name;
    mutable std::set<CQuorinID*> m_referrers;
    mutable int m_owningReferrers = 0;
    bool m_autoDeleted = false;
    bool m_filed = false;
};
