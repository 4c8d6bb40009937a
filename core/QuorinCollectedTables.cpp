/*
 * Turns each object handed to AddObject into one row across parallel lists, so the index it
 * returns, or FindObject later finds, fits every per-object list. Materials and decals are shared
 * between rows and listed once each. GetTableSizes then works from the rows: vertex-based sizes
 * come from the index lists taken when the object was added, while polygon counts are asked of the
 * tables at the time of the call.
 */
#include "core/QuorinCollectedTables.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDecal.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinLightSource.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"

CQuorinCollectedTables::CQuorinCollectedTables()
{
    // SetDefaultMaterial writes to element 0 unchecked, so the slot has to exist from the start.
    AddNullMaterial();
}

void CQuorinCollectedTables::AddNullMaterial()
{
    m_materials.push_back(nullptr);
    // Mapping null to slot 0 gives objects without a material the default one.
    m_materialIndex[nullptr] = 0;
}

// Assigning a fresh instance also brings back the reserved material slot, which emptying the lists
// would lose.
void CQuorinCollectedTables::Clear()
{
    *this = CQuorinCollectedTables();
}

int CQuorinCollectedTables::AddObject(const CQuorin3DObject* object, const CQuorinMatrix& world)
{
    CQuorinDecal* decal = object->GetDecal();
    CQuorinMaterial* material = object->GetMaterial();
    CQuorinGeometry* geometry = object->GetGeometry();
    CQuorinTextureCoordinatesTable* textureCoordinates = object->GetTextureCoordinatesTable();
    CQuorinVerticiesTable* vertices = geometry ? geometry->GetVerticiesTable() : nullptr;
    CQuorinVerticiesNormalsTable* normals =
        geometry ? geometry->GetVerticiesNormalsTable() : nullptr;
    CQuorinPolygonsTable* polygons = geometry ? geometry->GetPolygonsTable() : nullptr;

    // Added even without polygons, as an empty list, so that the rows stay aligned.
    std::vector<int>& used = m_usedIndices.emplace_back();
    if (polygons)
    {
        // Must come first, so that the indices are taken from the triangulated polygons.
        polygons->Triangulate();
        polygons->GetUsedVertexIndices(used);
    }

    m_objects.push_back(object);
    m_worldMatrices.push_back(world);
    m_geometries.push_back(geometry);
    m_textureCoordinates.push_back(textureCoordinates);
    m_vertices.push_back(vertices);
    m_normals.push_back(normals);
    m_polygons.push_back(polygons);

    // Materials A, B, A on three objects give the indices 1, 2, 1.
    auto found = m_materialIndex.find(material);
    if (found == m_materialIndex.end())
    {
        m_materials.push_back(material);
        found = m_materialIndex.emplace(material, static_cast<int>(m_materials.size()) - 1).first;
    }
    m_materialIndices.push_back(found->second);

    // The set lets a decal shared by several objects into the list only once.
    if (decal && m_listedDecals.insert(decal).second)
        m_decals.push_back(decal);

    // Valid only after the pushes above, since the count is the length of the matrix list.
    const int index = GetObjectsCount() - 1;
    // An object added twice has two rows, and the map keeps the later.
    m_objectIndex[object] = index;
    return index;
}

int CQuorinCollectedTables::AddLight(const CQuorinMatrix& world, const CQuorinLightSource* source)
{
    m_lightMatrices.push_back(world);
    m_lightSources.push_back(source);
    return static_cast<int>(m_lightSources.size()) - 1;
}

std::vector<int> CQuorinCollectedTables::GetTableSizes(EQuorinEntityType type) const
{
    std::vector<int> sizes(m_worldMatrices.size(), 0);
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        const int used = static_cast<int>(m_usedIndices[i].size());
        switch (type)
        {
        case eQuorinTypePolygonsTable:
            sizes[i] = m_polygons[i] ? m_polygons[i]->GetPolygonsCount() : 0;
            break;
        case eQuorinTypeTextureCoordinatesTable:
            // With 8 collected indices the size is 8, however many entries the table itself holds.
            sizes[i] = m_textureCoordinates[i] ? used : 0;
            break;
        case eQuorinTypeVerticiesNormalsTable:
            sizes[i] = m_normals[i] ? used : 0;
            break;
        case eQuorinTypeVerticiesTable:
            sizes[i] = m_vertices[i] ? used : 0;
            break;
        default:
            break;
        }
    }
    return sizes;
}

int CQuorinCollectedTables::FindObject(const CQuorin3DObject* object) const
{
    auto found = m_objectIndex.find(object);
    return found == m_objectIndex.end() ? -1 : found->second;
}
