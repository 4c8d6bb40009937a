#pragma once
// The surface appearance that 3D objects refer to. The entity carries the names and the set
// of its users; the appearance itself lives in the basic material it owns.
#include "core/QuorinBasicMaterial.h"
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"

#include <memory>

class CQuorin3DObject;
class CQuorinBasicGeneralMaterial;
class CQuorinDocument;

class CQuorinMaterial : public CQuorinEntity
{
public:
    // A new material with a fresh general material, registered in the document (the current
    // document when null).
    static CQuorinMaterial* Create(CQuorinDocument* document);
    ~CQuorinMaterial() override;

    EQuorinEntityType GetType() const override { return eQuorinTypeMaterial; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Material"); }
    // The entity part, second name, reference name, the user IDs, the first reserved flag,
    // the basic material, the second reserved flag.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    // Empties the name and second name and resets the basic material; the reference name
    // and the users stay.
    virtual void Reset();
    virtual CQuorinString GetBasicClassName() const;
    // A new material in the document (the default document when null) with this material's
    // names and a copy of its appearance; users are not copied.
    virtual CQuorinMaterial* CloneInto(CQuorinDocument* document) const;

    // The name under which the material is known outside its document: the stored
    // reference name for a material of the default document, else the unique key.
    CQuorinString GetReferenceName() const;
    void SetReferenceName(const CQuorinString& name) { m_referenceName = name; }
    const CQuorinString& GetStoredReferenceName() const { return m_referenceName; }
    CQuorinString GetSecondName() const { return m_secondName; }
    void SetSecondName(const CQuorinString& name) { m_secondName = name; }
    // Takes the name and second name of the source; a copy in the default document also
    // takes the source's reference name, so that it keeps standing for the original.
    void CopyNamesFrom(const CQuorinMaterial& source);

    // Every 3D object that uses this material gets the other one instead, in the order of
    // the user list as it was before the first change.
    void MoveUsersTo(CQuorinMaterial* other);
    void AddUser(const CQuorin3DObject* object);
    void RemoveUser(const CQuorin3DObject* object);
    const CQuorinIDSet& GetUsers() const { return m_users; }

    // The flag written after the basic material; material keys set it on a material whose
    // objects they handed over.
    bool GetSecondReservedFlag() const { return m_reserved2; }
    void SetSecondReservedFlag(bool flag) { m_reserved2 = flag; }
    CQuorinBasicMaterial* GetBasicMaterial() { return m_basic.get(); }
    const CQuorinBasicMaterial* GetBasicMaterial() const { return m_basic.get(); }
    // The basic material as a general material, or null when it is of another kind.
    CQuorinBasicGeneralMaterial* GetGeneralMaterial();
    const CQuorinBasicGeneralMaterial* GetGeneralMaterial() const;
    // Replaces (and destroys) the basic material; null is ignored.
    void SetBasicMaterial(std::unique_ptr<CQuorinBasicMaterial> basic);

protected:
    CQuorinMaterial();

private:
    CQuorinString m_referenceName;
    CQuorinString m_secondName;
    CQuorinIDSet m_users;
    std::unique_ptr<CQuorinBasicMaterial> m_basic;
    bool m_reserved1 = false;
    bool m_reserved2 = false;
};
