#include "core/QuorinSceneNode.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"

#include <algorithm>

CQuorinSceneNode::CQuorinSceneNode(bool canHideGeometry)
    : m_canHideGeometry(canHideGeometry), m_hideGeometry(!canHideGeometry)
{
}

CQuorinString CQuorinSceneNode::GetTypeName() const
{
    switch (m_nodeKind)
    {
    case kNodeKindPart:
        return CQuorinString(L"Part");
    case kNodeKindAssembly:
        return CQuorinString(L"Assembly");
    case kNodeKindTransform:
        return CQuorinString(L"Transform");
    default:
        return CQuorinString(L"Node");
    }
}

void* CQuorinSceneNode::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name, bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinEntity::GetDataMember(index, kind, name, apply);
        if (m_canHideGeometry)
            ++m_dataMembersCount;
        return nullptr;
    }
    if (index <= 0)
        return CQuorinEntity::GetDataMember(index, kind, name, apply);
    if (index == 1 && m_canHideGeometry)
    {
        kind = EQuorinDataMemberKind::Bool;
        name = CQuorinString(L"Hide Geometry");
        return &m_hideGeometry;
    }
    return nullptr;
}

void CQuorinSceneNode::SetDeleted(bool deleted)
{
    if (deleted == IsDeleted())
        return;
    CQuorinEntity::SetDeleted(deleted);
    m_transform.SetOwnerDeleted(deleted);
    // By index: a cascade may reach back into this node's list.
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i].SetOwnerDeleted(deleted);
}

CQuorinID CQuorinSceneNode::SetParent(CQuorinSceneNode* node, CQuorinSceneNode* parent)
{
    if (!node)
        return CQuorinID();
    if (CQuorinSceneNode* old = node->m_parent.GetEntityAs<CQuorinSceneNode>())
        old->RemoveChild(node);
    if (parent)
    {
        node->m_parent.Assign(parent->GetOwnID());
        parent->AddChild(node);
    }
    else
    {
        node->m_parent.Clear();
    }
    return node->m_parent;
}

void CQuorinSceneNode::AddChild(CQuorinSceneNode* child)
{
    if (!child)
        return;
    m_children.push_back(child->GetID());
    m_children.back().SetOwnerDeleted(false);
}

void CQuorinSceneNode::RemoveChild(CQuorinSceneNode* child)
{
    if (!child)
        return;
    const CQuorinID& id = child->GetOwnID();
    m_children.erase(std::remove(m_children.begin(), m_children.end(), id), m_children.end());
}

void CQuorinSceneNode::GetChildren(std::vector<CQuorinSceneNode*>& children) const
{
    for (const CQuorinID& id : m_children)
        if (CQuorinSceneNode* child = id.GetEntityAs<CQuorinSceneNode>())
            children.push_back(child);
}

CQuorinSceneNode* CQuorinSceneNode::GetParentNode(bool acrossDocuments) const
{
    if (CQuorinSceneNode* parent = m_parent.GetEntityAs<CQuorinSceneNode>())
        return parent;
    if (!acrossDocuments)
        return nullptr;
    CQuorinDocument* document = GetOwnerDocument();
    if (!document)
        return nullptr;
    std::vector<CQuorinDocumentInstance*> instances;
    document->GetInstances(instances);
    return instances.empty() ? nullptr : instances.front();
}
