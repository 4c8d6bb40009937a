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
    CQuorinString GetTypeName() const override { return CQuorinString(L"BSPLINE"); }

protected:
    CQuorinBSpline() : CQuorinSceneNode(true) {}
};
