#pragma once
// A scene node that only groups its children.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;

class CQuorinTransformNode : public CQuorinSceneNode
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinTransformNode* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeTransformNode; }

protected:
    CQuorinTransformNode() : CQuorinSceneNode(false) {}
};
