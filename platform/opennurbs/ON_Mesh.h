#pragma once
// Meshes as stored in 3DM files, and the vertex normals computed from their faces.
#include "platform/opennurbs/ON_Object.h"

#include <vector>

struct ON_MeshFace
{
    int vi[4] = {0, 0, 0, 0};

    // A triangle repeats its third corner as the fourth.
    bool IsQuad() const { return vi[2] != vi[3]; }
    bool IsTriangle() const { return vi[2] == vi[3]; }
    // All corners name vertices, no corner repeats (a triangle's own repeat aside).
    bool IsValid(int vertexCount) const;
};

class ON_Mesh : public ON_Object
{
public:
    ON::object_type ObjectType() const override { return ON::mesh_object; }

    int VertexCount() const { return static_cast<int>(m_V.size()); }
    int FaceCount() const { return static_cast<int>(m_F.size()); }
    bool HasVertexNormals() const { return !m_V.empty() && m_N.size() == m_V.size(); }
    bool HasTextureCoordinates() const { return !m_V.empty() && m_T.size() == m_V.size(); }
    bool HasVertexColors() const { return !m_V.empty() && m_C.size() == m_V.size(); }
    bool HasFaceNormals() const { return !m_F.empty() && m_FN.size() == m_F.size(); }
    bool HasDoublePrecisionVertices() const { return !m_V.empty() && m_dV.size() == m_V.size(); }

    // One unit normal per face; faces naming missing vertices get a zero normal.
    bool ComputeFaceNormals();
    // Vertex normals from the face normals of the valid faces around each vertex; a vertex
    // without such faces (or whose normals cancel) gets (0, 0, 1). False when there is
    // nothing to compute from (no vertices or no faces).
    bool ComputeVertexNormals();

    std::vector<ON_3fPoint> m_V;
    std::vector<ON_MeshFace> m_F;
    std::vector<ON_3fVector> m_N;
    std::vector<ON_3fVector> m_FN;
    std::vector<ON_2fPoint> m_T;
    std::vector<ON_Color> m_C;
    // Surface parameters of the vertices, when stored, and the surface domain they lie in.
    std::vector<ON_2dPoint> m_S;
    ON_Interval m_srf_domain[2];
    // The vertices at full precision, when the file carries them.
    std::vector<ON_3dPoint> m_dV;
};
