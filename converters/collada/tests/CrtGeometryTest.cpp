/*
 * Feeds small COLLADA documents, put together as strings, to the loader and checks which vertices,
 * primitive groups and messages come out. The helpers supply sources with recognisable values, a
 * test adds primitives that index them, and CrtLoadText turns the text into a scene. OnlyGeometry
 * then has the scene's geometry read, so checks on vertices and groups come after it; one test
 * looks at the DOM straight after loading, before any geometry is read. The two growth tests need
 * no document and fill a CrtGeometry by hand.
 */
#include "CrtTestSupport.h"

#include "converters/collada/rt/CrtDom.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{

// Ten positions whose x is their index, so a vertex tells which position it came from.
std::string Positions()
{
    std::vector<float> values;
    for (int i = 0; i < 10; ++i)
    {
        values.push_back(static_cast<float>(i));
        values.push_back(0.5f + i);
        values.push_back(-static_cast<float>(i));
    }
    // The vertices element v stands between a primitive and the source: a VERTEX input names #v,
    // and v names #pos. Tests that write their own v leave this helper out, or the id would occur
    // twice.
    return CrtFloatSource("pos", values, 3) +
           "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n";
}

std::string Normals()
{
    return CrtFloatSource("nrm", {0, 0, 1, 0, 1, 0, 1, 0, 0}, 3);
}

std::string TexCoords()
{
    return CrtFloatSource("uv", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 2);
}

// The x of every corner of every triangle group, in order.
std::vector<float> TriangleCornerXs(const CrtGeometry& geometry)
{
    // m_indices numbers the geometry's own vertices, not the positions of the source. GetPosition
    // turns each back into a source index, so a test can list the corners as it wrote them in the
    // p element.
    std::vector<float> xs;
    for (const CrtTriangles* group : CrtGroupsOf<CrtTriangles>(geometry))
    {
        for (int index : group->m_indices)
            xs.push_back(geometry.GetPosition(index)[0]);
    }
    return xs;
}

// Reads the scene's geometries and gives back the first, recording a failure if there isn't
// exactly one. EXPECT_EQ is used because ASSERT_EQ can't stand in a function that returns a value.
// The scene owns the geometry, so it has to live as long as the reference is used.
const CrtGeometry& OnlyGeometry(CrtScene& scene)
{
    // Static so that the reference stays valid after the return when the scene has no geometry.
    static CrtGeometry none;
    const std::vector<CrtGeometry*> geometries = CrtReadAllGeometries(scene);
    EXPECT_EQ(geometries.size(), 1u);
    return geometries.empty() ? none : *geometries[0];
}

struct TriangleCase
{
    const char* name;
    std::string meshBody;
    std::vector<float> cornerXs; // positions of the triangles' corners, in order
};

class CrtTriangleCaseTest : public CrtTest
{
};

} // namespace

// A polygon of n corners becomes n - 2 triangles that start at its first corner: 4 5 6 7 gives 4 5
// 6 and 4 6 7. Input that is short, out of range or badly laid out costs the primitives it
// touches, and the rest of the mesh is still read.
TEST_F(CrtTriangleCaseTest, CornersOfEveryPrimitiveKindAndLayout)
{
    const std::string vertex = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
    // In the polylist cut short, the first polygon takes three of the six indices, the second
    // wants four and finds three, so the list ends there. In the polygons case the second p has
    // two corners, the third has five numbers for a stride of 2, and the ph gives no triangle
    // either. The offset 18446744073709551615 is the largest 64-bit unsigned value, so adding one
    // to get a stride would wrap to 0.
    const std::vector<TriangleCase> cases = {
        {"polylist 4 4 with stride 2 becomes four fan triangles",
         Positions() + Normals() + "<polylist count=\"2\">" + vertex +
             "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/><vcount>4 4</vcount>"
             "<p>0 0 1 0 2 0 3 0 4 0 5 0 6 0 7 0</p></polylist>",
         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"a two-corner polygon gives no triangle but its indices are skipped",
         Positions() + "<polylist count=\"2\">" + vertex +
             "<vcount>2 3</vcount><p>0 1 2 3 4</p></polylist>",
         {2, 3, 4}},
        {"a polylist cut short keeps its whole polygons",
         Positions() + "<polylist count=\"2\">" + vertex +
             "<vcount>3 4 5000000000</vcount><p>0 1 2 3 4 5</p></polylist>",
         {0, 1, 2}},
        {"polygons: each p one polygon; too few corners or a broken stride are skipped",
         Positions() + "<polygons count=\"4\">" + vertex +
             "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>"
             "<p>0 0 1 0 2 0 3 0</p><p>4 0 5 0</p><p>6 0 7 0 8</p>"
             "<ph><p>1 0 2 0 3 0</p><h>4 0 5 0 6 0</h></ph></polygons>",
         {0, 1, 2, 0, 2, 3}},
        {"triangles with a position outside the source drop that triangle only",
         Positions() + "<triangles count=\"2\">" + vertex + "<p>0 1 99 3 4 5</p></triangles>",
         {3, 4, 5}},
        {"a p shorter than count x stride yields its whole triangles",
         Positions() + "<triangles count=\"3\">" + vertex + "<p>0 1 2 3 4</p></triangles>",
         {0, 1, 2}},
        {"a huge count over three indices",
         Positions() + "<triangles count=\"2000000000\">" + vertex + "<p>7 8 9</p></triangles>",
         {7, 8, 9}},
        {"an offset near the end of the integers yields no vertex",
         Positions() + "<triangles count=\"1\">" + vertex +
             "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"18446744073709551615\"/>"
             "<p>0 1 2</p></triangles>",
         {}},
    };
    for (const TriangleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto scene = CrtLoadText(CrtMeshDocument(c.meshBody));
        ASSERT_TRUE(scene);
        const CrtGeometry& geometry = OnlyGeometry(*scene);
        EXPECT_THAT(TriangleCornerXs(geometry), ElementsAreArray(c.cornerXs));
        // Every vertex belongs to a triangle: nothing else appends here.
        EXPECT_EQ(geometry.GetVertexCount(), c.cornerXs.size());
        // None of the cases makes more than twelve vertices, so the arrays must keep their first
        // size. This shows that the count of 2000000000 triangles isn't used to reserve room; the
        // three indices present decide.
        EXPECT_EQ(geometry.GetCapacity(), CrtGeometry::kInitialCapacity);
    }
}

// Loading alone rewrites polylists and polygons into triangles elements. Normals() comes after the
// primitives here, so the NORMAL input refers to a source further down the document.
TEST_F(CrtTest, ConditioningLeavesOnlyTrianglesInTheDom)
{
    auto scene = CrtLoadText(
        CrtMeshDocument(Positions() +
                        "<polylist count=\"2\" material=\"red\">"
                        "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                        "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>"
                        "<vcount>4 4</vcount><p>0 0 1 0 2 0 3 0 4 0 5 0 6 0 7 0</p></polylist>"
                        "<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" "
                        "offset=\"0\"/><p>0 1 2</p></polygons>" +
                        Normals()));
    ASSERT_TRUE(scene);
    using namespace ColladaDOM141;
    auto meshes = scene->GetDom()->getDatabase()->typeLookup<domMesh>();
    ASSERT_EQ(meshes.size(), 1u);
    domMesh* mesh = meshes[0];
    EXPECT_EQ(mesh->getPolylist_array().getCount(), 0u);
    EXPECT_EQ(mesh->getPolygons_array().getCount(), 0u);
    ASSERT_EQ(mesh->getTriangles_array().getCount(), 2u);
    // The polygons element is conditioned first, then the polylist.
    domTriangles* fans = mesh->getTriangles_array()[1];
    EXPECT_EQ(fans->getCount(), 4u);
    EXPECT_STREQ(fans->getMaterial(), "red");
    ASSERT_EQ(fans->getInput_array().getCount(), 2u);
    EXPECT_STREQ(fans->getInput_array()[1]->getSemantic(), "NORMAL");
    EXPECT_EQ(fans->getInput_array()[1]->getOffset(), 1u);
    const domListOfUInts& p = fans->getP()->getValue();
    // Four triangles of three corners at two numbers each make 24 values. Corners are copied
    // whole, with their normal index: the first quad gives corners 0, 1, 2 and then 0, 2, 3, each
    // followed by its 0.
    std::vector<domUint> indices(&p[0], &p[0] + p.getCount());
    EXPECT_THAT(indices, ElementsAre(0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 4, 0, 6,
                                     0, 7, 0));
}

TEST_F(CrtTest, InputLayoutRules)
{
    // Offsets 0 and 2 give a stride of 3; the texture coordinate sits at offset 2.
    {
        // The stride is the largest offset plus one. The p splits into (4, 9, 1), (5, 9, 0) and
        // (6, 9, 2): the 9 belongs to no input and is passed over. Vertex 0 therefore has texture
        // index 1, the pair (0.3, 0.4).
        auto scene = CrtLoadText(CrtMeshDocument(
            Positions() + TexCoords() +
            "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
            "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/>"
            "<p>4 9 1 5 9 0 6 9 2</p></triangles>"));
        ASSERT_TRUE(scene);
        const CrtGeometry& g = OnlyGeometry(*scene);
        EXPECT_THAT(TriangleCornerXs(g), ElementsAre(4, 5, 6));
        EXPECT_FLOAT_EQ(g.GetTexCoord(0)[0], 0.3f);
        EXPECT_FLOAT_EQ(g.GetTexCoord(0)[1], 0.4f);
        EXPECT_FLOAT_EQ(g.GetTexCoord(1)[0], 0.1f);
        EXPECT_FLOAT_EQ(g.GetTexCoord(2)[1], 0.6f);
        // The source index is the position index from the p, not the vertex number.
        EXPECT_EQ(g.GetSourceIndex(2), 6);
    }
    // A NORMAL input of the vertices element is indexed by the position index and wins over
    // the primitive's.
    {
        std::vector<float> normals;
        for (int i = 0; i < 10; ++i)
            normals.insert(normals.end(), {0.0f, static_cast<float>(i), 1.0f});
        auto scene = CrtLoadText(CrtMeshDocument(
            CrtFloatSource("pos", std::vector<float>(30, 1.0f), 3) +
            CrtFloatSource("vn", normals, 3) + Normals() +
            "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/>"
            "<input semantic=\"NORMAL\" source=\"#vn\"/></vertices>"
            "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
            "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>"
            "<p>7 0 8 1 9 2</p></triangles>"));
        ASSERT_TRUE(scene);
        const CrtGeometry& g = OnlyGeometry(*scene);
        ASSERT_EQ(g.GetVertexCount(), 3u);
        // The primitive's own normals would give y values 0, 1 and 0 for their indices 0, 1 and 2.
        // Their input still counts towards the stride of 2, otherwise the vertices wouldn't come
        // from 7, 8 and 9.
        EXPECT_FLOAT_EQ(g.GetNormal(0)[1], 7.0f);
        EXPECT_FLOAT_EQ(g.GetNormal(1)[1], 8.0f);
        EXPECT_FLOAT_EQ(g.GetNormal(2)[1], 9.0f);
    }
}

TEST_F(CrtTest, ValuesAreTakenByTheAccessorStride)
{
    // S,T,P texture coordinates and X,Y,Z,W positions: the leading components of each item.
    auto scene = CrtLoadText(CrtMeshDocument(
        CrtFloatSource("pos", {0, 1, 2, 9, 10, 11, 12, 9, 20, 21, 22, 9}, 4) +
        CrtFloatSource("stp", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 3) +
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<input semantic=\"TEXCOORD\" source=\"#stp\" offset=\"0\"/><p>1 2 0</p></triangles>"));
    ASSERT_TRUE(scene);
    const CrtGeometry& g = OnlyGeometry(*scene);
    ASSERT_EQ(g.GetVertexCount(), 3u);
    // Item 1 starts at float 1 x 4 and gives 10, 11, 12; the 9 after it is the fourth component
    // and is left out. A fixed step of three would have read 9, 10, 11.
    EXPECT_THAT(std::vector<float>(g.GetPosition(0), g.GetPosition(0) + 3),
                ElementsAre(10, 11, 12));
    EXPECT_THAT(std::vector<float>(g.GetPosition(1), g.GetPosition(1) + 3),
                ElementsAre(20, 21, 22));
    EXPECT_THAT(std::vector<float>(g.GetTexCoord(0), g.GetTexCoord(0) + 2), ElementsAre(3, 4));
    EXPECT_THAT(std::vector<float>(g.GetTexCoord(1), g.GetTexCoord(1) + 2), ElementsAre(6, 7));
    EXPECT_THAT(std::vector<float>(g.GetTexCoord(2), g.GetTexCoord(2) + 2), ElementsAre(0, 1));
}

// A missing normal or texture value is filled with zeros and the triangle stays, unlike an index
// outside the positions, which drops the triangle.
TEST_F(CrtTest, NormalAndTextureIndicesOutsideTheirSourcesGiveZeros)
{
    // NORMAL and TEXCOORD share offset 1, so vertex 0 has index 99 for both. The network address
    // ends in the fragment uv, which is also the id of the local source; if the fragment alone
    // were looked up, vertex 1 would read (0.3, 0.4).
    auto scene = CrtLoadText(CrtMeshDocument(
        Positions() + Normals() + TexCoords() +
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>"
        "<input semantic=\"TEXCOORD\" source=\"http://127.0.0.1:9/uv.dae#uv\" offset=\"1\"/>"
        "<p>0 99 1 1 2 2</p></triangles>"));
    ASSERT_TRUE(scene);
    const CrtGeometry& g = OnlyGeometry(*scene);
    ASSERT_EQ(g.GetVertexCount(), 3u);
    EXPECT_THAT(std::vector<float>(g.GetNormal(0), g.GetNormal(0) + 3), ElementsAre(0, 0, 0));
    EXPECT_THAT(std::vector<float>(g.GetNormal(1), g.GetNormal(1) + 3), ElementsAre(0, 1, 0));
    // A source named over the network is never fetched: as if there were none.
    EXPECT_THAT(std::vector<float>(g.GetTexCoord(1), g.GetTexCoord(1) + 2), ElementsAre(0, 0));
}

TEST_F(CrtTest, LinesStripsAndFansFillTheVertexArrays)
{
    const std::string vertex = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
    // The lines stand first in the document but are read third, so the vertices are numbered 0 to
    // 3 for the strip, 4 to 7 for the fan, 8 to 11 for the lines and 12 to 14 for the line strip.
    auto scene = CrtLoadText(CrtMeshDocument(
        Positions() + "<lines count=\"2\" material=\"wire\">" + vertex +
        "<p>0 1 2 3</p></lines><tristrips count=\"2\">" + vertex +
        "<p>0 1 2 3</p><p>4 5 99</p></tristrips><trifans count=\"1\">" + vertex +
        "<p>5 6 7 8</p></trifans><linestrips count=\"1\">" + vertex + "<p>9 8 7</p></linestrips>"));
    ASSERT_TRUE(scene);
    const CrtGeometry& g = OnlyGeometry(*scene);
    EXPECT_TRUE(CrtGroupsOf<CrtTriangles>(g).empty());
    ASSERT_EQ(g.m_groups.size(), 4u);
    // Groups in reading order: strips, fans, lines, line strips.
    const auto strips = CrtGroupsOf<CrtTriStrips>(g);
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0]->m_primitives.size(), 1u); // the strip naming position 99 is dropped
    EXPECT_THAT(strips[0]->m_primitives[0], ElementsAre(0, 1, 2, 3));
    const auto fans = CrtGroupsOf<CrtTriFans>(g);
    ASSERT_EQ(fans.size(), 1u);
    EXPECT_THAT(fans[0]->m_primitives[0], ElementsAre(4, 5, 6, 7));
    const auto lines = CrtGroupsOf<CrtLines>(g);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->m_materialSymbol, "wire");
    EXPECT_THAT(lines[0]->m_indices, ElementsAre(8, 9, 10, 11));
    EXPECT_EQ(lines[0]->m_primitiveCount, 2u);
    const auto lineStrips = CrtGroupsOf<CrtLinestrips>(g);
    ASSERT_EQ(lineStrips.size(), 1u);
    EXPECT_THAT(lineStrips[0]->m_primitives[0], ElementsAre(12, 13, 14));
    // 4 + 4 + 4 + 3. The strip 4 5 99 leaves nothing behind, not even vertices for its two valid
    // positions.
    EXPECT_EQ(g.GetVertexCount(), 15u);
    EXPECT_FLOAT_EQ(g.GetPosition(14)[0], 7.0f);
}

// Positions can be lacking in two ways: no VERTEX input on the primitive, or a vertices element
// without a POSITION input. Each has its own message, and in both the geometry itself is still
// made, without groups.
TEST_F(CrtTest, PrimitivesWithoutPositionsGiveNoGroup)
{
    auto noVertex = CrtLoadText(CrtMeshDocument(
        Positions() + Normals() +
        "<triangles count=\"1\"><input semantic=\"NORMAL\" source=\"#nrm\" offset=\"0\"/>"
        "<p>0 1 2</p></triangles>"));
    ASSERT_TRUE(noVertex);
    const CrtGeometry& a = OnlyGeometry(*noVertex);
    EXPECT_TRUE(a.m_groups.empty());
    EXPECT_TRUE(Said("\tCrtScene::Item g has a <triangles> without a VERTEX input, skipped it.\n"));

    auto noPosition = CrtLoadText(CrtMeshDocument(
        Normals() + "<vertices id=\"v\"><input semantic=\"NORMAL\" source=\"#nrm\"/></vertices>"
                    "<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                    "<p>0 1</p></lines>"));
    ASSERT_TRUE(noPosition);
    const CrtGeometry& b = OnlyGeometry(*noPosition);
    EXPECT_TRUE(b.m_groups.empty());
    EXPECT_EQ(b.GetVertexCount(), 0u);
    EXPECT_TRUE(Said("\tCrtScene::Item g has no POSITION source for its <lines>, skipped it.\n"));
}

// Reserve grows when the vertices present plus those wanted reach the capacity, not when they pass
// it. The new size is the smallest multiple of the capacity above that sum.
TEST(CrtGeometryGrowth, GrowsByWholeMultiplesOfTheCapacity)
{
    struct Case
    {
        std::size_t present;
        std::size_t wanted;
        std::size_t capacity;
    };
    // From 1024: 1023 + 1 reaches the capacity and gives 2 x 1024; 3000 gives 3 x 1024; 1023 stays
    // below and changes nothing; 1000 + 5000 gives 6 x 1024.
    const Case cases[] = {{1023, 1, 2048}, {0, 3000, 3072}, {0, 1023, 1024}, {1000, 5000, 6144}};
    for (const Case& c : cases)
    {
        CrtGeometry geometry;
        const float zero[3] = {0, 0, 0};
        const float mark[3] = {1, 2, 3};
        geometry.Reserve(c.present);
        for (std::size_t i = 0; i < c.present; ++i)
            geometry.AppendVertex(i == 0 ? mark : zero, zero, zero, static_cast<int>(i));
        geometry.Reserve(c.wanted);
        EXPECT_EQ(geometry.GetCapacity(), c.capacity) << c.present << " + " << c.wanted;
        if (c.present > 0)
        {
            EXPECT_FLOAT_EQ(geometry.GetPosition(0)[2], 3.0f); // contents kept
        }
    }
}

TEST(CrtGeometryGrowth, ManySmallReservesKeepTheRuleAndTheVertices)
{
    // A polylist of quads asks for room four vertices at a time: the capacity still steps
    // by the rule at each multiple, and every vertex keeps its values as the arrays grow.
    CrtGeometry geometry;
    std::vector<std::size_t> capacities = {geometry.GetCapacity()};
    for (int i = 0; i < 12000; ++i)
    {
        // Room is asked for before each group of four, so an append stays within what was
        // reserved. At vertex 1020 the sum 1020 + 4 reaches 1024 and the capacity goes to 2048.
        if (i % 4 == 0)
            geometry.Reserve(4);
        if (geometry.GetCapacity() != capacities.back())
            capacities.push_back(geometry.GetCapacity());
        const float position[3] = {static_cast<float>(i), 0, 0};
        const float normal[3] = {0, static_cast<float>(i), 0};
        const float texCoord[2] = {0, static_cast<float>(i)};
        EXPECT_EQ(geometry.AppendVertex(position, normal, texCoord, i), i);
    }
    EXPECT_THAT(capacities, ElementsAre(1024u, 2048u, 4096u, 8192u, 16384u));
    ASSERT_EQ(geometry.GetVertexCount(), 12000u);
    for (std::size_t i = 0; i < geometry.GetVertexCount(); i += 997)
    {
        EXPECT_EQ(geometry.GetPosition(i)[0], static_cast<float>(i));
        EXPECT_EQ(geometry.GetNormal(i)[1], static_cast<float>(i));
        EXPECT_EQ(geometry.GetTexCoord(i)[1], static_cast<float>(i));
        EXPECT_EQ(geometry.GetSourceIndex(i), static_cast<int>(i));
    }
}

TEST_F(CrtTest, GeometryNotesAndReadingOnce)
{
    const std::string mesh =
        Positions() +
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<p>0 1 2</p></triangles>";
    const std::string longId(600, 'x');
    auto scene = CrtLoadText(CrtDocument(
        "<library_geometries>"
        "<geometry id=\"cm\"><convex_mesh convex_hull_of=\"#g\"/></geometry>"
        "<geometry id=\"sp\"><spline><source id=\"s\"/><control_vertices/></spline></geometry>"
        "<geometry id=\"ex\"><mesh>" +
        mesh +
        "</mesh><extra><technique profile=\"x\"/></extra></geometry>"
        "<geometry><mesh>" +
        mesh +
        "</mesh></geometry>"
        "<geometry id=\"" +
        longId + "\"><mesh>" + mesh +
        "</mesh></geometry>"
        "</library_geometries>"));
    ASSERT_TRUE(scene);
    using namespace ColladaDOM141;
    // The indices used below rely on document order: cm, sp, ex, the one without an id, the long
    // one.
    auto elements = scene->GetDom()->getDatabase()->typeLookup<domGeometry>();
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(scene->ReadGeometry(elements[0]), nullptr); // convex_mesh only
    EXPECT_TRUE(Said("\tCrtScene::Item cm has an <convex_mesh> which RT doesn't support reading, "
                     "skipped it.\n"));
    EXPECT_EQ(scene->ReadGeometry(elements[1]), nullptr);
    EXPECT_TRUE(Said("\tCrtScene::Item sp has an <spline> which RT doesn't support reading, "
                     "skipped it.\n"));
    CrtGeometry* withExtra = scene->ReadGeometry(elements[2]);
    ASSERT_NE(withExtra, nullptr); // the note does not stop the reading
    EXPECT_TRUE(Said("Add new Geometry ex \n"));
    EXPECT_TRUE(Said("\tCrtScene::Item ex has an <extra> which RT doesn't support reading, "
                     "skipped it.\n"));
    // A second read gives back the first object; it doesn't make another.
    EXPECT_EQ(scene->ReadGeometry(elements[2]), withExtra);
    EXPECT_EQ(scene->ReadGeometry(elements[3]), nullptr); // no id
    CrtGeometry* longOne = scene->ReadGeometry(elements[4]);
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(longOne->m_id, longId);
    // These are ex and the long one. The refused elements and the repeated read leave no entry.
    EXPECT_EQ(scene->m_geometries.size(), 2u);
    EXPECT_EQ(scene->FindGeometry("EX", withExtra->m_documentUri), withExtra);
    EXPECT_EQ(scene->FindGeometry("ex", "file:///elsewhere.dae"), nullptr);
}
