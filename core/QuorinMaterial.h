#pragma once
// The surface appearance that 3D objects refer to.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinMaterial : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinMaterial* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeMaterial; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Material"); }

protected:
    CQuorinMaterial() = default;
};
