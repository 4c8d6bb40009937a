#include "core/QuorinLightSource.h"

#include <memory>

CQuorinLightSource* CQuorinLightSource::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinLightSource>(new CQuorinLightSource), document);
}

CQuorinSceneNode* CQuorinLightSource::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    return CreateNamedCopy(*this, target);
}
