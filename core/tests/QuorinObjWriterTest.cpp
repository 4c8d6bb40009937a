/*
 * Writes scenes with CQuorinObjWriter into a temporary folder and compares the OBJ, MTL and log
 * files found there with golden files, literal text or what tinyobjloader reads back.
 * ObjWriterTest supplies the folder, the path helper and the richer scene; a test fills the
 * inherited document, calls Write and then reads the results by name. ObjWriterBlocksTest adds a
 * large generated scene whose plain description in parts feeds both the document and expectedObj,
 * so the expected text is put together without the writer. Tests of writes that run out of room
 * fork a child with a file size limit, and the parent inspects what is left on disk. Capturing
 * standard error and changing the working folder affect the whole process, so both are undone
 * within the test that does them.
 */
#include "core/QuorinObjWriter.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/SceneBuilder.h"
#include "support/NumberText.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace quorin::test;

using support::test::read_text;

std::string golden(const std::string& name)
{
    std::string text = read_text(support::test::data_path("writer/" + name));
    // An empty golden text is reported under its own name, so that it cannot quietly match an
    // output that is empty too. The check is not fatal: the caller still gets the text and makes
    // its comparison.
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

bool exists(const std::string& path)
{
    // stat follows links and accepts folders, so this answers whether the path leads to anything,
    // not whether it is a regular file. A link whose target is gone counts as absent.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

class ObjWriterTest : public quorin::test::CoreDocumentTest
{
protected:
    // Joins the name to the fixture's folder as plain bytes and creates nothing. Tests that pass a
    // name with a folder in it, such as "out/scene.obj", have to make that folder first, unless
    // its absence is the point.
    std::string path(const std::string& name) const { return folder.path() + "/" + name; }

    // An OBJ file of the folder as tinyobjloader reads it, polygons kept.
    struct LoadedObj
    {
        // Starts as false and takes the result of LoadObj. Tests assert it before they look at the
        // vectors, and print error when it is false.
        bool ok = false;
        std::string error;
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
    };
    LoadedObj loadObj(const std::string& name) const
    {
        LoadedObj loaded;
        std::string warning;
        // The MTL file named by the mtllib line is looked up in the fixture's folder. The final
        // false turns triangulation off, so that a quad comes back with its four corners and the
        // face counts match the faces written. The warning text is dropped; a test sees the error
        // text alone.
        loaded.ok = tinyobj::LoadObj(&loaded.attrib, &loaded.shapes, &loaded.materials, &warning,
                                     &loaded.error, path(name).c_str(),
                                     (folder.path() + "/").c_str(), false);
        return loaded;
    }

    // The richer scene of the hand-written files (see tests/data/writer/README.md).
    void buildRicherScene()
    {
        // The golden files go with a document of this identifier, so a fixture that hands out
        // another one is reported here, before any file is compared.
        ASSERT_EQ(document->GetUUID().ToString(),
                  CQuorinString(L"00000000-0000-4000-8000-000000000002"));
        auto material = [&](const wchar_t* name)
        {
            CQuorinMaterial* m = CQuorinMaterial::Create(document);
            m->SetName(CQuorinString(name));
            return m;
        };
        // The names are chosen to collide or to need changing: two equal ones, one with a colon,
        // two empty ones, and one with a Latin-1 letter, a character beyond Latin-1 and a tab.
        // TinyObjLoaderReadsTheRicherScene lists what they turn into, for example "a:b" into "a_b"
        // and the second "Steel" into "Steel_2".
        CQuorinMaterial* steel = material(L"Steel");
        CQuorinMaterial* steel2 = material(L"Steel");
        CQuorinMaterial* colon = material(L"a:b");
        CQuorinMaterial* empty1 = material(L"");
        CQuorinMaterial* empty2 = material(L"");
        CQuorinMaterial* special = material(L"caf\u00e9\u6728\tx");
        // Used by the hidden object alone. It must not turn up among the materials written, unlike
        // those of the visible objects that merely have nothing to draw.
        CQuorinMaterial* hidden = material(L"hidden");

        CQuorinBasicGeneralMaterial* g = steel->GetGeneralMaterial();
        g->SetDiffuseColor(1, 0.5, 0.25, 1);
        g->SetAmbientColor(0.1, 0.1, 0.1, 1);
        // The three values fall on different sides of the switch between plain and exponent
        // notation at six significant digits: 0.00001 becomes 1e-05, 123456.7 is rounded to 123457
        // and 1e6 becomes 1e+06.
        g->SetSpecularColor(0.00001, 123456.7, 1e6, 1);
        g->SetAlpha(0.5);
        g->SetTextureFilename(CQuorinString(L"wood.png"), 0);
        // The base folder is joined in front of the file name, which gives "/tex/wood.png". The
        // stone texture below has no base folder and keeps its relative path as it is.
        g->GetTexture(0).SetBaseFolder(CQuorinString(L"/tex/"));
        steel2->GetGeneralMaterial()->SetTextureFilename(CQuorinString(L"sub/dir/stone.jpg"), 0);
        colon->GetGeneralMaterial()->SetDiffuseColor(0, 0, 1, 1);

        CQuorinTransformNode* root = CQuorinTransformNode::Create(document);
        // One vertices table (index 0 unused) shared by the quad and the triangles.
        CQuorinGeometry* quad = makeGeometry(
            document,
            {{5, 5, 5}, {0.00001, 0.0001, 0}, {1e6, 0, -0.5}, {123456.7, 1, 0}, {-0.5, 1, 0}},
            {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{1, 2, 3, 4}});
        // Has its own polygons but the very tables of the quad. Sharing saves no lines in the
        // file: its four used vertices are written again for its own object, with that object's
        // placement applied.
        CQuorinGeometry* triangles = CQuorinGeometry::Create(document);
        triangles->SetVerticiesTable(quad->GetVerticiesTable());
        triangles->SetVerticiesNormalsTable(quad->GetVerticiesNormalsTable());
        CQuorinPolygonsTable* trianglePolygons = CQuorinPolygonsTable::Create(document);
        // Adding by index relies on the shared table: 1, 2, 3 and 4 are the quad's corners. This
        // first triangle agrees with the normals pointing to +z and keeps its order, while the
        // second is written reversed, as 1, 3, 4.
        trianglePolygons->AddTriangle(1, 2, 3, 0, 0, 0);
        trianglePolygons->AddTriangle(4, 3, 1, 0, 0, 0); // winds against its normal
        triangles->SetPolygonsTable(trianglePolygons);
        CQuorinGeometry* small = makeGeometry(document, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
                                              {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}, {{0, 1, 2}});
        // Its polygon refers to vertices that do not exist. Objects that use it give no vertices
        // and no faces, yet the materials they carry still have to appear in the MTL file.
        CQuorinGeometry* noPositions = makeGeometry(document, {}, {}, {{0, 1, 2}});

        CQuorin3DObject* a = makeObject(document, root, quad, steel);
        // Runs parallel to the vertices table, so its first pair (9, 9) belongs to the unused
        // vertex 0 and must be left out with it. Four pairs remain.
        CQuorinTextureCoordinatesTable* uv = CQuorinTextureCoordinatesTable::Create(document);
        for (auto [u, v] : {std::pair{9.0, 9.0}, {0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
            uv->AddCoordinate(u, v);
        a->SetTextureCoordinatesTable(uv);
        CQuorin3DObject* b = makeObject(document, root, triangles, steel2);
        // The move by 10 makes the vertices of this object differ from the quad's although both
        // read one table, which shows that the placement is applied per object.
        place(document, b, translation(10, 0, 0));
        makeObject(document, root, quad, hidden)->SetHidden(true);
        makeObject(document, root, small, colon);
        // The same geometry once more, now without a material, so that the file has to fall back
        // on the default one.
        makeObject(document, root, small, nullptr);
        makeObject(document, root, noPositions, empty1);
        makeObject(document, root, noPositions, empty2);
        makeObject(document, root, noPositions, special);
    }

    // GoogleTest makes a new fixture object for each test, so each test has a folder of its own
    // and cannot see files that another one wrote.
    support::TempFolder folder;
};

TEST_F(ObjWriterTest, OneTriangleMatchesTheHandWrittenFiles)
{
    // No normals are given here, so those in the golden file come from the triangle itself.
    makeObject(document, nullptr,
               makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}), nullptr);
    CQuorinObjWriter writer;
    // The path has no extension. The writer adds ".obj" to the file and ".mtl" to its companion,
    // while GetOutputPath still returns the path as it was given.
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("triangle").c_str()), nullptr));
    EXPECT_EQ(writer.GetOutputPath(), CQuorinString(path("triangle").c_str()));
    EXPECT_EQ(read_text(path("triangle.obj")), golden("triangle.obj"));
    EXPECT_EQ(read_text(path("triangle.mtl")), golden("default_material.mtl"));

    // A root transform places the whole document.
    CQuorinTransform* root = CQuorinTransform::Create(document);
    root->SetMatrix(translation(0, 0, 2));
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("placed.obj").c_str()), root));
    // The text searched for runs from the second position line to the first normal line. It shows
    // in one go that z has moved from 0 to 2 and that the translation has left the normal at 0 0
    // 1.
    EXPECT_NE(read_text(path("placed.obj")).find("\r\nv 1 0 2\r\nv 0 1 2\r\nvn 0 0 1\r\n"),
              std::string::npos);
}

TEST_F(ObjWriterTest, DocumentWithoutVisibleObjectsWritesHeaderAndDefaultMaterial)
{
    CQuorinGeometry* triangle =
        makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}});
    CQuorinTransformNode* hiddenGroup = CQuorinTransformNode::Create(document);
    // The object below is not hidden itself; it must be left out because its group is. Its
    // material must go with it, since the MTL file is expected to hold the default material alone.
    hiddenGroup->SetHidden(true);
    makeObject(document, hiddenGroup, triangle, CQuorinMaterial::Create(document));
    // The second way to be invisible: a deleted object that still belongs to the document.
    makeObject(document, nullptr, triangle, nullptr)->SetDeleted(true);

    CQuorinObjWriter writer;
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("empty.obj").c_str()), nullptr));
    EXPECT_EQ(read_text(path("empty.obj")), golden("empty.obj"));
    // This is the golden file of the one-triangle test too, so the default material is the same
    // whether or not a face uses it.
    EXPECT_EQ(read_text(path("empty.mtl")), golden("default_material.mtl"));
}

TEST_F(ObjWriterTest, RicherSceneInEverySetting)
{
    buildRicherScene();
    struct Case
    {
        EQuorinObjWriterSetting setting;
        const char* obj;
        const char* mtl;
    };
    // SketchUp and FbxCollada must give the same two files. Rhino shares their OBJ text and
    // differs in the MTL file alone, so a change to one of these golden files touches more than
    // one setting.
    const Case cases[] = {
        {EQuorinObjWriterSetting::SolidWorks, "scene_unique.obj", "scene_unique.mtl"},
        {EQuorinObjWriterSetting::SketchUp, "scene_reference.obj", "scene_reference.mtl"},
        {EQuorinObjWriterSetting::FbxCollada, "scene_reference.obj", "scene_reference.mtl"},
        {EQuorinObjWriterSetting::Rhino, "scene_reference.obj", "scene_rhino.mtl"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.obj + std::string(" ") + c.mtl);
        CQuorinObjWriter writer(c.setting);
        // The output name stays the same in each round because the mtllib line inside the OBJ text
        // depends on it. Each round thus also replaces the files of the one before.
        ASSERT_TRUE(writer.Write(document, CQuorinString(path("scene.obj").c_str()), nullptr));
        EXPECT_EQ(read_text(path("scene.obj")), golden(c.obj));
        EXPECT_EQ(read_text(path("scene.mtl")), golden(c.mtl));
    }
}

// A parser that no one here wrote reads the richer scene as we meant it.
TEST_F(ObjWriterTest, TinyObjLoaderReadsTheRicherScene)
{
    buildRicherScene();
    CQuorinObjWriter writer;
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("scene.obj").c_str()), nullptr));

    const LoadedObj loaded = loadObj("scene.obj");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const tinyobj::attrib_t& attrib = loaded.attrib;
    const std::vector<tinyobj::shape_t>& shapes = loaded.shapes;
    const std::vector<tinyobj::material_t>& materials = loaded.materials;
    // The quad gives 4 vertices, the two triangles 4 and the small triangle 3 for each of its two
    // objects, which makes 14. The hidden object and the ones without positions add none. The
    // normals match in number, and the quad alone has texture coordinates.
    EXPECT_EQ(attrib.vertices.size(), 14u * 3);
    EXPECT_EQ(attrib.normals.size(), 14u * 3);
    EXPECT_EQ(attrib.texcoords.size(), 4u * 2);
    EXPECT_FLOAT_EQ(attrib.vertices[1 * 3], 1e6f);
    // Vertex 4 is the first one of the moved object: 0.00001 + 10, which six significant digits
    // turn into 10.
    EXPECT_FLOAT_EQ(attrib.vertices[4 * 3], 10.0f);

    std::vector<std::string> names;
    for (const tinyobj::material_t& m : materials)
        names.push_back(m.name);
    // The default material comes first, at index 0, and the others follow in the order in which
    // the objects use them. An empty name becomes "material". In the last name the accented letter
    // stays as its Latin-1 byte, the character beyond Latin-1 becomes '?' and the tab '_'.
    EXPECT_EQ(names, (std::vector<std::string>{"Material__0", "Steel", "Steel_2", "a_b", "material",
                                               "material_2", "caf\xe9?_x"}));
    EXPECT_EQ(materials[1].diffuse_texname, "/tex/wood.png");
    EXPECT_FLOAT_EQ(materials[1].dissolve, 0.5f);
    EXPECT_EQ(materials[2].diffuse_texname, "sub/dir/stone.jpg");

    int faces = 0;
    // The shapes are joined into flat lists, so the expectations below do not depend on how
    // tinyobjloader divides the file into shapes.
    std::vector<int> corners, positions, normals, textures, materialIds;
    for (const tinyobj::shape_t& shape : shapes)
    {
        for (unsigned char n : shape.mesh.num_face_vertices)
            corners.push_back(n);
        for (const tinyobj::index_t& index : shape.mesh.indices)
        {
            positions.push_back(index.vertex_index);
            normals.push_back(index.normal_index);
            textures.push_back(index.texcoord_index);
        }
        materialIds.insert(materialIds.end(), shape.mesh.material_ids.begin(),
                           shape.mesh.material_ids.end());
        faces += static_cast<int>(shape.mesh.num_face_vertices.size());
    }
    EXPECT_EQ(faces, 5);
    EXPECT_EQ(corners, (std::vector<int>{4, 3, 3, 3, 3}));
    // tinyobjloader counts from 0. The first four are the quad, then 4 5 6 and 4 6 7 are the two
    // triangles. The second of them was given as corners 4, 3, 1, which would read 7 6 4, and has
    // been turned round to agree with its normals.
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(normals, positions);
    // The loader gives -1 for a corner without a texture coordinate, so the objects after the quad
    // must have been written with the part between the slashes empty.
    EXPECT_EQ(textures,
              (std::vector<int>{0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // One material index per face: Steel for the quad, Steel_2 for both triangles, a_b, and 0 for
    // the object that has no material.
    EXPECT_EQ(materialIds, (std::vector<int>{1, 2, 2, 3, 0}));
}

// Both sides of a double-sided sheet survive: the normals of opposite faces cancel at the
// vertices they share (or at vertices welded for being alike), and each face must still be
// written with its own winding, here read back by tinyobjloader. The placed sheet checks that
// such a normal stays zero through the placement.
TEST_F(ObjWriterTest, BothSidesOfADoubleSidedSheetKeepTheirWinding)
{
    struct Case
    {
        const char* name;
        bool separateVertices;
        bool placed;
    };
    // Vertices 4 to 7 of the separate form repeat the places of 0 to 3, so the back faces share no
    // index with the front ones. The normals must cancel all the same.
    const Case cases[] = {
        {"shared vertices", false, false},
        {"separate vertices", true, false},
        {"separate vertices, placed", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps the sheet of the round before out of the file, so
        // that exactly one shape with twelve corners can be expected.
        document = CQuorinDocument::Create(true);
        // Front faces wind counter-clockwise seen from +z, back faces clockwise.
        CQuorinGeometry* sheet =
            c.separateVertices
                ? makeGeometry(document,
                               {{0, 0, 0},
                                {1, 0, 0},
                                {1, 1, 0},
                                {0, 1, 0},
                                {0, 0, 0},
                                {1, 0, 0},
                                {1, 1, 0},
                                {0, 1, 0}},
                               {}, {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}})
                : makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {},
                               {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}});
        CQuorin3DObject* object = makeObject(document, nullptr, sheet, nullptr);
        if (c.placed)
            place(document, object, translation(5, 0, 0));
        CQuorinObjWriter writer;
        ASSERT_TRUE(writer.Write(document, CQuorinString(path("sheet.obj").c_str()), nullptr));

        const LoadedObj loaded = loadObj("sheet.obj");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        const tinyobj::attrib_t& attrib = loaded.attrib;
        const std::vector<tinyobj::shape_t>& shapes = loaded.shapes;
        ASSERT_EQ(shapes.size(), 1u);
        const std::vector<tinyobj::index_t>& indices = shapes[0].mesh.indices;
        ASSERT_EQ(indices.size(), 12u);
        // The z of each face's winding normal, in face order.
        std::vector<int> windings;
        for (std::size_t f = 0; f < 4; ++f)
        {
            // Reads one coordinate of a corner of face f. The stride of 3 works because this sheet
            // is made of triangles; the check for 12 indices above keeps the last access, 3 * 3 +
            // 2 = 11, within range.
            auto at = [&](std::size_t corner, int axis)
            {
                return attrib.vertices[static_cast<std::size_t>(
                    indices[3 * f + corner].vertex_index * 3 + axis)];
            };
            const float ux = at(1, 0) - at(0, 0), uy = at(1, 1) - at(0, 1);
            const float vx = at(2, 0) - at(0, 0), vy = at(2, 1) - at(0, 1);
            // The z part of the cross product of two edges from the first corner. For the front
            // face 0, 1, 2 the edges are (1, 0) and (1, 1), giving 1 * 1 - 0 * 1 = 1; for the back
            // face 0, 2, 1 they are (1, 1) and (1, 0), giving -1.
            windings.push_back(ux * vy - uy * vx > 0 ? 1 : -1);
        }
        EXPECT_EQ(windings, (std::vector<int>{1, 1, -1, -1}));
        // The winding check is meaningful only while the normals are exactly zero. With any
        // direction left in them, the writer could have turned faces to follow it.
        for (float n : attrib.normals)
            EXPECT_EQ(n, 0.0f);
    }
}

// A sheared and moved object after a plain one: its normals follow the inverse transpose (the
// plane x = 0 sheared by x += y becomes x - y = 0), a translation never flips them, and its
// sparse used indices 1, 3, 5 are renumbered after the first object's three vertices.
TEST_F(ObjWriterTest, PlacedNormalsAndSparseIndices)
{
    makeObject(document, nullptr,
               makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}), nullptr);
    CQuorin3DObject* sheared = makeObject(
        document, nullptr,
        makeGeometry(document, {{9, 9, 9}, {0, 1, 0}, {9, 9, 9}, {0, 0, 1}, {9, 9, 9}, {0, 0, 0}},
                     {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
                     {{5, 1, 3}}),
        nullptr);
    // The matrix is given row by row, so the first row means x' = x + y + 3. Vertex 1 at (0, 1, 0)
    // lands on (4, 1, 0), vertex 3 on (3, 0, 1) and vertex 5 on (3, 0, 0).
    place(document, sheared, CQuorinMatrix(1, 1, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    CQuorinObjWriter writer;
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("placed.obj").c_str()), nullptr));
    // Positions are written in the order of their index, not in the order the face names them: 1,
    // 3, 5 become 4, 5, 6, so the face 5, 1, 3 reads 6, 4, 5. The vertices at 9 9 9 leave no line.
    // Each object gets its own usemtl line, even when the material has not changed.
    EXPECT_EQ(read_text(path("placed.obj")),
              "# Generated By Quorin Studio\r\n"
              "mtllib placed.mtl\r\n"
              "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n"
              "v 4 1 0\r\nv 3 0 1\r\nv 3 0 0\r\n"
              "vn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\n"
              "vn 0.707107 -0.707107 0\r\nvn 0.707107 -0.707107 0\r\n"
              "vn 0.707107 -0.707107 0\r\n"
              "\r\nusemtl Material__0\r\nf 1//1 2//2 3//3 \r\n"
              "\r\nusemtl Material__0\r\nf 6//6 4//4 5//5 \r\n");
}

TEST_F(ObjWriterTest, OutputAndMaterialLibraryNames)
{
    makeObject(document, nullptr,
               makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}), nullptr);
    // The dot in the folder's name must not be taken for the start of an extension:
    // "my.folder/out" still needs ".obj" added.
    std::filesystem::create_directory(path("my.folder"));
    struct Case
    {
        std::string given;
        std::string obj;
        std::string mtl;
    };
    // An extension that is already there is kept, even ".dat", and is replaced for the MTL file
    // alone. The last name mixes a UTF-8 letter with the single byte e9, which is not valid UTF-8,
    // and its bytes have to come through unchanged.
    const Case cases[] = {
        {path("my.folder/out"), path("my.folder/out.obj"), path("my.folder/out.mtl")},
        {path("my.folder/out.dat"), path("my.folder/out.dat"), path("my.folder/out.mtl")},
        {path("my.folder/\xc3\xa9t\xe9.obj"), path("my.folder/\xc3\xa9t\xe9.obj"),
         path("my.folder/\xc3\xa9t\xe9.mtl")},
    };
    for (const Case& c : cases)
    {
        CQuorinObjWriter writer;
        ASSERT_TRUE(writer.Write(document, CQuorinString(c.given.c_str()), nullptr)) << c.given;
        const std::string obj = read_text(c.obj);
        const std::string mtlName = std::filesystem::path(c.mtl).filename().string();
        // Compares everything before the first position line. The mtllib line must carry the bare
        // file name without its folder, so that the pair can be moved together.
        EXPECT_EQ(obj.substr(0, obj.find("\r\nv ")),
                  "# Generated By Quorin Studio\r\nmtllib " + mtlName)
            << c.given;
        EXPECT_TRUE(exists(c.mtl)) << c.mtl;
    }
}

TEST_F(ObjWriterTest, NamesAndPathsCannotBreakLines)
{
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    material->SetName(CQuorinString(L"two\r\nlines"));
    material->GetGeneralMaterial()->SetTextureFilename(CQuorinString(L"a\nb/\u00e9.png"), 0);
    makeObject(document, nullptr,
               makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}),
               material);
    CQuorinObjWriter writer;
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("x.obj").c_str()), nullptr));
    const std::string mtl = read_text(path("x.mtl"));
    // Each of the two line-break characters becomes one underscore. Left in place, they would end
    // the newmtl line early and make the rest of the name a statement of its own.
    EXPECT_NE(mtl.find("\r\nnewmtl two__lines\r\n"), std::string::npos);
    // Slashes in a texture path survive, because they separate folders. The accented letter is
    // written here as two bytes of UTF-8, whereas a material's name holds it as a single Latin-1
    // byte.
    EXPECT_NE(mtl.find("\r\nmap_Kd a_b/\xc3\xa9.png\r\n"), std::string::npos);
    // The name has to be changed in the same way in both files, since usemtl finds its material by
    // the exact text.
    EXPECT_NE(read_text(path("x.obj")).find("\r\nusemtl two__lines\r\n"), std::string::npos);
}

// "inf" and "nan" are no numbers an OBJ reader takes. An object whose positions (once placed)
// or texture coordinates hold one is left out, said on standard error and in the log, and the
// objects after it are numbered as if it were not there; a normal that is one is written as
// the zero normal. The spoiled object sits between two good triangles, unnamed under a node
// whose name the warning gives.
TEST_F(ObjWriterTest, NumbersNoLineCanHoldNeverReachTheFile)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scales x and y by 1e300. A coordinate of 1e10 would become 1e310, past the largest double of
    // about 1.8e308, and turns infinite, while 1e5 becomes 1e305 and can still be written.
    const CQuorinMatrix flat(1e300, 0, 0, 0, 0, 1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const std::string positionsText = "a position of it, placed in the scene, is not a finite "
                                      "number";
    const std::string pairsText = "a texture coordinate of it is not a finite number";
    struct Case
    {
        const char* what;
        std::vector<Point> positions;
        std::vector<Point> normals;
        std::vector<std::pair<double, double>> pairs;
        CQuorinMatrix placement;
        std::string reason; // empty: the object is written, with these lines
        std::string vLines;
        std::string vnLines;
    };
    // A bad position or texture coordinate that a face uses costs the whole object. A bad normal
    // costs that normal alone, and all three of its components become 0, not just the bad one. A
    // bad position that no face uses has no effect, because unused vertices are never written.
    const Case cases[] = {
        {"a NaN position", {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, positionsText, "", ""},
        {"an infinite position",
         {{0, 0, 0}, {1, -inf, 0}, {0, 1, 0}},
         {},
         {},
         {},
         positionsText,
         "",
         ""},
        {"placed past the largest double",
         {{0, 0, 0}, {1e10, 0, 0}, {0, 1e10, 0}},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
         {},
         flat,
         positionsText,
         "",
         ""},
        {"placed near the largest double",
         {{0, 0, 0}, {1e5, 0, 0}, {0, 1e5, 0}},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
         {},
         flat,
         "",
         "v 0 0 0\r\nv 1e+305 0 0\r\nv 0 1e+305 0\r\n",
         "vn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\n"},
        {"a NaN in the placement",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
         {},
         CQuorinMatrix(1, 0, 0, nan, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         positionsText,
         "",
         ""},
        {"a NaN texture coordinate",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {},
         {{0, 0}, {nan, 0.5}, {1, 1}},
         {},
         pairsText,
         "",
         ""},
        {"an infinite texture coordinate",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {},
         {{0, 0}, {1, 0}, {2e-308, -inf}},
         {},
         pairsText,
         "",
         ""},
        {"a NaN and an infinite normal",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{nan, 0, 1}, {0, 0, 1}, {0, inf, 0}},
         {},
         {},
         "",
         "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n",
         "vn 0 0 0\r\nvn 0 0 1\r\nvn 0 0 0\r\n"},
        {"a NaN position that no face uses",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, nan, nan}},
         {},
         {},
         {},
         "",
         "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n",
         "vn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        document = CQuorinDocument::Create(true);
        // Nodes are walked in the order they were made.
        makeObject(document, CQuorinTransformNode::Create(document),
                   makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}),
                   nullptr);
        CQuorinTransformNode* node = CQuorinTransformNode::Create(document);
        // The line break shows that names are made fit for one line in warnings too: the text
        // expected below says "Spoiled_node".
        node->SetName(CQuorinString(L"Spoiled\nnode"));
        CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
        auto* vertices = CQuorinVerticiesTable::Create(document);
        for (const Point& p : c.positions)
            vertices->AddVectorXYZ(p.x, p.y, p.z);
        geometry->SetVerticiesTable(vertices);
        // Without normals in the case, no table is set, and the expected lines then hold the
        // triangle's own normal, 0 0 1.
        if (!c.normals.empty())
        {
            auto* normals = CQuorinVerticiesNormalsTable::Create(document);
            for (const Point& n : c.normals)
                normals->AddVectorXYZ(n.x, n.y, n.z);
            geometry->SetVerticiesNormalsTable(normals);
        }
        auto* polygons = CQuorinPolygonsTable::Create(document);
        polygons->AddTriangle(0, 1, 2, 0, 0, 0);
        geometry->SetPolygonsTable(polygons);
        CQuorin3DObject* spoiled = makeObject(document, node, geometry, nullptr);
        place(document, spoiled, c.placement);
        if (!c.pairs.empty())
        {
            CQuorinTextureCoordinatesTable* uv = CQuorinTextureCoordinatesTable::Create(document);
            for (auto [u, v] : c.pairs)
                uv->AddCoordinate(u, v);
            spoiled->SetTextureCoordinatesTable(uv);
        }
        // Stands after the spoiled object so that its face numbers reveal how many vertices were
        // counted before it. The move by 5 tells its lines apart from those of the first triangle.
        CQuorin3DObject* last = makeObject(
            document, CQuorinTransformNode::Create(document),
            makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}), nullptr);
        place(document, last, translation(5, 0, 0));

        testing::internal::CaptureStderr();
        CQuorinObjWriter writer;
        // The result is stored and asserted only after the capture has ended. A fatal assertion in
        // between would leave the test with standard error still captured, and GoogleTest allows
        // one capture at a time.
        const bool written = writer.Write(document, CQuorinString(path("x.obj").c_str()), nullptr);
        const std::string standardError = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(written);
        const bool kept = c.reason.empty();
        // Leaving an object out is a warning, not a failure, so Write must still return true. The
        // same line is expected on standard error and in error_log.txt beside the output.
        const std::string warning = kept ? ""
                                         : "the object \"Spoiled_node\" is left out of \"" +
                                               path("x.obj") + "\": " + c.reason + "\n";
        EXPECT_EQ(standardError, warning);
        EXPECT_EQ(read_text(path("error_log.txt")), warning);
        // Messages are added to the end of an existing log, so it is removed to keep this warning
        // out of the next round's comparison. Removing a file that is not there is no error.
        std::filesystem::remove(path("error_log.txt"));
        // With the spoiled object kept, six vertices precede this triangle and it starts at 7.
        // Without it three do, and it starts at 4.
        const std::string lastFace = kept ? "f 7//7 8//8 9//9 \r\n" : "f 4//4 5//5 6//6 \r\n";
        EXPECT_EQ(read_text(path("x.obj")),
                  "# Generated By Quorin Studio\r\nmtllib x.mtl\r\n"
                  "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n" +
                      c.vLines + "v 5 0 0\r\nv 6 0 0\r\nv 5 1 0\r\n" +
                      "vn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\n" + c.vnLines +
                      "vn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\n"
                      "\r\nusemtl Material__0\r\nf 1//1 2//2 3//3 \r\n" +
                      (kept ? "\r\nusemtl Material__0\r\nf 4//4 5//5 6//6 \r\n" : "") +
                      "\r\nusemtl Material__0\r\n" + lastFace);
    }
}

// A material's number that no MTL line can hold is written as a fresh material's, and said.
TEST_F(ObjWriterTest, MaterialNumbersNoLineCanHoldAreWrittenAsAFreshMaterials)
{
    const double inf = std::numeric_limits<double>::infinity();
    CQuorinMaterial* material = CQuorinMaterial::Create(document);
    material->SetName(CQuorinString(L"Glass"));
    CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial();
    // One number is spoiled in each of the four properties, and among the colours it is a
    // different component each time. The expected lines show that the good numbers beside it are
    // kept.
    general->SetDiffuseColor(std::nan(""), 0.5, 0.25, 1);
    general->SetAmbientColor(0.1, 0.1, 0.1, -inf);
    general->SetSpecularColor(0.5, inf, 0.5, 1);
    general->SetAlpha(inf);
    makeObject(document, nullptr,
               makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}),
               material);
    testing::internal::CaptureStderr();
    CQuorinObjWriter writer;
    const bool written = writer.Write(document, CQuorinString(path("x.obj").c_str()), nullptr);
    const std::string standardError = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written);
    // The replacements are chosen for each component: 0.7 for the red of Kd, 1 for the fourth
    // number of Ka, 0 for the green of Ks and 1 for d.
    EXPECT_NE(read_text(path("x.mtl"))
                  .find("\r\nnewmtl Glass\r\nKd 0.7 0.5 0.25 1\r\n"
                        "Ka 0.1 0.1 0.1 1\r\nKs 0.5 0 0.5 1\r\nd 1\r\n"),
              std::string::npos)
        << read_text(path("x.mtl"));
    // Four bad numbers in one material give a single warning, which names the material and the MTL
    // file.
    const std::string warning = "the material \"Glass\" of \"" + path("x.mtl") +
                                "\" holds a colour or alpha that is not a finite number; that of "
                                "a fresh material is written in its place\n";
    EXPECT_EQ(standardError, warning);
    EXPECT_EQ(read_text(path("error_log.txt")), warning);

    // A converter that logs only once its run is over takes the text in place of both.
    std::vector<std::string> reported;
    writer.SetWarningReporter([&reported](const std::string& text) { reported.push_back(text); });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("y.obj").c_str()), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The reporter gets the text without the line break that ends it in the log. The exact
    // comparison also shows that it is called once.
    EXPECT_EQ(reported, std::vector<std::string>{"the material \"Glass\" of \"" + path("y.mtl") +
                                                 "\" holds a colour or alpha that is not a finite "
                                                 "number; that of a fresh material is written in "
                                                 "its place"});
    // The log still holds the one line of the first write, so the second write has added nothing
    // to it.
    EXPECT_EQ(read_text(path("error_log.txt")), warning);
}

// Characters beyond Latin-1 are written as '?', so two names that differ only there must
// still come out as two names.
TEST_F(ObjWriterTest, UniqueNamesStayUniqueAfterUnwritableCharacters)
{
    CQuorinGeometry* triangle =
        makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}});
    // The third name is a real question mark. It collides with the two that become one, so
    // uniqueness has to be settled on the text as written and not on the original names.
    for (const wchar_t* name : {L"\u6728", L"\u6797", L"?"})
    {
        CQuorinMaterial* material = CQuorinMaterial::Create(document);
        material->SetName(CQuorinString(name));
        makeObject(document, nullptr, triangle, material);
    }
    CQuorinObjWriter writer;
    ASSERT_TRUE(writer.Write(document, CQuorinString(path("x.obj").c_str()), nullptr));
    const std::string mtl = read_text(path("x.mtl"));
    for (const char* line : {"\r\nnewmtl ?\r\n", "\r\nnewmtl ?_2\r\n", "\r\nnewmtl ?_3\r\n"})
        EXPECT_NE(mtl.find(line), std::string::npos) << line;
}

// Sets the working folder for one test and restores it however the test ends.
class WorkingFolderGuard
{
public:
    // The old folder is stored in the initialiser list, which runs before the body changes it. The
    // new folder must exist, since current_path throws otherwise.
    explicit WorkingFolderGuard(const std::string& folder)
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolderGuard() { std::filesystem::current_path(m_previous); }
    // A copy would restore the folder a second time, possibly after another guard had set a new
    // one.
    WorkingFolderGuard(const WorkingFolderGuard&) = delete;
    WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

private:
    std::filesystem::path m_previous;
};

// Every file in the folder, so that a test sees temporaries left behind.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order in which a directory is listed is unspecified, so the names are sorted to be
    // compared with a fixed list. Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ObjWriterTest, OpenFailuresAreLoggedBesideTheOutputOrInTheWorkingFolder)
{
    makeObject(document, nullptr,
               makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}), nullptr);
    // A regular file used as a folder makes the first case fail with "Not a directory". No log can
    // be made beside that output either, which is why its message belongs in the working folder.
    std::ofstream(path("regular")) << "x";
    std::filesystem::create_directory(path("out"));
    // A folder that has the name of the MTL file makes opening it fail, although the OBJ file
    // beside it could be written.
    std::filesystem::create_directory(path("out/scene.mtl"));
    std::filesystem::create_directory(path("cwd"));
    // Declared in the test body, so the old working folder is back before the fixture's folder
    // member is destroyed.
    const WorkingFolderGuard workingFolder(path("cwd"));

    struct Case
    {
        std::string output;
        std::string log; // where the message must land
        std::string message;
    };
    // The last case asks for an OBJ file with the extension ".mtl". That extension would be kept,
    // so both files would have one name, and the writer refuses with a message of its own.
    const Case cases[] = {
        {path("regular/scene.obj"), path("cwd/error_log.txt"),
         "couldn't open The Supplied .obj File for writing: \"" + path("regular/scene.obj") +
             "\": Not a directory"},
        {path("out/scene.obj"), path("out/error_log.txt"),
         "couldn't open The .mtl File for writing: \"" + path("out/scene.mtl") +
             "\": Is a directory"},
        {path("out/scene.mtl"), path("out/error_log.txt"),
         "couldn't open The Supplied .obj File for writing: \"" + path("out/scene.mtl") +
             "\": it is named like its .mtl File"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        // The message is a line added after what the log already holds.
        std::ofstream(c.log) << "older line\n";
        CQuorinObjWriter writer;
        EXPECT_FALSE(writer.Write(document, CQuorinString(c.output.c_str()), nullptr));
        EXPECT_EQ(read_text(c.log), "older line\n" + c.message + "\n");
        std::filesystem::remove(c.log);
    }
    // A link planted at the log beside the output is not written through: the message goes
    // to the working folder's log and the link's target stays as it was.
    std::ofstream(path("victim")) << "victim";
    // Possible only because the loop above has removed its logs: create_symlink fails when the
    // name is already taken.
    std::filesystem::create_symlink(path("victim"), path("out/error_log.txt"));
    {
        CQuorinObjWriter writer;
        EXPECT_FALSE(writer.Write(document, CQuorinString(path("out/scene.obj").c_str()), nullptr));
    }
    EXPECT_EQ(read_text(path("victim")), "victim");
    // The working folder's log was removed after the first case, so it must hold this message
    // alone.
    EXPECT_EQ(read_text(path("cwd/error_log.txt")), cases[1].message + "\n");
    std::filesystem::remove(path("out/error_log.txt"));
    std::filesystem::remove(path("cwd/error_log.txt"));
    // A converter that reports failures itself takes the text in place of the log.
    {
        std::vector<std::string> reported;
        CQuorinObjWriter writer;
        writer.SetErrorReporter([&reported](const std::string& text) { reported.push_back(text); });
        EXPECT_FALSE(writer.Write(document, CQuorinString(path("out/scene.obj").c_str()), nullptr));
        EXPECT_EQ(reported, std::vector<std::string>{cases[1].message});
    }
    // Nothing was left in place of the outputs.
    EXPECT_EQ(filesIn(path("out")), std::vector<std::string>{"scene.mtl"});
    EXPECT_TRUE(std::filesystem::is_directory(path("out/scene.mtl")));
    // Neither a document nor a path: nothing written, nothing logged.
    CQuorinObjWriter writer;
    EXPECT_FALSE(writer.Write(nullptr, CQuorinString(path("out/none.obj").c_str()), nullptr));
    EXPECT_FALSE(writer.Write(document, CQuorinString(), nullptr));
    EXPECT_FALSE(exists(path("out/none.obj")));
    // An error_log.txt here would show that one of the two refused calls had logged something.
    EXPECT_TRUE(filesIn(path("cwd")).empty());
}

// A write that fails part way (here at the file size limit) must leave no output at all and an
// older output of the same name byte for byte; a successful write leaves only the two files.
TEST_F(ObjWriterTest, AFailedWriteLeavesTheOlderOutputAndNoTemporaries)
{
    CQuorinGeometry* strip =
        makeGeometry(document, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}});
    // Makes a strip of 300 vertices in which each new vertex forms a triangle with the two before
    // it. The position lines alone, most of them at least 11 bytes long, already exceed the limit
    // of 2000 bytes set below.
    for (int i = 3; i < 300; ++i)
    {
        strip->GetVerticiesTable()->AddVectorXYZ(i, i % 7, 0.5);
        strip->GetPolygonsTable()->AddTriangle(i - 2, i - 1, i, 0, 0, 0);
    }
    makeObject(document, nullptr, strip, nullptr);
    std::filesystem::create_directory(path("out"));
    const std::string obj = path("out/scene.obj");
    const std::string olderObj = "older obj\r\n", olderMtl = "older mtl\r\n";
    std::ofstream(obj) << olderObj;
    std::ofstream(path("out/scene.mtl")) << olderMtl;

    // The limit lets the MTL file and the log through but cuts the OBJ file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
        // The soft and the hard limit are set alike, in bytes, and apply to each file on its own
        // rather than to their sum.
        const rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CQuorinObjWriter writer;
        ::_exit(writer.Write(document, CQuorinString(obj.c_str()), nullptr) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so this must hold before WEXITSTATUS
    // means anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
    EXPECT_EQ(read_text(obj), olderObj);
    // The MTL file would have fitted within the limit. It must stay old all the same, because a
    // new one beside an old OBJ file would be a mismatched pair.
    EXPECT_EQ(read_text(path("out/scene.mtl")), olderMtl);
    EXPECT_EQ(read_text(path("out/error_log.txt")),
              "couldn't write: \"" + obj + "\": File too large\n");
    EXPECT_EQ(filesIn(path("out")),
              (std::vector<std::string>{"error_log.txt", "scene.mtl", "scene.obj"}));

    // Without the limit both files are replaced and nothing else is left.
    std::filesystem::remove(path("out/error_log.txt"));
    CQuorinObjWriter writer;
    ASSERT_TRUE(writer.Write(document, CQuorinString(obj.c_str()), nullptr));
    EXPECT_EQ(filesIn(path("out")), (std::vector<std::string>{"scene.mtl", "scene.obj"}));
    // The first 28 characters are the header line without its line break.
    EXPECT_EQ(read_text(obj).substr(0, 28), "# Generated By Quorin Studio");
    EXPECT_NE(read_text(path("out/scene.mtl")), olderMtl);
}

// A scene large enough that its lines are cut into many blocks, some of which cross from one
// object to the next: a large object with numbers of every magnitude (texture coordinates,
// unused vertices, random normals that reverse some faces), a placed one, one without
// polygons, and one that shares the first one's tables.
class ObjWriterBlocksTest : public ObjWriterTest
{
protected:
    struct Part
    {
        // The vectors run parallel by vertex index, and the triangles hold indices into them. An
        // empty uv means an object without texture coordinates. SetUp builds the document from
        // these values and expectedObj builds the text from them, so a part must not change after
        // its object is made.
        std::vector<CQuorin3DVertex> positions, normals;
        std::vector<std::pair<double, double>> uv;
        std::vector<std::array<int, 3>> triangles;
        CQuorin3DObject* object = nullptr;
    };

    void SetUp() override
    {
        // The base class goes first, since the scene is added to the document it provides.
        ObjWriterTest::SetUp();
        // A fixed seed keeps the scene the same from run to run, so that a failing line can be
        // found again. The expected text is computed from the stored values and does not depend on
        // the particular numbers drawn.
        std::mt19937_64 random(48);
        std::uniform_real_distribution<double> unit(-1, 1);
        auto number = [&]
        {
            // One number in eight is a random bit pattern, one in eight a multiple of 0.125
            // between -1250 and 1250, and one in eight a zero of either sign. The other five lie
            // between -1 and 1 times a power of ten from -30 to 29.
            switch (random() % 8)
            {
            case 0:
            {
                // Any finite double: no line holds the others.
                double any = 0;
                do
                    any = std::bit_cast<double>(random());
                while (!std::isfinite(any));
                return any;
            }
            case 1:
                return std::round(unit(random) * 1e4) / 8;
            case 2:
                return random() % 2 ? 0.0 : -0.0;
            default:
                return unit(random) * std::pow(10.0, static_cast<int>(random() % 60) - 30);
            }
        };
        // The reference is good only until the next emplace_back on parts, which may move the
        // elements. The large part is therefore filled completely before the placed one is added,
        // and likewise for that one.
        Part& large = parts.emplace_back();
        for (int i = 0; i < 20000; ++i)
        {
            large.positions.emplace_back(number(), number(), number());
            large.normals.emplace_back(unit(random), unit(random), unit(random));
            large.uv.emplace_back(number(), number());
        }
        // Vertices 0 and 19999 and every 7th are used by no face.
        for (int i = 0; i < 9000; ++i)
        {
            auto pick = [&]
            {
                // Draws from 1 to 19998 and moves multiples of 7 up by one, so 14 becomes 15. The
                // highest multiple, 19992, becomes 19993, so vertex 19999 is never reached. The
                // corners are drawn independently, and two of them may be the same.
                int v = 1 + static_cast<int>(random() % 19998);
                return v % 7 == 0 ? v + 1 : v;
            };
            large.triangles.push_back({pick(), pick(), pick()});
        }
        Part& placed = parts.emplace_back();
        for (int i = 0; i < 3000; ++i)
        {
            // Eighths and quarters are exact in binary, so adding the placement introduces no
            // rounding. The points lie on one line and the normals alternate between +z and -z;
            // expectedObj asks IsFacingNormals about these flat triangles as well.
            placed.positions.emplace_back(i / 8.0, -i / 4.0, 0.5);
            placed.normals.emplace_back(0, 0, i % 2 ? 1 : -1);
        }
        for (int i = 0; i + 2 < 3000; i += 3)
            placed.triangles.push_back({i, i + 1, i + 2});
        // One vertex and no triangles: the object must give a usemtl line but no positions,
        // normals or faces.
        parts.emplace_back().positions = {CQuorin3DVertex(1, 2, 3)};

        int made = 0;
        for (Part& part : parts)
        {
            CQuorinGeometry* geometry = CQuorinGeometry::Create(document);
            auto* vertices = CQuorinVerticiesTable::Create(document);
            auto* normals = CQuorinVerticiesNormalsTable::Create(document);
            auto* polygons = CQuorinPolygonsTable::Create(document);
            for (std::size_t i = 0; i < part.positions.size(); ++i)
            {
                vertices->AddVector(part.positions[i]);
                // The part with a single vertex lists no normals, so it gets one here to keep the
                // two tables equally long.
                normals->AddVector(i < part.normals.size() ? part.normals[i]
                                                           : CQuorin3DVertex(0, 0, 1));
            }
            for (const auto& [a, b, c] : part.triangles)
                polygons->AddTriangle(a, b, c, 0, 0, 0);
            geometry->SetVerticiesTable(vertices);
            geometry->SetVerticiesNormalsTable(normals);
            geometry->SetPolygonsTable(polygons);
            CQuorinMaterial* material = CQuorinMaterial::Create(document);
            // The names come out as "1", "2" and "3", and expectedObj has the same names in its
            // own list; the two must be changed together.
            material->SetName(CQuorinString(std::to_wstring(++made).c_str()));
            part.object = makeObject(document, nullptr, geometry, material);
            if (!part.uv.empty())
            {
                auto* uv = CQuorinTextureCoordinatesTable::Create(document);
                for (const auto& [u, v] : part.uv)
                    uv->AddCoordinate(u, v);
                part.object->SetTextureCoordinatesTable(uv);
            }
        }
        // expectedObj adds the same three numbers to the positions of part 1 by hand, so the move
        // has to be changed in both places.
        place(document, parts[1].object, translation(3, -2, 0.25));
        // The fourth object draws the first one's geometry, without texture coordinates.
        Part shared = parts[0];
        // Clears the copy's pairs alone; parts[0] keeps its own. The texture coordinates belong to
        // the object and not to the geometry, which is why the two can differ here.
        shared.uv.clear();
        CQuorinMaterial* material = CQuorinMaterial::Create(document);
        material->SetName(CQuorinString(L"shared"));
        shared.object = makeObject(document, nullptr, parts[0].object->GetGeometry(), material);
        parts.push_back(shared);
    }

    // The file as the plain rules say, one line at a time with the general formatter.
    std::string expectedObj() const
    {
        std::string text = "# Generated By Quorin Studio\r\nmtllib scene.mtl\r\n";
        auto numbers = [&](const char* keyword, std::initializer_list<double> values)
        {
            text += keyword;
            for (double value : values)
            {
                text += ' ';
                support::append_g(text, value);
            }
            text += "\r\n";
        };
        // For each part the indices its triangles use, sorted and without repeats. A vertex's
        // place in this list decides its number in the file.
        std::vector<std::vector<int>> used;
        for (const Part& part : parts)
        {
            std::set<int> indices;
            for (const auto& triangle : part.triangles)
                indices.insert(triangle.begin(), triangle.end());
            used.emplace_back(indices.begin(), indices.end());
        }
        // The file groups its lines by kind: the positions of all parts, then the normals, then
        // the texture coordinates and last the faces. That is why the parts are walked four times.
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (int i : used[p])
            {
                CQuorin3DVertex v = parts[p].positions[static_cast<std::size_t>(i)];
                if (p == 1) // the placed one
                    v = CQuorin3DVertex(v.GetX() + 3, v.GetY() - 2, v.GetZ() + 0.25);
                numbers("v", {v.GetX(), v.GetY(), v.GetZ()});
            }
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (int i : used[p])
            {
                // The components are expected as they were given, without being scaled to length
                // 1. The translation of part 1 leaves its normals alone.
                const CQuorin3DVertex& n = parts[p].normals[static_cast<std::size_t>(i)];
                numbers("vn", {n.GetX(), n.GetY(), n.GetZ()});
            }
        // A part without texture coordinates is walked over an empty list and adds no vt line.
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (int i : parts[p].uv.empty() ? std::vector<int>() : used[p])
            {
                const auto [u, v] = parts[p].uv[static_cast<std::size_t>(i)];
                numbers("vt", {u, v});
            }
        // Two counters are needed because each used vertex has a position and a normal, but not
        // each has a texture coordinate. Had the textured part come later, its vt numbers would
        // lag behind its v numbers.
        std::size_t positionOffset = 0, textureOffset = 0;
        const char* const materials[] = {"1", "2", "3", "shared"};
        for (std::size_t p = 0; p < parts.size(); ++p)
        {
            text += std::string("\r\nusemtl ") + materials[p] + "\r\n";
            const bool textured = !parts[p].uv.empty();
            const CQuorinGeometry* geometry = parts[p].object->GetGeometry();
            for (std::size_t t = 0; t < parts[p].triangles.size(); ++t)
            {
                std::array<int, 3> triangle = parts[p].triangles[t];
                // Facing is decided on the tables before placement, which suffices because a
                // translation cannot turn a face.
                if (!CQuorinPolygon::IsFacingNormals(
                        geometry->GetVerticiesTable(),
                        geometry->GetPolygonsTable()->GetPolygonConst(static_cast<int>(t)),
                        geometry->GetVerticiesNormalsTable()))
                    std::reverse(triangle.begin(), triangle.end());
                text += "f ";
                for (int corner : triangle)
                {
                    // The rank of the corner among the used indices, counted from 1 as OBJ does.
                    // With 1, 2 and 4 in use, corner 4 has rank 3; after 10 vertices of earlier
                    // parts it is written as 13.
                    const std::size_t g = std::lower_bound(used[p].begin(), used[p].end(), corner) -
                                          used[p].begin() + 1;
                    const std::string n = std::to_string(positionOffset + g);
                    // Position and normal share one number, since both are written once for each
                    // used vertex. Without texture coordinates the middle field stays empty, as in
                    // "13//13".
                    text += textured ? n + "/" + std::to_string(textureOffset + g) + "/" + n
                                     : n + "//" + n;
                    text += ' ';
                }
                text += "\r\n";
            }
            positionOffset += used[p].size();
            textureOffset += textured ? used[p].size() : 0;
        }
        return text;
    }

    std::vector<Part> parts;
};

TEST_F(ObjWriterBlocksTest, SameBytesOnAnyNumberOfThreads)
{
    const std::string expected = expectedObj();
    // Guards the purpose of the test: a scene shrunk by a later change might no longer be cut into
    // many blocks, and the comparison would then say little about threads.
    ASSERT_GT(expected.size(), 1000000u);
    for (int threads : {1, 2, 3, 8})
    {
        SCOPED_TRACE(threads);
        CQuorinObjWriter writer;
        writer.SetThreadCount(threads);
        ASSERT_TRUE(writer.Write(document, CQuorinString(path("scene.obj").c_str()), nullptr));
        const std::string written = read_text(path("scene.obj"));
        // The loop below runs for as many lines as are expected, so anything written beyond them
        // would go unseen without this check of the size.
        ASSERT_EQ(written.size(), expected.size());
        // Compared line by line, so that a failure shows the line rather than megabytes.
        std::istringstream writtenLines(written), expectedLines(expected);
        std::string writtenLine, expectedLine;
        for (int line = 1; std::getline(expectedLines, expectedLine); ++line)
        {
            std::getline(writtenLines, writtenLine);
            ASSERT_EQ(writtenLine, expectedLine) << "line " << line;
        }
    }
}

// A write that fails part way while several threads format must stop them all and leave
// neither the output nor temporaries.
TEST_F(ObjWriterBlocksTest, AFailedWriteStopsTheFormattingThreads)
{
    std::filesystem::create_directory(path("out"));
    const std::string obj = path("out/scene.obj");
    // The child is forked before any formatting thread is started; the threads come into being
    // inside its own Write call. If one of them did not stop, Write would not return and the
    // parent would wait here without end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // Far below the million bytes that the scene takes, so the limit is met while most of the
        // text has yet to be written, but ample for the MTL file and the log.
        const rlimit limit{300000, 300000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CQuorinObjWriter writer;
        writer.SetThreadCount(4);
        ::_exit(writer.Write(document, CQuorinString(obj.c_str()), nullptr) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
    EXPECT_EQ(read_text(path("out/error_log.txt")),
              "couldn't write: \"" + obj + "\": File too large\n");
    // No older output existed this time, so the log must be the only file. A finished MTL file
    // without its OBJ file would be a fault as well.
    EXPECT_EQ(filesIn(path("out")), std::vector<std::string>{"error_log.txt"});
}

} // namespace
