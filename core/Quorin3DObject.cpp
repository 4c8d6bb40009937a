#include "core/Quorin3DObject.h"

#include <memory>

CQuorin3DObject* CQuorin3DObject::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorin3DObject>(new CQuorin3DObject), document);
}
