#pragma once
// The base of every node of a document's scene graph: parent, children and the transform
// entity that places the node.
#include "core/QuorinBoxRecord.h"
#include "core/QuorinEntity.h"
#include "core/QuorinMatrix.h"

#include <cstddef>
#include <vector>

class CQuorinBoundingBox;
class CQuorinDocument;
class CQuorinNodeVisitor;
class CQuorinTransform;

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
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;
    // Passes the state on to the transform and child links, so that deleting a node deletes
    // what only it kept alive, and restoring it restores those.
    void SetDeleted(bool deleted) override;

    // Moves the node under a new parent (null: makes it a root) and returns the parent ID.
    // A parent that is the node itself or one of its descendants is refused: the node stays
    // where it is.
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
    // The nodes from the outermost ancestor down to this one, continuing through the
    // document instances that place this node's document.
    void GetPathFromRoot(std::vector<CQuorinSceneNode*>& path);
    // The product of the transforms along the path from the root, the root's leftmost.
    CQuorinMatrix GetWorldMatrix();
    // Every node below this one: the children in order, then each child's descendants in
    // turn. Each node is listed once.
    void GetDescendants(std::vector<CQuorinSceneNode*>& descendants) const;

    // Attaches the transform to the node (null: only detaches the current one). A transform
    // of the default document is never shared with another document: such a node gets a
    // copy in its own document.
    static void SetTransform(CQuorinTransform* transform, CQuorinSceneNode* node);
    CQuorinTransform* GetTransform() const;
    const CQuorinID& GetTransformID() const { return m_transform; }

    // The walk: unless the node is deleted or hidden, the matrix is multiplied on the right
    // by the node's transform, the visitor sees the node with the result, and the children
    // (and, for a document instance, the placed document's roots) are walked with copies of
    // it. A node or document already on the walk's path is not entered again.
    void Accept(CQuorinNodeVisitor& visitor, const CQuorinMatrix& matrix);

    // Appends the boxes of the shown subtree below this node, each child's placed by the
    // child's transform. Kinds whose type bit is in mask leave their own box out.
    virtual void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask);
    // Appends the boxes of each node that is neither deleted nor hidden, placed by the node's
    // transform.
    static void AppendPlacedBoundingBoxes(const std::vector<CQuorinSceneNode*>& nodes,
                                          CQuorinBoundingBoxList& list, int mask);
    // Transforms the records from index first on by the transform's matrix (nothing for no
    // transform or the identity).
    static void TransformBoundingBoxes(const CQuorinTransform* transform, std::size_t first,
                                       CQuorinBoundingBoxList& list);

    // Copies the node and its subtree into the target document (the node's own when null)
    // under the new parent (null: as a root). A deleted node gives null and is not copied,
    // nor is a subtree whose CloneInto gives null. Each copy shares its source's transform
    // (a node without one first gets an identity transform in its own document) and takes
    // its kind, flags and local matrix.
    static CQuorinSceneNode* CloneIntoRecursive(CQuorinSceneNode* node, CQuorinDocument* target,
                                                CQuorinSceneNode* newParent);
    // Gives the subtree private copies, in the target document (the node's own when null), of
    // the entities that mask names: 64 transforms, 4 materials, 4096 decals, and beside one
    // of these 8 geometries and 0x40000 text infos. A mask with none of 4, 64 and 4096 does
    // nothing and answers false; otherwise true. Each source entity is copied once per
    // target document, however often it is met (see CQuorinCopyMemo).
    static bool RelinkReferencesRecursive(CQuorinSceneNode* node, CQuorinDocument* target,
                                          int mask);
    // A new node of this node's class in the target document, filled from this one; deep
    // asks a document instance to place a copy of its document.
    virtual CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) = 0;
    // Re-points this node's own links (not its transform or children) at copies in the
    // target document, as the mask asks.
    virtual void RelinkReferences(CQuorinDocument* target, int mask) = 0;
    // Takes the source's name, child list and parent, and a new transform in the source's
    // document with the source transform's name and matrix.
    void CopyNodeFrom(const CQuorinSceneNode& source);

    // The box of the shown subtree: the children's boxes, each with its transform, and the
    // node's own content (a 3D object's used vertices, a document instance's placed
    // document), valid by the validity rule; with withTransform, transformed by the node's
    // own transform. Computed when asked.
    CQuorinBoundingBox GetBoundingBox(bool withTransform) const;

    int GetNodeKind() const { return m_nodeKind; }
    void SetNodeKind(int kind) { m_nodeKind = kind; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }
    bool IsReserved() const { return m_reserved; }
    void SetReserved(bool reserved) { m_reserved = reserved; }
    bool CanHideGeometry() const { return m_canHideGeometry; }
    bool GetHideGeometry() const { return m_hideGeometry; }
    void SetHideGeometry(bool hide) { m_hideGeometry = hide; }
    CQuorinMatrix GetMatrixCopy() const { return m_localMatrix; }
    void SetLocalMatrix(const CQuorinMatrix& matrix) { m_localMatrix = matrix; }

    // Reserved and hidden flags, the entity part, parent, transform, the child IDs of index
    // other than 0, node kind, local matrix, hide-geometry flag.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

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

    // A new node of the node's class in the target, named like the node: the copy of the node
    // kinds whose own fields are not copied.
    template <class T> static T* CreateNamedCopy(const T& source, CQuorinDocument* target)
    {
        T* copy = T::Create(target);
        if (copy)
            copy->SetName(source.GetName());
        return copy;
    }

private:
    static CQuorinSceneNode* CloneSubtree(CQuorinSceneNode* node, CQuorinDocument* target,
                                          CQuorinSceneNode* newParent);
    static void RelinkSubtree(CQuorinSceneNode* node, CQuorinDocument* target, int mask);

    bool IsAncestorOf(const CQuorinSceneNode* node) const;
};
