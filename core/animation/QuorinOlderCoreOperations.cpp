// Operations that the key-frame code and its readers need of the scene core's classes: the
// current image made on demand, moving a material's users, basic materials made by class
// name, and the homogeneous vertex transform.
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVertex.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinBasicMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinImage.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTransform.h"

#include <vector>

namespace
{

constexpr double kSmallestDivisor = 1e-9;

std::vector<CQuorinBasicMaterial::Creator>& Creators()
{
    static std::vector<CQuorinBasicMaterial::Creator> creators;
    return creators;
}

[[maybe_unused]] const bool kResetRegistered = []
{
    quorin::RegisterProcessResetStep([] { Creators().clear(); });
    return true;
}();

} // namespace

void CQuorin3DVertex::TransformVirtual(const CQuorinMatrix& m)
{
    if (m.IsIdentity())
        return;
    const double w = MultiplyHomogeneous(m);
    if (w > kSmallestDivisor)
        DivideInPlace(w);
}

void CQuorin3DVertex::TransformByEntity(const CQuorinTransform* transform)
{
    if (transform)
        TransformVirtual(transform->GetMatrix());
}

CQuorinImage* CQuorinDocument::GetCurrentImage()
{
    // Index 0 is a real image here (the default one), which an ID lookup would not give.
    if (m_currentImage.GetType() != eQuorinTypeImage)
        return CQuorinImage::Create(this);
    const CQuorinDocument* owner =
        CQuorinDocumentsContainer::GetInstance()->GetDocument(m_currentImage.GetDocumentUUID());
    return owner ? owner->GetImage(m_currentImage.GetIndex()) : nullptr;
}

void CQuorinMaterial::MoveUsersTo(CQuorinMaterial* other)
{
    if (other == this)
        return;
    std::vector<CQuorinID> users(m_users.begin(), m_users.end());
    for (const CQuorinID& user : users)
        if (CQuorin3DObject* object = user.GetEntityAs<CQuorin3DObject>())
            object->SetMaterial(other);
}

std::unique_ptr<CQuorinBasicMaterial>
CQuorinBasicMaterial::CreateByClassName(const CQuorinString& className)
{
    if (className == CQuorinString(L"CQuorinGeneralMaterial"))
        return std::make_unique<CQuorinBasicGeneralMaterial>();
    for (Creator creator : Creators())
        if (std::unique_ptr<CQuorinBasicMaterial> material = creator(className))
            return material;
    return nullptr;
}

void CQuorinBasicMaterial::RegisterCreator(Creator creator)
{
    if (creator)
        Creators().push_back(creator);
}
