#include "core/QuorinCamera.h"

#include "core/QuorinDocument.h"

#include <memory>

CQuorinCamera* CQuorinCamera::Create(CQuorinDocument* document)
{
    CQuorinCamera* camera = Register(std::unique_ptr<CQuorinCamera>(new CQuorinCamera), document);
    if (camera)
        if (CQuorinDocument* owner = camera->GetOwnerDocument())
            owner->SetCurrentCamera(camera);
    return camera;
}

CQuorinSceneNode* CQuorinCamera::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    return CreateNamedCopy(*this, target);
}
