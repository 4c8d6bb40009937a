#pragma once
// The (u, v) pairs of a 3D object, indexed like its geometry's vertices.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinTextureCoordinatesTable : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinTextureCoordinatesTable* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeTextureCoordinatesTable; }

protected:
    CQuorinTextureCoordinatesTable() = default;
};
