#pragma once
// The scene graph flattened for writing: every collected 3D object with its world matrix and
// the tables it draws from (parallel lists, index i for the i-th object), the distinct
// materials in order of first use, and the light sources with their placements. Pointers are
// borrowed from the documents, which own the entities.
#include "core/QuorinEntityType.h"
#include "core/QuorinMatrix.h"

#include <map>
#include <set>
#include <vector>

class CQuorin3DObject;
class CQuorinDecal;
class CQuorinGeometry;
class CQuorinLight;
class CQuorinLightSource;
class CQuorinMaterial;
class CQuorinPolygonsTable;
class CQuorinTextureCoordinatesTable;
class CQuorinVerticiesNormalsTable;
class CQuorinVerticiesTable;

class CQuorinCollectedTables
{
public:
    // Empty lists, with material slot 0 reserved for the document's default material.
    CQuorinCollectedTables();

    // Adds the object with its tables and material; returns its index in the object lists.
    // The object's polygons table is triangulated (once per table) and its used vertex
    // indices are taken.
    int AddObject(const CQuorin3DObject* object, const CQuorinMatrix& world);
    // Returns the index of the light source.
    int AddLight(const CQuorinMatrix& world, const CQuorinLightSource* source);
    // Per object: the polygon count (type bit 16), or the used-index count when the object
    // has a table of the kind (texture coordinates 32, normals 128, vertices 256); 0 otherwise.
    std::vector<int> GetTableSizes(EQuorinEntityType type) const;
    void Clear();

    int GetObjectsCount() const { return static_cast<int>(m_worldMatrices.size()); }
    const std::vector<CQuorinMatrix>& GetWorldMatrices() const { return m_worldMatrices; }
    const std::vector<int>& GetMaterialIndices() const { return m_materialIndices; }
    const std::vector<CQuorinGeometry*>& GetGeometries() const { return m_geometries; }
    const std::vector<CQuorinTextureCoordinatesTable*>& GetTextureCoordinatesTables() const
    {
        return m_textureCoordinates;
    }
    const std::vector<CQuorinVerticiesTable*>& GetVerticiesTables() const { return m_vertices; }
    const std::vector<CQuorinVerticiesNormalsTable*>& GetVerticiesNormalsTables() const
    {
        return m_normals;
    }
    const std::vector<CQuorinPolygonsTable*>& GetPolygonsTables() const { return m_polygons; }
    const std::vector<std::vector<int>>& GetUsedVertexIndices() const { return m_usedIndices; }
    const std::vector<const CQuorin3DObject*>& GetObjects() const { return m_objects; }

    const std::vector<CQuorinMaterial*>& GetMaterials() const { return m_materials; }
    // Fills the reserved slot 0.
    void SetDefaultMaterial(CQuorinMaterial* material) { m_materials[0] = material; }
    const std::vector<const CQuorinLightSource*>& GetLightSources() const { return m_lightSources; }
    const std::vector<CQuorinMatrix>& GetLightMatrices() const { return m_lightMatrices; }
    const std::vector<CQuorinLight*>& GetLights() const { return m_lights; }
    const std::vector<CQuorinDecal*>& GetDecals() const { return m_decals; }
    // The latest index of the object, or -1 when it was not collected.
    int FindObject(const CQuorin3DObject* object) const;

private:
    void AddNullMaterial();

    std::vector<const CQuorin3DObject*> m_objects;
    std::vector<CQuorinMatrix> m_worldMatrices;
    std::vector<int> m_materialIndices;
    std::vector<CQuorinGeometry*> m_geometries;
    std::vector<CQuorinTextureCoordinatesTable*> m_textureCoordinates;
    std::vector<CQuorinVerticiesTable*> m_vertices;
    std::vector<CQuorinVerticiesNormalsTable*> m_normals;
    std::vector<CQuorinPolygonsTable*> m_polygons;
    std::vector<std::vector<int>> m_usedIndices;

    std::vector<CQuorinMaterial*> m_materials;
    std::vector<const CQuorinLightSource*> m_lightSources;
    std::vector<CQuorinMatrix> m_lightMatrices;
    std::vector<CQuorinLight*> m_lights;
    std::vector<CQuorinDecal*> m_decals;

    std::map<const CQuorin3DObject*, int> m_objectIndex;
    std::map<const CQuorinMaterial*, int> m_materialIndex;
    std::set<const CQuorinLight*> m_listedLights;
    std::set<const CQuorinDecal*> m_listedDecals;
};
