#pragma once
// An image pasted onto 3D objects.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinDecal : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinDecal* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeDecal; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Decal"); }

protected:
    CQuorinDecal() = default;
};
