/*
 * Owns a scene's entities in one table per kind and runs the operations that cover a whole scene.
 * AddEntity files an entity under its type, and the index it returns is what the typed getters
 * take. Walking, measuring, copying, relinking and deleting start from GetRootNodes, which filters
 * the list of GetSceneNodes, and leave the subtrees to the nodes. Documents can place one another
 * through instances, so the recursive operations carry a path, a visited list or a walk guard that
 * stops them at a cycle.
 */
#include "core/QuorinDocument.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBSpline.h"
#include "core/QuorinCamera.h"
#include "core/QuorinChar3D.h"
#include "core/QuorinCopyMemo.h"
#include "core/QuorinDecal.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinImage.h"
#include "core/QuorinLight.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinString3D.h"
#include "core/QuorinString3DInfo.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/QuorinWalkGuard.h"
#include "core/animation/QuorinKeyFrameManager.h"

#include <algorithm>

namespace
{

// The tables in the order the document keeps them.
constexpr EQuorinEntityType kTableTypes[CQuorinDocument::kTableCount] = {
    eQuorinTypeTransformNode,
    eQuorinType3DObject,
    eQuorinTypeGeometry,
    eQuorinTypeMaterial,
    eQuorinTypeTransform,
    eQuorinTypeVerticiesTable,
    eQuorinTypeVerticiesNormalsTable,
    eQuorinTypePolygonsTable,
    eQuorinTypeTextureCoordinatesTable,
    eQuorinTypeCamera,
    eQuorinTypeImage,
    eQuorinTypeDocumentInstance,
    eQuorinTypeDecal,
    eQuorinTypeLightSource,
    eQuorinTypeLight,
    eQuorinTypeBSpline,
    eQuorinTypeChar3D,
    eQuorinTypeString3D,
    eQuorinTypeString3DInfo,
};

// Whether the entity is of the class that the table of its type bit holds, so that the
// typed getters may cast without checking.
bool IsOfTableClass(const CQuorinEntity& entity)
{
    // GetType is only what the entity says of itself, so the claim is checked against its real
    // class. A pointer dynamic_cast that does not fit gives null, which returns as false.
    switch (entity.GetType())
    {
    case eQuorinTypeTransformNode:
        return dynamic_cast<const CQuorinTransformNode*>(&entity);
    case eQuorinType3DObject:
        return dynamic_cast<const CQuorin3DObject*>(&entity);
    case eQuorinTypeGeometry:
        return dynamic_cast<const CQuorinGeometry*>(&entity);
    case eQuorinTypeMaterial:
        return dynamic_cast<const CQuorinMaterial*>(&entity);
    case eQuorinTypeTransform:
        return dynamic_cast<const CQuorinTransform*>(&entity);
    case eQuorinTypeVerticiesTable:
        return dynamic_cast<const CQuorinVerticiesTable*>(&entity);
    case eQuorinTypeVerticiesNormalsTable:
        return dynamic_cast<const CQuorinVerticiesNormalsTable*>(&entity);
    case eQuorinTypePolygonsTable:
        return dynamic_cast<const CQuorinPolygonsTable*>(&entity);
    case eQuorinTypeTextureCoordinatesTable:
        return dynamic_cast<const CQuorinTextureCoordinatesTable*>(&entity);
    case eQuorinTypeCamera:
        return dynamic_cast<const CQuorinCamera*>(&entity);
    case eQuorinTypeImage:
        return dynamic_cast<const CQuorinImage*>(&entity);
    case eQuorinTypeDocumentInstance:
        return dynamic_cast<const CQuorinDocumentInstance*>(&entity);
    case eQuorinTypeDecal:
        return dynamic_cast<const CQuorinDecal*>(&entity);
    case eQuorinTypeLightSource:
        return dynamic_cast<const CQuorinLightSource*>(&entity);
    case eQuorinTypeLight:
        return dynamic_cast<const CQuorinLight*>(&entity);
    case eQuorinTypeBSpline:
        return dynamic_cast<const CQuorinBSpline*>(&entity);
    case eQuorinTypeChar3D:
        return dynamic_cast<const CQuorinChar3D*>(&entity);
    case eQuorinTypeString3D:
        return dynamic_cast<const CQuorinString3D*>(&entity);
    case eQuorinTypeString3DInfo:
        return dynamic_cast<const CQuorinString3DInfo*>(&entity);
    // A type added to kTableTypes also needs a case here, or AddEntity refuses its entities, and
    // an entry in kClearOrder, through which Clear reaches the tables.
    default:
        return false;
    }
}

// Node tables in the order scene-node lists follow.
constexpr EQuorinEntityType kSceneNodeTypes[] = {
    eQuorinTypeCamera,  eQuorinTypeTransformNode, eQuorinType3DObject, eQuorinTypeLightSource,
    eQuorinTypeBSpline, eQuorinTypeChar3D,        eQuorinTypeString3D, eQuorinTypeDocumentInstance,
};

// The order in which Clear deletes the tables.
constexpr EQuorinEntityType kClearOrder[CQuorinDocument::kTableCount] = {
    eQuorinTypeCamera,
    eQuorinType3DObject,
    eQuorinTypeGeometry,
    eQuorinTypeMaterial,
    eQuorinTypeTextureCoordinatesTable,
    eQuorinTypeTransform,
    eQuorinTypeImage,
    eQuorinTypeVerticiesTable,
    eQuorinTypeVerticiesNormalsTable,
    eQuorinTypePolygonsTable,
    eQuorinTypeTransformNode,
    eQuorinTypeDocumentInstance,
    eQuorinTypeDecal,
    eQuorinTypeLightSource,
    eQuorinTypeLight,
    eQuorinTypeBSpline,
    eQuorinTypeChar3D,
    eQuorinTypeString3D,
    eQuorinTypeString3DInfo,
};

} // namespace

CQuorinDocument::CQuorinDocument() = default;

CQuorinDocument::~CQuorinDocument()
{
    // Leaving the work to the members' own destructors would ignore the order in kClearOrder and
    // keep the copy memo and key frames recorded under this UUID.
    Clear();
}

CQuorinDocument* CQuorinDocument::Create(bool withDefaults)
{
    CQuorinDocumentsContainer* container = CQuorinDocumentsContainer::GetInstance();
    CQuorinDocument* document = new CQuorinDocument;
    // The container does not hold the document until Enter, so a throw before that would leak it.
    // The private destructor rules out a plain unique_ptr, hence the delete by hand.
    try
    {
        document->m_uuid = container->NewUnusedUUID();
    }
    catch (...)
    {
        delete document;
        throw;
    }
    container->Enter(document);
    if (withDefaults)
        document->CreateDefaultEntities();
    return document;
}

bool CQuorinDocument::IsDefaultDocument() const
{
    return m_uuid == CQuorinDocumentsContainer::GetInstance()->GetDefaultDocumentUUID();
}

int CQuorinDocument::TableOfType(EQuorinEntityType type)
{
    for (int table = 0; table < kTableCount; ++table)
        if (kTableTypes[table] == type)
            return table;
    // Callers that take a type from outside test for -1; those that index m_tables directly pass
    // only types listed in kTableTypes.
    return -1;
}

int CQuorinDocument::AddEntity(std::unique_ptr<CQuorinEntity>& entity)
{
    // The 0 returned on refusal is also the index of the first entity in an empty table. The
    // caller can tell them apart by its pointer, which is null after success and still set after a
    // refusal.
    if (!entity || entity->m_filed)
        return 0;
    int table = TableOfType(entity->GetType());
    if (table < 0 || !IsOfTableClass(*entity))
        return 0;
    // Marked before the move, since entity is null afterwards. The mark is what keeps one entity
    // from being filed twice.
    entity->m_filed = true;
    m_tables[table].push_back(std::move(entity));
    return static_cast<int>(m_tables[table].size()) - 1;
}

CQuorinEntity* CQuorinDocument::GetEntity(EQuorinEntityType type, int index) const
{
    int table = TableOfType(type);
    if (table < 0 || index < 0 || static_cast<std::size_t>(index) >= m_tables[table].size())
        return nullptr;
    return m_tables[table][index].get();
}

int CQuorinDocument::GetEntityCount(EQuorinEntityType type) const
{
    int table = TableOfType(type);
    return table < 0 ? 0 : static_cast<int>(m_tables[table].size());
}

// The unchecked cast relies on the class test in AddEntity, and a null from GetEntity stays null
// through it. Casting down from the base needs the complete class, so each one used here must have
// its header included above.
#define QUORIN_TYPED_GETTER(Getter, Class, Type)                                                   \
    Class* CQuorinDocument::Getter(int index) const                                                \
    {                                                                                              \
        return static_cast<Class*>(GetEntity(Type, index));                                        \
    }

QUORIN_TYPED_GETTER(GetTransformNode, CQuorinTransformNode, eQuorinTypeTransformNode)
QUORIN_TYPED_GETTER(Get3DObject, CQuorin3DObject, eQuorinType3DObject)
QUORIN_TYPED_GETTER(GetGeometry, CQuorinGeometry, eQuorinTypeGeometry)
QUORIN_TYPED_GETTER(GetMaterial, CQuorinMaterial, eQuorinTypeMaterial)
QUORIN_TYPED_GETTER(GetTransform, CQuorinTransform, eQuorinTypeTransform)
QUORIN_TYPED_GETTER(GetVerticiesTable, CQuorinVerticiesTable, eQuorinTypeVerticiesTable)
QUORIN_TYPED_GETTER(GetVerticiesNormalsTable, CQuorinVerticiesNormalsTable,
                    eQuorinTypeVerticiesNormalsTable)
QUORIN_TYPED_GETTER(GetPolygonsTable, CQuorinPolygonsTable, eQuorinTypePolygonsTable)
QUORIN_TYPED_GETTER(GetTextureCoordinatesTable, CQuorinTextureCoordinatesTable,
                    eQuorinTypeTextureCoordinatesTable)
QUORIN_TYPED_GETTER(GetCamera, CQuorinCamera, eQuorinTypeCamera)
QUORIN_TYPED_GETTER(GetImage, CQuorinImage, eQuorinTypeImage)
QUORIN_TYPED_GETTER(GetDocumentInstance, CQuorinDocumentInstance, eQuorinTypeDocumentInstance)
QUORIN_TYPED_GETTER(GetDecal, CQuorinDecal, eQuorinTypeDecal)
QUORIN_TYPED_GETTER(GetLightSource, CQuorinLightSource, eQuorinTypeLightSource)
QUORIN_TYPED_GETTER(GetLight, CQuorinLight, eQuorinTypeLight)
QUORIN_TYPED_GETTER(GetBSpline, CQuorinBSpline, eQuorinTypeBSpline)
QUORIN_TYPED_GETTER(GetChar3D, CQuorinChar3D, eQuorinTypeChar3D)
QUORIN_TYPED_GETTER(GetString3D, CQuorinString3D, eQuorinTypeString3D)
QUORIN_TYPED_GETTER(GetString3DInfo, CQuorinString3DInfo, eQuorinTypeString3DInfo)

#undef QUORIN_TYPED_GETTER

void CQuorinDocument::SetCurrentCamera(const CQuorinCamera* camera)
{
    // An ID is kept instead of a pointer, so a camera that is destroyed later leaves an ID to
    // resolve and not a dangling address.
    if (camera)
        m_currentCamera = camera->GetID();
    else
        m_currentCamera.Clear();
}

void CQuorinDocument::SetCurrentImage(const CQuorinImage* image)
{
    if (image)
        m_currentImage = image->GetID();
    else
        m_currentImage.Clear();
}

void CQuorinDocument::CreateDefaultEntities()
{
    // Meant for empty tables: index 0 goes to whichever entity a table receives first. On a
    // document that already has content, these calls would append further entities and leave index
    // 0 as it was.
    CQuorinTransform::Create(this);
    CQuorinTransformNode::Create(this);
    CQuorin3DObject::Create(this);
    CQuorinGeometry::Create(this);
    CQuorinMaterial::Create(this);
    CQuorinVerticiesTable::Create(this);
    CQuorinVerticiesNormalsTable::Create(this);
    CQuorinPolygonsTable::Create(this);
    CQuorinTextureCoordinatesTable::Create(this);
    CQuorinCamera::Create(this);
    CQuorinImage::Create(this);
    CQuorinDocumentInstance::Create(this);
    CQuorinDecal::Create(this);
    CQuorinLightSource::Create(this);
    CQuorinLight::Create(this, CQuorinString(L"CQuorinBasicPointLight"));
    CQuorinBSpline::Create(this);
    CQuorinChar3D::Create(this);
    CQuorinString3D::Create(this);
    CQuorinString3DInfo::Create(this);

    // These come after the creation above, because a null from GetCamera(0) or GetImage(0) would
    // clear the current ID instead of setting it.
    SetCurrentCamera(GetCamera(0));
    SetCurrentImage(GetImage(0));
    m_textureTransformsApplied = false;
    // The member itself starts as false, so a document made without defaults has both flags false
    // until something sets them.
    m_textureTransformsReset = true;
}

void CQuorinDocument::DestroyTable(EQuorinEntityType type)
{
    // The table is emptied before its entities die: an entity that looks up its neighbours
    // while it is destroyed finds nothing rather than a dead entity.
    Table doomed = std::move(m_tables[TableOfType(type)]);
    m_tables[TableOfType(type)].clear();
    // A vector does not promise the order in which it destroys its elements; this loop fixes it,
    // lowest index first.
    for (auto& entity : doomed)
        entity.reset();
}

void CQuorinDocument::Clear()
{
    // The copies remembered for this document's entities, or made into it, die with them.
    CQuorinCopyMemo::Get().ForgetDocument(m_uuid);
    // So do its key frames: new entities that take the old indices are not animated by them.
    CQuorinKeyFrameManager::ForgetDocument(m_uuid);
    m_currentCamera.Clear();
    // Index 0 goes too. Before content is added again, CreateDefaultEntities has to refill it, or
    // the first real entity lands at index 0, where GetSceneNodes and UpdateNormals do not look.
    for (EQuorinEntityType type : kClearOrder)
        DestroyTable(type);
}

void CQuorinDocument::GetSceneNodes(std::vector<CQuorinSceneNode*>& nodes, bool recursive) const
{
    std::vector<const CQuorinDocument*> path;
    AppendSceneNodes(nodes, recursive, path);
}

void CQuorinDocument::AppendSceneNodes(std::vector<CQuorinSceneNode*>& nodes, bool recursive,
                                       std::vector<const CQuorinDocument*>& path) const
{
    // The path holds the documents being entered right now, not every one seen so far. If A places
    // B twice, B's nodes are listed twice; if B places A, that instance is listed but A is not
    // entered again.
    path.push_back(this);
    for (EQuorinEntityType type : kSceneNodeTypes)
    {
        const Table& table = m_tables[TableOfType(type)];
        // By index: the table does not change during the walk, but a reference would not
        // survive a caller that adds entities between calls.
        for (std::size_t i = 1; i < table.size(); ++i)
        {
            auto* node = static_cast<CQuorinSceneNode*>(table[i].get());
            nodes.push_back(node);
            // The instance has already been listed by this point, so even one that places nothing,
            // or closes a cycle, appears in the result.
            if (!recursive || type != eQuorinTypeDocumentInstance)
                continue;
            CQuorinDocument* placed = static_cast<CQuorinDocumentInstance*>(node)->GetDocument();
            if (placed && std::find(path.begin(), path.end(), placed) == path.end())
                placed->AppendSceneNodes(nodes, recursive, path);
        }
    }
    // Undoes the push above, so that a sibling instance can enter this document again.
    path.pop_back();
}

void CQuorinDocument::GetRootNodes(std::vector<CQuorinSceneNode*>& nodes) const
{
    std::vector<CQuorinSceneNode*> all;
    // Not recursive: nodes of placed documents are roots there, not here, and are reached through
    // their instance.
    GetSceneNodes(all, false);
    for (CQuorinSceneNode* node : all)
        if (!node->GetParentID().GetEntityAs<CQuorinSceneNode>())
            nodes.push_back(node);
}

void CQuorinDocument::AddInstance(const CQuorinDocumentInstance* instance)
{
    if (instance)
        m_instances.Insert(instance->GetOwnID());
}

void CQuorinDocument::RemoveInstance(const CQuorinDocumentInstance* instance)
{
    if (instance)
        m_instances.Erase(instance->GetOwnID());
}

void CQuorinDocument::GetInstances(std::vector<CQuorinDocumentInstance*>& instances) const
{
    // IDs that no longer lead to an instance are passed over but stay in the set.
    for (const CQuorinID& id : m_instances)
        if (auto* instance = id.GetEntityAs<CQuorinDocumentInstance>())
            instances.push_back(instance);
}

void CQuorinDocument::SetRootsDeleted(bool deleted)
{
    std::vector<CQuorinSceneNode*> roots;
    // Roots already flagged as deleted are in this list as well, which is what lets a later call
    // with false find and restore them.
    GetRootNodes(roots);
    for (CQuorinSceneNode* root : roots)
    {
        // The auto mark separates roots deleted here from those deleted beforehand. A root that
        // was already deleted is skipped, gets no mark, and so stays deleted when the call with
        // false brings the others back.
        if (deleted && !root->IsDeleted())
        {
            root->SetDeleted(true);
            root->SetAutoDeleted(true);
        }
        else if (!deleted && root->IsDeleted() && root->IsAutoDeleted())
        {
            root->SetDeleted(false);
            root->SetAutoDeleted(false);
        }
    }
}

void CQuorinDocument::Accept(CQuorinNodeVisitor& visitor, const CQuorinMatrix& matrix)
{
    // Held in a named local for the whole walk. When an instance further down leads back to this
    // document, the second entry does not succeed and the call returns without visiting anything.
    quorin::ActiveWalk::Entry entry(quorin::SceneWalk(), this);
    if (!entry.Entered())
        return;
    std::vector<CQuorinSceneNode*> roots;
    GetRootNodes(roots);
    for (CQuorinSceneNode* root : roots)
        root->Accept(visitor, matrix);
}

void CQuorinDocument::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    // Uses the bounding-box walk and not the scene walk of Accept, so measuring a document from
    // within a visitor is not taken for a cycle.
    quorin::ActiveWalk::Entry entry(quorin::BoundingBoxWalk(), this);
    if (!entry.Entered())
        return;
    std::vector<CQuorinSceneNode*> roots;
    GetRootNodes(roots);
    CQuorinSceneNode::AppendPlacedBoundingBoxes(roots, list, mask);
}

void CQuorinDocument::UpdateNormals(bool force)
{
    // The document itself counts as visited, so a document placed inside itself, directly
    // or further down, is still updated only once.
    std::vector<const CQuorinDocument*> visited{this};
    UpdateNormalsOnce(force, visited);
}

void CQuorinDocument::UpdateNormalsOnce(bool force, std::vector<const CQuorinDocument*>& visited)
{
    const Table& geometries = m_tables[TableOfType(eQuorinTypeGeometry)];
    // Goes by table and not by node, so a geometry shared by several objects is updated once, and
    // one that no object uses is updated too.
    for (std::size_t i = 1; i < geometries.size(); ++i)
        static_cast<CQuorinGeometry*>(geometries[i].get())->UpdateNormals(force);
    const Table& instances = m_tables[TableOfType(eQuorinTypeDocumentInstance)];
    for (std::size_t i = 1; i < instances.size(); ++i)
    {
        CQuorinDocument* placed =
            static_cast<CQuorinDocumentInstance*>(instances[i].get())->GetDocument();
        // Unlike the path in AppendSceneNodes, this list never shrinks. If A places B and C, and
        // both place D, then D is updated on the way through B and skipped under C.
        if (!placed || std::find(visited.begin(), visited.end(), placed) != visited.end())
            continue;
        // Added before the recursion, so that an instance inside the placed document that leads
        // back to it is skipped.
        visited.push_back(placed);
        placed->UpdateNormalsOnce(force, visited);
    }
}

CQuorinDocument* CQuorinDocument::CreateCopy()
{
    // Default entities are asked for so that index 0 of the copy's tables is taken and the cloned
    // nodes land from index 1 on, where the walks look for them.
    CQuorinDocument* copy = Create(true);
    CQuorinCopyMemo::Get().RememberDocumentCopy(*this, *copy);
    std::vector<CQuorinSceneNode*> roots;
    GetRootNodes(roots);
    // The descent begins at the roots, so a deleted root is left out together with everything
    // below it.
    for (CQuorinSceneNode* root : roots)
        if (!root->IsDeleted())
            CQuorinSceneNode::CloneIntoRecursive(root, copy, nullptr);
    return copy;
}

bool CQuorinDocument::RelinkReferences(CQuorinDocument* target, int mask)
{
    std::vector<CQuorinSceneNode*> roots;
    GetRootNodes(roots);
    bool result = true;
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        // Called before the index test, so the remaining roots are relinked even after a false
        // answer. Only root 0 decides the result: answers of true, false, false return true.
        const bool relinked = CQuorinSceneNode::RelinkReferencesRecursive(roots[i], target, mask);
        if (i == 0)
            result = relinked;
    }
    return result;
}
