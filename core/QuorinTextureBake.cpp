// The texture bake of the document: texture scale and rotation moved into coordinates.
#include "core/Quorin3DObject.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinTextureCoordinatesTable.h"

#include <cmath>

namespace
{

// Angles this close to zero, in radians, skip the rotation: 1e-10 leaves the coordinates
// untouched.
constexpr double kAngleTolerance = 1e-9;

// Runs the pass on the documents placed by instances 1 and up. needsPass is asked again right
// before each pass, so a document placed by two instances is handled once: the first pass has set
// its flag by then.
template <class Pass>
void runOnPlacedDocuments(const CQuorinDocument& document,
                          bool (*needsPass)(const CQuorinDocument&), Pass pass)
{
    const int count = document.GetEntityCount(eQuorinTypeDocumentInstance);
    for (int i = 1; i < count; ++i)
    {
        const CQuorinDocumentInstance* instance = document.GetDocumentInstance(i);
        CQuorinDocument* placed = instance ? instance->GetDocument() : nullptr;
        if (placed && needsPass(*placed))
            pass(*placed);
    }
}

} // namespace

void CQuorinDocument::ApplyTextureTransform(const CQuorinBasicGeneralMaterial& material,
                                            CQuorin3DObject* object)
{
    const CQuorinTexture& texture = material.GetTexture(0);
    if (!texture.HasFilename() || !object)
        return;
    CQuorinTextureCoordinatesTable* table = object->GetTextureCoordinatesTable();
    if (!table)
        return;
    // The transform is written into the table in place, so any other live user would see its
    // coordinates move too.
    if (table->GetLiveUsersCount() != 1)
    {
        // Shared (or not known to the table): the object gets coordinates of its own first.
        CQuorinTextureCoordinatesTable* copy =
            CQuorinTextureCoordinatesTable::CreateCopy(*table, table->GetOwnerDocument());
        // Without a copy the object keeps the shared table, unscaled and unrotated.
        if (!copy)
            return;
        object->SetTextureCoordinatesTable(copy);
        table = copy;
    }
    // Scale comes before rotation, and the order matters when the factors differ. With scale (2,
    // 1) and a quarter turn, (1, 0) becomes (2, 0) and then (0, 2); the other way round it would
    // end at (0, 1).
    table->Scale(texture.GetUScale(), texture.GetVScale());
    if (std::fabs(texture.GetAngle()) > kAngleTolerance)
        table->Rotate(texture.GetAngle());
}

void CQuorinDocument::ApplyTextureTransforms()
{
    // A second run would transform the coordinates again: a scale of 2 would act as 4.
    if (m_textureTransformsApplied)
        return;
    // Set before the placed documents are visited, so documents that place each other do not
    // recurse forever. Clearing the other flag lets ResetTextureTransforms run again.
    m_textureTransformsApplied = true;
    m_textureTransformsReset = false;
    const int count = GetEntityCount(eQuorinType3DObject);
    for (int i = 0; i < count; ++i)
    {
        CQuorin3DObject* object = Get3DObject(i);
        const CQuorinMaterial* material = object ? object->GetMaterial() : nullptr;
        if (!material || !material->GetBasicMaterial())
            continue;
        // A copy, so that no object sees a texture that an earlier object changed.
        if (auto general = material->GetBasicMaterial()->CloneGeneral())
            ApplyTextureTransform(*general, object);
    }
    runOnPlacedDocuments(
        *this, [](const CQuorinDocument& d) { return !d.GetTextureTransformsApplied(); },
        [](CQuorinDocument& d) { d.ApplyTextureTransforms(); });
}

void CQuorinDocument::ResetTextureTransforms()
{
    if (m_textureTransformsReset)
        return;
    m_textureTransformsReset = true;
    m_textureTransformsApplied = false;
    const int count = GetEntityCount(eQuorinTypeMaterial);
    for (int i = 0; i < count; ++i)
    {
        CQuorinMaterial* material = GetMaterial(i);
        CQuorinBasicGeneralMaterial* general = material ? material->GetGeneralMaterial() : nullptr;
        // ApplyTextureTransform skips textures without a file name, so their angle and scale are
        // kept here as well.
        if (!general || !general->GetTexture(0).HasFilename())
            continue;
        general->GetTexture(0).SetAngle(0.0);
        general->GetTexture(0).SetScale(1.0, 1.0);
    }
    runOnPlacedDocuments(
        *this, [](const CQuorinDocument& d) { return !d.GetTextureTransformsReset(); },
        [](CQuorinDocument& d) { d.ResetTextureTransforms(); });
}

// The order is essential: resetting first would wipe the angle and scale before they reach the
// coordinates. Afterwards only the reset flag is set, so a later bake can pick up newly set
// values.
void CQuorinDocument::BakeTextureTransforms()
{
    ApplyTextureTransforms();
    ResetTextureTransforms();
}
