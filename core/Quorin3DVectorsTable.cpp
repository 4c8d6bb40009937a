#include "core/Quorin3DVectorsTable.h"

#include <memory>

CQuorinVerticiesTable* CQuorinVerticiesTable::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinVerticiesTable>(new CQuorinVerticiesTable), document);
}

CQuorinVerticiesNormalsTable* CQuorinVerticiesNormalsTable::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinVerticiesNormalsTable>(new CQuorinVerticiesNormalsTable), document);
}
