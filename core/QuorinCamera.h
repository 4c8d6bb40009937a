#pragma once
// A camera: a scene node whose view is kept in its node transform.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;

class CQuorinCamera : public CQuorinSceneNode
{
public:
    // A new camera registered in the document (the current document when null); it becomes
    // the document's current camera.
    static CQuorinCamera* Create(CQuorinDocument* document);

    // The type name follows the node kind, as for every scene node.
    EQuorinEntityType GetType() const override { return eQuorinTypeCamera; }
    // A new node of this class in the target with this node's name.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // No links of its own yet.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}

protected:
    CQuorinCamera() : CQuorinSceneNode(true) {}
};
