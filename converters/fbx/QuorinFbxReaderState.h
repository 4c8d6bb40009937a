#pragma once
// The working state of one FBX reader: the import through our FBX layer, and the two walks
// over the FBX node tree that turn its nodes into transform nodes of a new document.
#include "core/QuorinString.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CQuorinDocument;
class CQuorinMaterial;
class CQuorinPolygonsTable;
class CQuorinTextureCoordinatesTable;
class CQuorinTransform;
class CQuorinTransformNode;
class CQuorinVerticiesNormalsTable;
class CQuorinVerticiesTable;
class KFCurve;
namespace quorin::fbx
{
class VertexSampler;
}
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSurfaceMaterial;

class CQuorinFbxReaderState
{
public:
    CQuorinFbxReaderState() = default;
    CQuorinFbxReaderState(const CQuorinFbxReaderState&) = delete;
    CQuorinFbxReaderState& operator=(const CQuorinFbxReaderState&) = delete;
    ~CQuorinFbxReaderState();

    // Imports the file into a new document; null when the file cannot be opened as FBX, its
    // body cannot be read or it is protected by a password. A kept SDK manager (and its
    // scene) stays with the state until the next import or the state's end.
    CQuorinDocument* Import(bool importAnimation, bool keepSdkManager, const CQuorinString& path);
    // Why the last Import gave no document, in plain words without the file's name.
    const std::string& GetFailureReason() const { return m_failureReason; }

    void ConvertScene(KFbxScene* scene);
    void PrepareNodeAnimation(KFbxNode* node, const char* takeName);
    void ConvertNode(KFbxNode* node);
    void ConvertTransformNode(KFbxNode* node);
    void ConvertMeshNode(KFbxNode* node);
    // One transform key per distinct frame of the curve's keys that the node has no key at
    // yet, holding the node's transform at that key: its matrix under its parent's scene
    // node when localTransform is set, else its world matrix.
    void ConvertTransformCurve(KFCurve* curve, KFbxNode* node, CQuorinTransform* transform,
                               bool localTransform);
    // The mesh's polygons become 3D objects under the current node, one per material.
    void ConvertMesh(KFbxMesh* mesh);
    // Makes the scene material of an SDK material and files it as converted.
    bool ConvertMaterial(KFbxSurfaceMaterial* material);

    CQuorinDocument* GetDocument() const { return m_document; }
    KFbxSdkManager* GetSdkManager() const { return m_sdkManager.get(); }
    // The scene node made for each converted FBX node; position 0 stands for the root.
    const std::vector<CQuorinTransformNode*>& GetSceneNodes() const { return m_sceneNodes; }
    const std::vector<KFbxNode*>& GetFbxNodes() const { return m_fbxNodes; }

private:
    // Records why the import fails, frees the SDK manager and gives the null it returns.
    CQuorinDocument* Fail(std::string reason);
    // The scene node made for an FBX node, or null.
    CQuorinTransformNode* FindSceneNode(KFbxNode* fbxNode) const;
    // Creates the transform node of an FBX node with its transform, files it in the lists.
    CQuorinTransformNode* CreateTransformNode(KFbxNode* node, bool mesh);
    void ClearLists();
    // The node's matrix at the time as its scene node's transform holds it.
    KFbxXMatrix NodeMatrixAt(KFbxNode* node, KTime time, bool localTransform) const;

    // A 3D object made for the current mesh node, with its tables.
    struct MeshObject
    {
        KFbxSurfaceMaterial* material = nullptr;
        int polygonCount = 0;
        CQuorinVerticiesTable* vertices = nullptr;
        CQuorinVerticiesNormalsTable* normals = nullptr;
        CQuorinTextureCoordinatesTable* textureCoordinates = nullptr;
        CQuorinPolygonsTable* polygons = nullptr;
        // The control point of each vertex, kept while the mesh's animation is sampled.
        std::vector<int> cornerPoints;
    };
    MeshObject& CreateMeshObject(KFbxNode* node, KFbxSurfaceMaterial* material);
    // Samples the mesh's vertex animation at each frame into one vertex storage per object
    // and frame, and files them as one-frame vertex keys.
    void ConvertVertexAnimation(KFbxMesh* mesh, quorin::fbx::VertexSampler& sampler);

    CQuorinDocument* m_document = nullptr;
    int m_objectCount = 0;
    // The objects of the current mesh node; as many as its materials need.
    std::vector<MeshObject> m_objects;
    CQuorinTransformNode* m_currentNode = nullptr;
    bool m_importAnimation = false;
    std::string m_failureReason;
    // The frames the current node has transform keys at.
    std::vector<int> m_keyedFrames;
    std::unique_ptr<KFbxSdkManager> m_sdkManager;
    std::vector<CQuorinTransformNode*> m_sceneNodes;
    std::vector<KFbxNode*> m_fbxNodes;
    // Position of each FBX node in the two lists, so that parents are found at once.
    std::unordered_map<const KFbxNode*, std::size_t> m_positionOfNode;
    int m_materialStartIndex = 0;
    std::vector<KFbxSurfaceMaterial*> m_convertedMaterials;
    // The scene material made for each converted SDK material.
    std::unordered_map<const KFbxSurfaceMaterial*, CQuorinMaterial*> m_sceneMaterials;
};
