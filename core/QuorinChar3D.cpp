#include "core/QuorinChar3D.h"

#include <memory>

CQuorinChar3D* CQuorinChar3D::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinChar3D>(new CQuorinChar3D), document);
}

CQuorinSceneNode* CQuorinChar3D::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    CQuorinChar3D* copy = Create(target);
    if (copy)
        copy->CopyFrom(*this);
    return copy;
}
