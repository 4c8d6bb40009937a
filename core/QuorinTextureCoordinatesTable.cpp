#include "core/QuorinTextureCoordinatesTable.h"

#include <memory>

CQuorinTextureCoordinatesTable* CQuorinTextureCoordinatesTable::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinTextureCoordinatesTable>(new CQuorinTextureCoordinatesTable), document);
}
