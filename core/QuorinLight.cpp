#include "core/QuorinLight.h"

#include <memory>

CQuorinLight* CQuorinLight::Create(CQuorinDocument* document, const CQuorinString& basicClassName)
{
    return Register(std::unique_ptr<CQuorinLight>(new CQuorinLight(basicClassName)), document);
}
