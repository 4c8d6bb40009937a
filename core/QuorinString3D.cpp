#include "core/QuorinString3D.h"

#include <memory>

CQuorinString3D* CQuorinString3D::Create(CQuorinDocument* document)
{
    CQuorinString3D* text =
        Register(std::unique_ptr<CQuorinString3D>(new CQuorinString3D), document);
    if (text)
        text->SetNodeKind(kNodeKindAssembly);
    return text;
}

CQuorinSceneNode* CQuorinString3D::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    return CreateNamedCopy(*this, target);
}
