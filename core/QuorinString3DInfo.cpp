#include "core/QuorinString3DInfo.h"

#include <memory>

CQuorinString3DInfo* CQuorinString3DInfo::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinString3DInfo>(new CQuorinString3DInfo), document);
}
