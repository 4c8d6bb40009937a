#pragma once
// Binds a vertices table, a vertex-normals table and a polygons table into one shape.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinGeometry : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinGeometry* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeGeometry; }

protected:
    CQuorinGeometry() = default;
};
