/*
 * Implements the scene graph's node: parent and child links held as IDs, an optional transform,
 * and the walks over the tree. SetParent keeps both ends of a link in step, and SetTransform does
 * the same for a node and the transform's list of users, so links should be changed through them.
 * Accept carries the accumulated matrix downwards, while bounding boxes are collected from below
 * and placed one level at a time on the way up. Each recursive walk over nodes that may loop
 * registers the node it is in and turns back when it meets that node again. Cloning shares
 * transforms at first; relinking then replaces them with copies in the target document.
 */
#include "core/QuorinSceneNode.h"

#include "core/QuorinArchive.h"
#include "core/QuorinCopyMemo.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinNodeVisitor.h"
#include "core/QuorinTransform.h"
#include "core/QuorinWalkGuard.h"

#include <algorithm>
#include <unordered_set>

namespace
{
// The archive versions from which Read expects the local matrix and the hide-geometry flag; an
// older archive does not hold them.
constexpr int kVersionLocalMatrix = 10001;
constexpr int kVersionHideGeometry = 10012;

// The mask bits that a relink acts on at every level; the others act only beside them.
constexpr int kRelinkLevelBits = eQuorinTypeMaterial | eQuorinTypeTransform | eQuorinTypeDecal;

// Copies and relinks of subtrees whose child lists loop (data read from elsewhere) end
// where a node is met again on the current path.
quorin::ActiveWalk& CopyWalk()
{
    static quorin::ActiveWalk walk;
    return walk;
}

quorin::ActiveWalk& RelinkWalk()
{
    static quorin::ActiveWalk walk;
    return walk;
}

} // namespace

namespace quorin
{

ActiveWalk& SceneWalk()
{
    static ActiveWalk walk;
    return walk;
}

// Kept apart from SceneWalk so that a visitor asking for the boxes of the node it is visiting is
// not taken for a loop, which would give it an empty list.
ActiveWalk& BoundingBoxWalk()
{
    static ActiveWalk walk;
    return walk;
}

} // namespace quorin

CQuorinSceneNode::CQuorinSceneNode(bool canHideGeometry)
    : m_canHideGeometry(canHideGeometry), m_hideGeometry(!canHideGeometry)
{
}

CQuorinString CQuorinSceneNode::GetTypeName() const
{
    // The kind may come straight from an archive, so an unknown value gets the general name.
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

void* CQuorinSceneNode::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                      bool apply)
{
    // The entity sets the count for its own members first, and this class adds its one on top, so
    // the order matters.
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
        // The caller gets the address of the live field, so what it writes there changes the node
        // directly.
        return &m_hideGeometry;
    }
    return nullptr;
}

void CQuorinSceneNode::SetDeleted(bool deleted)
{
    // This also ends the cascade: a node reached again through a loop already has the new state
    // and returns here.
    if (deleted == IsDeleted())
        return;
    CQuorinEntity::SetDeleted(deleted);
    m_transform.SetOwnerDeleted(deleted);
    // By index: a cascade may reach back into this node's list.
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i].SetOwnerDeleted(deleted);
}

// Returns the parent in force afterwards. A move that would put a node under itself or its own
// descendant is refused and returns the unchanged parent; a null node gives a null ID. Setting the
// same parent again moves the node to the end of that parent's child list.
CQuorinID CQuorinSceneNode::SetParent(CQuorinSceneNode* node, CQuorinSceneNode* parent)
{
    if (!node)
        return CQuorinID();
    // Only a node with children can be above the new parent; readers attach fresh nodes, so
    // building a deep tree does not walk up from every new node.
    if (parent && (parent == node || (!node->m_children.empty() && node->IsAncestorOf(parent))))
        return node->m_parent;
    // The old parent must let go before m_parent is overwritten, since that ID is the only way to
    // find it.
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
    // The link counts as coming from a live owner, which keeps the child alive. The child's own
    // parent link is not set here; SetParent does that.
    m_children.back().SetOwnerDeleted(false);
}

void CQuorinSceneNode::RemoveChild(CQuorinSceneNode* child)
{
    if (!child)
        return;
    const CQuorinID& id = child->GetOwnID();
    // Removes every link to the child, should the list name it more than once.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), id), m_children.end());
}

void CQuorinSceneNode::GetChildren(std::vector<CQuorinSceneNode*>& children) const
{
    // Appends without clearing the vector, and skips links whose ID does not resolve to a scene
    // node.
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
    // At the top of a document the walk goes on through an instance that places it. When several
    // do, only the first is followed, so GetWorldMatrix gives one placement, whereas Accept visits
    // the content once for each instance it passes.
    return instances.empty() ? nullptr : instances.front();
}

bool CQuorinSceneNode::IsAncestorOf(const CQuorinSceneNode* node) const
{
    // The chain may already loop in data read from elsewhere; each node is looked at once.
    std::unordered_set<const CQuorinSceneNode*> seen;
    for (const CQuorinSceneNode* up = node ? node->GetParentNode(false) : nullptr;
         up && seen.insert(up).second; up = up->GetParentNode(false))
        if (up == this)
            return true;
    return false;
}

void CQuorinSceneNode::GetPathFromRoot(std::vector<CQuorinSceneNode*>& path)
{
    std::vector<CQuorinSceneNode*> upwards;
    std::unordered_set<const CQuorinSceneNode*> seen;
    for (CQuorinSceneNode* node = this; node && seen.insert(node).second;
         node = node->GetParentNode(true))
        upwards.push_back(node);
    // Collected from this node upwards and appended reversed, so the outermost node comes first
    // and this node last.
    path.insert(path.end(), upwards.rbegin(), upwards.rend());
}

CQuorinMatrix CQuorinSceneNode::GetWorldMatrix()
{
    std::vector<CQuorinSceneNode*> path;
    GetPathFromRoot(path);
    CQuorinMatrix world;
    // Multiplied from the root down, the same order in which Accept builds its matrix. Nodes
    // without a transform add nothing.
    for (const CQuorinSceneNode* node : path)
        if (const CQuorinTransform* transform = node->GetTransform())
            world *= transform->GetMatrix();
    return world;
}

void CQuorinSceneNode::GetDescendants(std::vector<CQuorinSceneNode*>& descendants) const
{
    // Starting with this node in the set keeps it out of its own result when a child list leads
    // back to it.
    std::unordered_set<const CQuorinSceneNode*> listed{this};
    // Breadth by generation per parent: a node's children, then each child's descendants.
    auto append = [&](const CQuorinSceneNode* parent, auto& self) -> void
    {
        std::vector<CQuorinSceneNode*> children;
        parent->GetChildren(children);
        std::vector<CQuorinSceneNode*> fresh;
        for (CQuorinSceneNode* child : children)
            if (listed.insert(child).second)
            {
                descendants.push_back(child);
                fresh.push_back(child);
            }
        for (CQuorinSceneNode* child : fresh)
            self(child, self);
    };
    append(this, append);
}

void CQuorinSceneNode::SetTransform(CQuorinTransform* transform, CQuorinSceneNode* node)
{
    if (!node)
        return;
    if (CQuorinTransform* old = node->GetTransform())
    {
        // The user count and the user list change together, here and at the end, so the old
        // transform no longer knows the node before its link is cleared.
        old->ChangeUserCount(-1);
        old->RemoveUser(node);
    }
    node->m_transform.Clear();
    if (!transform)
        return;
    const CQuorinUUID& defaultDocument =
        CQuorinDocumentsContainer::GetInstance()->GetDefaultDocumentUUID();
    // A transform of the default document is not linked from a node of another document; the node
    // gets a copy in its own document instead. If the copy fails, the node is left without a
    // transform.
    if (node->GetOwnID().GetDocumentUUID() != defaultDocument &&
        transform->GetOwnID().GetDocumentUUID() == defaultDocument)
    {
        transform = CQuorinTransform::CreateCopy(node->GetOwnerDocument(), transform);
        if (!transform)
            return;
    }
    node->m_transform.Assign(transform->GetOwnID());
    node->m_transform.SetOwnerDeleted(false);
    transform->ChangeUserCount(1);
    transform->AddUser(node);
}

CQuorinTransform* CQuorinSceneNode::GetTransform() const
{
    return m_transform.GetEntityAs<CQuorinTransform>();
}

void CQuorinSceneNode::Accept(CQuorinNodeVisitor& visitor, const CQuorinMatrix& matrix)
{
    // A deleted or hidden node ends the walk for its whole subtree, including a document it
    // places.
    if (IsDeleted() || m_hidden)
        return;
    // The entry lasts until this call returns, so children and placed documents are covered by it.
    // A document that places itself therefore stops at the repeated node.
    quorin::ActiveWalk::Entry entry(quorin::SceneWalk(), this);
    if (!entry.Entered())
        return;
    CQuorinMatrix world = matrix;
    if (const CQuorinTransform* transform = GetTransform())
        world *= transform->GetMatrix();
    visitor.Visit(this, &world);
    // A copy of the list: the visitor may change the graph.
    std::vector<CQuorinSceneNode*> children;
    GetChildren(children);
    for (CQuorinSceneNode* child : children)
        child->Accept(visitor, world);
    // The type check makes the cast valid. The placed document starts from this node's world
    // matrix, as if its content were further children.
    if (GetType() == eQuorinTypeDocumentInstance)
        if (CQuorinDocument* placed = static_cast<CQuorinDocumentInstance*>(this)->GetDocument())
            placed->Accept(visitor, world);
}

// The boxes come out in this node's own space: the children's transforms are applied, this node's
// is left to the caller.
void CQuorinSceneNode::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    quorin::ActiveWalk::Entry entry(quorin::BoundingBoxWalk(), this);
    if (!entry.Entered())
        return;
    std::vector<CQuorinSceneNode*> children;
    GetChildren(children);
    AppendPlacedBoundingBoxes(children, list, mask);
}

void CQuorinSceneNode::AppendPlacedBoundingBoxes(const std::vector<CQuorinSceneNode*>& nodes,
                                                 CQuorinBoundingBoxList& list, int mask)
{
    for (CQuorinSceneNode* node : nodes)
    {
        if (node->IsDeleted() || node->IsHidden())
            continue;
        // Marks where this node's boxes begin, so that its transform does not move those of
        // earlier siblings. With 5 boxes in the list and 2 added, only entries 5 and 6 are
        // transformed.
        const std::size_t first = list.size();
        node->GetBoundingBoxes(list, mask);
        TransformBoundingBoxes(node->GetTransform(), first, list);
    }
}

void CQuorinSceneNode::TransformBoundingBoxes(const CQuorinTransform* transform, std::size_t first,
                                              CQuorinBoundingBoxList& list)
{
    if (!transform || transform->GetMatrix().IsIdentity())
        return;
    for (std::size_t i = first; i < list.size(); ++i)
        list[i].Transform(transform->GetMatrix());
}

bool CQuorinSceneNode::Write(CQuorinArchive& archive) const
{
    if (!archive.WriteBool(m_reserved) || !archive.WriteBool(m_hidden) ||
        !CQuorinEntity::Write(archive) || !m_parent.Write(archive) || !m_transform.Write(archive))
        return false;
    // The count must leave out the same null links as the loop below, or a reader would take the
    // following fields for child IDs.
    const int linked = static_cast<int>(std::count_if(
        m_children.begin(), m_children.end(), [](const CQuorinID& id) { return !id.IsNull(); }));
    if (!archive.WriteInt(linked))
        return false;
    for (const CQuorinID& child : m_children)
        if (!child.IsNull() && !child.Write(archive))
            return false;
    return archive.WriteInt(m_nodeKind) && m_localMatrix.Write(archive) &&
           archive.WriteBool(m_hideGeometry);
}

bool CQuorinSceneNode::Read(CQuorinArchive& archive)
{
    const int version = CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion();
    int count = 0;
    if (!archive.ReadBool(m_reserved) || !archive.ReadBool(m_hidden) ||
        !CQuorinEntity::Read(archive) || !m_parent.Read(archive) || !m_transform.Read(archive) ||
        !QuorinReadCount(archive, count))
        return false;
    // The link flags are set again after loading, so that the transform and the children are held
    // as by a live owner.
    m_transform.SetOwnerDeleted(false);
    m_children.clear();
    for (int i = 0; i < count; ++i)
    {
        CQuorinID child;
        if (!child.Read(archive))
            return false;
        child.SetOwnerDeleted(false);
        m_children.push_back(std::move(child));
    }
    if (!archive.ReadInt(m_nodeKind))
        return false;
    // The version is the one the container holds for the archive being read. At 10005, for
    // instance, the local matrix is read but the hide-geometry flag keeps the constructor's value.
    if (version >= kVersionLocalMatrix && !m_localMatrix.Read(archive))
        return false;
    if (version >= kVersionHideGeometry && !archive.ReadBool(m_hideGeometry))
        return false;
    return true;
}

CQuorinSceneNode* CQuorinSceneNode::CloneIntoRecursive(CQuorinSceneNode* node,
                                                       CQuorinDocument* target,
                                                       CQuorinSceneNode* newParent)
{
    // Deleted nodes are left out together with their subtrees. A null target means a copy within
    // the node's own document.
    if (!node || node->IsDeleted())
        return nullptr;
    quorin::ActiveWalk::Entry entry(CopyWalk(), node);
    if (!entry.Entered())
        return nullptr;
    return CloneSubtree(node, target ? target : node->GetOwnerDocument(), newParent);
}

CQuorinSceneNode* CQuorinSceneNode::CloneSubtree(CQuorinSceneNode* node, CQuorinDocument* target,
                                                 CQuorinSceneNode* newParent)
{
    if (!target)
        return nullptr;
    // This changes the source too: a node without a transform gets a new one in its own document,
    // which the copy then shares.
    if (!node->GetTransform())
        SetTransform(CQuorinTransform::Create(node->GetOwnerDocument()), node);
    CQuorinSceneNode* copy = node->CloneInto(target, true);
    if (!copy)
        return nullptr;
    copy->m_nodeKind = node->m_nodeKind;
    SetParent(copy, newParent);
    // The copy uses the same transform object, unless SetTransform has to copy it out of the
    // default document. Relinking with the transform bit separates the two.
    SetTransform(node->GetTransform(), copy);
    copy->m_hidden = node->m_hidden;
    copy->m_reserved = node->m_reserved;
    copy->SetDeleted(node->IsDeleted());
    copy->m_localMatrix = node->m_localMatrix;
    std::vector<CQuorinSceneNode*> children;
    node->GetChildren(children);
    // Each child's copy attaches itself to this copy through SetParent. A child that gives no copy
    // is skipped and does not fail the parent.
    for (CQuorinSceneNode* child : children)
        CloneIntoRecursive(child, target, copy);
    return copy;
}

bool CQuorinSceneNode::RelinkReferencesRecursive(CQuorinSceneNode* node, CQuorinDocument* target,
                                                 int mask)
{
    if (!node)
        return false;
    if (!target)
        target = node->GetOwnerDocument();
    // A mask with none of the level bits does nothing and returns false. Otherwise the result is
    // true, even where a loop cuts the walk short, so it does not say whether any reference
    // changed.
    if (!target || !(mask & kRelinkLevelBits))
        return false;
    quorin::ActiveWalk::Entry entry(RelinkWalk(), node);
    if (entry.Entered())
        RelinkSubtree(node, target, mask);
    return true;
}

void CQuorinSceneNode::RelinkSubtree(CQuorinSceneNode* node, CQuorinDocument* target, int mask)
{
    // The copy goes through the memo, keyed by kind, source and target document. If it yields
    // nothing, the node keeps its current transform.
    if (mask & eQuorinTypeTransform)
        if (CQuorinTransform* transform = node->GetTransform())
            if (CQuorinTransform* copy = CQuorinCopyMemo::Get().CopyOnce(
                    EQuorinCopyKind::Transform, *transform, *target,
                    [&] { return CQuorinTransform::CreateCopy(target, transform); }))
                SetTransform(copy, node);
    node->RelinkReferences(target, mask);
    std::vector<CQuorinSceneNode*> children;
    node->GetChildren(children);
    for (CQuorinSceneNode* child : children)
        RelinkReferencesRecursive(child, target, mask);
}

void CQuorinSceneNode::CopyNodeFrom(const CQuorinSceneNode& source)
{
    SetName(source.GetName());
    // Copying a node onto itself leaves its links alone. Otherwise the links are taken over as
    // IDs: the child nodes are not duplicated, and their own parent links are not touched.
    if (&source != this)
    {
        m_children = source.m_children;
        // Child links keep their children alive, as those of the source do.
        for (CQuorinID& child : m_children)
            child.SetOwnerDeleted(false);
        m_parent = source.m_parent;
    }
    // The transform is duplicated rather than shared, and a source without one leaves this node's
    // current transform in place.
    if (const CQuorinTransform* transform = source.GetTransform())
        SetTransform(CQuorinTransform::CreateCopy(source.GetOwnerDocument(), transform), this);
}
