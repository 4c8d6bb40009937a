#pragma once
// One scene: owns every entity of the scene, filed in one table per entity kind. Index 0 of
// every table holds a default entity that no ID names, so content starts at index 1.
#include "core/QuorinBoxRecord.h"
#include "core/QuorinEntityType.h"
#include "core/QuorinID.h"
#include "core/QuorinIDSet.h"
#include "core/QuorinUUID.h"
#include "core/animation/QuorinBoundingBox.h"

#include <array>
#include <memory>
#include <vector>

class CQuorin3DObject;
class CQuorinBSpline;
class CQuorinBasicGeneralMaterial;
class CQuorinCollectedTables;
class CQuorinMatrix;
class CQuorinCamera;
class CQuorinChar3D;
class CQuorinDecal;
class CQuorinDocumentInstance;
class CQuorinEntity;
class CQuorinGeometry;
class CQuorinImage;
class CQuorinLight;
class CQuorinLightSource;
class CQuorinMaterial;
class CQuorinMatrix;
class CQuorinNodeVisitor;
class CQuorinPolygonsTable;
class CQuorinSceneNode;
class CQuorinString3D;
class CQuorinString3DInfo;
class CQuorinTextureCoordinatesTable;
class CQuorinTransform;
class CQuorinTransformNode;
class CQuorinVerticiesNormalsTable;
class CQuorinVerticiesTable;

class CQuorinDocument
{
public:
    static constexpr int kTableCount = 19;

    // The only way documents are made: a new document with a fresh UUID (one that no
    // document of the container has), entered in the container and made current; with
    // withDefaults it gets its default entities. The container owns it.
    static CQuorinDocument* Create(bool withDefaults);

    CQuorinDocument(const CQuorinDocument&) = delete;
    CQuorinDocument& operator=(const CQuorinDocument&) = delete;

    const CQuorinUUID& GetUUID() const { return m_uuid; }
    bool IsDefaultDocument() const;

    // Files the entity in the table of its type bit, takes it over and returns its index.
    // Refused (0, the entity stays with the caller): no entity, a type bit with no table, or
    // an entity that is already in a document.
    int AddEntity(std::unique_ptr<CQuorinEntity>& entity);

    // The entity of that kind at the index; null for an index outside the table or a type
    // bit that is none of the nineteen.
    CQuorinEntity* GetEntity(EQuorinEntityType type, int index) const;
    // The size of the table of that kind (0 for an unknown type bit).
    int GetEntityCount(EQuorinEntityType type) const;

    CQuorinTransformNode* GetTransformNode(int index) const;
    CQuorin3DObject* Get3DObject(int index) const;
    CQuorinGeometry* GetGeometry(int index) const;
    CQuorinMaterial* GetMaterial(int index) const;
    CQuorinTransform* GetTransform(int index) const;
    CQuorinVerticiesTable* GetVerticiesTable(int index) const;
    CQuorinVerticiesNormalsTable* GetVerticiesNormalsTable(int index) const;
    CQuorinPolygonsTable* GetPolygonsTable(int index) const;
    CQuorinTextureCoordinatesTable* GetTextureCoordinatesTable(int index) const;
    CQuorinCamera* GetCamera(int index) const;
    CQuorinImage* GetImage(int index) const;
    CQuorinDocumentInstance* GetDocumentInstance(int index) const;
    CQuorinDecal* GetDecal(int index) const;
    CQuorinLightSource* GetLightSource(int index) const;
    CQuorinLight* GetLight(int index) const;
    CQuorinBSpline* GetBSpline(int index) const;
    CQuorinChar3D* GetChar3D(int index) const;
    CQuorinString3D* GetString3D(int index) const;
    CQuorinString3DInfo* GetString3DInfo(int index) const;

    // The current camera and image IDs become copies of the entity's ID.
    void SetCurrentCamera(const CQuorinCamera* camera);
    void SetCurrentImage(const CQuorinImage* image);
    const CQuorinID& GetCurrentCameraID() const { return m_currentCamera; }
    const CQuorinID& GetCurrentImageID() const { return m_currentImage; }
    // The current image; when none is set, a new image, which becomes current. Null when the
    // current image ID does not resolve to an image.
    CQuorinImage* GetCurrentImage();

    // Texture-transform state of the texture bake pass.
    bool GetTextureTransformsApplied() const { return m_textureTransformsApplied; }
    void SetTextureTransformsApplied(bool applied) { m_textureTransformsApplied = applied; }
    bool GetTextureTransformsReset() const { return m_textureTransformsReset; }
    void SetTextureTransformsReset(bool reset) { m_textureTransformsReset = reset; }

    // Moves every texture's scale and rotation into the texture coordinates of the objects
    // that use it (Apply), then sets the textures back to no transform (Reset). Each pass
    // visits this document and the documents it places once; a table shared with other
    // objects is copied before it is changed, so no coordinate is transformed twice.
    void BakeTextureTransforms();
    void ApplyTextureTransforms();
    void ResetTextureTransforms();
    // The texture transform of the material applied to the object's own coordinates.
    static void ApplyTextureTransform(const CQuorinBasicGeneralMaterial& material,
                                      CQuorin3DObject* object);

    // Flattens the visible scene, placed by matrix, into tables for the writer; material slot
    // 0 is the document's default material.
    void CollectTables(const CQuorinMatrix& matrix, CQuorinCollectedTables& tables);

    // One default entity at index 0 of every table; camera 0 and image 0 become current.
    void CreateDefaultEntities();
    // Deletes every entity, index 0 included, and empties the tables.
    void Clear();

    // The scene nodes from index 1 of the node tables (cameras, transform nodes, 3D objects,
    // light sources, B-splines, 3D characters, 3D strings, document instances); with
    // recursive, each document instance is followed by the nodes of the document it places.
    // A document that places itself, directly or further down, is not entered again.
    void GetSceneNodes(std::vector<CQuorinSceneNode*>& nodes, bool recursive) const;
    // The scene nodes whose parent is null or does not resolve to a scene node.
    void GetRootNodes(std::vector<CQuorinSceneNode*>& nodes) const;

    // The set of document instances, in any document, that place this document.
    void AddInstance(const CQuorinDocumentInstance* instance);
    void RemoveInstance(const CQuorinDocumentInstance* instance);
    void GetInstances(std::vector<CQuorinDocumentInstance*>& instances) const;
    const CQuorinIDSet& GetInstanceSet() const { return m_instances; }

    // Walks every root, in root order, with its own copy of the matrix (see
    // CQuorinSceneNode::Accept). A document already being walked is not entered again.
    void Accept(CQuorinNodeVisitor& visitor, const CQuorinMatrix& matrix);
    // Appends the boxes of every root that is neither deleted nor hidden, each placed by the
    // root's transform.
    void GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask);
    // The box of every root that is neither hidden nor deleted, each with its transform,
    // valid by the validity rule of CQuorinBoundingBox. The box belongs to the document and
    // is overwritten by the next call.
    const CQuorinBoundingBox& GetBoundingBox();
    // Runs UpdateNormals on every geometry from index 1, then on the documents that the
    // document instances place, each document once per call however often it is placed.
    void UpdateNormals(bool force);

    // A new document (made current, with default entities) holding a copy of every root that
    // is not deleted, with its subtree (CQuorinSceneNode::CloneIntoRecursive). The copy is
    // remembered before the roots are copied, so a document that places itself is copied
    // once.
    CQuorinDocument* CreateCopy();
    // Relinks every root into the target (CQuorinSceneNode::RelinkReferencesRecursive); false
    // when the first root's relink answers false, true otherwise and when there are no roots.
    bool RelinkReferences(CQuorinDocument* target, int mask);

    // true: every root that is not deleted is deleted and marked auto-deleted; false: every
    // auto-deleted root is restored.
    void SetRootsDeleted(bool deleted);

private:
    friend class CQuorinDocumentsContainer;

    using Table = std::vector<std::unique_ptr<CQuorinEntity>>;

    CQuorinDocument();
    ~CQuorinDocument();

    static int TableOfType(EQuorinEntityType type);
    void AppendSceneNodes(std::vector<CQuorinSceneNode*>& nodes, bool recursive,
                          std::vector<const CQuorinDocument*>& path) const;
    void DestroyTable(EQuorinEntityType type);
    void UpdateNormalsOnce(bool force, std::vector<const CQuorinDocument*>& visited);

    std::array<Table, kTableCount> m_tables;
    CQuorinID m_currentCamera;
    CQuorinID m_currentImage;
    CQuorinUUID m_uuid;
    bool m_textureTransformsApplied = false;
    bool m_textureTransformsReset = false;
    CQuorinIDSet m_instances;
    std::unique_ptr<CQuorinBoundingBox> m_boundingBox;
};
