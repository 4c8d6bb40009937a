#pragma once
// The SDK's geometry and material converters, as far as our FBX layer has use for them.
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;
class KFbxSurfaceMaterial;

class KFbxGeometryConverter
{
public:
    explicit KFbxGeometryConverter(KFbxSdkManager* manager) : m_manager(manager) {}
    // Replaces a node's NURBS or patch attribute by a triangle mesh. The layer does not read
    // the legacy NURBS and patch geometry, so no node carries one and nothing is replaced.
    bool TriangulateInPlace(KFbxNode* node);
    // A new mesh of the manager with the same control points and every polygon split into
    // n - 2 triangles whose corners index those control points, wound like the polygon.
    // Ear clipping in the polygon's best-fit plane, so concave polygons come out right; a
    // degenerate polygon (no area, or one that crosses itself) becomes a fan.
    KFbxMesh* TriangulateMesh(const KFbxMesh* mesh);

private:
    KFbxSdkManager* m_manager;
};

class KFbxMaterialConverter
{
public:
    KFbxMaterialConverter(KFbxSdkManager* manager, KFbxSurfaceMaterial* defaultMaterial = nullptr)
        : m_manager(manager), m_defaultMaterial(defaultMaterial)
    {
    }
    // Moves textures held by layer elements onto material properties. Only needed for files
    // that other readers read; the layer reads FBX only and hooks 6.1 textures up itself.
    bool ConnectTexturesToMaterials(KFbxScene* scene);

private:
    KFbxSdkManager* m_manager;
    KFbxSurfaceMaterial* m_defaultMaterial;
};
