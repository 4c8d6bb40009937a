// The OBJ/MTL reader: small inline files for each rule, files written by assimp checked
// against tinyobjloader, and input that is not OBJ at all.
#include "meshlib/ObjReader.h"
#include "MeshTestSupport.h"
#include "meshlib/ObjBuild.h"
#include "support/TempFolder.h"

#include <tiny_obj_loader.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace meshtest;

namespace
{
// Feeds OBJ and MTL text to load_obj and checks the resulting mesh arrays, linked lists and log
// messages. Most tests build their text with square(), write it through the fixture into a
// temporary folder, load it, then compare flattened index lists, three entries per triangle. File
// indices count from 1 and mesh indices from 0, so expected values sit one below the numbers in
// the text. The final test instead walks data files in step with tinyobjloader. Two tests change
// process-wide state, the working directory and stdin, and must put it into a usable condition
// before they end.
constexpr int kMark = INT_MIN;

// Googletest builds a new fixture for each test, so each test has its own folder and cannot see
// files left by another. Within one test every load() rewrites the same m.obj, so a mesh has to be
// checked from memory and not by reading the file again.
class ObjReaderTest : public LeakCheckedTest
{
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of its statement,
        // before the caller opens the path. Binary mode keeps \r and \n exactly as given, which
        // the line-ending test depends on.
        const std::string path = folder.pathOf(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    int load(kyvTrimesh& mesh, const std::string& text, bool make_uv = false,
             kyvObj_parm* parm = nullptr)
    {
        // The path is a non-const local because load_obj is handed a writable char pointer. The
        // scene is always null here; the progress test calls load_obj directly to pass one.
        std::string path = write("m.obj", text);
        return mesh.load_obj(path.data(), nullptr, make_uv, parm);
    }

    support::TempFolder folder{"objreader-"};
};

// Keeps list order, which matters because a material's position in the list is the number stored
// in triangle_mat.
std::vector<std::string> material_list(const kyvTrimesh& mesh)
{
    std::vector<std::string> names;
    for (const obj_material* m = mesh.obj_materials; m; m = m->next)
        names.push_back(m->name);
    return names;
}

// One obj_object flattened for comparison. The range is half open: first 0 and end 2 cover
// triangles 0 and 1. The defaulted operator compares every field, which lets whole vectors be
// compared at once.
struct RecordView
{
    std::string name;
    int first, end, normals, textures;
    bool operator==(const RecordView&) const = default;
};

std::vector<RecordView> records(const kyvTrimesh& mesh)
{
    std::vector<RecordView> out;
    for (const obj_object* o = mesh.obj_objects; o; o = o->next)
        out.push_back({o->name, o->first_triangle, o->end_triangle, o->has_normal_indices,
                       o->has_texture_indices});
    return out;
}

std::string square(const std::string& faces)
{
    return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "vn 0 0 1\nvn 0 0 -1\n" +
           faces;
}
} // namespace

// A polygon with n corners becomes n - 2 triangles that all start at its first corner, so the quad
// 1 2 3 4 gives (0,1,2) and (0,2,3). Texture and normal indices follow the same fan: normals 1 1 2
// 2 become 0,0,1 and 0,1,1.
TEST_F(ObjReaderTest, FacesBecomeFansWithTheirIndexLists)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<int> triangles, uv_idx, normal_idx;
    };
    // Negative indices count back from the vertices read so far: with four of them, -3 is 4 - 3 =
    // 1 in the mesh. A 0 ends the face but keeps the corners before it, whereas an index out of
    // range, such as 9, discards the whole face.
    const Case cases[] = {
        {"v/t/n quad",
         square("f 1/1/1 2/2/1 3/3/2 4/4/2\n"),
         {0, 1, 2, 0, 2, 3},
         {0, 1, 2, 0, 2, 3},
         {0, 0, 1, 0, 1, 1}},
        {"negative indices", square("f -3 -2 -1\n"), {1, 2, 3}, {}, {}},
        {"v//n corners", square("f 1//2 2//2 3//2\n"), {0, 1, 2}, {}, {1, 1, 1}},
        {"a 0 ends the corners", square("f 1 2 3 0 4\n"), {0, 1, 2}, {}, {}},
        {"a bad vertex drops the face", square("f 1 2 9\nf 1 2 3\n"), {0, 1, 2}, {}, {}},
        {"tabs and comments", square("f 1 2\t3 4 # four\n"), {0, 1, 2, 0, 2, 3}, {}, {}},
        {"points and one-corner faces add nothing", square("p 1\nf 1 2\n"), {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kyvTrimesh mesh;
        ASSERT_EQ(load(mesh, c.text), 1);
        EXPECT_EQ(corners(mesh.triangles, mesh), c.triangles);
        EXPECT_EQ(corners(mesh.uv_idx, mesh), c.uv_idx);
        // Normals are compared only where a case lists some. Texture indices are stricter: an
        // empty list there means the mesh must have none.
        if (!c.normal_idx.empty())
        {
            EXPECT_EQ(corners(mesh.normal_idx, mesh), c.normal_idx);
        }
        // When no triangle results, the mesh is expected to be empty even though the text has four
        // vertex lines.
        EXPECT_EQ(mesh.number_of_vertices, c.triangles.empty() ? 0 : 4);
    }
}

TEST_F(ObjReaderTest, CornersWithoutAnIndexCarryTheMark)
{
    // The log has to exist before the load whose messages it is meant to catch.
    MessageLog log;
    kyvTrimesh mesh;
    // A bad texture index leaves its corner unmarked instead of shifting the list; the
    // plain face after the textured ones keeps the lists in step.
    ASSERT_EQ(load(mesh, square("f 1/1 2/2 3/3\nf 1/1 3/9 4/4\nf 1 2 3\n")), 1);
    EXPECT_TRUE(log.contains("Bad texture index at line 12"));
    ASSERT_NE(mesh.uv_idx, nullptr);
    EXPECT_EQ(mesh.number_of_triangles, 3);
    // Marked corners got generated pairs after the file's four.
    const std::vector<int> uv = corners(mesh.uv_idx, mesh);
    // Corners 0 to 2 belong to the first face, 3 to 5 to the face with the bad index and 6 to 8 to
    // the plain face. Only corner 4 and the last three need generated pairs, and those are
    // numbered from 4 up.
    EXPECT_EQ(std::vector<int>(uv.begin(), uv.begin() + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(uv[3], 0);
    EXPECT_GE(uv[4], 4);
    EXPECT_EQ(uv[5], 3);
    for (int c = 6; c < 9; ++c)
        EXPECT_GE(uv[c], 4);
    // Corners 4 and 8 both refer to mesh vertex 2. The marked corners use vertices 2, 0, 1 and 2,
    // which are three distinct ones, hence three generated pairs and not four.
    EXPECT_EQ(uv[8], uv[4]) << "a vertex's generated pair is shared by its marked corners";
    EXPECT_EQ(mesh.number_of_uvs, 4 + 3);
    EXPECT_TRUE(log.contains("Computed UV coordinates for mesh with partial texturing"));
}

TEST_F(ObjReaderTest, GeneratedCoordinatesFollowTheDominantAxis)
{
    kyvTrimesh mesh;
    // Two triangles facing +z in the plane z = 1 around the centroid (0.5, 0.5, 1).
    ASSERT_EQ(load(mesh, "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 2 3\nf 1 3 4\n", true), 1);
    ASSERT_NE(mesh.uv_idx, nullptr);
    ASSERT_EQ(mesh.number_of_uvs, 4);
    // z axis with n.z > 0: (u, v) = (p.x, -p.y) relative to the corners' mean.
    const float cx = (0 + 1 + 1 + 0 + 1 + 0) / 6.0f, cy = (0 + 0 + 1 + 0 + 1 + 1) / 6.0f;
    const float expected[4][2] = {{-cx, cy}, {1 - cx, cy}, {1 - cx, cy - 1}, {-cx, cy - 1}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(mesh.uv_tex[2 * v], expected[v][0], 1e-6) << v;
        EXPECT_NEAR(mesh.uv_tex[2 * v + 1], expected[v][1], 1e-6) << v;
    }
    // One pair is generated per vertex, in vertex order, so the texture indices equal the triangle
    // indices.
    EXPECT_EQ(corners(mesh.uv_idx, mesh), (std::vector<int>{0, 1, 2, 0, 2, 3}));

    kyvTrimesh plain;
    ASSERT_EQ(load(plain, "v 0 0 1\nv 1 0 1\nv 1 1 1\nf 1 2 3\n"), 1);
    EXPECT_EQ(plain.uv_idx, nullptr) << "no coordinates unless asked for";
    EXPECT_EQ(plain.uv_dim, 0);
}

TEST_F(ObjReaderTest, TrianglesWithoutNormalsGetTheirFaceNormal)
{
    MessageLog log;
    kyvTrimesh mesh;
    // Only the first triangle has a full set of normal indices. The third has one at a single
    // corner, and that one is dropped in favour of the face normal for all three corners. The last
    // repeats one vertex and so has no direction.
    ASSERT_EQ(load(mesh, square("f 1//1 2//1 3//1\nf 1 3 4\nf 1//1 3 4\nf 1 1 1\n")), 1);
    ASSERT_NE(mesh.normal_idx, nullptr);
    // Generated normals are appended after the file's two, one per triangle, so triangles 1, 2 and
    // 3 use entries 2, 3 and 4.
    ASSERT_EQ(mesh.number_of_normals, 2 + 3);
    const std::vector<int> n = corners(mesh.normal_idx, mesh);
    EXPECT_EQ(n, (std::vector<int>{0, 0, 0, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
    // (v1 - v0) x (v2 - v0) of a counter-clockwise face in z = 0 points to +z.
    expect_near(mesh.vnormals[2], {0, 0, 1});
    expect_near(mesh.vnormals[3], {0, 0, 1});
    // The degenerate triangle still gets an entry, a zero vector, so that its corners have a valid
    // index. The message numbers triangles from 0.
    expect_near(mesh.vnormals[4], {0, 0, 0});
    EXPECT_TRUE(log.contains("Missing index for only one vertex of the triangle??"));
    EXPECT_TRUE(log.contains("Cannot compute normal for triangle 3"));
}

TEST_F(ObjReaderTest, VertexLines)
{
    MessageLog log;
    kyvTrimesh mesh;
    // Colours are given as 0 to 255 and stored as 0 to 1, so 51 becomes 51 / 255 = 0.2. The last
    // vertex also checks that a leading plus and an exponent are read as numbers.
    ASSERT_EQ(load(mesh, "v 0 0 0 255 0 0\nv 1 0\nv +1 1e0 0 0 255 51\nf 1 2 3\n"), 1);
    expect_near(mesh.vcolors[0], {1, 0, 0}, 1e-6f);
    expect_near(mesh.vcolors[1], {1, 1, 1}); // a line without colour is white
    expect_near(mesh.vcolors[2], {0, 1, 0.2f}, 1e-6f);
    expect_near(mesh.vertices[1], {1, 0, 0}); // missing values count 0
    expect_near(mesh.vertices[2], {1, 1, 0});

    // The first colour arrives only at the third vertex, so the two vertices before it have to be
    // filled in as white.
    kyvTrimesh late;
    ASSERT_EQ(load(late, "v 0 0 0\nv 1 0 0\nv 1 1 0 0 0 255\nf 1 2 3\n"), 1);
    expect_near(late.vcolors[0], {1, 1, 1});
    expect_near(late.vcolors[2], {0, 0, 1}, 1e-6f);
}

TEST_F(ObjReaderTest, MaterialsAndTheirDefinitions)
{
    write("scene.mtl", "# comment\nKd 9 9 9\nnewmtl red\nKd 1 0 0\nKa 0.5 0.25 0.125\n"
                       "Ks 0.1 0.2 0.3\nNs 12\nTr 0.75\nillum 5\nmap_Kd tex/red.png\n"
                       "map_Ka amb.png\nbump x.png\nnewmtl unused\nnewmtl glass\nd 0.25\n"
                       "illum 2\nnewmtl last\n");
    const std::string text = "mltlib scene.mtl\n" + square("usemtl glass\nf 1 2 3\n"
                                                           "usemtl red\nf 1 3 4\n"
                                                           "usemtl nowhere\nf 2 3 4\n"
                                                           "usemtl red\nf 1 2 4\n");
    MessageLog log;
    kyvTrimesh mesh;
    ASSERT_EQ(load(mesh, text), 1);
    // Materials are numbered by first use in the faces, not by their order in the library: glass
    // 0, red 1, nowhere 2. Using red again reuses number 1, and "unused" and "last" never enter
    // the list.
    EXPECT_EQ(material_list(mesh), (std::vector<std::string>{"glass", "red", "nowhere"}));
    EXPECT_EQ(corners(mesh.triangles, mesh).size(), 12u);
    EXPECT_EQ(std::vector<int>(mesh.triangle_mat, mesh.triangle_mat + 4),
              (std::vector<int>{0, 1, 2, 1}));
    // This is the highest material number, not the count of three.
    EXPECT_EQ(mesh.max_material, 2);
    EXPECT_STREQ(mesh.material_names[0], "glass");
    EXPECT_STREQ(mesh.material_names[2], "nowhere");
    const obj_material* glass = mesh.obj_materials;
    const obj_material* red = glass->next;
    const obj_material* nowhere = red->next;
    EXPECT_FLOAT_EQ(glass->d, 1) << "illum 2 of the definition before \"last\" resets it";
    EXPECT_EQ(red->kd[0], 1);
    EXPECT_EQ(red->ka[2], 0.125f);
    EXPECT_EQ(red->ks[1], 0.2f);
    EXPECT_EQ(red->ns, 12);
    // The Tr value is expected in d as written, not as 1 - 0.75. With illum 5 the reset that
    // applies to glass does not touch it.
    EXPECT_EQ(red->d, 0.75f);
    EXPECT_EQ(red->illum, 5);
    EXPECT_STREQ(red->map_kd, "tex/red.png");
    EXPECT_STREQ(red->map_ka, "amb.png");
    EXPECT_EQ(glass->map_kd, nullptr);
    // Index 2 has no definition: diffuse (0.1, 0.2, frac(0.1 * 2 + 0.3)).
    EXPECT_FLOAT_EQ(nowhere->kd[0], 0.1f);
    EXPECT_FLOAT_EQ(nowhere->kd[1], 0.2f);
    EXPECT_FLOAT_EQ(nowhere->kd[2], 0.5f);
    EXPECT_EQ(nowhere->illum, 10);
    EXPECT_TRUE(
        log.contains("Did not find definition for material #2 \"nowhere\" (using default)"));
    EXPECT_TRUE(log.contains("Ignoring unknown element \"bump\" in the mtl file"));

    // A lone undefined material has number 0, so the blue part of the default is 0.1 * 0 + 0.3 =
    // 0.3.
    kyvTrimesh single;
    ASSERT_EQ(load(single, square("usemtl missing\nf 1 2 3\n")), 1);
    EXPECT_FLOAT_EQ(single.obj_materials->kd[2], 0.3f);
}

TEST_F(ObjReaderTest, MaterialLibrariesAreLookedUpBesideTheObjFileFirst)
{
    // Both folders hold a lib.mtl that defines m, blue in the working directory and red beside the
    // OBJ file, so the colour that comes back tells which one was read.
    support::TempFolder elsewhere("objreader-cwd-");
    std::ofstream(elsewhere.pathOf("lib.mtl")) << "newmtl m\nKd 0 0 1\n";
    write("lib.mtl", "newmtl m\nKd 1 0 0\n");
    ASSERT_EQ(mkdir(folder.pathOf("sub").c_str(), 0700), 0);
    std::ofstream(folder.path() + "/sub/deep.mtl") << "newmtl m\nKd 0 1 0\n";
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    kyvTrimesh beside, backslash;
    // The results are kept and asserted only after the directory is restored. A failing ASSERT
    // returns at once and would leave later tests running in a folder that has been removed.
    const int a = load(beside, square("mtllib lib.mtl\nusemtl m\nf 1 2 3\n"));
    // The library name in the file is sub\deep.mtl. The backslash has to be taken as a folder
    // separator for the green material to be found.
    const int b = load(backslash, square("mtllib sub\\deep.mtl\nusemtl m\nf 1 2 3\n"));
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 1);
    EXPECT_EQ(beside.obj_materials->kd[0], 1) << "the OBJ file's folder wins";
    EXPECT_EQ(backslash.obj_materials->kd[1], 1);

    // A library that cannot be opened is reported, but the load still succeeds and keeps its
    // geometry.
    MessageLog log;
    kyvTrimesh missing;
    ASSERT_EQ(load(missing, square("mtllib none.mtl\nf 1 2 3\n")), 1);
    EXPECT_TRUE(log.contains("Could not open mtllib file \"none.mtl\" for reading"));
    EXPECT_EQ(missing.number_of_triangles, 1);
}

TEST_F(ObjReaderTest, GroupsAndMaterialsKeepTheirRunsOfTriangles)
{
    kyvTrimesh mesh;
    // A record is expected only for a run that holds triangles: neither the stretch between
    // "usemtl b" and the next g line nor the group "empty" makes one. A g line without a name
    // yields "default". One textured triangle is enough to set the flag for "first", although its
    // second triangle has no texture indices.
    ASSERT_EQ(load(mesh, square("g first\nf 1/1 2/2 3/3\nf 1 3 4\ng second\nusemtl a\n"
                                "f 1//1 2//1 3//1\nusemtl b\ng \nf 1 2 3\ng empty\n")),
              1);
    EXPECT_EQ(records(mesh),
              (std::vector<RecordView>{
                  {"first", 0, 2, 0, 1}, {"second", 2, 3, 1, 0}, {"default", 3, 4, 0, 0}}));
}

TEST_F(ObjReaderTest, LinesJoinSplitAndOverflow)
{
    MessageLog log;
    kyvTrimesh mesh;
    // A long line whose tail looks like a face must not become one.
    ASSERT_EQ(load(mesh, "v 0 0 0\rv 1 0 0\r\nv 1 \\\n1 0\r\nf 1 \\\r\n2 3 \\x\n" +
                             std::string("# ") + std::string(16390, 'x') + " f 1 2 3\n"),
              1);
    EXPECT_EQ(mesh.number_of_triangles, 1);
    expect_near(mesh.vertices[2], {1, 1, 0});
    EXPECT_TRUE(log.contains("Line 7 in \"" + folder.pathOf("m.obj") +
                             "\" is too long (16400>16384 bytes)"));

    // Text without any geometry is a successful load of an empty mesh, not an error.
    for (const char* text : {"", "\r\r\r", "\r\n\r\n", "# nothing\n"})
    {
        kyvTrimesh empty;
        ASSERT_EQ(load(empty, text), 1) << text;
        EXPECT_EQ(empty.number_of_vertices, 0);
        EXPECT_EQ(empty.vertices, nullptr);
    }
}

TEST_F(ObjReaderTest, PolygonLimitAndUnknownLines)
{
    std::string big;
    for (int i = 0; i < 1025; ++i)
        big += "v " + std::to_string(i) + " 0 0\n";
    std::string face1024 = "f", face1025 = "f";
    for (int i = 1; i <= 1025; ++i)
    {
        face1025 += " " + std::to_string(i);
        if (i <= 1024)
            face1024 += " " + std::to_string(i);
    }
    MessageLog log;
    kyvTrimesh mesh;
    ASSERT_EQ(load(mesh, big + face1025 + "\n" + face1024 + "\no thing\nf 1 2 3 4 5\n"), 1);
    EXPECT_EQ(mesh.number_of_triangles, 1022 + 3);
    EXPECT_TRUE(log.contains("No support for polygons with more than 1024 vertices"));
    EXPECT_TRUE(log.contains("1028: Unknown type \"o thing\""));
}

TEST_F(ObjReaderTest, NotAnObjFileFailsAndLeavesTheMeshAsItWas)
{
    kyvTrimesh mesh, before;
    // Two identical cubes: one goes through the failing loads, the other stays as the reference.
    make_cube(mesh);
    make_cube(before);
    // The start of a PNG file: signature, then chunk bytes.
    std::string png = "\x89PNG\r\n\x1a\n";
    const char header[] = "\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
    // The explicit length keeps the zero bytes inside the header, where a plain C string would
    // stop at the first one. The - 1 leaves out the terminator.
    png += std::string(header, sizeof header - 1);
    // The literal is split before the "a" because a hex escape takes in every hex digit that
    // follows it.
    png += "\x1f\xf3\xff"
           "a\n\x9c\xff\n\x01\x02\n\xee\x80\nIDATx\n\x9c\xed\n\xc1\x01\n";
    MessageLog log;
    EXPECT_EQ(load(mesh, png), 0);
    EXPECT_TRUE(log.contains("Too many bad lines without any good lines (exiting)"));
    expect_same_mesh(mesh, before);

    std::string missing = "/nonexistent/x.obj";
    EXPECT_EQ(mesh.load_obj(missing.data(), nullptr, false, nullptr), 0);
    EXPECT_TRUE(log.contains("Could not open \"/nonexistent/x.obj\" for reading"));
    expect_same_mesh(mesh, before);

    // A text file with a few stray lines among good ones still loads.
    kyvTrimesh stray;
    // The four stray lines come after ten good ones, so the limit on bad lines without any good
    // ones does not stop the load.
    EXPECT_EQ(load(stray, square("1 2\n2 3\n3 4\n4 5\nf 1 2 3\n")), 1);
    EXPECT_EQ(stray.number_of_triangles, 1);
}

TEST_F(ObjReaderTest, LoadingAgainReplacesEverything)
{
    kyvTrimesh mesh;
    // Starts from a mesh with many optional arrays filled, then adds derived normals and
    // neighbours. These describe the old triangles and would be wrong for new ones, so a load has
    // to drop them.
    make_rich_cube(mesh);
    mesh.compute_triangle_normals();
    mesh.build_neighbor_array();
    // This load brings texture indices, normals and a named material; the plain one after it must
    // leave no trace of them. The quad has no usemtl line and therefore ends up with the material
    // "default".
    ASSERT_EQ(load(mesh, "mtllib x.mtl\n" + square("usemtl q\nf 1/1/1 2/2/1 3/3/1\n")), 1);
    ASSERT_EQ(load(mesh, square("f 1 2 3 4\n")), 1);
    EXPECT_EQ(mesh.number_of_triangles, 2);
    EXPECT_EQ(mesh.neighbors, nullptr);
    EXPECT_EQ(mesh.triangle_normals, nullptr);
    EXPECT_EQ(mesh.mvec, nullptr);
    EXPECT_EQ(mesh.triangle_smoothing_group, nullptr);
    EXPECT_EQ(mesh.uv_idx, nullptr);
    EXPECT_EQ(mesh.material_names[7], nullptr);
    EXPECT_EQ(material_list(mesh), (std::vector<std::string>{"default"}));
    // The fixture's leak check covers the arrays and lists replaced on the way.
}

TEST_F(ObjReaderTest, PlacementIntoTheTargetBox)
{
    const std::string box = "v 1 1 1\nv 3 1 1\nv 3 5 1\nv 1 5 2\nvn 1 0 0\nvn 0 1 1\n"
                            "f 1//1 2//1 3//2\nf 1//2 3//2 4//1\n";
    kyvObj_parm parm;
    parm.box_min[0] = -1, parm.box_min[1] = 0, parm.box_min[2] = 10;
    parm.box_max[0] = 1, parm.box_max[1] = 2, parm.box_max[2] = 12;
    MessageLog log;
    kyvTrimesh mesh;
    // One scale is used for all axes so the shape is not distorted. Vertex 0 becomes x (1 - 2) *
    // 0.5 + 0 = -0.5, y (1 - 1) * 0.5 + 0 = 0 and z (1 - 1.5) * 0.5 + 11 = 10.75.
    ASSERT_EQ(load(mesh, box, false, &parm), 1);
    EXPECT_TRUE(log.contains("Object size <1,1,1> <3,5,2>"));
    // Extents 2, 4, 1 into 2, 2, 2: s = min(1, 0.5, 2) = 0.5; centred in x and z, lowest y 0.
    expect_near(mesh.vertices[0], {-0.5f, 0, 10.75f});
    expect_near(mesh.vertices[2], {0.5f, 2, 10.75f});
    expect_near(mesh.vertices[3], {-0.5f, 2, 11.25f});
    expect_near(mesh.vnormals[0], {1, 0, 0});
    expect_near(mesh.vnormals[1], {0, 0.70710678f, 0.70710678f});
    // The computed matrix is handed back through parm, so a caller can place other points the same
    // way. The point here is vertex 2 as it stands in the file.
    expect_near(parm.matrix.transform_pos(kyvVectorf(3, 5, 1)), {0.5f, 2, 10.75f});

    // With the flag the matrix is used as it stands; normals go through its inverse.
    kyvObj_parm given;
    given.use_matrix = 1;
    given.matrix.make_identity();
    given.matrix.scale(2, 1, 1);
    kyvTrimesh scaled;
    ASSERT_EQ(load(scaled, box, false, &given), 1);
    expect_near(scaled.vertices[1], {6, 1, 1});
    // This normal has no x part, so the stretch along x leaves its direction alone and only its
    // length is brought to 1. The slanted normal below is the one that shows the inverse at work.
    expect_near(scaled.vnormals[1], {0, 0.70710678f, 0.70710678f});
    const std::string slanted = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 1 0\nf 1//1 2//1 3//1\n";
    ASSERT_EQ(load(scaled, slanted, false, &given), 1);
    // Normal (1, 1, 0) under x scaled by 2: (0.5, 1, 0) normalised.
    expect_near(scaled.vnormals[0], {0.4472136f, 0.8944272f, 0});
}

TEST_F(ObjReaderTest, ProgressGoesToTheScene)
{
    std::string text;
    for (int i = 0; i < 10001; ++i)
        text += "v 0 0 0\n";
    std::string path = write("m.obj", text + "f 1 2 3\n");
    kyvScene scene;
    kyvTrimesh mesh;
    ASSERT_EQ(mesh.load_obj(path.data(), &scene, false, nullptr), 1);
    // The text has 10002 lines and a report is expected at every 5000th. The values are compared
    // exactly, so they are written as the same kind of float product.
    EXPECT_EQ(scene.progress, (std::vector<float>{5000 * 1e-7f, 10000 * 1e-7f}));
    EXPECT_EQ(scene.mode, "Importing Geometry (9999 vertices, 0 triangles)");
}

TEST_F(ObjReaderTest, StandardInput)
{
    std::string path = write("in.obj", square("f 1 2 3\n"));
    // A file name of "-" means standard input, so the process's own stdin is pointed at the test
    // file.
    ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
    kyvTrimesh mesh;
    char dash[] = "-";
    // These checks are EXPECT and not ASSERT so that a failure still reaches the line that moves
    // stdin off the temporary file.
    EXPECT_EQ(mesh.load_obj(dash, nullptr, false, nullptr), 1);
    EXPECT_EQ(mesh.number_of_triangles, 1);
    std::freopen("/dev/null", "rb", stdin);
}

// Files written by assimp, read by tinyobjloader without its triangulation: our fan of
// every polygon must match corner by corner.
TEST_F(ObjReaderTest, AssimpFilesReadAsTinyobjloaderReadsThem)
{
    for (const char* name : {"box_assimp.obj", "sphere_assimp.obj", "box_source.obj"})
    {
        SCOPED_TRACE(name);
        const std::string path = std::string(TEST_DATA_DIR) + "/obj/" + name;
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        // The final false turns triangulation off. Polygons then arrive whole, and the test splits
        // them itself instead of depending on how the library would cut them.
        ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(),
                                     (std::string(TEST_DATA_DIR) + "/obj/").c_str(), false));
        kyvTrimesh mesh;
        std::string p = path;
        ASSERT_EQ(mesh.load_obj(p.data(), nullptr, false, nullptr), 1);
        ASSERT_NE(mesh.normal_idx, nullptr);
        ASSERT_NE(mesh.uv_idx, nullptr);
        // Puts the linked list into a vector so that the numbers in triangle_mat can be used as
        // subscripts.
        std::vector<const obj_material*> ours;
        for (const obj_material* m = mesh.obj_materials; m; m = m->next)
            ours.push_back(m);
        // Runs on across all shapes, because the mesh has a single triangle list while
        // tinyobjloader keeps a separate index list for each shape.
        int t = 0;
        for (const tinyobj::shape_t& shape : shapes)
        {
            size_t offset = 0;
            for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f)
            {
                const int n = shape.mesh.num_face_vertices[f];
                const tinyobj::index_t* idx = &shape.mesh.indices[offset];
                // Polygons differ in size, so the start of the next one is found by adding up
                // corner counts.
                offset += n;
                for (int j = 0; j + 2 < n; ++j, ++t)
                {
                    // Stops before the mesh arrays are read past their end if the reader produced
                    // fewer triangles.
                    ASSERT_LT(t, mesh.number_of_triangles);
                    const int fan[3] = {0, j + 1, j + 2};
                    for (int c = 0; c < 3; ++c)
                    {
                        const tinyobj::index_t& i = idx[fan[c]];
                        const int corner = 3 * t + c;
                        const kyvVectorf& v = mesh.vertices[mesh.triangles[corner]];
                        EXPECT_EQ(v, kyvVectorf(attrib.vertices[3 * i.vertex_index],
                                                attrib.vertices[3 * i.vertex_index + 1],
                                                attrib.vertices[3 * i.vertex_index + 2]));
                        const kyvVectorf& vn = mesh.vnormals[mesh.normal_idx[corner]];
                        EXPECT_EQ(vn, kyvVectorf(attrib.normals[3 * i.normal_index],
                                                 attrib.normals[3 * i.normal_index + 1],
                                                 attrib.normals[3 * i.normal_index + 2]));
                        // A marked corner holds INT_MIN, which must not be used as a subscript in
                        // the lines below.
                        ASSERT_NE(mesh.uv_idx[corner], kMark);
                        EXPECT_EQ(mesh.uv_tex[2 * mesh.uv_idx[corner]],
                                  attrib.texcoords[2 * i.texcoord_index]);
                        EXPECT_EQ(mesh.uv_tex[2 * mesh.uv_idx[corner] + 1],
                                  attrib.texcoords[2 * i.texcoord_index + 1]);
                    }
                    const int their = shape.mesh.material_ids[f];
                    const obj_material* m = ours[mesh.triangle_mat[t]];
                    // tinyobjloader uses -1 for a face without a material, which would be a bad
                    // subscript into materials.
                    ASSERT_GE(their, 0);
                    const tinyobj::material_t& tm = materials[their];
                    EXPECT_EQ(m->name, tm.name);
                    for (int k = 0; k < 3; ++k)
                    {
                        EXPECT_EQ(m->kd[k], tm.diffuse[k]);
                        EXPECT_EQ(m->ka[k], tm.ambient[k]);
                        EXPECT_EQ(m->ks[k], tm.specular[k]);
                    }
                    EXPECT_EQ(m->illum, tm.illum);
                    if (tm.shininess != 1.0f) // tinyobjloader's value for "no Ns"
                    {
                        EXPECT_EQ(m->ns, tm.shininess);
                    }
                    // An absent texture is a null pointer in one reader and an empty string in the
                    // other, so null is turned into an empty string first.
                    EXPECT_EQ(m->map_kd ? std::string(m->map_kd) : "", tm.diffuse_texname);
                    // The reader resets the dissolve of a definition followed by another
                    // when its model is at most 3; the rest agree.
                    if (m->next || tm.illum > 3)
                    {
                        // With illum 2 and a following list entry the expected value is 1; with
                        // illum 5 it is the file's own value. The last list entry with a model of
                        // 3 or less is not compared.
                        EXPECT_EQ(m->d, tm.illum <= 3 && m->next ? 1.0f : tm.dissolve);
                    }
                }
            }
        }
        // Catches surplus triangles, which the bound check inside the loop cannot notice.
        EXPECT_EQ(t, mesh.number_of_triangles);
    }
}
