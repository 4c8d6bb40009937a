/*
 * Keeps a scene node's six ID links in step with the records that the linked entities hold about
 * it. The geometry, material and decal setters first take the object off the old entity, then link
 * the new one so that it stays alive; the getters resolve a link afresh on each call. CopyFrom
 * goes through the setters, so a clone starts out sharing its source's entities, apart from a
 * default-document material, and RelinkReferences swaps chosen ones for copies in the target.
 * SetDeleted and Read work on the links directly, without the setters.
 */
#include "core/Quorin3DObject.h"

#include "core/QuorinCopyMemo.h"
#include "core/QuorinDecal.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"

#include <memory>
#include <vector>

namespace
{

// Points the link at the entity (null: none) and lets it keep the entity alive.
void LinkOwned(CQuorinID& link, const CQuorinEntity* entity)
{
    // Clearing before the null test makes a null entity leave an empty link, not the previous ID.
    link.Clear();
    if (!entity)
        return;
    link.Assign(entity->GetOwnID());
    link.SetOwnerDeleted(false);
}

// Lets go of the old target first, so an entity that only this link kept alive is deleted.
void ReplaceOwned(CQuorinID& link, const CQuorinEntity* entity)
{
    link.SetOwnerDeleted(true);
    LinkOwned(link, entity);
}

} // namespace

CQuorin3DObject* CQuorin3DObject::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorin3DObject>(new CQuorin3DObject), document);
}

void CQuorin3DObject::SetGeometry(CQuorinGeometry* geometry)
{
    // The old geometry is found through m_geometry, so this must run before the link changes.
    // Setting the same geometry again removes the user and adds it back.
    if (CQuorinGeometry* old = GetGeometry())
        old->RemoveUser(this);
    if (geometry)
        geometry->AddUser(this);
    LinkOwned(m_geometry, geometry);
}

void CQuorin3DObject::SetMaterial(CQuorinMaterial* material)
{
    if (CQuorinMaterial* old = GetMaterial())
        old->RemoveUser(this);
    // The default document's materials are never shared with other documents: an object
    // elsewhere gets a copy in its own document.
    const CQuorinDocument* own = GetOwnerDocument();
    const CQuorinDocument* materialDocument = material ? material->GetOwnerDocument() : nullptr;
    if (material && own && !own->IsDefaultDocument() && materialDocument &&
        materialDocument->IsDefaultDocument())
        material = material->CloneInto(GetOwnerDocument());
    LinkOwned(m_material, material);
    // Runs after the possible copy, so the material that records this object is the one the link
    // names, not the default document's original. A null copy leaves an empty link and no user.
    if (material)
        material->AddUser(this);
}

void CQuorin3DObject::SetTextureCoordinatesTable(CQuorinTextureCoordinatesTable* table)
{
    CQuorinTextureCoordinatesTable* old = GetTextureCoordinatesTable();
    ReplaceOwned(m_textureCoordinates, table);
    if (old)
        old->RemoveUser(this);
    if (table)
        table->AddUser(this);
}

void CQuorin3DObject::SetDecal(CQuorinDecal* decal)
{
    // The old decal loses its whole list, not just this object: with three objects on it, changing
    // one detaches all three. Passing the decal already set skips this.
    if (CQuorinDecal* old = GetDecal(); old && old != decal)
    {
        std::vector<CQuorin3DObject*> objects;
        // Gathered into a separate vector, so the loop does not depend on the decal's own list
        // while objects are being removed.
        old->GetObjects(objects);
        for (CQuorin3DObject* object : objects)
            old->RemoveObject(object);
    }
    if (decal)
        decal->AddObject(this);
    // Only the transform link is tested, yet both helpers are created: a decal table set without a
    // transform is replaced here.
    if (decal && m_decalTransform.IsNull())
    {
        CQuorinDocument* document = GetOwnerDocument();
        SetDecalTransform(CQuorinTransform::Create(document));
        SetDecalTextureCoordinatesTable(CQuorinTextureCoordinatesTable::Create(document));
    }
    LinkOwned(m_decal, decal);
}

void CQuorin3DObject::SetDecalTransform(CQuorinTransform* transform)
{
    ReplaceOwned(m_decalTransform, transform);
}

void CQuorin3DObject::SetDecalTextureCoordinatesTable(CQuorinTextureCoordinatesTable* table)
{
    ReplaceOwned(m_decalTextureCoordinates, table);
}

CQuorinGeometry* CQuorin3DObject::GetGeometry() const
{
    return m_geometry.GetEntityAs<CQuorinGeometry>();
}

CQuorinMaterial* CQuorin3DObject::GetMaterial() const
{
    return m_material.GetEntityAs<CQuorinMaterial>();
}

CQuorinTextureCoordinatesTable* CQuorin3DObject::GetTextureCoordinatesTable() const
{
    return m_textureCoordinates.GetEntityAs<CQuorinTextureCoordinatesTable>();
}

CQuorinDecal* CQuorin3DObject::GetDecal() const
{
    return m_decal.GetEntityAs<CQuorinDecal>();
}

CQuorinTransform* CQuorin3DObject::GetDecalTransform() const
{
    return m_decalTransform.GetEntityAs<CQuorinTransform>();
}

CQuorinTextureCoordinatesTable* CQuorin3DObject::GetDecalTextureCoordinatesTable() const
{
    return m_decalTextureCoordinates.GetEntityAs<CQuorinTextureCoordinatesTable>();
}

void CQuorin3DObject::CopyFrom(const CQuorin3DObject& other)
{
    SetGeometry(other.GetGeometry());
    SetMaterial(other.GetMaterial());
    SetName(other.GetName());
    SetTextureCoordinatesTable(other.GetTextureCoordinatesTable());
    // The transform and table go in before the decal, since SetDecal creates a new pair when it
    // finds no transform link. In the reverse order that pair would be made and then replaced.
    SetDecalTransform(other.GetDecalTransform());
    SetDecalTextureCoordinatesTable(other.GetDecalTextureCoordinatesTable());
    SetDecal(other.GetDecal());
}

CQuorinSceneNode* CQuorin3DObject::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    // The copy is registered in the target before it is filled, because SetMaterial looks at the
    // object's document to decide whether a material must be copied.
    CQuorin3DObject* copy = Create(target);
    if (copy)
        copy->CopyFrom(*this);
    return copy;
}

void CQuorin3DObject::RelinkReferences(CQuorinDocument* target, int mask)
{
    if (!target)
        return;
    CQuorinCopyMemo& memo = CQuorinCopyMemo::Get();
    // The mask bits are tested independently, so one call may swap the material and geometry and
    // leave the decal alone.
    if (mask & eQuorinTypeMaterial)
        if (CQuorinMaterial* material = GetMaterial())
            SetMaterial(memo.CopyOnce(EQuorinCopyKind::Material, *material, *target,
                                      [&] { return material->CloneInto(target); }));
    if (mask & eQuorinTypeGeometry)
        if (CQuorinGeometry* geometry = GetGeometry())
            SetGeometry(memo.CopyOnce(EQuorinCopyKind::Geometry, *geometry, *target,
                                      [&] { return geometry->CreateCopy(target); }));
    if (mask & eQuorinTypeDecal)
        if (CQuorinDecal* decal = GetDecal())
        {
            CQuorinDecal* copy =
                memo.CopyOnce(EQuorinCopyKind::Decal, *decal, *target,
                              [&] { return CQuorinDecal::CreateCopy(target, *decal); });
            // Stops before anything about the decal has changed, so the object keeps its old
            // decal, transform and table.
            if (!copy)
                return;
            // Only this object leaves the old decal; its other objects keep it.
            decal->RemoveObject(this);
            if (CQuorinTransform* transform = GetDecalTransform())
                SetDecalTransform(
                    memo.CopyOnce(EQuorinCopyKind::Transform, *transform, *target,
                                  [&] { return CQuorinTransform::CreateCopy(target, transform); }));
            // Copied directly, not through the memo as the transform is, so each relinked object
            // gets a table of its own.
            if (CQuorinTextureCoordinatesTable* table = GetDecalTextureCoordinatesTable())
                SetDecalTextureCoordinatesTable(
                    CQuorinTextureCoordinatesTable::CreateCopy(*table, target));
            // Recorded and linked by hand, because SetDecal would clear the old decal's whole
            // object list.
            copy->AddObject(this);
            LinkOwned(m_decal, copy);
        }
}

void CQuorin3DObject::SetDeleted(bool deleted)
{
    if (deleted == IsDeleted())
        return;
    CQuorinSceneNode::SetDeleted(deleted);
    // Deleting lets go of the targets and undeleting takes hold of them again; the links are not
    // cleared here, so they can be restored.
    for (CQuorinID* link : {&m_geometry, &m_material, &m_textureCoordinates, &m_decal,
                            &m_decalTransform, &m_decalTextureCoordinates})
        link->SetOwnerDeleted(deleted);
}

void CQuorin3DObject::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    if (IsHidden() || IsDeleted())
        return;
    CQuorinSceneNode::GetBoundingBoxes(list, mask);
    if (mask & eQuorinType3DObject)
        return;
    if (CQuorinGeometry* geometry = GetGeometry())
    {
        const CQuorinBoxRecord& box = geometry->GetBoundingBox();
        if (box.HasExtent())
            list.push_back(box);
    }
}

bool CQuorin3DObject::Write(CQuorinArchive& archive) const
{
    // The order of the links is the stored format and must match the list in Read.
    return CQuorinSceneNode::Write(archive) && m_geometry.Write(archive) &&
           m_material.Write(archive) && m_textureCoordinates.Write(archive) &&
           m_decal.Write(archive) && m_decalTransform.Write(archive) &&
           m_decalTextureCoordinates.Write(archive);
}

bool CQuorin3DObject::Read(CQuorinArchive& archive)
{
    if (!CQuorinSceneNode::Read(archive))
        return false;
    for (CQuorinID* link : {&m_geometry, &m_material, &m_textureCoordinates, &m_decal,
                            &m_decalTransform, &m_decalTextureCoordinates})
    {
        if (!link->Read(archive))
            return false;
        // Set as soon as each link is read, as LinkOwned does, so the loaded object keeps its
        // targets alive. If a later link fails, the earlier ones stay as read.
        link->SetOwnerDeleted(false);
    }
    return true;
}
