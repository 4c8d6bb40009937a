#pragma once
// A text node whose characters are CQuorinChar3D children.
#include "core/QuorinSceneNode.h"

class CQuorinDocument;

class CQuorinString3D : public CQuorinSceneNode
{
public:
    // A new string registered in the document (the current document when null), of node
    // kind assembly.
    static CQuorinString3D* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeString3D; }
    // A new node of this class in the target with this node's name.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // No links of its own yet.
    void RelinkReferences(CQuorinDocument* /*target*/, int /*mask*/) override {}
    CQuorinString GetTypeName() const override { return CQuorinString(L"3DString"); }

protected:
    CQuorinString3D() : CQuorinSceneNode(false) {}
};
