#pragma once
// A scene node that places a light.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;

class CQuorinLightSource : public CQuorinSceneNode
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinLightSource* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeLightSource; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Light Source"); }

protected:
    CQuorinLightSource() : CQuorinSceneNode(true) {}
};
