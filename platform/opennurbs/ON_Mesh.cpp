/*
 * Fills a mesh's normals in two stages: a cross product per face gives m_FN, and the sums of those
 * around each vertex, scaled to unit length, give m_N. The vertex stage runs the face stage itself
 * when m_FN does not match the face count. The face stage asks just for indices in range, while
 * the vertex stage skips faces that fail IsValid.
 */
#include "platform/opennurbs/ON_Mesh.h"

#include <cmath>

// {0, 1, 2, 2} passes as a triangle and {0, 1, 2, 0} fails: a fourth corner may repeat the third,
// but not the first or second.
bool ON_MeshFace::IsValid(int vertexCount) const
{
    for (int corner : vi)
        if (corner < 0 || corner >= vertexCount)
            return false;
    if (vi[0] == vi[1] || vi[1] == vi[2] || vi[2] == vi[0])
        return false;
    return vi[3] == vi[2] || (vi[3] != vi[0] && vi[3] != vi[1]);
}

bool ON_Mesh::ComputeFaceNormals()
{
    const int vertexCount = VertexCount();
    if (vertexCount == 0 || m_F.empty())
        return false;
    const bool useDoubles = HasDoublePrecisionVertices();
    m_FN.assign(m_F.size(), ON_3fVector{});
    for (std::size_t f = 0; f < m_F.size(); ++f)
    {
        const int* c = m_F[f].vi;
        bool inRange = true;
        for (int k = 0; k < 4; ++k)
            inRange = inRange && c[k] >= 0 && c[k] < vertexCount;
        if (!inRange)
            continue;
        ON_3dVector a, b;
        if (useDoubles)
        {
            a = {m_dV[c[2]].x - m_dV[c[0]].x, m_dV[c[2]].y - m_dV[c[0]].y,
                 m_dV[c[2]].z - m_dV[c[0]].z};
            b = {m_dV[c[3]].x - m_dV[c[1]].x, m_dV[c[3]].y - m_dV[c[1]].y,
                 m_dV[c[3]].z - m_dV[c[1]].z};
        }
        else
        {
            // The differences are taken in single precision, as the stored vertices are.
            const float ax = m_V[c[2]].x - m_V[c[0]].x, ay = m_V[c[2]].y - m_V[c[0]].y,
                        az = m_V[c[2]].z - m_V[c[0]].z;
            const float bx = m_V[c[3]].x - m_V[c[1]].x, by = m_V[c[3]].y - m_V[c[1]].y,
                        bz = m_V[c[3]].z - m_V[c[1]].z;
            a = {ax, ay, az};
            b = {bx, by, bz};
        }
        // Crossing the diagonals serves quads and triangles alike: with corner 3 equal to corner 2
        // it equals the product of the two edges leaving corner 0.
        ON_3dVector n = ON_CrossProduct(a, b);
        ON_Unitize(n);
        m_FN[f] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
    }
    return true;
}

bool ON_Mesh::ComputeVertexNormals()
{
    const int vertexCount = VertexCount();
    if (vertexCount == 0 || m_F.empty())
        return false;
    // An m_FN of matching size is reused as it is, so clear it after moving vertices or editing
    // faces.
    if (!HasFaceNormals() && !ComputeFaceNormals())
        return false;
    std::vector<ON_3fVector> sums(m_V.size());
    // Sums are built in float, face by face from the last face down, so every vertex adds its
    // faces' normals in decreasing face order.
    for (std::size_t f = m_F.size(); f-- > 0;)
    {
        const ON_MeshFace& face = m_F[f];
        if (!face.IsValid(vertexCount))
            continue;
        const int corners = face.IsQuad() ? 4 : 3;
        for (int k = 0; k < corners; ++k)
        {
            ON_3fVector& sum = sums[face.vi[k]];
            sum.x += m_FN[f].x;
            sum.y += m_FN[f].y;
            sum.z += m_FN[f].z;
        }
    }
    m_N.resize(m_V.size());
    for (std::size_t v = 0; v < sums.size(); ++v)
    {
        const ON_3fVector& s = sums[v];
        const double length = ON_Length3d(s.x, s.y, s.z);
        // A NaN or infinite sum would spread through the division, so it takes the fallback too.
        if (length > 0.0 && std::isfinite(length))
            m_N[v] = {static_cast<float>(s.x / length), static_cast<float>(s.y / length),
                      static_cast<float>(s.z / length)};
        else
            m_N[v] = {0.0f, 0.0f, 1.0f};
    }
    return true;
}
