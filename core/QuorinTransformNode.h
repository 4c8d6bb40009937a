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
    // A new transform node in the target with this node's name.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // A transform node has no links of its own.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}

protected:
    CQuorinTransformNode() : CQuorinSceneNode(false) {}
};
