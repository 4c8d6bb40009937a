/*
 * Exercises vertex and normal maths, the vertex and polygon tables, the rebuilding of vertex
 * normals, the sharing of tables between geometries, and archive reads and writes. Tests that need
 * entities use a fixture whose helper fills a vertices table and a polygons table and attaches
 * both to a new geometry. The normals tests then call UpdateNormals and read the result back from
 * the normals table, where entry i belongs to vertex i. Archive tests write an entity to memory
 * and read it into a fresh one, or feed hand-made values to Read so that it must fail.
 */
#include "core/QuorinGeometry.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/Quorin3DVertex.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinNormal.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;

// Adds mesh building to the shared document fixture. The helper creates entities in whatever
// `document` points to at the time of the call, which lets a test redirect it to another document.
class GeometryTest : public quorin::test::CoreDocumentTest
{
protected:
    // Plain pointers to the three entities of one mesh, so a test can reach the tables without
    // asking the geometry. Copying a Mesh copies the pointers only, and both copies name the same
    // entities.
    struct Mesh
    {
        CQuorinGeometry* geometry;
        CQuorinVerticiesTable* vertices;
        CQuorinPolygonsTable* polygons;
    };

    // Vertex numbers in the faces are positions in `points`, and they go into the table unchecked,
    // so a test can pass bad ones on purpose. No normals table is attached, which leaves
    // UpdateNormals to create it.
    Mesh MakeMesh(const std::vector<CQuorin3DVertex>& points,
                  const std::vector<std::vector<int>>& faces)
    {
        Mesh mesh{CQuorinGeometry::Create(document), CQuorinVerticiesTable::Create(document),
                  CQuorinPolygonsTable::Create(document)};
        for (const CQuorin3DVertex& point : points)
            mesh.vertices->AddVector(point);
        // The three trailing zeros are the flag and the two attributes; these meshes do not use
        // them.
        for (const std::vector<int>& face : faces)
            mesh.polygons->AddPolygon(face.data(), static_cast<int>(face.size()), 0, 0, 0);
        mesh.geometry->SetVerticiesTable(mesh.vertices);
        mesh.geometry->SetPolygonsTable(mesh.polygons);
        return mesh;
    }
};

// Compares each coordinate on its own with an absolute tolerance, so a failure names the axis that
// is off. A NaN coordinate fails too, because its difference is never within the tolerance.
void ExpectNear(const CQuorin3DVertex& actual, const CQuorin3DVertex& expected,
                double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.GetX(), expected.GetX(), tolerance);
    EXPECT_NEAR(actual.GetY(), expected.GetY(), tolerance);
    EXPECT_NEAR(actual.GetZ(), expected.GetZ(), tolerance);
}

// A transformed point is divided by the absolute value of w, so a negative w shrinks or grows the
// point without flipping it through the origin.
TEST(Vertex, TransformDividesByTheSizeOfW)
{
    struct Case
    {
        const char* label;
        CQuorinMatrix matrix;
        CQuorin3DVertex expected;
    };
    // Matrices are written row by row, with the translation in the fourth column and w from the
    // last row. For the point (1, 2, 3) the row (0, 0, 0.5, 0.5) gives w = 0.5 * 3 + 0.5 = 2,
    // hence (0.5, 1, 1.5). With w = 1e-12 no division takes place, otherwise the result would be
    // in the order of 1e12.
    const Case cases[] = {
        {"identity", CQuorinMatrix(), {1, 2, 3}},
        {"translation",
         CQuorinMatrix(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1),
         {11, 22, 33}},
        {"w = -2 does not mirror",
         CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2),
         {0.5, 1, 1.5}},
        {"w = 2 from the point",
         CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5, 0.5),
         {0.5, 1, 1.5}},
        {"w near 0 counts as 1",
         CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-12),
         {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CQuorin3DVertex v(1, 2, 3);
        v.Transform(c.matrix);
        ExpectNear(v, c.expected);
    }
}

// Very short vectors are scaled up before the division by their length, at most ten times. Code
// that calls Normalize cannot count on a unit result: the fallback (0, 0.85, 0) has length 0.85.
TEST(Vertex, NormalizeLiftsTinyVectorsAndGivesUpOnZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* label;
        CQuorin3DVertex input;
        CQuorin3DVertex expected;
    };
    // 1e-95 is still rescued within ten lifts and keeps its direction, while 1e-100 is not and
    // ends in the fallback. Zero cannot be lifted at all, and NaN takes the same way out instead
    // of spreading into the result.
    const Case cases[] = {
        {"plain", {3, 4, 0}, {0.6, 0.8, 0}},
        {"tiny, lifted once", {1e-12, 0, 0}, {1, 0, 0}},
        {"ten lifts are enough", {0, -1e-95, 0}, {0, -1, 0}},
        {"ten lifts are not", {1e-100, 0, 0}, {0, 0.85, 0}},
        {"zero", {0, 0, 0}, {0, 0.85, 0}},
        {"not a number", {nan, 0, 0}, {0, 0.85, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CQuorin3DVertex v = c.input;
        v.Normalize();
        ExpectNear(v, c.expected);
    }
}

// Fixes the handedness that the winding tests further down rely on: x cross y is +z, so a face
// that runs counterclockwise seen from +z has its normal along +z.
TEST(Vertex, CrossIsRightHandedAndNormalFollowsTheLinearPart)
{
    EXPECT_EQ(CQuorin3DVertex::Cross({1, 0, 0}, {0, 1, 0}), CQuorin3DVertex(0, 0, 1));
    EXPECT_EQ(CQuorin3DVertex::Subtract({5, 5, 5}, {1, 2, 3}), CQuorin3DVertex(4, 3, 2));

    // Scale by 3 about z... rotate 90 degrees about z, scale by 3, move by (10, 0, 0).
    const CQuorinMatrix m(0, -3, 0, 10, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1);
    // The point takes the whole matrix: (1, 0, 0) turns to (0, 3, 0) and moves to (10, 3, 0). The
    // direction leaves out the move and comes back at unit length: (0, 3, 0) becomes (0, 1, 0).
    CQuorinNormal normal({1, 0, 0}, {1, 0, 0});
    normal.Transform(m);
    ExpectNear(normal.GetPoint(), {10, 3, 0});
    ExpectNear(normal.GetDirection(), {0, 1, 0});
    // A default normal points along +z; it does not start out as a zero direction.
    EXPECT_EQ(CQuorinNormal().GetDirection(), CQuorin3DVertex(0, 0, 1));
}

// Reads outside the range give a usable zero vector, so readers need no null check, while writes
// outside the range are refused.
TEST_F(GeometryTest, ReadingOutsideAStorageGivesTheSharedReadOnlyZero)
{
    CQuorinVerticiesTable* table = CQuorinVerticiesTable::Create(document);
    EXPECT_EQ(table->AddVectorXYZ(1, 2, 3), 0);
    // Adding null still takes up a slot, filled with zero, so the numbers of later vectors do not
    // shift: the next one gets index 2.
    EXPECT_EQ(table->AddVector(nullptr), 1);
    EXPECT_EQ(table->AddVector(std::make_unique<CQuorin3DVertex>(4, 5, 6)), 2);
    EXPECT_EQ(*table->GetVector(1), CQuorin3DVertex());
    EXPECT_EQ(*table->GetVector(2), CQuorin3DVertex(4, 5, 6));

    // With three vectors stored, 3 is the first index past the end. The two int limits would
    // expose a range check that does arithmetic on the index before comparing it.
    for (int index : {-1, 3, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
    {
        const CQuorin3DVertex* outside = table->GetVector(index);
        EXPECT_EQ(*outside, CQuorin3DVertex());
        // The address matters here, not just the value: every outside read returns the same shared
        // object, so a write through it would change what later outside reads see.
        EXPECT_EQ(outside, &CQuorinBasicVerticesTable::DefaultItem());
        EXPECT_FALSE(table->SetVector(index, {7, 7, 7}));
    }
    // Access for writing gives null outside the range, unlike reading, so that nobody gets hold of
    // the shared zero to modify it.
    EXPECT_EQ(table->GetStorage().GetForUpdate(3), nullptr);
    EXPECT_TRUE(table->SetVector(0, {7, 7, 7}));
    EXPECT_EQ(*table->GetVectorConst(0), CQuorin3DVertex(7, 7, 7));
    // Confirms that neither the refused writes nor the valid one reached the shared zero.
    EXPECT_EQ(CQuorinBasicVerticesTable::DefaultItem(), CQuorin3DVertex());

    table->RemoveLastVector();
    EXPECT_EQ(table->GetVectorsCount(), 2);

    // Outside storage takes over every vector operation while it is set.
    auto animated = std::make_shared<CQuorinBasicVerticesTable>();
    animated->Add(CQuorin3DVertex(9, 9, 9));
    // The table's own two vectors are set aside, not lost. While the outside storage is set, the
    // count is 1 and the next add lands in `animated`; passing null brings the count of 2 back.
    table->SetExternalStorage(animated);
    EXPECT_EQ(table->GetVectorsCount(), 1);
    table->AddVectorXYZ(8, 8, 8);
    EXPECT_EQ(animated->GetCount(), 2);
    table->SetExternalStorage(nullptr);
    EXPECT_EQ(table->GetVectorsCount(), 2);
    EXPECT_EQ(animated->Clone()->GetCount(), 2);
}

// Covers the index list of a polygon through growth, copying, resizing and moving. Two numbers
// must be kept apart: the index count is the length of the list, the corner count is how many
// corners the polygon was given.
TEST_F(GeometryTest, PolygonsKeepTheirCornersAttributesAndPlace)
{
    CQuorinPolygonsTable* table = CQuorinPolygonsTable::Create(document);
    // An empty polygon still holds three zero indices, so code that reads a triangle's worth of
    // indices stays inside the list. Only the corner count of 0 tells it from a real triangle.
    CQuorinPolygon* empty = table->AddEmptyPolygon(1, 2, 3);
    EXPECT_EQ(empty->GetIndexCount(), 3);
    EXPECT_EQ(empty->GetCornerCount(), 0);
    EXPECT_EQ(empty->GetIndex(2), 0);

    // Six corners do not fit the three slots of a triangle, so this polygon takes the path with a
    // longer list.
    const int hexagon[] = {10, 11, 12, 13, 14, 15};
    const int index = table->AddPolygon(hexagon, 6, 1, 7, 8);
    for (int i = 0; i < 1000; ++i)
        table->AddTriangle(i, i + 1, i + 2, 0, 0, 0);
    EXPECT_EQ(table->GetPolygon(0), empty); // growing the table does not move polygons
    CQuorinPolygon* polygon = table->GetPolygon(index);
    EXPECT_EQ(polygon->GetCornerCount(), 6);
    EXPECT_EQ(polygon->GetIndex(5), 15);
    EXPECT_EQ(polygon->GetFirstAttribute(), 7);

    // Taken before the resizing below, to show that a copy has its own list: index 5 is still 15
    // after the source has been cut.
    CQuorinPolygon copy = *polygon;
    // Resize changes the list and leaves the corner count at 6. Growing again fills with zeros:
    // the cut to two keeps 10 and 11, and the growth to five gives 10, 11, 0, 0, 0, not the old 12
    // to 14.
    polygon->Resize(2);
    EXPECT_EQ(polygon->GetIndexCount(), 2);
    EXPECT_EQ(polygon->GetCornerCount(), 6);
    polygon->Resize(5);
    EXPECT_EQ(std::vector<int>(polygon->GetIndices().begin(), polygon->GetIndices().end()),
              (std::vector<int>{10, 11, 0, 0, 0}));
    EXPECT_EQ(copy.GetIndex(5), 15);

    // A moved polygon takes the heap list; the source is left empty, not with a count that
    // points past a list it no longer has.
    CQuorinPolygon moved(std::move(copy));
    EXPECT_EQ(moved.GetIndex(5), 15);
    EXPECT_EQ(copy.GetIndexCount(), 0);
    EXPECT_TRUE(copy.GetIndices().empty());
    // Move assignment must hand the list over as well. The emptied source may still be asked for
    // an index and answers 0.
    copy = std::move(moved);
    EXPECT_EQ(copy.GetIndex(4), 14);
    EXPECT_EQ(moved.GetIndex(0), 0);

    // Unlike the vertices table, this one returns null outside its range, so a lookup needs a
    // check before use.
    EXPECT_EQ(table->GetPolygon(-1), nullptr);
    EXPECT_EQ(table->GetPolygonConst(table->GetPolygonsCount()), nullptr);

    struct Case
    {
        std::vector<int> list;
        std::vector<int> expected;
    };
    // A short list is padded with zeros to three, so {4} gives {4, 0, 0}. A list of more than
    // three is rejected as a whole, and the triangle keeps 1, 2, 3.
    const Case cases[] = {{{4, 5, 6}, {4, 5, 6}}, {{4}, {4, 0, 0}}, {{4, 5, 6, 7}, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        const int triangle = table->AddTriangle(1, 2, 3, 0, 0, 0);
        table->SetTriangle(triangle, c.list);
        const CQuorinPolygon* p = table->GetPolygonConst(triangle);
        EXPECT_EQ(std::vector<int>(p->GetIndices().begin(), p->GetIndices().end()), c.expected);
    }
    table->SetTriangle(-5, {1, 2, 3}); // no such polygon: nothing happens
}

// The result lists each vertex number once in ascending order, whatever the values are; negative
// and huge numbers are neither dropped nor treated as errors.
TEST_F(GeometryTest, UsedIndicesAreSortedAndDistinct)
{
    struct Case
    {
        std::vector<std::vector<int>> faces;
        std::vector<int> expected;
    };
    // In the first case 3, 1, 2, 2, 3, 5 shrinks to 1, 2, 3, 5. In the last one the distance from
    // the smallest to the largest index does not fit in an int, so a span worked out in int would
    // overflow.
    const Case cases[] = {
        {{{3, 1, 2}, {2, 3, 5}}, {1, 2, 3, 5}},
        {{}, {}},
        {{{2000000000, 7, -3}, {7, 7, 7}}, {-3, 7, 2000000000}}, // sparse: sorted, not marked
        {{{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0}},
         {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()}},
    };
    for (const Case& c : cases)
    {
        CQuorinPolygonsTable* table = CQuorinPolygonsTable::Create(document);
        for (const auto& face : c.faces)
            table->AddPolygon(face.data(), static_cast<int>(face.size()), 0, 0, 0);
        table->AddPolygon(nullptr, 0, 0, 0, 0); // an empty polygon adds nothing
        // Starts with a leftover value to show that the output is replaced, not appended to; the
        // case without faces must leave it empty.
        std::vector<int> used{42};
        table->GetUsedVertexIndices(used);
        EXPECT_EQ(used, c.expected);
    }
}

// The quad still has four indices and the polygon count stays at 2, so a table that reports itself
// triangulated may hold quads. Code behind that flag must not assume three corners.
TEST_F(GeometryTest, TriangulateKeepsQuadsAndRunsOnce)
{
    CQuorinPolygonsTable* table = CQuorinPolygonsTable::Create(document);
    const int quad[] = {0, 1, 2, 3};
    table->AddPolygon(quad, 4, 1, 2, 3);
    table->AddTriangle(0, 1, 2, 0, 0, 0);
    EXPECT_FALSE(table->IsTriangulated());
    table->Triangulate();
    table->Triangulate();
    EXPECT_TRUE(table->IsTriangulated());
    ASSERT_EQ(table->GetPolygonsCount(), 2);
    EXPECT_EQ(table->GetPolygonConst(0)->GetIndexCount(), 4);
}

// The winding of the polygon gives a direction, which must not point against the stored normal.
// When the test cannot be made, the answer is true.
TEST_F(GeometryTest, FacingTestComparesTheWindingWithTheFirstNormal)
{
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(document);
    CQuorinVerticiesNormalsTable* up = CQuorinVerticiesNormalsTable::Create(document);
    CQuorinVerticiesNormalsTable* down = CQuorinVerticiesNormalsTable::Create(document);
    CQuorinVerticiesNormalsTable* sideways = CQuorinVerticiesNormalsTable::Create(document);
    // All three vertices get the same normal within a table, so each table stands for one clear
    // direction.
    for (const CQuorin3DVertex& v :
         {CQuorin3DVertex(0, 0, 0), CQuorin3DVertex(1, 0, 0), CQuorin3DVertex(0, 1, 0)})
    {
        vertices->AddVector(v);
        up->AddVectorXYZ(0, 0, 1);
        down->AddVectorXYZ(0, 0, -1);
        sideways->AddVectorXYZ(1, 0, 0);
    }
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(document);
    // This pointer stays valid when the next triangle is added, because the table does not move
    // its polygons as it grows.
    const CQuorinPolygon* ccw = polygons->GetPolygonConst(polygons->AddTriangle(0, 1, 2, 0, 0, 0));
    const CQuorinPolygon* cw = polygons->GetPolygonConst(polygons->AddTriangle(0, 2, 1, 0, 0, 0));
    const int pair[] = {0, 1};
    // Two corners span no plane. The polygon is a local object outside any table, and the cases
    // below keep its address.
    CQuorinPolygon line;
    line.SetIndices(pair);

    struct Case
    {
        const char* label;
        const CQuorinVerticiesTable* vertices;
        const CQuorinPolygon* polygon;
        const CQuorinVerticiesNormalsTable* normals;
        bool facing;
    };
    // Corners 0, 1, 2 wind towards +z and 0, 2, 1 towards -z. Negating either the normal or the
    // winding turns the answer to false. A right angle gives a dot product of 0 and still counts
    // as facing. The last three use `down`, or no table, to show that the answer does not come
    // from a comparison.
    const Case cases[] = {
        {"agrees", vertices, ccw, up, true},
        {"normal negated", vertices, ccw, down, false},
        {"winding reversed", vertices, cw, up, false},
        {"perpendicular counts as facing", vertices, ccw, sideways, true},
        {"two corners", vertices, &line, down, true},
        {"no normals", vertices, ccw, nullptr, true},
        {"no vertices", nullptr, ccw, down, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CQuorinPolygon::IsFacingNormals(c.vertices, c.polygon, c.normals), c.facing);
    }
}

// Corners of the unit cube centred on the origin, index bits: x, y, z.
std::vector<CQuorin3DVertex> CubeCorners()
{
    // Bit 0 picks x, bit 1 y and bit 2 z, each -1 or 1: corner 5 is (1, -1, 1). Every corner
    // therefore lies at distance sqrt(3) from the origin, which is where the factor 1 / sqrt(3) in
    // the expected normals comes from.
    std::vector<CQuorin3DVertex> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
    return corners;
}

// The six faces, outward winding.
const std::vector<std::vector<int>> kCubeFaces = {
    {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5},
};

// Each corner is shared by three faces at right angles that count equally. For corner 7 the
// directions +x, +y and +z add up to (1, 1, 1), which at unit length is the corner's own diagonal.
TEST_F(GeometryTest, WeldedCubeCornersPointAlongTheDiagonals)
{
    Mesh mesh = MakeMesh(CubeCorners(), kCubeFaces);
    mesh.geometry->UpdateNormals(false);
    CQuorinVerticiesNormalsTable* normals = mesh.geometry->GetVerticiesNormalsTable();
    ASSERT_NE(normals, nullptr);
    ASSERT_EQ(normals->GetVectorsCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const CQuorin3DVertex& n = *normals->GetVectorConst(i);
        EXPECT_NEAR(n.Length(), 1.0, 1e-12);
        const CQuorin3DVertex diagonal =
            CQuorin3DVertex::Scaled(*mesh.vertices->GetVectorConst(i), 1 / std::sqrt(3.0));
        ExpectNear(n, diagonal);
    }
}

// The same cube without shared indices. Vertices are joined for the averaging when both position
// and current normal agree, so the normals present beforehand decide between smooth and hard
// edges.
TEST_F(GeometryTest, SplitCubeWeldsEqualVerticesButKeepsHardEdges)
{
    // 24 vertices, four per face: positions repeat across faces.
    const std::vector<CQuorin3DVertex> corners = CubeCorners();
    std::vector<CQuorin3DVertex> points;
    std::vector<std::vector<int>> faces;
    std::vector<CQuorin3DVertex> faceNormals;
    for (const auto& face : kCubeFaces)
    {
        // Every face gets four vertex numbers of its own: 0 to 3 for the first, 4 to 7 for the
        // second. That is why i / 4 below gives the face of vertex i.
        std::vector<int> split;
        for (int corner : face)
        {
            split.push_back(static_cast<int>(points.size()));
            points.push_back(corners[static_cast<std::size_t>(corner)]);
        }
        faces.push_back(split);
        const CQuorin3DVertex& a = corners[static_cast<std::size_t>(face[0])];
        const CQuorin3DVertex& c = corners[static_cast<std::size_t>(face[2])];
        // The midpoint of two opposite corners is the face centre, and at distance 1 from the
        // origin it is also the outward unit normal. Face {0, 2, 3, 1}: (-1, -1, -1) and (1, 1,
        // -1) give (0, 0, -1).
        faceNormals.push_back(CQuorin3DVertex::Scaled(
            {a.GetX() + c.GetX(), a.GetY() + c.GetY(), a.GetZ() + c.GetZ()}, 0.5));
    }

    // Fresh normals are all alike, so equal positions become one vertex: smooth corners.
    Mesh smooth = MakeMesh(points, faces);
    smooth.geometry->UpdateNormals(false);
    const CQuorinVerticiesNormalsTable* normals = smooth.geometry->GetVerticiesNormalsTable();
    for (int i = 0; i < 24; ++i)
        ExpectNear(
            *normals->GetVectorConst(i),
            CQuorin3DVertex::Scaled(points[static_cast<std::size_t>(i)], 1 / std::sqrt(3.0)));

    // Normals that differ keep the vertices apart: every face stays flat.
    Mesh hard = MakeMesh(points, faces);
    CQuorinVerticiesNormalsTable* given = CQuorinVerticiesNormalsTable::Create(document);
    for (int i = 0; i < 24; ++i)
        given->AddVector(faceNormals[static_cast<std::size_t>(i / 4)]);
    hard.geometry->SetVerticiesNormalsTable(given);
    // Force is needed: 24 normals already match 24 vertices, so without it nothing would be
    // computed and the check below would pass on the untouched input.
    hard.geometry->UpdateNormals(true);
    for (int i = 0; i < 24; ++i)
        ExpectNear(*given->GetVectorConst(i), faceNormals[static_cast<std::size_t>(i / 4)]);
}

// A larger mesh with many shared vertices: 21 * 21 = 441 points and 800 triangles, all in the
// plane z = 2.5. Adding up several equal face directions must still give exactly one unit normal.
TEST_F(GeometryTest, FlatGridNormalsAllPointUp)
{
    const int side = 20;
    std::vector<CQuorin3DVertex> points;
    std::vector<std::vector<int>> faces;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            points.emplace_back(x * 0.1, y * 0.37, 2.5);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // A row holds side + 1 = 21 points, so a + 21 is the point one row up. For a = 0 the
            // cell splits into {0, 1, 22} and {0, 22, 21}, both counterclockwise seen from +z.
            const int a = y * (side + 1) + x;
            faces.push_back({a, a + 1, a + side + 2});
            faces.push_back({a, a + side + 2, a + side + 1});
        }
    Mesh mesh = MakeMesh(points, faces);
    mesh.geometry->UpdateNormals(false);
    const CQuorinVerticiesNormalsTable* normals = mesh.geometry->GetVerticiesNormalsTable();
    ASSERT_EQ(normals->GetVectorsCount(), static_cast<int>(points.size()));
    for (int i = 0; i < normals->GetVectorsCount(); ++i)
        ExpectNear(*normals->GetVectorConst(i), {0, 0, 1});
}

// Each block builds its own mesh and covers one rule of UpdateNormals: when it recomputes, which
// faces it counts, and what a vertex gets when no face gives it a direction.
TEST_F(GeometryTest, UpdateNormalsCases)
{
    const std::vector<CQuorin3DVertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const CQuorin3DVertex up(0, 0, 1);
    // The value of a newly added normal. It remains on vertices that no usable face touches, and
    // differs from `up` so that the two outcomes cannot be confused.
    const CQuorin3DVertex fresh(0, 1, 0);
    // Neither unit length nor a direction the mesh could produce, so it shows plainly whether an
    // entry was rewritten.
    const CQuorin3DVertex kept(5, 5, 5);

    {
        SCOPED_TRACE("matching count without force changes nothing");
        Mesh mesh = MakeMesh(square, {{0, 1, 2, 3}});
        CQuorinVerticiesNormalsTable* normals = CQuorinVerticiesNormalsTable::Create(document);
        for (int i = 0; i < 4; ++i)
            normals->AddVector(kept);
        mesh.geometry->SetVerticiesNormalsTable(normals);
        mesh.geometry->UpdateNormals(false);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*normals->GetVectorConst(i), kept);
        mesh.geometry->UpdateNormals(true);
        for (int i = 0; i < 4; ++i)
            ExpectNear(*normals->GetVectorConst(i), up);
    }
    {
        SCOPED_TRACE("too few normals: appended, then all recomputed; too many: cut");
        Mesh mesh = MakeMesh(square, {{0, 1, 2}, {0, 2, 3}});
        CQuorinVerticiesNormalsTable* normals = CQuorinVerticiesNormalsTable::Create(document);
        // Two normals for four vertices: the mismatch alone sets off the work without force, and
        // the two old entries are recomputed along with the two new ones.
        normals->AddVector(kept);
        normals->AddVector(kept);
        mesh.geometry->SetVerticiesNormalsTable(normals);
        mesh.geometry->UpdateNormals(false);
        ASSERT_EQ(normals->GetVectorsCount(), 4);
        for (int i = 0; i < 4; ++i)
            ExpectNear(*normals->GetVectorConst(i), up);
        // Brings the count to seven, so the next call has to drop the three surplus entries at the
        // end.
        for (int i = 0; i < 3; ++i)
            normals->AddVector(kept);
        mesh.geometry->UpdateNormals(false);
        EXPECT_EQ(normals->GetVectorsCount(), 4);
    }
    {
        SCOPED_TRACE("five corners and bad indices are left out");
        std::vector<CQuorin3DVertex> points = square;
        points.push_back({0, 0, 9});
        points.push_back({0, 0, 8});
        // Only the first face counts. One index out of range, above or below, rules out the whole
        // face, so vertex 5 gets nothing from {0, 5, 99} or {5, 0, -1}. Vertices 3 and 4 occur
        // only in the face with five corners. All three keep the fresh value.
        Mesh mesh = MakeMesh(points, {{0, 1, 2}, {0, 1, 2, 3, 4}, {0, 5, 99}, {5, 0, -1}});
        mesh.geometry->UpdateNormals(false);
        const CQuorinVerticiesNormalsTable* normals = mesh.geometry->GetVerticiesNormalsTable();
        ASSERT_EQ(normals->GetVectorsCount(), 6);
        for (int i = 0; i < 3; ++i)
            ExpectNear(*normals->GetVectorConst(i), up);
        for (int i = 3; i < 6; ++i)
            EXPECT_EQ(*normals->GetVectorConst(i), fresh);
    }
    {
        SCOPED_TRACE("faces that cancel out give (0, 0, 0); a face without area adds nothing");
        // The first two faces are the same triangle wound both ways, so they add up to zero.
        // Points 0, 1 and 3 lie on one line. Vertex 3 belongs to that flat face alone and still
        // ends at zero, not at the fresh value. Nor is it (0, 0.85, 0), which Normalize gives for
        // a zero vector.
        Mesh mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 2, 0}},
                             {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}});
        mesh.geometry->UpdateNormals(false);
        const CQuorinVerticiesNormalsTable* normals = mesh.geometry->GetVerticiesNormalsTable();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*normals->GetVectorConst(i), CQuorin3DVertex());
    }
    {
        SCOPED_TRACE("broken coordinates weld with each other and give (0, 0, 0)");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::vector<CQuorin3DVertex> points = square;
        std::vector<std::vector<int>> faces = {{0, 1, 2}};
        // The broken points get numbers 4 to 303, each in one face with the sound vertices 0 and
        // 1. NaN is unequal even to itself, so a plain comparison of coordinates would never join
        // them.
        for (int i = 0; i < 300; ++i)
        {
            points.push_back({nan, 0, 0});
            faces.push_back({4 + i, 0, 1});
        }
        Mesh mesh = MakeMesh(points, faces);
        mesh.geometry->UpdateNormals(false);
        const CQuorinVerticiesNormalsTable* normals = mesh.geometry->GetVerticiesNormalsTable();
        // Vertex 2 lies only in the sound face and must not be affected. Vertex 3 lies in no face,
        // and 303 is the last broken point.
        ExpectNear(*normals->GetVectorConst(2), up);
        EXPECT_EQ(*normals->GetVectorConst(3), fresh);
        EXPECT_EQ(*normals->GetVectorConst(303), CQuorin3DVertex());
    }
    {
        SCOPED_TRACE("no polygons table: the normals are only brought to the count");
        Mesh mesh = MakeMesh(square, {});
        mesh.geometry->SetPolygonsTable(nullptr);
        mesh.geometry->UpdateNormals(true);
        const CQuorinVerticiesNormalsTable* normals = mesh.geometry->GetVerticiesNormalsTable();
        ASSERT_EQ(normals->GetVectorsCount(), 4);
        EXPECT_EQ(*normals->GetVectorConst(3), fresh);
    }
    {
        SCOPED_TRACE("no vertices table: nothing happens");
        CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
        geometry->UpdateNormals(true);
        EXPECT_EQ(geometry->GetVerticiesNormalsTable(), nullptr);
    }
}

// The new table goes where the vertices are, not where the geometry is. The geometry is also
// entered as a user of both tables, across the border between the documents.
TEST_F(GeometryTest, MissingNormalsTableIsCreatedInTheVerticesDocument)
{
    CQuorinDocument* other = CQuorinDocument::Create(true);
    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(other);
    vertices->AddVectorXYZ(0, 0, 0);
    geometry->SetVerticiesTable(vertices);
    geometry->UpdateNormals(false);
    CQuorinVerticiesNormalsTable* normals = geometry->GetVerticiesNormalsTable();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetOwnerDocument(), other);
    EXPECT_TRUE(normals->GetUserSet().Contains(geometry->GetID()));
    EXPECT_TRUE(vertices->GetUserSet().Contains(geometry->GetID()));
}

TEST_F(GeometryTest, DocumentUpdatesPlacedDocumentsAndSurvivesPlacingItself)
{
    CQuorinDocument* part = CQuorinDocument::Create(true);
    CQuorinDocument* saved = document;
    // MakeMesh creates in `document`, so the member is pointed at the part for one call and put
    // back afterwards.
    document = part;
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    document = saved;
    // The part is placed twice, the document inside itself, and the part holds the document in
    // turn. An update that followed every placement without remembering where it had been would
    // not end.
    for (CQuorinDocument* placed : {part, part, document})
        CQuorinDocumentInstance::Create(document)->SetDocument(placed);
    CQuorinDocumentInstance::Create(part)->SetDocument(document);

    document->UpdateNormals(false);
    ASSERT_NE(mesh.geometry->GetVerticiesNormalsTable(), nullptr);
    ExpectNear(*mesh.geometry->GetVerticiesNormalsTable()->GetVectorConst(2), {0, 0, 1});
}

// A copy refers to the same tables instead of duplicating them, so a change to a vertex shows in
// both geometries.
TEST_F(GeometryTest, CreateCopyStandsForTheSourceInAnotherDocument)
{
    Mesh mesh = MakeMesh({{0, 0, 0}, {2, 2, 2}}, {{0, 1}});
    mesh.geometry->SetName(CQuorinString(L"shape"));
    // Fills the cached box before the copy is made; the check on the copy's cache depends on it.
    mesh.geometry->GetBoundingBox();
    CQuorinGeometry* copy = mesh.geometry->CreateCopy(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwnerDocument(),
              CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument());
    EXPECT_EQ(copy->GetName(), CQuorinString(L"shape"));
    EXPECT_EQ(copy->GetVerticiesTable(), mesh.vertices);
    EXPECT_EQ(copy->GetPolygonsTable(), mesh.polygons);
    EXPECT_TRUE(copy->GetCachedBoundingBox().IsValid());
    // The users of the source are not carried over, but the copy registers itself with the shared
    // vertices table, which then counts two.
    EXPECT_TRUE(copy->GetUserSet().IsEmpty());
    EXPECT_EQ(mesh.vertices->GetUserSet().GetCount(), 2u);
}

// The deletion mark passes from the geometry to tables that have no other user, and clearing it
// brings the vertices table back as well.
TEST_F(GeometryTest, DeletingAGeometryDeletesTablesOnlyItKeeps)
{
    Mesh mesh = MakeMesh({{0, 0, 0}}, {});
    mesh.geometry->SetDeleted(true);
    EXPECT_TRUE(mesh.vertices->IsDeleted());
    EXPECT_TRUE(mesh.polygons->IsDeleted());
    mesh.geometry->SetDeleted(false);
    EXPECT_FALSE(mesh.vertices->IsDeleted());
}

// Each entity is written and then read into a newly created one. The fullyRead checks make sure
// that Read takes exactly what Write produced, since a leftover value would shift whatever follows
// in a longer archive.
TEST_F(GeometryTest, TablesAndGeometryComeBackFromTheArchive)
{
    Mesh mesh = MakeMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1, 2}});
    const int hexagon[] = {0, 1, 2, 0, 1, 2};
    mesh.polygons->AddPolygon(hexagon, 6, 1, -4, 9);
    mesh.polygons->AddEmptyPolygon(0, 0, 0);
    mesh.polygons->Triangulate();
    mesh.geometry->GetBoundingBox();

    MemoryArchive vertexArchive;
    ASSERT_TRUE(mesh.vertices->Write(vertexArchive));
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(document);
    ASSERT_TRUE(vertices->Read(vertexArchive));
    EXPECT_TRUE(vertexArchive.fullyRead());
    ASSERT_EQ(vertices->GetVectorsCount(), 3);
    EXPECT_EQ(*vertices->GetVectorConst(2), CQuorin3DVertex(7, 8, 9));
    // This table was never attached to a geometry, so its one user can only have come from the
    // archive.
    EXPECT_EQ(vertices->GetUserSet().GetCount(), 1u);

    MemoryArchive polygonArchive;
    ASSERT_TRUE(mesh.polygons->Write(polygonArchive));
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(document);
    ASSERT_TRUE(polygons->Read(polygonArchive));
    EXPECT_TRUE(polygonArchive.fullyRead());
    ASSERT_EQ(polygons->GetPolygonsCount(), 3);
    EXPECT_TRUE(polygons->IsTriangulated());
    const CQuorinPolygon* six = polygons->GetPolygonConst(1);
    EXPECT_EQ(six->GetCornerCount(), 6);
    EXPECT_EQ(six->GetIndex(3), 0);
    // Indices past the third are checked on purpose, to show that the longer list of a
    // six-cornered polygon survives and not just its first three entries.
    EXPECT_EQ(six->GetIndex(5), 2);
    EXPECT_EQ(six->GetFlag(), 1);
    EXPECT_EQ(six->GetFirstAttribute(), -4);
    EXPECT_EQ(six->GetSecondAttribute(), 9);
    // An empty polygon comes back as three zeros with corner count 0.
    EXPECT_EQ(polygons->GetPolygonConst(2)->GetIndexCount(), 3);
    EXPECT_EQ(polygons->GetPolygonConst(2)->GetCornerCount(), 0);

    MemoryArchive geometryArchive;
    ASSERT_TRUE(mesh.geometry->Write(geometryArchive));
    CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
    ASSERT_TRUE(geometry->Read(geometryArchive));
    EXPECT_TRUE(geometryArchive.fullyRead());
    // The geometry stores references to its tables, not their contents, so the index read back
    // must name the original vertices table.
    EXPECT_EQ(geometry->GetVerticiesTableID().GetIndex(), mesh.vertices->GetIndex());
    EXPECT_FALSE(geometry->GetPolygonsTableID().IsOwnerDeleted());
    EXPECT_TRUE(geometry->GetCachedBoundingBox().IsValid());
    EXPECT_EQ(geometry->GetCachedBoundingBox().GetMax(), CQuorin3DVertex(7, 8, 9));
    // Corner 7 is the one with the largest x, y and z, and so equals the maximum of the box.
    EXPECT_EQ(geometry->GetCachedBoundingBox().GetCorners()[7], CQuorin3DVertex(7, 8, 9));
}

// A count in the data is not taken at its word: a negative one, or one that promises more than
// follows, makes Read return false.
TEST_F(GeometryTest, CorruptCountsFailCleanly)
{
    struct Case
    {
        const char* label;
        std::vector<MemoryArchive::Value> values;
    };
    // Polygon: flag, two attributes, corner count, indices.
    const Case polygonCases[] = {
        {"negative corner count", {false, 0, 0, -1}},
        {"corner count past the data", {false, 0, 0, 2000000000, 1, 2}},
        {"missing index", {false, 0, 0, 3, 1, 2}},
    };
    for (const Case& c : polygonCases)
    {
        SCOPED_TRACE(c.label);
        MemoryArchive archive;
        archive.values() = c.values;
        CQuorinPolygon polygon;
        EXPECT_FALSE(polygon.Read(archive));
    }
    MemoryArchive one;
    // One corner is accepted. The list is still three long, as for every short polygon here, while
    // the corner count stays 1.
    one.values() = {true, 5, 6, 1, 42};
    CQuorinPolygon single;
    ASSERT_TRUE(single.Read(one));
    EXPECT_EQ(single.GetCornerCount(), 1);
    EXPECT_EQ(single.GetIndexCount(), 3);
    EXPECT_EQ(single.GetIndex(0), 42);

    // A storage whose count runs past the data keeps what it had.
    CQuorinBasicVerticesTable storage;
    storage.Add(CQuorin3DVertex(1, 1, 1));
    MemoryArchive vectors;
    // Announces two billion vectors but supplies the numbers for one. The single vector stored
    // earlier must survive the failed read.
    vectors.values() = {2000000000, 1.0, 2.0, 3.0};
    EXPECT_FALSE(storage.Read(vectors));
    EXPECT_EQ(storage.GetCount(), 1);
    vectors.values() = {-2};
    // The read position is left over from the failed attempt above; it has to go back to the start
    // so that -2 is read as the count.
    vectors.rewind();
    EXPECT_FALSE(storage.Read(vectors));
}

// Every write and read of the scene-graph and table classes stops at the first failing call.
TEST_F(GeometryTest, ArchiveFailureAtEveryCallStopsTheOperation)
{
    // Stays in force until the end of the test, so the reads made by the helper all run under the
    // current archive version.
    const CQuorinReadArchiveVersionScope readVersion(kQuorinArchiveVersion);
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh.geometry->UpdateNormals(false);
    // The entities are linked to one another first, so that what gets written includes real
    // references: a geometry, a transform, a child and a placed document.
    CQuorin3DObject* object = CQuorin3DObject::Create(document);
    object->SetGeometry(mesh.geometry);
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    CQuorinSceneNode::SetTransform(transform, object);
    CQuorinTransformNode* child = CQuorinTransformNode::Create(document);
    CQuorinSceneNode::SetParent(child, object);
    CQuorinDocumentInstance* instance = CQuorinDocumentInstance::Create(document);
    instance->SetDocument(CQuorinDocument::Create(true));

    CQuorinEntity* entities[] = {object,
                                 transform,
                                 instance,
                                 mesh.geometry,
                                 mesh.vertices,
                                 mesh.polygons,
                                 mesh.geometry->GetVerticiesNormalsTable()};
    for (CQuorinEntity* entity : entities)
    {
        SCOPED_TRACE(entity->GetName().ToNarrow());
        quorin::test::expectEveryArchiveFailureStops(*entity);
    }
}

} // namespace
