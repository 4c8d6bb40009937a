/*
 * Manages a material entity: its names, the ID set of the objects using it, and an owned basic
 * material that holds the appearance. CloneInto registers a fresh material first and then
 * overwrites its names and appearance. Several methods use m_basic unchecked, so it must never be
 * null: the constructor fills it and SetBasicMaterial ignores null.
 */
#include "core/QuorinMaterial.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinArchive.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"

CQuorinMaterial::CQuorinMaterial() : m_basic(std::make_unique<CQuorinBasicGeneralMaterial>()) {}

CQuorinMaterial::~CQuorinMaterial() = default;

CQuorinMaterial* CQuorinMaterial::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinMaterial>(new CQuorinMaterial), document);
}

bool CQuorinMaterial::Write(CQuorinArchive& archive) const
{
    // The chain stops at the first field that fails. Read takes the fields in this same order, so
    // the two must change together.
    return CQuorinEntity::Write(archive) && archive.WriteString(m_secondName) &&
           archive.WriteString(m_referenceName) && m_users.Write(archive, false) &&
           archive.WriteBool(m_reserved1) && m_basic->Write(archive) &&
           archive.WriteBool(m_reserved2);
}

bool CQuorinMaterial::Read(CQuorinArchive& archive)
{
    // The basic material is read into the object already in place, which after construction is a
    // general one.
    return CQuorinEntity::Read(archive) && archive.ReadString(m_secondName) &&
           archive.ReadString(m_referenceName) && m_users.Read(archive, true) &&
           archive.ReadBool(m_reserved1) && m_basic->Read(archive) && archive.ReadBool(m_reserved2);
}

void CQuorinMaterial::Reset()
{
    SetName(CQuorinString());
    m_secondName = CQuorinString();
    if (m_basic)
        m_basic->Reset();
}

CQuorinString CQuorinMaterial::GetBasicClassName() const
{
    return m_basic->GetClassName();
}

CQuorinMaterial* CQuorinMaterial::CloneInto(CQuorinDocument* document) const
{
    // Null is resolved here because Create would take the current document instead of the default
    // one.
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    CQuorinMaterial* copy = Create(document);
    if (!copy)
        return nullptr;
    // The copy must already be registered, since its document decides whether it takes the
    // reference name.
    copy->CopyNamesFrom(*this);
    copy->SetBasicMaterial(m_basic->Clone());
    return copy;
}

CQuorinString CQuorinMaterial::GetReferenceName() const
{
    return IsInDefaultDocument() ? m_referenceName : GetUniqueKey();
}

void CQuorinMaterial::CopyNamesFrom(const CQuorinMaterial& source)
{
    SetName(source.GetName());
    m_secondName = source.m_secondName;
    // A source outside the default document gives its unique key here, so the copy refers back to
    // it by that key.
    if (IsInDefaultDocument())
        m_referenceName = source.GetReferenceName();
}

void CQuorinMaterial::AddUser(const CQuorin3DObject* object)
{
    if (object)
        m_users.Insert(object->GetOwnID());
}

void CQuorinMaterial::RemoveUser(const CQuorin3DObject* object)
{
    if (object)
        m_users.Erase(object->GetOwnID());
}

CQuorinBasicGeneralMaterial* CQuorinMaterial::GetGeneralMaterial()
{
    return dynamic_cast<CQuorinBasicGeneralMaterial*>(m_basic.get());
}

const CQuorinBasicGeneralMaterial* CQuorinMaterial::GetGeneralMaterial() const
{
    return dynamic_cast<const CQuorinBasicGeneralMaterial*>(m_basic.get());
}

void CQuorinMaterial::SetBasicMaterial(std::unique_ptr<CQuorinBasicMaterial> basic)
{
    if (basic)
        m_basic = std::move(basic);
}
