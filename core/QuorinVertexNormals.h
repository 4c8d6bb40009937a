#pragma once
// Vertex normals from faces, in time linear in the size of the mesh.
#include "core/Quorin3DVertex.h"

#include <span>

class CQuorinPolygonsTable;

namespace quorin
{

// For every vertex that a triangle or quad of the table uses, normals[i] becomes the
// normalised sum of the unit normals of the faces around vertex i, where vertices equal in
// both position and current normal count as one vertex; (0, 0, 0) where that sum vanishes,
// which the facing test takes as facing either way.
// A triangle's normal is (v1 - v0) x (v2 - v0), a quad's the cross product of its diagonals
// (v2 - v0) x (v3 - v1); faces without area add nothing. Polygons of other sizes, and
// polygons with an index outside the tables, are left out; vertices that no face uses keep
// their normals. positions and normals are index for index; the shorter one bounds the
// indices.
void ComputeVertexNormals(std::span<const CQuorin3DVertex> positions,
                          const CQuorinPolygonsTable& polygons, std::span<CQuorin3DVertex> normals);

} // namespace quorin
