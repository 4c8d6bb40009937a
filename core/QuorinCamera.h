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

protected:
    CQuorinCamera() : CQuorinSceneNode(true) {}
};
