#include "core/QuorinTransform.h"

#include <memory>

CQuorinTransform* CQuorinTransform::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinTransform>(new CQuorinTransform), document);
}
