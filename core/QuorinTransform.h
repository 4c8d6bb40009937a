#pragma once
// The placement entity that scene nodes refer to; one transform may place several nodes.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinTransform : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinTransform* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeTransform; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Transform"); }

protected:
    CQuorinTransform() = default;
};
