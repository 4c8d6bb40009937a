#pragma once
// The typographic settings (font, depth, justification) shared by 3D strings.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinString3DInfo : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinString3DInfo* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeString3DInfo; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"String3DInfo"); }

protected:
    CQuorinString3DInfo() = default;
};
