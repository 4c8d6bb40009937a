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
    // A new node of this class in the target with this node's name.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // No links of its own yet.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}
    CQuorinString GetTypeName() const override { return CQuorinString(L"Light Source"); }

protected:
    CQuorinLightSource() : CQuorinSceneNode(true) {}
};
