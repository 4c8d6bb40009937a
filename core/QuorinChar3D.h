#pragma once
// One character of a 3D string: a 3D object carrying its character and placement.
#include "core/Quorin3DObject.h"

class CQuorinDocument;

class CQuorinChar3D : public CQuorin3DObject
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinChar3D* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeChar3D; }
    // A new character in the target filled by CopyFrom.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    CQuorinString GetTypeName() const override { return CQuorinString(L"3DChar"); }

protected:
    CQuorinChar3D() = default;
};
