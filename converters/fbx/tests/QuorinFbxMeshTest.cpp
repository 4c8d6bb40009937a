// Meshes and materials of FBX files as 3D objects and OBJ/MTL: Blender and assimp fixtures
// against their makers' own numbers, files by hand, and damaged files.
#include "converters/fbx/QuorinFbxReader.h"
#include "converters/fbx/QuorinFbxReaderState.h"
#include "converters/fbx/tests/FbxReaderTestSupport.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/Quorin3DVertex.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinPolygon.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace
{

using Point = std::array<double, 3>;

using fbxreadertest::DataPath;
using fbxreadertest::FindNode;

// Opens in binary mode so that the bytes arrive unaltered, which the damage test needs. A file
// that cannot be opened gives an empty string rather than an error, so callers have to notice that
// themselves.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Equal as multisets, each coordinate within the tolerance.
void ExpectSamePoints(std::vector<Point> actual, std::vector<Point> expected, double tolerance)
{
    // The sizes must agree before the loop below indexes both lists with one counter. A fatal
    // assertion returns only from this helper, so the calling test goes on after it.
    ASSERT_EQ(actual.size(), expected.size());
    // Sorting on the raw doubles would let rounding noise in x decide the order before y and z are
    // looked at. The key rounds to cells ten tolerances wide: with 1e-5 the cell is 1e-4, so 0.5
    // and 0.500004 both become 5000 and the next coordinate decides.
    auto key = [tolerance](const Point& p)
    {
        return std::array<long long, 3>{std::llround(p[0] / (tolerance * 10)),
                                        std::llround(p[1] / (tolerance * 10)),
                                        std::llround(p[2] / (tolerance * 10))};
    };
    auto order = [&](const Point& a, const Point& b) { return key(a) < key(b); };
    std::sort(actual.begin(), actual.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(actual[i][c], expected[i][c], tolerance) << "point " << i;
}

// An OBJ file as tinyobjloader reads it, used both for our own output and for the reference files.
// Check ok before using the rest, since a failed load may leave the lists empty.
struct Obj
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    bool ok = false;

    // The MTL file is looked up in the OBJ's own folder, which is the path up to and including its
    // last '/'. Without a '/', rfind gives npos, npos + 1 is 0, and the folder is empty. The final
    // false turns triangulation off, so faces stay as the file has them and FaceCount() counts
    // what was really written.
    explicit Obj(const std::string& path)
    {
        std::string warning, error;
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str(),
                              folder.c_str(), false);
    }
    std::size_t FaceCount() const
    {
        std::size_t count = 0;
        for (const auto& shape : shapes)
            count += shape.mesh.num_face_vertices.size();
        return count;
    }
    // One point per face corner, so a position used by three faces appears three times. This makes
    // two files comparable even when they share their vertices differently.
    std::vector<Point> Corners() const
    {
        std::vector<Point> corners;
        for (const auto& shape : shapes)
            for (const auto& index : shape.mesh.indices)
            {
                // The positions lie in one flat list of x, y, z, so vertex 2 starts at element 6.
                const auto v = static_cast<std::size_t>(index.vertex_index) * 3;
                corners.push_back(
                    {attrib.vertices[v], attrib.vertices[v + 1], attrib.vertices[v + 2]});
            }
        return corners;
    }
    // The positions as the file lists them, each once and in file order, whether or not a face
    // uses them.
    std::vector<Point> Positions() const
    {
        std::vector<Point> points;
        for (std::size_t v = 0; v + 2 < attrib.vertices.size(); v += 3)
            points.push_back({attrib.vertices[v], attrib.vertices[v + 1], attrib.vertices[v + 2]});
        return points;
    }
};

class FbxMeshTest : public quorin::test::CoreTest
{
protected:
    // The result is null when the import fails. The reader keeps the document reachable through
    // its state, which is how tests get at it after Convert(), and tests that loop finish with one
    // document before importing the next.
    CQuorinDocument* Import(const std::string& path)
    {
        return m_reader.ImportWithOptions(false, true, CQuorinString(path.c_str()));
    }
    // Imports and writes OBJ/MTL the way QuorinFBXTest does; the OBJ's path.
    std::string Convert(const std::string& path, const std::string& name)
    {
        // The check is not fatal: after a failed import the && keeps the writer away from the null
        // document, and the path is returned all the same. Callers therefore assert Obj::ok on the
        // result before they look at its contents.
        CQuorinDocument* document = Import(path);
        const std::string obj = m_folder.pathOf(name + ".obj");
        CQuorinObjWriter writer(EQuorinObjWriterSetting::FbxCollada);
        EXPECT_TRUE(document && writer.Write(document, CQuorinString(obj.c_str()), nullptr));
        return obj;
    }
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // the path is handed to the reader. A name used again overwrites the earlier file.
    std::string WriteText(const std::string& name, const std::string& text)
    {
        const std::string path = m_folder.pathOf(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so the reader and the folder are
    // shared only within one test, and file names need to be distinct only there.
    CQuorinFbxReader m_reader;
    support::TempFolder m_folder{"fbxmesh-"};
};

// The 3D objects directly below the named node; an imported mesh has one for each material its
// polygons use. A missing node gives an empty list, so callers assert the size before indexing.
std::vector<CQuorin3DObject*> ObjectsOf(CQuorinDocument* document, const std::string& name)
{
    std::vector<CQuorin3DObject*> objects;
    CQuorinSceneNode* node = FindNode(document, name);
    if (!node)
        return objects;
    std::vector<CQuorinSceneNode*> children;
    node->GetChildren(children);
    for (CQuorinSceneNode* child : children)
        if (auto* object = dynamic_cast<CQuorin3DObject*>(child))
            objects.push_back(object);
    return objects;
}

int TriangleCount(const CQuorin3DObject* object)
{
    return object->GetGeometry()->GetPolygonsTable()->GetPolygonsCount();
}

// Serves positions and normals alike, since the geometry keeps both in tables of the same type.
Point VertexOf(const CQuorin3DVectorsTable* table, int index)
{
    const CQuorin3DVertex* v = table->GetVector(index);
    return {v->GetX(), v->GetY(), v->GetZ()};
}

// An object without a material gives "-", which keeps it apart from one whose material has an
// empty name.
std::string MaterialName(const CQuorin3DObject* object)
{
    const CQuorinMaterial* material = object->GetMaterial();
    return material ? material->GetName().ToNarrow() : std::string("-");
}

// The texture's file name, with the '/' separators the writer gives it.
std::string TextureOf(const CQuorin3DObject* object)
{
    const CQuorinMaterial* material = object->GetMaterial();
    std::string name = material
                           ? material->GetGeneralMaterial()->GetTexture(0).GetFilename().ToNarrow()
                           : std::string();
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

TEST_F(FbxMeshTest, BlenderMeshesMatchBlendersEvaluatedCornersMaterialsNormalsAndUVs)
{
    // Our OBJ holds one vertex per polygon corner, where Blender placed it.
    std::vector<Point> blender;
    // Corner counts by object and then by material name, for checking how a mesh was split.
    std::map<std::string, std::map<std::string, int>> cornersByMaterial;
    std::istringstream dump(ReadFile(DataPath("blender/meshes_corners.txt")));
    std::string object, material;
    Point p;
    // Each row is an object name, a material name and three numbers, separated by white space, so
    // the names must not contain spaces. The loop ends at the first row that does not parse; an
    // unreadable dump leaves the list empty and the size comparison below fails.
    while (dump >> object >> material >> p[0] >> p[1] >> p[2])
    {
        blender.push_back(p);
        ++cornersByMaterial[object][material];
    }
    const std::string objPath = Convert(DataPath("blender/meshes.fbx"), "meshes");
    const Obj obj(objPath);
    ASSERT_TRUE(obj.ok);
    ExpectSamePoints(obj.Positions(), blender, 1e-5);
    // Counts the triangles of the whole file; 12 of them are the cube's and 7 the polygons' of
    // Ngons, as checked below.
    EXPECT_EQ(obj.FaceCount(), 37u);

    // Convert() hands back only a path, so the document behind that OBJ is fetched from the
    // reader, which still holds the last import.
    CQuorinDocument* document = m_reader.GetState()->GetDocument();
    // Two objects for the cube's two materials, four vertices per quad, 12 triangles.
    const auto cube = ObjectsOf(document, "Cube");
    ASSERT_EQ(cube.size(), 2u);
    for (const CQuorin3DObject* part : cube)
    {
        const std::string name = MaterialName(part);
        EXPECT_EQ(part->GetGeometry()->GetVerticiesTable()->GetVectorsCount(),
                  cornersByMaterial["Cube"][name]);
        // A quad has four corners and makes two triangles, so twice the triangles equals the
        // corners. This holds only while every polygon of Cube is a quad; a triangle would give 3
        // corners for 1 triangle.
        EXPECT_EQ(TriangleCount(part) * 2, cornersByMaterial["Cube"][name]);
    }
    EXPECT_EQ(TriangleCount(cube[0]) + TriangleCount(cube[1]), 12);
    // A pentagon and a hexagon: 3 + 4 triangles.
    const auto ngons = ObjectsOf(document, "Ngons");
    ASSERT_EQ(ngons.size(), 1u);
    // A polygon of n corners makes n - 2 triangles.
    EXPECT_EQ(TriangleCount(ngons[0]), 7);
    // One scene material for the two meshes that share one.
    const auto shareA = ObjectsOf(document, "ShareA");
    const auto shareB = ObjectsOf(document, "ShareB");
    ASSERT_EQ(shareA.size(), 1u);
    ASSERT_EQ(shareB.size(), 1u);
    // Compares the pointers, so two equal copies of the material would fail here.
    EXPECT_EQ(shareA[0]->GetMaterial(), shareB[0]->GetMaterial());
    EXPECT_EQ(MaterialName(shareA[0]), "Shared");
    // Default, Red, Green, Plain, Painted, Shared.
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeMaterial), 6);
    // The Base Color image, not the normal map or the alpha image.
    const auto textured = ObjectsOf(document, "Textured");
    ASSERT_EQ(textured.size(), 1u);
    const std::string texture = TextureOf(textured[0]);
    // 17 is the length of "textures/base.png"; comparing only the tail leaves the folder in front
    // of it free to differ.
    EXPECT_EQ(texture.substr(texture.size() - 17), "textures/base.png") << texture;

    // Flat normals are the triangles' own; smooth ones agree where corners meet.
    for (const char* name : {"Cube", "Smooth"})
    {
        SCOPED_TRACE(name);
        const bool flat = std::string(name) == "Cube";
        // Lives outside the loop over the parts, so corners that meet across two objects of the
        // same mesh are compared as well, and is started afresh for each mesh.
        std::map<std::array<long long, 3>, Point> normalAt;
        for (const CQuorin3DObject* part : ObjectsOf(document, name))
        {
            const CQuorinGeometry* geometry = part->GetGeometry();
            const auto* vertices = geometry->GetVerticiesTable();
            const auto* normals = geometry->GetVerticiesNormalsTable();
            ASSERT_EQ(normals->GetVectorsCount(), vertices->GetVectorsCount());
            auto* polygons = geometry->GetPolygonsTable();
            for (int t = 0; t < polygons->GetPolygonsCount(); ++t)
            {
                const CQuorinPolygon* triangle = polygons->GetPolygon(t);
                const Point a = VertexOf(vertices, triangle->GetIndex(0));
                const Point b = VertexOf(vertices, triangle->GetIndex(1));
                const Point c = VertexOf(vertices, triangle->GetIndex(2));
                // The cross product of b - a and c - a, whose direction follows the order of the
                // corners: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). A triangle wound the wrong way
                // would thus turn the cosine negative.
                Point n = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                           (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                           (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int k = 0; k < 3; ++k)
                {
                    const int index = triangle->GetIndex(k);
                    const Point corner = VertexOf(normals, index);
                    // Only the triangle's normal is divided by its length. The stored normal is
                    // taken as it is, so a value of 1 in the flat case asks for unit length as
                    // well as the right direction.
                    const double cosine =
                        (corner[0] * n[0] + corner[1] * n[1] + corner[2] * n[2]) / length;
                    if (flat)
                    {
                        EXPECT_NEAR(cosine, 1.0, 1e-5);
                    }
                    else
                    {
                        // 0.99 is an angle of about 8 degrees. Every corner of the smooth mesh has
                        // to lean away from its triangle by more than that, which would fail if
                        // face normals had been put in place of the stored ones.
                        EXPECT_LT(cosine, 0.99);
                    }
                    const Point at = VertexOf(vertices, index);
                    // Corners are separate vertices even where they touch, so they are matched by
                    // place, rounded to a thousandth: 0.5 becomes 500.
                    const std::array<long long, 3> key = {std::llround(at[0] * 1000),
                                                          std::llround(at[1] * 1000),
                                                          std::llround(at[2] * 1000)};
                    // emplace keeps the first normal stored for a place and returns it for every
                    // later corner there, so all of them are compared with that first one. A first
                    // visit compares the normal with itself.
                    const auto seen = normalAt.emplace(key, corner);
                    if (!flat)
                    {
                        for (int c2 = 0; c2 < 3; ++c2)
                            EXPECT_NEAR(seen.first->second[c2], corner[c2], 1e-5);
                    }
                }
            }
        }
    }
    // The script sets each corner's UV from its mesh-space position.
    const CQuorinGeometry* ngonGeometry = ngons[0]->GetGeometry();
    const CQuorinTextureCoordinatesTable* uvs = ngons[0]->GetTextureCoordinatesTable();
    // Five corners of the pentagon and six of the hexagon. Coordinate i belongs to vertex i, which
    // is what lets the loop below use one index for both tables.
    ASSERT_EQ(uvs->GetCoordinatesCount(), 11);
    for (int i = 0; i < 11; ++i)
    {
        const Point at = VertexOf(ngonGeometry->GetVerticiesTable(), i);
        EXPECT_NEAR(uvs->GetCoordinate(i).u, at[0] * 0.25 + 0.5, 1e-6);
        EXPECT_NEAR(uvs->GetCoordinate(i).v, at[1] * 0.25 + 0.5, 1e-6);
    }

    // tinyobjloader reads the materials and the texture back.
    ASSERT_EQ(obj.materials.size(), 6u);
    int textures = 0;
    for (const auto& mtl : obj.materials)
        textures += mtl.diffuse_texname.empty() ? 0 : 1;
    EXPECT_EQ(textures, 1);
    // Texture coordinates are stored in twos and positions in threes, so this asks for as many
    // coordinates as vertices in the whole file, including the meshes without a texture.
    EXPECT_EQ(obj.attrib.texcoords.size() / 2, obj.attrib.vertices.size() / 3);
}

TEST_F(FbxMeshTest, AssimpFixturesKeepPolygonsMaterialsAndTheColourMap)
{
    struct Case
    {
        const char* file;
        std::size_t triangles;
        std::size_t materials; // with the default material
        const char* texture;
    };
    const Case cases[] = {
        {"assimp/two_materials_ascii.fbx", 5, 3, ""},
        {"assimp/two_materials_binary.fbx", 5, 3, ""},
        // map_Kd, map_bump and map_d: the colour map stays the colour map.
        {"assimp/textured_ascii.fbx", 2, 2, "colour.png"},
        {"assimp/textured_binary.fbx", 2, 2, "colour.png"},
    };
    // Gives every conversion its own OBJ name, since all of them go into the one folder of the
    // test.
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Obj obj(Convert(DataPath(c.file), "assimp" + std::to_string(index++)));
        ASSERT_TRUE(obj.ok);
        EXPECT_EQ(obj.FaceCount(), c.triangles);
        ASSERT_EQ(obj.materials.size(), c.materials);
        // Materials without a colour map add nothing to the joined string. Where none has one,
        // rfind gives npos, npos + 1 is 0, and the empty string is compared with the expected "".
        std::string texture;
        for (const auto& mtl : obj.materials)
            texture += mtl.diffuse_texname;
        EXPECT_EQ(texture.substr(texture.rfind('/') + 1), c.texture);
    }
}

TEST_F(FbxMeshTest, TriangleCornersEqualAssimpsOwnConversion)
{
    // assimp's OBJ of each file (Y up): (x, y, z) is our (x, -z, y).
    const std::pair<const char*, const char*> cases[] = {
        {"assimp/two_materials_ascii.fbx", "assimp/two_materials_ascii_ref.obj"},
        {"assimp/textured_ascii.fbx", "assimp/textured_ascii_ref.obj"},
        {"blender/meshes.fbx", "blender/meshes_ref.obj"},
    };
    // Comparing corners also checks how polygons were split: a quad cut from corner 0 to corner 2
    // lists those two twice, while the other diagonal would list 1 and 3 twice.
    int index = 0;
    for (const auto& [fbx, reference] : cases)
    {
        SCOPED_TRACE(fbx);
        const Obj ours(Convert(DataPath(fbx), "ref" + std::to_string(index++)));
        const Obj theirs(DataPath(reference));
        ASSERT_TRUE(ours.ok && theirs.ok);
        std::vector<Point> expected;
        // The point (1, 2, 3) of the reference becomes (1, -3, 2).
        for (const Point& q : theirs.Corners())
            expected.push_back({q[0], -q[2], q[1]});
        ExpectSamePoints(ours.Corners(), expected, 1e-4);
    }
}

TEST_F(FbxMeshTest, Hand61MeshWithControlPointNormalsAndModelTextures)
{
    CQuorinDocument* document = Import(DataPath("hand/mesh61.fbx"));
    ASSERT_NE(document, nullptr);
    const auto objects = ObjectsOf(document, "Panel");
    ASSERT_EQ(objects.size(), 2u);
    // Quad then triangle; each corner carries its control point's normal and its own UV.
    const std::vector<Point> normals = {
        {0, 0, 1}, {0, 0.6, 0.8}, {0.6, 0, 0.8}, {0.8, 0, 0.6}, {0, 0.8, 0.6}};
    // The control points behind each object's corners, in order. The normals are looked up through
    // this list, so the second corner of the triangle is control point 4 with the normal (0, 0.8,
    // 0.6), while the UVs are listed by corner directly.
    const std::vector<std::vector<int>> corners = {{0, 1, 2, 3}, {1, 4, 2}};
    const std::vector<std::vector<std::array<double, 2>>> uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                                                 {{1, 0}, {0.5, 0.5}, {1, 1}}};
    for (std::size_t o = 0; o < 2; ++o)
    {
        const CQuorinGeometry* geometry = objects[o]->GetGeometry();
        const auto& list = corners[o];
        ASSERT_EQ(geometry->GetVerticiesNormalsTable()->GetVectorsCount(),
                  static_cast<int>(list.size()));
        for (std::size_t k = 0; k < list.size(); ++k)
        {
            const Point n = VertexOf(geometry->GetVerticiesNormalsTable(), static_cast<int>(k));
            for (int c = 0; c < 3; ++c)
                EXPECT_DOUBLE_EQ(n[c], normals[static_cast<std::size_t>(list[k])][c]);
            const auto& uv =
                objects[o]->GetTextureCoordinatesTable()->GetCoordinate(static_cast<int>(k));
            EXPECT_DOUBLE_EQ(uv.u, uvs[o][k][0]);
            EXPECT_DOUBLE_EQ(uv.v, uvs[o][k][1]);
        }
    }
    EXPECT_EQ(TriangleCount(objects[0]), 2);
    EXPECT_EQ(TriangleCount(objects[1]), 1);

    // Lambert: colours, alpha 1 + TransparencyFactor, specular untouched; the texture the
    // layer element picks for its polygon. Phong: its specular colour.
    EXPECT_EQ(MaterialName(objects[0]), "Matte");
    const CQuorinBasicGeneralMaterial* matte = objects[0]->GetMaterial()->GetGeneralMaterial();
    EXPECT_DOUBLE_EQ(matte->GetDiffuseColor().GetRed(), 0.8);
    EXPECT_DOUBLE_EQ(matte->GetAmbientColor().GetBlue(), 0.3);
    EXPECT_DOUBLE_EQ(matte->GetEmissionColor().GetRed(), 0.05);
    // With 1 + TransparencyFactor this means a factor of 0.5 in the file, and shows that the sum
    // is not limited to 1.
    EXPECT_DOUBLE_EQ(matte->GetAlpha(), 1.5);
    EXPECT_DOUBLE_EQ(matte->GetSpecularColor().GetRed(), 0.0);
    // Named relative to the file, so completed against its folder.
    EXPECT_EQ(TextureOf(objects[0]), DataPath("hand/stone.png"));
    EXPECT_EQ(MaterialName(objects[1]), "Shiny");
    const CQuorinBasicGeneralMaterial* shiny = objects[1]->GetMaterial()->GetGeneralMaterial();
    EXPECT_DOUBLE_EQ(shiny->GetSpecularColor().GetGreen(), 0.6);
    EXPECT_DOUBLE_EQ(shiny->GetAmbientColor().GetRed(), 0.2); // the default
    // A full Windows name keeps its drive and folder and is not joined to the folder of the FBX
    // file.
    EXPECT_EQ(TextureOf(objects[1]), "C:/maps/wood.png");
}

TEST_F(FbxMeshTest, GeometricOffsetMovesTheGeometryButNotTheChild)
{
    // The turn takes (x, y) to (1 - y, x - 1). So (1,0,0) becomes (2,0,5), then (1,1,5), and after
    // the move (11,1,5). For the child the same point is only raised, to (1,0,1), then turned to
    // (1,0,1) and moved to (11,0,1): it follows the parent's turn and move but not the doubling or
    // the shift by 5.
    const Obj obj(Convert(DataPath("hand/offset74.fbx"), "offset"));
    ASSERT_TRUE(obj.ok);
    // Worked by hand: p -> 2p + (0, 0, 5), turned 90 degrees about z through (1, 0, 0),
    // moved by (10, 0, 0); the child shares the triangle, raised by 1 without the offset.
    ExpectSamePoints(obj.Positions(),
                     {{11, -1, 5}, {11, 1, 5}, {9, -1, 5}, {11, -1, 1}, {11, 0, 1}, {10, -1, 1}},
                     1e-9);
    // The material index names no material of the models.
    CQuorinDocument* document = m_reader.GetState()->GetDocument();
    for (const char* name : {"Moved", "Kid"})
    {
        const auto objects = ObjectsOf(document, name);
        ASSERT_EQ(objects.size(), 1u) << name;
        EXPECT_EQ(objects[0]->GetMaterial(), nullptr);
    }
    // Only the default material is in the document.
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeMaterial), 1);
}

namespace
{

// An ASCII array record with its value count.
std::string Array(const std::string& name, const std::string& values)
{
    // The number of commas plus one, so "0,1,-3" is written as *3; an empty string needs its own
    // case because it would otherwise count as one value.
    const auto count = values.empty() ? 0 : std::count(values.begin(), values.end(), ',') + 1;
    return name + ": *" + std::to_string(count) + " { a: " + values + " }\n";
}

// A text FBX file with one mesh: geometry 100 hangs on model 1, called "M", which hangs on the
// root 0. Materials are m0, m1 and so on with the ids 1000, 1001 and on, connected to the model in
// that order, so index m in a material element means material m.
std::string MeshFile(const std::string& vertices, const std::string& polygons,
                     const std::string& elements, int materials)
{
    std::string objects = " Geometry: 100, \"Geometry::G\", \"Mesh\" {\n  " +
                          Array("Vertices", vertices) + "  " +
                          Array("PolygonVertexIndex", polygons) + elements +
                          " }\n Model: 1, \"Model::M\", \"Mesh\" {\n }\n";
    std::string connections = " C: \"OO\",1,0\n C: \"OO\",100,1\n";
    for (int m = 0; m < materials; ++m)
    {
        objects += " Material: " + std::to_string(1000 + m) + ", \"Material::m" +
                   std::to_string(m) + "\", \"\" {\n  ShadingModel: \"lambert\"\n }\n";
        connections += " C: \"OO\"," + std::to_string(1000 + m) + ",1\n";
    }
    // Tests insert more records by searching for the text "}\nConnections", which closes the
    // objects, and by stepping back two characters from the end, which lands before the brace that
    // closes the connections. Changing the line breaks or the order of the sections here breaks
    // those insertions.
    return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\nObjects: {\n" +
           objects + "}\nConnections: {\n" + connections + "}\n";
}

// The arrays come as finished text, each line with its own indentation and line break, usually
// made with Array().
std::string Element(const std::string& kind, const std::string& mapping,
                    const std::string& reference, const std::string& arrays)
{
    return "  " + kind + ": 0 {\n   MappingInformationType: \"" + mapping +
           "\"\n   ReferenceInformationType: \"" + reference + "\"\n" + arrays + "  }\n";
}

} // namespace

TEST_F(FbxMeshTest, MaterialGroupsReuseObjectsAndGrowBeyond999)
{
    // 1200 triangles with a material each, then the first material again.
    const int count = 1200;
    std::string vertices = "0,0,0,1,0,0,0,1,0";
    std::string polygons, materials;
    // All triangles use the same three control points. A negative entry closes a polygon and
    // stands for -entry - 1, so -3 is control point 2. The loop runs once more than there are
    // materials, and t % count brings that last triangle back to material 0.
    for (int t = 0; t <= count; ++t)
    {
        polygons += std::string(t ? "," : "") + "0,1,-3";
        materials += std::string(t ? "," : "") + std::to_string(t % count);
    }
    const std::string file = MeshFile(vertices, polygons,
                                      Element("LayerElementMaterial", "ByPolygon", "IndexToDirect",
                                              "   " + Array("Materials", materials)),
                                      count);
    CQuorinDocument* document = Import(WriteText("many.fbx", file));
    ASSERT_NE(document, nullptr);
    const auto objects = ObjectsOf(document, "M");
    // The last triangle joins the first object instead of opening a new one, so there are 1200
    // objects for 1201 triangles and the first of them holds two.
    ASSERT_EQ(objects.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(TriangleCount(objects[0]), 2);
    EXPECT_EQ(MaterialName(objects[0]), "m0");
    EXPECT_EQ(MaterialName(objects[count - 1]), "m1199");
    // One more than the file's own materials, for the default material.
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeMaterial), count + 1);
}

// What names nothing is said on standard error, once per mesh, and the rest converts as before.
TEST_F(FbxMeshTest, ElementsThatDoNotCoverTheMeshCountAsAbsent)
{
    const std::string quad = "0,0,0,1,0,0,1,1,0,0,1,0";
    const std::string noUv = "FBX: a mesh names a UV it does not have; its UVs are left out\n";
    // In "0,1,-3,1,-3,-1,0,1,2,3" the entries form a triangle, a line, a point and a quad that
    // ends with the array instead of a negative entry. The first makes one triangle and the last
    // two, which gives the 3 expected below. In "0,-1,2,-4" both polygons have two corners, and
    // the object remains with no triangles.
    const std::string shortPolygons =
        "FBX: a mesh has polygons of fewer than three corners; they make no faces\n";
    // The numbers are what the import should give: entries in the normal and UV tables of the
    // first object, its triangles, and the objects below the node. The warning is the complete
    // text on standard error, so an empty one demands silence.
    struct Case
    {
        const char* what;
        std::string elements;
        std::string polygons;
        int normals;
        int uvs;
        int triangles;
        int objects;
        std::string warning;
        int materials = 0;
    };
    // Nine values are three normals for four corners. 4294967296 is 2^32 and would turn into the
    // valid index 0 if cut to 32 bits. In the good case one normal per polygon and one UV per
    // control point are both spread to four corners. The entry -5 closes its polygon at control
    // point 4, while the quad has only 0 to 3.
    const Case cases[] = {
        {"normals one short",
         Element("LayerElementNormal", "ByPolygonVertex", "Direct",
                 "   " + Array("Normals", "0,0,1,0,0,1,0,0,1")),
         "0,1,2,-4", 0, 0, 2, 1, ""},
        {"normal index out of range",
         Element("LayerElementNormal", "ByVertice", "IndexToDirect",
                 "   " + Array("Normals", "0,0,1") + "   " + Array("NormalsIndex", "0,0,1,0")),
         "0,1,2,-4", 0, 0, 2, 1,
         "FBX: a mesh names a normal it does not have; its normals are left out\n"},
        {"UV index negative",
         Element("LayerElementUV", "ByPolygonVertex", "IndexToDirect",
                 "   " + Array("UV", "0,0,1,1") + "   " + Array("UVIndex", "0,1,-1,0")),
         "0,1,2,-4", 0, 0, 2, 1, noUv},
        {"UV index past 32 bits",
         Element("LayerElementUV", "ByPolygonVertex", "IndexToDirect",
                 "   " + Array("UV", "0,0,1,1") + "   " + Array("UVIndex", "0,1,4294967296,0")),
         "0,1,2,-4", 0, 0, 2, 1, noUv},
        {"good normals and UVs",
         Element("LayerElementNormal", "ByPolygon", "Direct", "   " + Array("Normals", "0,0,1")) +
             Element("LayerElementUV", "ByVertice", "Direct",
                     "   " + Array("UV", "0,0,1,0,1,1,0,1")),
         "0,1,2,-4", 4, 4, 2, 1, ""},
        {"material index out of range",
         Element("LayerElementMaterial", "AllSame", "IndexToDirect",
                 "   " + Array("Materials", "1")),
         "0,1,2,-4", 0, 0, 2, 1,
         "FBX: mesh \"M\" names a material its node does not have; those polygons take the "
         "default material\n",
         1},
        {"corner beyond the control points", "", "0,1,2,-5", 0, 0, 0, 0,
         "FBX: a mesh names a control point it does not have; its polygons are left out\n"},
        {"no closing corner, a line, a point", "", "0,1,-3,1,-3,-1,0,1,2,3", 0, 0, 3, 1,
         shortPolygons},
        {"only polygons of two corners", "", "0,-1,2,-4", 0, 0, 0, 1, shortPolygons},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = WriteText("case" + std::to_string(index++) + ".fbx",
                                           MeshFile(quad, c.polygons, c.elements, c.materials));
        // The capture surrounds the import alone and is ended by the next check, before any fatal
        // assertion could leave the test with standard error still redirected.
        testing::internal::CaptureStderr();
        CQuorinDocument* document = Import(file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        ASSERT_NE(document, nullptr);
        const auto objects = ObjectsOf(document, "M");
        ASSERT_EQ(objects.size(), static_cast<std::size_t>(c.objects));
        // A mesh whose polygons were left out has no object to look into.
        if (objects.empty())
            continue;
        EXPECT_EQ(objects[0]->GetGeometry()->GetVerticiesNormalsTable()->GetVectorsCount(),
                  c.normals);
        EXPECT_EQ(objects[0]->GetTextureCoordinatesTable()->GetCoordinatesCount(), c.uvs);
        EXPECT_EQ(TriangleCount(objects[0]), c.triangles);
        // What the element names outside the node's materials takes the default material.
        if (c.materials > 0)
        {
            EXPECT_EQ(objects[0]->GetMaterial(), nullptr);
        }
    }
}

TEST_F(FbxMeshTest, DamagedMeshFilesFailCleanly)
{
    for (const char* fixture : {"blender/meshes.fbx", "hand/mesh61.fbx", "hand/offset74.fbx"})
    {
        SCOPED_TRACE(fixture);
        const std::string bytes = ReadFile(DataPath(fixture));
        ASSERT_FALSE(bytes.empty());
        // Step 4 of a file of 1600 bytes damages it at byte 400. Leaving out 0 and 16 avoids the
        // empty file and the undamaged one.
        for (int step = 1; step < 16; ++step)
        {
            // Cut short, and with a run of bytes overwritten.
            const std::size_t at = bytes.size() * static_cast<std::size_t>(step) / 16;
            std::string cut = bytes.substr(0, at);
            std::string flipped = bytes;
            // Exclusive or with a nonzero value changes every byte it touches, so the run of up to
            // eight bytes always differs from the original.
            for (std::size_t i = at; i < std::min(bytes.size(), at + 8); ++i)
                flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
            for (const std::string* damaged : {&cut, &flipped})
            {
                CQuorinDocument* document = Import(WriteText("damaged.fbx", *damaged));
                // Either outcome is accepted, a null document or one built from what could be
                // read. In the second case the writer runs too, because a damaged mesh may only
                // cause trouble when its tables are walked; its result is not checked.
                if (document)
                {
                    CQuorinObjWriter writer(EQuorinObjWriterSetting::FbxCollada);
                    writer.Write(document, CQuorinString(m_folder.pathOf("damaged.obj").c_str()),
                                 nullptr);
                }
            }
        }
    }
}

// Files come from other machines: the stored absolute name is taken only when it exists here,
// else the relative name beside the FBX file when that exists, else the absolute name; a
// relative name is completed against the FBX file's folder, never the working folder.
TEST_F(FbxMeshTest, TextureFileIsTheAbsoluteNameElseTheRelativeOneBesideTheFile)
{
    // A second folder, so that an absolute name can point to a file that does not lie beside the
    // FBX file.
    const support::TempFolder elsewhere("fbxtex-");
    const std::string beside = m_folder.path() + "/";
    struct Case
    {
        const char* what;
        std::string fileName;
        std::string relativeName;
        std::vector<std::string> existing; // made before the import
        std::string expected;
    };
    // The cases share both folders and files stay once made, so a name that must be missing may
    // not be created by another case: nothing here makes gone.png, d.png or e.png. A relative
    // FileName is not treated as absolute, hence e.png is completed even though it does not exist,
    // and a folder called "maps" does not count as an existing texture file.
    const Case cases[] = {
        {"absolute name exists",
         elsewhere.pathOf("a.png"),
         "maps\\a.png",
         {elsewhere.pathOf("a.png"), beside + "maps/a.png"},
         elsewhere.pathOf("a.png")},
        {"absolute name dangles",
         elsewhere.pathOf("gone.png"),
         "maps\\b.png",
         {beside + "maps/b.png"},
         beside + "maps/b.png"},
        {"Windows name dangles",
         "C:\\maps\\c.png",
         "maps/c.png",
         {beside + "maps/c.png"},
         beside + "maps/c.png"},
        {"neither exists", "C:\\maps\\d.png", "maps\\d.png", {}, "C:/maps/d.png"},
        {"relative names only", "e.png", "e.png", {}, beside + "e.png"},
        {"relative one is a folder",
         elsewhere.pathOf("gone.png"),
         "maps",
         {},
         elsewhere.pathOf("gone.png")},
        {"no absolute name", "", "f.png", {beside + "f.png"}, beside + "f.png"},
    };
    // Must come before the loop, since opening a stream does not create folders, and the case
    // whose relative name is a folder needs it to be there.
    std::filesystem::create_directories(beside + "maps");
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const std::string& file : c.existing)
            std::ofstream(file, std::ios::binary) << "image";
        std::string file = MeshFile("0,0,0,1,0,0,0,1,0", "0,1,-3",
                                    Element("LayerElementMaterial", "AllSame", "IndexToDirect",
                                            "   " + Array("Materials", "0")),
                                    1);
        file.insert(file.find("}\nConnections"),
                    " Texture: 301, \"Texture::t\", \"\" {\n  FileName: \"" + c.fileName +
                        "\"\n  RelativeFilename: \"" + c.relativeName + "\"\n }\n");
        // Connects the texture to the DiffuseColor property of material 1000. The size is taken
        // after the first insertion, so the position is still just before the last brace.
        file.insert(file.size() - 2, " C: \"OP\",301,1000,\"DiffuseColor\"\n");
        CQuorinDocument* document =
            Import(WriteText("named" + std::to_string(index++) + ".fbx", file));
        ASSERT_NE(document, nullptr);
        const auto objects = ObjectsOf(document, "M");
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(TextureOf(objects[0]), c.expected);
    }
}

TEST_F(FbxMeshTest, ColourMapIsTheDiffuseTextureElseBumpElseTransparentColour)
{
    // Textures 301 "d.png", 302 "b.png", 303 "t.png", 304 "l1.png", 305 "l2.png"; 400 is a
    // layered texture of 304 and 305.
    struct Case
    {
        const char* what;
        std::string connections;
        const char* texture;
    };
    // The first two cases connect the textures in the reverse of the expected preference, so
    // taking the first connection would fail. In the layered case the plain texture is connected
    // first, yet the layered one is preferred and its first layer supplies the name.
    const Case cases[] = {
        {"all three",
         " C: \"OP\",303,1000,\"TransparentColor\"\n C: \"OP\",302,1000,\"Bump\"\n"
         " C: \"OP\",301,1000,\"DiffuseColor\"\n",
         "d.png"},
        {"bump and transparent colour",
         " C: \"OP\",303,1000,\"TransparentColor\"\n C: \"OP\",302,1000,\"Bump\"\n", "b.png"},
        {"transparent colour", " C: \"OP\",303,1000,\"TransparentColor\"\n", "t.png"},
        {"other properties only", " C: \"OP\",301,1000,\"NormalMap\"\n", ""},
        {"layered first",
         " C: \"OP\",301,1000,\"DiffuseColor\"\n C: \"OP\",400,1000,\"DiffuseColor\"\n"
         " C: \"OO\",304,400\n C: \"OO\",305,400\n",
         "l1.png"},
    };
    std::string textures;
    const char* names[] = {"d", "b", "t", "l1", "l2"};
    // Every case gets all five textures, with 301 + i for names[i], so 304 is "l1". Only the
    // connections differ between cases.
    for (int i = 0; i < 5; ++i)
        textures += " Texture: " + std::to_string(301 + i) + ", \"Texture::" + names[i] +
                    "\", \"\" {\n  FileName: \"" + names[i] + ".png\"\n }\n";
    textures += " LayeredTexture: 400, \"LayeredTexture::stack\", \"\" {\n }\n";
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string file = MeshFile("0,0,0,1,0,0,0,1,0", "0,1,-3",
                                    Element("LayerElementMaterial", "AllSame", "IndexToDirect",
                                            "   " + Array("Materials", "0")),
                                    1);
        file.insert(file.find("}\nConnections"), textures);
        file.insert(file.size() - 2, c.connections);
        CQuorinDocument* document =
            Import(WriteText("textures" + std::to_string(index++) + ".fbx", file));
        ASSERT_NE(document, nullptr);
        const auto objects = ObjectsOf(document, "M");
        ASSERT_EQ(objects.size(), 1u);
        // The texture files are never created, so the expected name is the bare FileName completed
        // against the folder of the FBX file; an empty entry expects no texture at all.
        EXPECT_EQ(TextureOf(objects[0]), *c.texture ? m_folder.pathOf(c.texture) : "");
    }
}
