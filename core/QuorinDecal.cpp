#include "core/QuorinDecal.h"

#include <memory>

CQuorinDecal* CQuorinDecal::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinDecal>(new CQuorinDecal), document);
}
