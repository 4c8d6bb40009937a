#pragma once
// A scene node carrying a curve as point-and-direction pairs.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;

class CQuorinBSpline : public CQuorinSceneNode
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinBSpline* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeBSpline; }
    // A new node of this class in the target with this node's name.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // No links of its own yet.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}
    CQuorinString GetTypeName() const override { return CQuorinString(L"BSPLINE"); }

protected:
    CQuorinBSpline() : CQuorinSceneNode(true) {}
};
