#pragma once
// Small helpers that build scene content for the writer and collector tests.
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinSceneNode.h"
#include "core/QuorinTransform.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace quorin::test
{

struct Point
{
    double x, y, z;
};

// A geometry of the given positions, normals (none: no normals table) and polygons.
inline CQuorinGeometry* makeGeometry(CQuorinDocument* document,
                                     std::initializer_list<Point> positions,
                                     std::initializer_list<Point> normals,
                                     std::initializer_list<std::vector<int>> polygons)
{
    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    if (positions.size() > 0)
    {
        CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(document);
        for (const Point& p : positions)
            vertices->AddVectorXYZ(p.x, p.y, p.z);
        geometry->SetVerticiesTable(vertices);
    }
    if (normals.size() > 0)
    {
        CQuorinVerticiesNormalsTable* table = CQuorinVerticiesNormalsTable::Create(document);
        for (const Point& n : normals)
            table->AddVectorXYZ(n.x, n.y, n.z);
        geometry->SetVerticiesNormalsTable(table);
    }
    CQuorinPolygonsTable* table = CQuorinPolygonsTable::Create(document);
    for (const std::vector<int>& polygon : polygons)
        table->AddPolygon(polygon.data(), static_cast<int>(polygon.size()), 0, 0, 0);
    geometry->SetPolygonsTable(table);
    return geometry;
}

// A 3D object under parent (a root when null) drawing the geometry with the material.
inline CQuorin3DObject* makeObject(CQuorinDocument* document, CQuorinSceneNode* parent,
                                   CQuorinGeometry* geometry, CQuorinMaterial* material)
{
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    object->SetGeometry(geometry);
    object->SetMaterial(material);
    if (parent)
        CQuorinSceneNode::SetParent(object, parent);
    return object;
}

inline CQuorinMatrix translation(double x, double y, double z)
{
    return CQuorinMatrix(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
}

// Places the node by a new transform of the matrix.
inline void place(CQuorinDocument* document, CQuorinSceneNode* node, const CQuorinMatrix& matrix)
{
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    transform->SetMatrix(matrix);
    CQuorinSceneNode::SetTransform(transform, node);
}

} // namespace quorin::test
