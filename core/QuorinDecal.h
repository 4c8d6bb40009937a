#pragma once
// An image pasted onto 3D objects: the image and its mask as textures, and the set of
// objects it is applied to, anchored to the world placement of the first of them.
#include "core/Quorin3DVertex.h"
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinTexture.h"

#include <memory>
#include <vector>

class CQuorin3DObject;
class CQuorinDocument;

class CQuorinDecal : public CQuorinEntity
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinDecal* Create(CQuorinDocument* document);
    // A new decal in the document (the default document when null) with the source's name,
    // textures, aspect, placement and vectors; not its objects or anchor.
    static CQuorinDecal* CreateCopy(CQuorinDocument* document, const CQuorinDecal& source);

    EQuorinEntityType GetType() const override { return eQuorinTypeDecal; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Decal"); }

    // "Name", then the image texture's "Texture Filename", then the mask texture's file name
    // as "Mask File".
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;
    // A decal with this one's name, textures, aspect, placement and vectors, owned by the
    // caller and filed in no document (a property editor's scratch copy would otherwise be
    // left behind in the default document).
    std::unique_ptr<CQuorinDataMembersManager> CloneData() const override;
    // From another decal: its name and both textures. Anything else changes nothing.
    void SetData(const CQuorinDataMembersManager* source) override;

    // Appends the objects of the set that resolve, in set order.
    void GetObjects(std::vector<CQuorin3DObject*>& objects) const;
    const CQuorinIDSet& GetObjectSet() const { return m_objects; }
    // Adds the object (null is ignored); the first object of an empty set becomes the
    // anchor, and its world matrix the anchor matrix.
    void AddObject(CQuorin3DObject* object);
    // Removes the object when the decal holds it. When it was the anchor and others remain,
    // the first of them becomes the anchor and the anchor matrix is carried over to it so
    // that the decal keeps its place in the world; when the old anchor's world matrix cannot
    // be inverted the anchor matrix stays as it was.
    void RemoveObject(CQuorin3DObject* object);

    CQuorinTexture& GetImageTexture() { return m_image; }
    const CQuorinTexture& GetImageTexture() const { return m_image; }
    CQuorinTexture& GetMaskTexture() { return m_mask; }
    const CQuorinTexture& GetMaskTexture() const { return m_mask; }
    double GetAspect() const { return m_aspect; }
    void SetAspect(double aspect) { m_aspect = aspect; }
    // Kept, copied and stored for a renderer that projects decals; the core reads none of
    // them.
    const CQuorinMatrix& GetPlacementMatrix() const { return m_placement; }
    void SetPlacementMatrix(const CQuorinMatrix& matrix) { m_placement = matrix; }
    const CQuorin3DVertex& GetFirstVector() const { return m_firstVector; }
    void SetFirstVector(const CQuorin3DVertex& vector) { m_firstVector = vector; }
    const CQuorin3DVertex& GetSecondVector() const { return m_secondVector; }
    void SetSecondVector(const CQuorin3DVertex& vector) { m_secondVector = vector; }
    const CQuorinMatrix& GetAnchorMatrix() const { return m_anchorMatrix; }
    const CQuorinID& GetAnchorID() const { return m_anchor; }

    // Image texture, mask texture, the object IDs (count first), aspect, placement matrix,
    // both vectors, anchor matrix, anchor ID. No entity part: ID, deleted flag and name are
    // neither written nor read.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinDecal() = default;
    CQuorinDecal(const CQuorinDecal& source);

private:
    CQuorinIDSet m_objects;
    CQuorinTexture m_image;
    CQuorinTexture m_mask;
    double m_aspect = 4.0 / 3.0;
    CQuorinMatrix m_placement;
    CQuorin3DVertex m_firstVector{0.0, 0.0, 1.0};
    CQuorin3DVertex m_secondVector{1.0, 0.0, 0.0};
    CQuorinMatrix m_anchorMatrix;
    CQuorinID m_anchor;
};
