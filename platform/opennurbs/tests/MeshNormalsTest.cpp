// Vertex normals worked out by hand.
#include "platform/opennurbs/ON_Mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

ON_Mesh MakeMesh(const std::vector<ON_3fPoint>& vertices, const std::vector<ON_MeshFace>& faces)
{
    ON_Mesh mesh;
    mesh.m_V = vertices;
    mesh.m_F = faces;
    return mesh;
}

void ExpectNormal(const ON_3fVector& n, float x, float y, float z, int vertex)
{
    EXPECT_EQ(n.x, x) << vertex;
    EXPECT_EQ(n.y, y) << vertex;
    EXPECT_EQ(n.z, z) << vertex;
}

TEST(ComputeVertexNormals, SumsValidFacesAndGivesUnusedVerticesUp)
{
    // f0 lies in the xy plane: (P2 - P0) x (P2 - P1) = (0,1,0) x (-1,1,0) = (0,0,1).
    // f1: (P1 - P0) x (P1 - P3) = (1,0,0) x (1,0,-1) = (0,1,0).
    // f2 repeats a corner and counts for nothing; vertex 4 is used by no face.
    ON_Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}},
                            {{{0, 1, 2, 2}}, {{0, 3, 1, 1}}, {{0, 0, 3, 4}}});
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    ASSERT_TRUE(mesh.HasVertexNormals());
    ASSERT_TRUE(mesh.HasFaceNormals());
    ExpectNormal(mesh.m_FN[0], 0, 0, 1, -1);
    ExpectNormal(mesh.m_FN[1], 0, 1, 0, -2);
    const float half = static_cast<float>(1.0 / std::sqrt(2.0));
    ExpectNormal(mesh.m_N[0], 0, half, half, 0);
    ExpectNormal(mesh.m_N[1], 0, half, half, 1);
    ExpectNormal(mesh.m_N[2], 0, 0, 1, 2);
    ExpectNormal(mesh.m_N[3], 0, 1, 0, 3);
    ExpectNormal(mesh.m_N[4], 0, 0, 1, 4);
}

TEST(ComputeVertexNormals, FloatSumsRunFromTheLastFaceDown)
{
    // Given face normals whose float sum at vertex 0 depends on the order:
    // (2^-25 + -1) rounds to -1, + 1 gives 0; the other order would keep 2^-25.
    ON_Mesh mesh =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 2, 0}, {3, 0, 0}, {0, 3, 0}},
                 {{{0, 1, 2, 2}}, {{0, 3, 4, 4}}, {{0, 5, 6, 6}}});
    mesh.m_FN = {{1, 1, 0}, {-1, 0, 0}, {std::ldexp(1.0f, -25), 0, 0}};
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    ExpectNormal(mesh.m_N[0], 0, 1, 0, 0);
}

TEST(ComputeVertexNormals, CancellingNormalsGiveUpAndQuadsCountFourCorners)
{
    // The same triangle twice, once each way round: the sums vanish.
    ON_Mesh flat = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2, 2}}, {{0, 2, 1, 1}}});
    ASSERT_TRUE(flat.ComputeVertexNormals());
    for (int v = 0; v < 3; ++v)
        ExpectNormal(flat.m_N[v], 0, 0, 1, v);

    // A quad in the xz plane: (P2 - P0) x (P3 - P1) = (1,0,1) x (-1,0,1) = (0,-2,0).
    ON_Mesh quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{{0, 1, 2, 3}}});
    ASSERT_TRUE(quad.ComputeVertexNormals());
    for (int v = 0; v < 4; ++v)
        ExpectNormal(quad.m_N[v], 0, -1, 0, v);
}

TEST(ComputeVertexNormals, FacesNamingMissingVerticesAreSkippedAndEmptyMeshesGetNothing)
{
    ON_Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                            {{{0, 1, 7, 7}}, {{0, 1, 2, 2}}, {{-1, 0, 1, 1}}});
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    ExpectNormal(mesh.m_FN[0], 0, 0, 0, 0);
    for (int v = 0; v < 3; ++v)
        ExpectNormal(mesh.m_N[v], 0, 0, 1, v);

    ON_Mesh noFaces = MakeMesh({{0, 0, 0}}, {});
    EXPECT_FALSE(noFaces.ComputeVertexNormals());
    EXPECT_FALSE(noFaces.HasVertexNormals());
}

TEST(ComputeVertexNormals, FullPrecisionVerticesAreUsedForFaceNormals)
{
    // Float vertices that collapse to one point, while the doubles keep a proper triangle.
    ON_Mesh mesh = MakeMesh({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, {{{0, 1, 2, 2}}});
    mesh.m_dV = {{1, 1, 0}, {1 + 1e-9, 1, 0}, {1, 1 + 1e-9, 0}};
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    ExpectNormal(mesh.m_FN[0], 0, 0, 1, 0);
}

} // namespace
