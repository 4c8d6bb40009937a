#pragma once
// A scene node that draws a geometry with a material, optionally with texture coordinates
// and a decal projected onto it.
#include "core/QuorinSceneNode.h"

class CQuorinDecal;
class CQuorinDocument;
class CQuorinGeometry;
class CQuorinMaterial;
class CQuorinTextureCoordinatesTable;
class CQuorinTransform;

class CQuorin3DObject : public CQuorinSceneNode
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorin3DObject* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinType3DObject; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"3DGeom"); }

    // Each setter takes null for none; the link keeps the new entity alive.
    // The old geometry forgets this object, the new one records it.
    void SetGeometry(CQuorinGeometry* geometry);
    void SetMaterial(CQuorinMaterial* material);
    // The old table is let go (deleted when nothing else keeps it).
    void SetTextureCoordinatesTable(CQuorinTextureCoordinatesTable* table);
    // The decal records the object; a different decal it had before forgets all of its
    // objects. An object that gets its first decal also gets a decal transform and a decal
    // texture-coordinates table of its own, in its document.
    void SetDecal(CQuorinDecal* decal);
    // The old entity is let go (deleted when nothing else keeps it); the object is not
    // recorded as a user of the new one.
    void SetDecalTransform(CQuorinTransform* transform);
    void SetDecalTextureCoordinatesTable(CQuorinTextureCoordinatesTable* table);

    // The linked entities, null when a link is unset or does not resolve.
    CQuorinGeometry* GetGeometry() const;
    CQuorinMaterial* GetMaterial() const;
    CQuorinTextureCoordinatesTable* GetTextureCoordinatesTable() const;
    CQuorinDecal* GetDecal() const;
    CQuorinTransform* GetDecalTransform() const;
    CQuorinTextureCoordinatesTable* GetDecalTextureCoordinatesTable() const;
    const CQuorinID& GetGeometryID() const { return m_geometry; }
    const CQuorinID& GetMaterialID() const { return m_material; }
    const CQuorinID& GetTextureCoordinatesTableID() const { return m_textureCoordinates; }
    const CQuorinID& GetDecalID() const { return m_decal; }
    const CQuorinID& GetDecalTransformID() const { return m_decalTransform; }
    const CQuorinID& GetDecalTextureCoordinatesTableID() const { return m_decalTextureCoordinates; }

    // A new 3D object in the target filled by CopyFrom.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // Mask 4: the material's copy; 8: the geometry's copy; 4096: a copy of the decal with
    // copies of the decal transform and decal texture coordinates (the old decal forgets
    // this object).
    void RelinkReferences(CQuorinDocument* target, int mask) override;

    // Takes the other object's geometry, material, name, texture coordinates, decal
    // transform, decal texture coordinates and decal, through the setters.
    virtual void CopyFrom(const CQuorin3DObject& other);

    // As the node, then on the six links.
    void SetDeleted(bool deleted) override;
    // The node part, then (unless mask holds this type's bit) the geometry's box when it
    // encloses more than one point.
    void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask) override;

    // The node part, then the geometry, material, texture-coordinates, decal, decal
    // transform and decal texture-coordinates IDs.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorin3DObject() : CQuorinSceneNode(false) {}

private:
    CQuorinID m_geometry;
    CQuorinID m_material;
    CQuorinID m_textureCoordinates;
    CQuorinID m_decal;
    CQuorinID m_decalTransform;
    CQuorinID m_decalTextureCoordinates;
};
