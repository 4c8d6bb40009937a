#include "core/QuorinGeometry.h"

#include <memory>

CQuorinGeometry* CQuorinGeometry::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinGeometry>(new CQuorinGeometry), document);
}
