// Meshes of the FBX layer: triangulation of n-gons, layers from Layer blocks, and geometry
// shared by several models.
#include "platform/fbxsdk/KFbxConverters.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using fbxtest::LoadedScene;

namespace
{

// What the tests need to know of a triangulation, as plain values that outlast the meshes they
// were measured on.
struct Triangulated
{
    // Corners as control point indices. Triangulate gives corner k of the polygon control point k,
    // so these are also positions in the input list.
    std::vector<std::array<int, 3>> triangles;
    double area = 0.0;      // sum of the triangles' areas
    double worstTurn = 1e9; // smallest dot of a triangle's normal with the plane's normal
};

// Points given in the plane (x, y), placed in 3D by a rotation about (1, 1, 1).
Triangulated Triangulate(const std::vector<std::array<double, 2>>& polygon)
{
    // Builds a one-polygon mesh, runs the converter and measures the triangles in 3D. Rotations
    // change neither areas nor the angle between normals, so the expected values can be worked out
    // in 2D.
    auto manager = KFbxSdkManager::Create();
    KFbxMesh* mesh = KFbxMesh::Create(manager.get(), "tempMesh");
    const int n = static_cast<int>(polygon.size());
    mesh->InitControlPoints(n);
    // Two turns follow each other: 0.7 radians within the plane, then the three-angle rotation
    // that tilts the plane out of z = 0. The converter therefore can't get by with simply dropping
    // z.
    const double c = std::cos(0.7), s = std::sin(0.7);
    const KFbxXMatrix turn = KFbxXMatrix::RotationXYZ(30, -50, 70);
    for (int k = 0; k < n; ++k)
        mesh->GetControlPoints()[k] =
            turn.MultT(KFbxVector4(c * polygon[k][0] - s * polygon[k][1],
                                   s * polygon[k][0] + c * polygon[k][1], 0.0, 1.0));
    // The plane's normal, taken through the same rotation as the points. Its w is 0 because it is
    // a direction; the turn within the plane leaves it unchanged.
    const KFbxVector4 up = turn.MultT(KFbxVector4(0, 0, 1, 0));
    mesh->BeginPolygon();
    for (int k = 0; k < n; ++k)
        mesh->AddPolygon(k);
    mesh->EndPolygon();
    KFbxGeometryConverter converter(manager.get());
    KFbxMesh* result = converter.TriangulateMesh(mesh);
    Triangulated out;
    for (int t = 0; t < result->GetPolygonCount(); ++t)
    {
        // EXPECT, not ASSERT, because a fatal assertion returns without a value and this function
        // has to return one.
        EXPECT_EQ(result->GetPolygonSize(t), 3);
        std::array<int, 3> tri{};
        for (int k = 0; k < 3; ++k)
            tri[static_cast<std::size_t>(k)] = result->GetPolygonVertex(t, k);
        out.triangles.push_back(tri);
        const KFbxVector4 a = result->GetControlPoints()[tri[0]];
        const KFbxVector4 b = result->GetControlPoints()[tri[1]];
        const KFbxVector4 d = result->GetControlPoints()[tri[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
        // The cross product of two edges is as long as twice the triangle's area and points along
        // its normal.
        const double twice =
            std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        out.area += twice / 2;
        // Triangles with next to no area have no usable normal and would divide by almost zero. If
        // every triangle is like that, worstTurn keeps its starting value of 1e9.
        if (twice > 1e-12)
            out.worstTurn = std::min(
                out.worstTurn, (cross[0] * up[0] + cross[1] * up[1] + cross[2] * up[2]) / twice);
    }
    result->Destroy();
    mesh->Destroy();
    return out;
}

} // namespace

// Area and facing are checked together: the areas are summed without sign, so a triangle that
// overlaps others or reaches outside the polygon raises the sum, and a flipped one lowers
// worstTurn.
TEST(FbxMeshTest, NgonsBecomeNMinusTwoTrianglesWoundLikeThePolygon)
{
    struct Case
    {
        const char* what;
        std::vector<std::array<double, 2>> polygon;
        double area; // by the shoelace formula
    };
    const Case cases[] = {
        {"convex pentagon", {{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}}, 7.0},
        // A fan from the first corner would cover the notch at (4.5, 1) twice.
        {"concave hexagon", {{3, 0}, {6, 0}, {6, 3}, {4.5, 1}, {3, 3}, {2.5, 1.5}}, 6.75},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 1}, {3, 3}, {2, 1}, {1, 3}, {0, 1}}, 10.0},
        {"with a straight corner", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 4.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Triangulated result = Triangulate(c.polygon);
        ASSERT_EQ(result.triangles.size(), c.polygon.size() - 2);
        // For the concave hexagon, a fan from (3, 0) gives 4.5 + 0.75 + 2.25 + 0.75 = 8.25 instead
        // of 6.75, and its second triangle is flipped.
        EXPECT_NEAR(result.area, c.area, 1e-9);
        EXPECT_GT(result.worstTurn, 1 - 1e-9);
        // A triangle that names one point twice has no area and would slip past both checks above.
        for (const auto& tri : result.triangles)
            EXPECT_EQ(std::set<int>(tri.begin(), tri.end()).size(), 3u);
    }
    // Clockwise input stays clockwise: every triangle faces the other way.
    const Triangulated reversed =
        Triangulate({{2.5, 1.5}, {3, 3}, {4.5, 1}, {6, 3}, {6, 0}, {3, 0}});
    // The concave hexagon with its corners listed backwards, so the area is the same and the
    // normal is opposite.
    EXPECT_NEAR(reversed.area, 6.75, 1e-9);
    EXPECT_LT(reversed.worstTurn, -1 + 1e-9);
    // No area: a fan from the first corner.
    const Triangulated flat = Triangulate({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // Five points on one line have no normal to choose ears by, yet they must still give 5 - 2 = 3
    // triangles.
    EXPECT_EQ(flat.triangles, (std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
}

TEST(FbxMeshTest, LayersFollowLayerBlocksAndSharedGeometryAnswersWithItsNode)
{
    // One normal (0, 0, z) for the whole mesh. The sign of z later tells which element was read.
    auto normals = [](int typedIndex, const char* z)
    {
        return std::string("  LayerElementNormal: ") + std::to_string(typedIndex) +
               " {\n   MappingInformationType: \"AllSame\"\n   ReferenceInformationType: "
               "\"Direct\"\n   Normals: *3 { a: 0,0," +
               z + " }\n  }\n";
    };
    // The geometry block is left open on purpose: its closing brace comes in the scene text, after
    // the optional Layer block.
    const std::string geometry = std::string(" Geometry: 100, \"Geometry::G\", \"Mesh\" {\n") +
                                 "  Vertices: *9 { a: 0,0,0,1,0,0,0,1,0 }\n"
                                 "  PolygonVertexIndex: *3 { a: 0,1,-3 }\n" +
                                 normals(0, "1") + normals(1, "-1");
    // Layer 0 points at element 1, whose normal is -1, so following the block gives another answer
    // than taking the first element.
    const std::string layers =
        "  Layer: 0 {\n   LayerElement: {\n    Type: \"LayerElementNormal\"\n"
        "    TypedIndex: 1\n   }\n  }\n";
    for (bool withLayers : {false, true})
    {
        SCOPED_TRACE(withLayers);
        const std::string text =
            "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\nObjects: {\n" +
            geometry + (withLayers ? layers : "") +
            " }\n Model: 1, \"Model::A\", \"Mesh\" {\n }\n Model: 2, \"Model::B\", \"Mesh\" {\n }\n"
            "}\nConnections: {\n C: \"OO\",1,0\n C: \"OO\",2,0\n C: \"OO\",100,1\n"
            " C: \"OO\",100,2\n}\n";
        LoadedScene loaded(fbxtest::WriteTempFile("layers.fbx", text));
        ASSERT_TRUE(loaded.ok) << loaded.error;
        KFbxMesh* a = loaded.FindNode("A")->GetMesh();
        KFbxMesh* b = loaded.FindNode("B")->GetMesh();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->GetNode(), loaded.FindNode("A"));
        EXPECT_EQ(b->GetNode(), loaded.FindNode("B"));
        // The pointers themselves are compared: each model has its own mesh object that knows its
        // node, but the control points of geometry 100 exist once. Writing through one mesh would
        // therefore show in the other.
        EXPECT_EQ(a->GetControlPoints(), b->GetControlPoints());
        KFbxVector4 normal;
        ASSERT_TRUE(a->GetPolygonVertexNormal(0, 2, normal));
        // Layer 0 holds the element the Layer block names, else the first one.
        EXPECT_EQ(normal[2], withLayers ? -1.0 : 1.0);
        // Without a Layer block each of the two normal elements gets a layer of its own. With one
        // block there is one layer, although the file still holds two elements.
        EXPECT_EQ(a->GetLayerCount(), withLayers ? 1 : 2);
    }
}
