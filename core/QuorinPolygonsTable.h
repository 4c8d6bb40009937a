#pragma once
// The faces of a geometry as lists of vertex indices.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinPolygonsTable : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinPolygonsTable* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypePolygonsTable; }

protected:
    CQuorinPolygonsTable() = default;
};
