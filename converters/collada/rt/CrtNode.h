#pragma once

#include "CrtBase.h"

#include <memory>
#include <vector>

class CrtAnimation;
struct CrtInstanceGeometry;
struct CrtInstanceController;
struct CrtInstanceLight;

// One transform element of a node, as read.
struct CrtTransform
{
    enum Kind
    {
        kRotate = 0,
        kTranslate = 1,
        kLookAt = 2,
        kMatrix = 3,
        kScale = 4,
        kSkew = 5,
        kUnknown = 6
    };
    static constexpr int kMaxChannels = 12;

    int m_kind = kUnknown;
    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f, m_w = 0.0f; // rotate: axis and angle in degrees
    CrtAnimation* m_animation = nullptr;                  // not owned
    std::vector<int> m_channelIndices;                    // at most kMaxChannels
    std::array<float, 9> m_lookAt{};                      // eye, interest, up
    CrtMatrix m_matrix = CrtIdentityMatrix();             // column-major
    std::string m_sid;
};

// Transform elements and the matrices computed from them.
class CrtOrient : public CrtBase
{
public:
    std::vector<CrtTransform> m_transforms; // in document order
    int m_dirty = 1;                        // the local matrix must be rebuilt
    CrtMatrix m_localMatrix = CrtIdentityMatrix();
    CrtMatrix m_worldMatrix = CrtIdentityMatrix();
    CrtMatrix m_inverseWorldMatrix = CrtIdentityMatrix();
    CrtMatrix m_inverseTransposeWorldMatrix = CrtIdentityMatrix();
    CrtMatrix m_inverseBindMatrix = CrtIdentityMatrix();
    CrtMatrix m_skinningMatrix = CrtIdentityMatrix();
};

// A node of the scene tree. Children form a chain from the first child through each node's
// next sibling, newest first. A node owns its next sibling, and its first child unless it is
// a copy (a node element met a second time), which shares the children of the node it copies.
class CrtNode : public CrtOrient
{
public:
    CrtNode() = default;
    // The copy for a second placement: texts, animation count, joint flag, instance lists
    // and transform elements are copied, the children shared; the copy owns no children.
    CrtNode(const CrtNode& other);
    CrtNode& operator=(const CrtNode&) = delete;
    ~CrtNode() override;

    // Prepends a node the caller hands over to this node's children.
    void AddChild(std::unique_ptr<CrtNode> child);

    // Evaluates the node's animations at a time (when it is not negative), rebuilds the local
    // matrix when needed, then the world and skinning matrices.
    void UpdateLocal(float time);
    // UpdateLocal, then the Update of every child it owns (a copy leaves the children it
    // shares to their owner), then the inverse world matrices.
    void Update(float time);

    CrtNode* GetNextSibling() const { return m_nextSibling; }
    CrtNode* GetFirstChild() const { return m_firstChild; }
    int GetChildCount() const { return m_childCount; }
    bool IsOwner() const { return m_owner; }

    int m_animationCount = 0;
    CrtNode* m_parent = nullptr;
    int m_joint = 0;
    std::vector<CrtInstanceGeometry*> m_geometryInstances; // owned by the scene
    std::vector<CrtInstanceController*> m_controllerInstances;
    std::vector<CrtInstanceLight*> m_lightInstances;

private:
    CrtNode* m_nextSibling = nullptr; // owned through the chain
    CrtNode* m_firstChild = nullptr;  // owned when m_owner
    int m_childCount = 0;
    bool m_owner = true;

public:
    // Levels of the subtree below and including this node (copies count what they share),
    // so that no placement makes the tree deeper than the reader allows.
    int m_height = 1;
};
