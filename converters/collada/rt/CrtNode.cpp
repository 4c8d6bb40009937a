#include "CrtNode.h"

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
