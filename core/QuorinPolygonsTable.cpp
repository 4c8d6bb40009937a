#include "core/QuorinPolygonsTable.h"

#include <memory>

CQuorinPolygonsTable* CQuorinPolygonsTable::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinPolygonsTable>(new CQuorinPolygonsTable), document);
}
