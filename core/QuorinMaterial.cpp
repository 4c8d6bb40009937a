#include "core/QuorinMaterial.h"

#include <memory>

CQuorinMaterial* CQuorinMaterial::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinMaterial>(new CQuorinMaterial), document);
}
