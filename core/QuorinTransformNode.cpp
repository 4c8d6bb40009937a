#include "core/QuorinTransformNode.h"

#include <memory>

CQuorinTransformNode* CQuorinTransformNode::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinTransformNode>(new CQuorinTransformNode), document);
}
