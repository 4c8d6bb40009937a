/*
 * Makes grouping nodes, either new or as named copies; cloning ignores the deep flag.
 */
#include "core/QuorinTransformNode.h"

#include <memory>

CQuorinTransformNode* CQuorinTransformNode::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinTransformNode>(new CQuorinTransformNode), document);
}

CQuorinSceneNode* CQuorinTransformNode::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    return CreateNamedCopy(*this, target);
}
