#pragma once
// A scene node that draws a geometry with a material.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;

class CQuorin3DObject : public CQuorinSceneNode
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorin3DObject* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinType3DObject; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"3DGeom"); }

protected:
    CQuorin3DObject() : CQuorinSceneNode(false) {}
};
