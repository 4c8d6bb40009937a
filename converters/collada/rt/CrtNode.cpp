#include "CrtNode.h"

#include "CrtAnimation.h"
#include "CrtMatrix.h"

CrtNode::CrtNode(const CrtNode& other)
    : CrtOrient(), m_animationCount(other.m_animationCount), m_joint(other.m_joint),
      m_geometryInstances(other.m_geometryInstances),
      m_controllerInstances(other.m_controllerInstances), m_lightInstances(other.m_lightInstances),
      m_firstChild(other.m_firstChild), m_childCount(other.m_childCount), m_owner(false)
{
    m_nodeId = other.m_nodeId;
    m_nodeSid = other.m_nodeSid;
    m_id = other.m_id;
    m_documentUri = other.m_documentUri;
    // A second placement must still be placed by the node's own transform elements.
    m_transforms = other.m_transforms;
}

CrtNode::~CrtNode()
{
    // Sibling chains may be long: unlink and delete them in a loop, not by recursion.
    CrtNode* sibling = m_nextSibling;
    m_nextSibling = nullptr;
    while (sibling)
    {
        CrtNode* next = sibling->m_nextSibling;
        sibling->m_nextSibling = nullptr;
        delete sibling;
        sibling = next;
    }
    if (m_owner)
        delete m_firstChild;
}

void CrtNode::AddChild(std::unique_ptr<CrtNode> child)
{
    CrtNode* node = child.release();
    node->m_parent = this;
    node->m_nextSibling = m_firstChild;
    m_firstChild = node;
    ++m_childCount;
}

void CrtNode::UpdateLocal(float time)
{
    if (m_animationCount > 0 && time >= 0.0f)
    {
        for (CrtTransform& transform : m_transforms)
        {
            if (!transform.m_animation)
                continue;
            for (int index : transform.m_channelIndices)
            {
                const CrtAnimChannel* channel =
                    transform.m_animation->m_channels[static_cast<std::size_t>(index)].get();
                transform.m_animation->Evaluate(&transform, channel->m_targetKind, channel, time);
            }
        }
        m_dirty = 1;
    }
    if (m_dirty)
    {
        m_localMatrix = CrtIdentityMatrix();
        for (const CrtTransform& t : m_transforms)
        {
            switch (t.m_kind)
            {
            case CrtTransform::kRotate:
                CrtMatrixRotate(m_localMatrix, t.m_x, t.m_y, t.m_z, t.m_w);
                break;
            case CrtTransform::kTranslate:
                CrtMatrixTranslate(m_localMatrix, t.m_x, t.m_y, t.m_z);
                break;
            case CrtTransform::kMatrix:
                CrtMatrixMultiplyInto(t.m_matrix, m_localMatrix);
                break;
            case CrtTransform::kScale:
                CrtMatrixScale(m_localMatrix, t.m_x, t.m_y, t.m_z);
                break;
            default:
                break;
            }
        }
        m_dirty = 0;
    }
    if (m_parent)
        CrtMatrixMultiply(m_localMatrix, m_parent->m_worldMatrix, m_worldMatrix);
    else
        m_worldMatrix = m_localMatrix;
    if (m_joint)
        CrtMatrixMultiply(m_inverseBindMatrix, m_worldMatrix, m_skinningMatrix);
}

void CrtNode::Update(float time)
{
    UpdateLocal(time);
    // Depth is bounded when the tree is read; siblings are walked in a loop. The children of
    // a copy are its original's, whose own walk updates them from the original's matrices
    // (their parent) whichever way they are reached: walking them again from every copy
    // changes nothing and made one update cost as much as every placement of a shared
    // subtree.
    if (m_owner)
        for (CrtNode* child = m_firstChild; child; child = child->m_nextSibling)
            child->Update(time);
    CrtMatrixInvertAffine(m_worldMatrix, m_inverseWorldMatrix);
    CrtMatrixTranspose(m_inverseWorldMatrix, m_inverseTransposeWorldMatrix);
}
