#pragma once
// The base of every node of a document's scene graph: parent, children and the transform
// entity that places the node.
#include "core/QuorinEntity.h"
#include "core/QuorinMatrix.h"

#include <vector>

class CQuorinSceneNode : public CQuorinEntity
{
public:
    // Node kinds; the kind selects the type name. Any other value is a plain node.
    static constexpr int kNodeKindPart = 0;
    static constexpr int kNodeKindAssembly = 1;
    static constexpr int kNodeKindTransform = 2;

    EQuorinEntityType GetType() const override = 0;
    // "Part", "Assembly", "Transform" or "Node", by node kind.
    CQuorinString GetTypeName() const override;
    // "Name", then "Hide Geometry" for the nodes that can hide their geometry.
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name, bool apply) override;
    // Passes the state on to the transform and child links, so that deleting a node deletes
    // what only it kept alive, and restoring it restores those.
    void SetDeleted(bool deleted) override;

    // Moves the node under a new parent (null: makes it a root) and returns the parent ID.
    static CQuorinID SetParent(CQuorinSceneNode* node, CQuorinSceneNode* parent);
    // Appends a link to the child that keeps the child alive.
    void AddChild(CQuorinSceneNode* child);
    // Removes every link to the child.
    void RemoveChild(CQuorinSceneNode* child);
    // The children that resolve to scene nodes, in the order they were added.
    void GetChildren(std::vector<CQuorinSceneNode*>& children) const;
    const std::vector<CQuorinID>& GetChildIDs() const { return m_children; }

    const CQuorinID& GetParentID() const { return m_parent; }
    // The parent; when there is none and acrossDocuments, the first document instance that
    // places this node's document.
    CQuorinSceneNode* GetParentNode(bool acrossDocuments) const;
    const CQuorinID& GetTransformID() const { return m_transform; }

    int GetNodeKind() const { return m_nodeKind; }
    void SetNodeKind(int kind) { m_nodeKind = kind; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }
    bool CanHideGeometry() const { return m_canHideGeometry; }
    bool GetHideGeometry() const { return m_hideGeometry; }
    void SetHideGeometry(bool hide) { m_hideGeometry = hide; }
    CQuorinMatrix GetMatrixCopy() const { return m_localMatrix; }

protected:
    // Light sources, cameras and B-splines can hide their geometry; other nodes cannot.
    explicit CQuorinSceneNode(bool canHideGeometry);

    CQuorinID m_parent;
    CQuorinID m_transform;
    std::vector<CQuorinID> m_children;
    CQuorinMatrix m_localMatrix;
    int m_nodeKind = kNodeKindTransform;
    bool m_hidden = false;
    bool m_reserved = false;
    bool m_canHideGeometry;
    bool m_hideGeometry;
};
