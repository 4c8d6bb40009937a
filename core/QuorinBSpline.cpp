#include "core/QuorinBSpline.h"

#include <memory>

CQuorinBSpline* CQuorinBSpline::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinBSpline>(new CQuorinBSpline), document);
}

CQuorinSceneNode* CQuorinBSpline::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    return CreateNamedCopy(*this, target);
}
