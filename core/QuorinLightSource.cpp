/*
 * Ties a scene node to the light it shows. The node stores only the light's ID and the light keeps
 * a record of the nodes using it, so a change of light must touch both sides. SetLight does that,
 * and SetData, CloneInto and RelinkReferences go through it. The other methods resolve the ID anew
 * through GetLight and have to cope with null.
 */
#include "core/QuorinLightSource.h"

#include "core/QuorinCopyMemo.h"
#include "core/QuorinLight.h"

#include <memory>

CQuorinLightSource* CQuorinLightSource::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinLightSource>(new CQuorinLightSource), document);
}

std::unique_ptr<CQuorinDataMembersManager> CQuorinLightSource::CloneData() const
{
    const CQuorinLight* light = GetLight();
    return light ? light->CloneData() : nullptr;
}

void CQuorinLightSource::SetData(const CQuorinDataMembersManager* source)
{
    // A basic light is written into the light itself, so other sources sharing that light change
    // with it. Without a light the data is dropped.
    if (dynamic_cast<const CQuorinBasicLight*>(source))
    {
        if (CQuorinLight* light = GetLight())
            light->SetData(source);
    }
    else if (const auto* light = dynamic_cast<const CQuorinLight*>(source))
    {
        // Through its ID: the light belongs to its document, which hands it out for change.
        SetLight(light->GetOwnID().GetEntityAs<CQuorinLight>(), this);
    }
}

void* CQuorinLightSource::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                        bool apply)
{
    CQuorinLight* light = GetLight();
    if (index == kCountQuery)
    {
        // The node's call comes first, because the light's count is added to what it leaves in
        // m_dataMembersCount. The caller gets the count from that member, not from the return
        // value.
        CQuorinSceneNode::GetDataMember(index, kind, name, apply);
        if (light)
            m_dataMembersCount += light->GetDataMembersCount();
        return nullptr;
    }
    // With hideable geometry the node owns indices 0 and 1, so index 3 is member 1 of the light.
    // Otherwise the node owns only index 0, and index 3 is member 2.
    const int own = CanHideGeometry() ? 2 : 1;
    if (index < own)
        return CQuorinSceneNode::GetDataMember(index, kind, name, apply);
    return light ? light->GetDataMemberAt(index - own, &kind, &name, apply) : nullptr;
}

void CQuorinLightSource::SetLight(CQuorinLight* light, CQuorinLightSource* source)
{
    if (!source)
        return;
    // The old light has to be resolved before the link is cleared, since the ID is the only way to
    // reach it.
    if (CQuorinLight* old = source->GetLight())
        old->RemoveUser(source);
    source->m_light.Clear();
    if (light)
    {
        source->m_light.Assign(light->GetOwnID());
        source->m_light.SetOwnerDeleted(false);
        light->AddUser(source);
    }
}

CQuorinLight* CQuorinLightSource::GetLight() const
{
    return m_light.GetEntityAs<CQuorinLight>();
}

CQuorinSceneNode* CQuorinLightSource::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    // The copy refers to the same light even when the target is another document; RelinkReferences
    // is what swaps in a private copy.
    CQuorinLightSource* copy = CreateNamedCopy(*this, target);
    if (copy)
        SetLight(GetLight(), copy);
    return copy;
}

void CQuorinLightSource::RelinkReferences(CQuorinDocument* target, int /*mask*/)
{
    CQuorinLight* light = GetLight();
    if (!target || !light)
        return;
    // When no copy can be made the source keeps its present light.
    if (CQuorinLight* copy = CQuorinCopyMemo::Get().CopyOnce(
            EQuorinCopyKind::Light, *light, *target, [&] { return light->CloneInto(target); }))
        SetLight(copy, this);
}

void CQuorinLightSource::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    if (IsHidden() || IsDeleted())
        return;
    CQuorinSceneNode::GetBoundingBoxes(list, mask);
    if ((mask & eQuorinTypeLightSource) || IsAutoDeleted())
        return;
    if (const CQuorinLight* light = GetLight())
        if (const CQuorinBasicLight* basic = light->GetBasicLight())
            list.push_back(basic->GetBox());
}

bool CQuorinLightSource::Write(CQuorinArchive& archive) const
{
    return CQuorinSceneNode::Write(archive) && m_light.Write(archive);
}

bool CQuorinLightSource::Read(CQuorinArchive& archive)
{
    if (!CQuorinSceneNode::Read(archive) || !m_light.Read(archive))
        return false;
    // The link keeps its light alive, as SetLight's does.
    m_light.SetOwnerDeleted(false);
    return true;
}
