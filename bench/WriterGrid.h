#pragma once
// The large textured grid of the writer benchmarks: 1000 x 1000 vertices (about two million
// triangles) as one scene-document object with its own tables and one textured material.
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

namespace grid_bench
{

constexpr int kSide = 1000;

inline int vertexAt(int row, int column)
{
    return row * kSide + column;
}

// The grid as a scene document: one object, its own tables, one textured material.
inline CQuorinDocument* buildDocument()
{
    static CQuorinDocument* document = nullptr;
    if (document)
        return document;
    document = CQuorinDocument::Create(true);
    auto* vertices = CQuorinVerticiesTable::Create(document);
    auto* normals = CQuorinVerticiesNormalsTable::Create(document);
    auto* uv = CQuorinTextureCoordinatesTable::Create(document);
    auto* polygons = CQuorinPolygonsTable::Create(document);
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            vertices->AddVectorXYZ(column * 0.013, row * 0.017, (row * column % 97) * 0.001);
            normals->AddVectorXYZ(0, 0, 1);
            uv->AddCoordinate(column / double(kSide - 1), row / double(kSide - 1));
        }
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            polygons->AddTriangle(vertexAt(row, column), vertexAt(row, column + 1),
                                  vertexAt(row + 1, column + 1), 0, 0, 0);
            polygons->AddTriangle(vertexAt(row, column), vertexAt(row + 1, column + 1),
                                  vertexAt(row + 1, column), 0, 0, 0);
        }
    auto* geometry = CQuorinGeometry::Create(document);
    geometry->SetVerticiesTable(vertices);
    geometry->SetVerticiesNormalsTable(normals);
    geometry->SetPolygonsTable(polygons);
    auto* material = CQuorinMaterial::Create(document);
    material->SetName(CQuorinString(L"grid"));
    material->GetGeneralMaterial()->SetTextureFilename(CQuorinString(L"textures/grid.png"), 0);
    auto* object = CQuorin3DObject::Create(document);
    object->SetGeometry(geometry);
    object->SetMaterial(material);
    object->SetTextureCoordinatesTable(uv);
    return document;
}

// The scene core's writer on the grid with the given thread setting (0: every processor),
// once per benchmark iteration.
inline void WriteWithCoreWriter(benchmark::State& state, int threads)
{
    CQuorinDocument* document = buildDocument();
    support::TempFolder folder("quorin-writer-bench-");
    const CQuorinString path(folder.pathOf("grid.obj").c_str());
    for (auto _ : state)
    {
        CQuorinObjWriter writer;
        writer.SetThreadCount(threads);
        if (!writer.Write(document, path, nullptr))
            state.SkipWithError("write failed");
    }
}

} // namespace grid_bench
