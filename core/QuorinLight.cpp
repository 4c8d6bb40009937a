/*
 * Wraps an owned basic light in a document entity and forwards data, properties and archiving to
 * it. The basic light may be absent, and the methods that use it test for that. Its class name
 * selects the kind to build, both in Create and in Read, and cloning copies the basic light, so
 * two lights never share one.
 */
#include "core/QuorinLight.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinLightSource.h"

CQuorinLight::CQuorinLight(std::unique_ptr<CQuorinBasicLight> basic) : m_basic(std::move(basic)) {}

CQuorinLight::~CQuorinLight() = default;

CQuorinLight* CQuorinLight::Create(CQuorinDocument* document, const CQuorinString& basicClassName)
{
    return Register(std::unique_ptr<CQuorinLight>(
                        new CQuorinLight(CQuorinBasicLight::CreateByClassName(basicClassName))),
                    document);
}

std::unique_ptr<CQuorinDataMembersManager> CQuorinLight::CloneData() const
{
    if (!m_basic)
        return nullptr;
    return m_basic->Clone();
}

void CQuorinLight::SetData(const CQuorinDataMembersManager* source)
{
    // The cast also yields null for a null source. The Clone is finished before the assignment
    // destroys the old basic light, so the source may be this light's own.
    if (const auto* basic = dynamic_cast<const CQuorinBasicLight*>(source))
        m_basic = basic->Clone();
}

void* CQuorinLight::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                  bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinDataMembersManager::GetDataMember(index, kind, name, apply);
        // The base call sets up the count for the entity's own members; it is then replaced by the
        // basic light's count. Indexes are passed on unshifted, so they are the basic light's own.
        m_dataMembersCount = m_basic ? m_basic->GetDataMembersCount() : 0;
        return nullptr;
    }
    return m_basic ? m_basic->GetDataMemberAt(index, &kind, &name, apply) : nullptr;
}

bool CQuorinLight::Write(CQuorinArchive& archive) const
{
    if (!CQuorinEntity::Write(archive) || !archive.WriteString(m_referenceName) ||
        !m_users.Write(archive, false))
        return false;
    if (!m_basic)
        return archive.WriteString(CQuorinString());
    return archive.WriteString(m_basic->GetClassName()) && m_basic->Write(archive);
}

bool CQuorinLight::Read(CQuorinArchive& archive)
{
    CQuorinString className;
    if (!CQuorinEntity::Read(archive) || !archive.ReadString(m_referenceName) ||
        !m_users.Read(archive, true) || !archive.ReadString(className))
        return false;
    if (className.IsEmpty())
    {
        m_basic.reset();
        return true;
    }
    // The new basic light is read into a local, so a failure here leaves the previous one in
    // place. The entity part, reference name and users have already been read by then.
    std::unique_ptr<CQuorinBasicLight> basic = CQuorinBasicLight::CreateByClassName(className);
    if (!basic || !basic->Read(archive))
        return false;
    m_basic = std::move(basic);
    return true;
}

CQuorinString CQuorinLight::GetBasicClassName() const
{
    return m_basic ? m_basic->GetClassName() : CQuorinString();
}

CQuorinLight* CQuorinLight::CloneInto(CQuorinDocument* document) const
{
    // Create would take null to mean the current document, so the default one is chosen first.
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    CQuorinLight* copy = Create(document, GetBasicClassName());
    if (!copy)
        return nullptr;
    copy->CopyNamesFrom(*this);
    // Create has already built a basic light of the same kind; this Clone replaces it to carry
    // over the values.
    copy->m_basic = m_basic ? m_basic->Clone() : nullptr;
    return copy;
}

CQuorinString CQuorinLight::GetReferenceName() const
{
    return IsInDefaultDocument() ? m_referenceName : GetUniqueKey();
}

void CQuorinLight::CopyNamesFrom(const CQuorinLight& source)
{
    SetName(source.GetName());
    // The test is on this light, while the source's name follows the source's document: a source
    // elsewhere gives its unique key, and one in the default document gives its stored reference
    // name. A copy of a copy thus still refers to the first light.
    if (IsInDefaultDocument())
        m_referenceName = source.GetReferenceName();
}

void CQuorinLight::AddUser(const CQuorinLightSource* source)
{
    if (source)
        m_users.Insert(source->GetOwnID());
}

void CQuorinLight::RemoveUser(const CQuorinLightSource* source)
{
    if (source)
        m_users.Erase(source->GetOwnID());
}
