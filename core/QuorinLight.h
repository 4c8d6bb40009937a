#pragma once
// A light that light sources place. The entity carries the names and the set of its users;
// the light itself lives in the basic light it owns, of one of the four kinds.
#include "core/QuorinBasicLight.h"
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"

#include <memory>

class CQuorinDocument;
class CQuorinLightSource;

class CQuorinLight : public CQuorinEntity
{
public:
    // A new light registered in the document (the current document when null), with a basic
    // light of the given class name ("CQuorinBasicPointLight", ...); with any other name it
    // has no basic light.
    static CQuorinLight* Create(CQuorinDocument* document, const CQuorinString& basicClassName);
    ~CQuorinLight() override;

    EQuorinEntityType GetType() const override { return eQuorinTypeLight; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Light"); }

    // A Clone of the basic light; none without one.
    std::unique_ptr<CQuorinDataMembersManager> CloneData() const override;
    // A basic light given: it replaces this light's basic light by a Clone of it. Anything
    // else changes nothing.
    void SetData(const CQuorinDataMembersManager* source) override;
    // Exactly the basic light's properties (no "Name"); none without a basic light.
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    // The entity part, reference name, the user IDs, the basic light's class name and the
    // basic light. A light without a basic light writes an empty class name and nothing after
    // it, and reading an empty class name leaves the light without one; any other name that
    // is not one of the four kinds fails the read.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    // The basic light's class name; empty without one.
    CQuorinString GetBasicClassName() const;
    // A new light in the document (the default document when null) of this light's kind, with
    // its names and a copy of its basic light; users are not copied.
    CQuorinLight* CloneInto(CQuorinDocument* document) const;

    // The stored reference name for a light of the default document, else the unique key.
    CQuorinString GetReferenceName() const;
    void SetReferenceName(const CQuorinString& name) { m_referenceName = name; }
    // Takes the source's name; a copy in the default document also takes the source's
    // reference name, so that it keeps standing for the original.
    void CopyNamesFrom(const CQuorinLight& source);

    void AddUser(const CQuorinLightSource* source);
    void RemoveUser(const CQuorinLightSource* source);
    const CQuorinIDSet& GetUsers() const { return m_users; }

    CQuorinBasicLight* GetBasicLight() { return m_basic.get(); }
    const CQuorinBasicLight* GetBasicLight() const { return m_basic.get(); }
    // Replaces (and destroys) the basic light; null leaves the light without one.
    void SetBasicLight(std::unique_ptr<CQuorinBasicLight> basic) { m_basic = std::move(basic); }

protected:
    explicit CQuorinLight(std::unique_ptr<CQuorinBasicLight> basic);

private:
    CQuorinString m_referenceName;
    CQuorinIDSet m_users;
    std::unique_ptr<CQuorinBasicLight> m_basic;
};
