// The text outputs, line by line as the message sink receives them.
#include "MeshTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace meshtest;

namespace
{
// Runs print while a log listens and returns the message texts in the order they arrived. Each
// entry keeps its trailing newline, so the expected lines must carry one too.
std::vector<std::string> notes(const std::function<void()>& print)
{
    // Has to exist before print runs, or the messages would be missed. Being local, it starts
    // empty on each call, so the lines of one case cannot mix with those of the next.
    MessageLog log;
    print();
    std::vector<std::string> lines;
    for (const auto& [level, text] : log.seen)
    {
        // An expectation, not an assertion: a wrong level fails the test, yet the remaining lines
        // are still gathered for the comparison. ASSERT_EQ would not compile in a function that
        // returns a value.
        EXPECT_EQ(level, kyvMessageLevel::note);
        lines.push_back(text);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// Two triangles over a unit square; normals and texture pairs indexed apart from the
// vertices, both triangles of material 1 ("red").
void make_indexed_square(kyvTrimesh& mesh)
{
    set_geometry(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    mesh.vnormals = kyv_copy(std::vector<kyvVectorf>{{0, 0, 1}, {0, 1, 0}});
    mesh.number_of_normals = 2;
    // One entry per triangle corner: the first triangle uses normals 0, 0, 1 and the second uses
    // normal 1 throughout. The obj output counts from 1, hence "f 1//1 2//1 3//2" and "f 1//2 3//2
    // 4//2".
    mesh.normal_idx = kyv_copy(std::vector<int>{0, 0, 1, 1, 1, 1});
    mesh.uv_tex = kyv_copy(std::vector<float>{0, 0.5f, 1, 0.25f, 0.75f, 1});
    mesh.uv_dim = 2;
    // Three pairs of dimension 2, so the "(2)" in the expected texture line of the info output
    // cannot be the number of pairs.
    mesh.number_of_uvs = 3;
    mesh.uv_idx = kyv_copy(std::vector<int>{0, 1, 2, 0, 2, 2});
    // Slot 0 stays unused, yet the info output is expected to count 2 materials, because slots are
    // counted up to the highest one in use. Only slot 1 gets a line of its own.
    mesh.triangle_mat = kyv_copy(std::vector<unsigned short>{1, 1});
    mesh.material_names[1] = kyvgeo::copy_text("red");
}

class TextOutputTest : public LeakCheckedTest
{
};
} // namespace

TEST_F(TextOutputTest, LinesAsWritten)
{
    kyvTrimesh empty, plain, normals, materials, indexed;
    // Has neither materials nor normals: the obj output falls back to the group "mat0" and bare
    // vertex numbers, and the dal output lists 0 materials.
    set_geometry(plain, {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    set_geometry(normals, {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    // No index array here, so normal i belongs to vertex i and the face reads "1//1 2//2 3//3".
    // The last normal points the other way to make a change of order visible.
    normals.vnormals = kyv_copy(std::vector<kyvVectorf>{{0, 0, 1}, {0, 0, 1}, {0, 0, -1}});
    set_geometry(materials, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1, 1, 2, 0});
    // The two neighbouring triangles of material 2 form one run, so "g glass" is expected once,
    // ahead of both faces. Slot 1 is skipped on purpose: the dal output must still list it, as
    // "noname" and without a triangle count.
    materials.triangle_mat = kyv_copy(std::vector<unsigned short>{0, 2, 2});
    materials.material_names[0] = kyvgeo::copy_text("steel");
    materials.material_names[2] = kyvgeo::copy_text("glass");
    make_indexed_square(indexed);

    struct Case
    {
        const char* what;
        std::function<void()> print;
        Lines expected;
    };
    // The lambdas hold references to the meshes above and run only in the loop below, so a mesh
    // changed in between would be printed in its changed state.
    const Case cases[] = {
        {"obj with per-vertex normals",
         [&] { normals.print_obj(); },
         {"# Obj \n", "# vertices: 3\n", "# faces: 1\n", "v 0.000000 0.000000 0.000000\n",
          "v 1.000000 0.000000 0.000000\n", "v 0.000000 2.000000 0.000000\n",
          "vn 0.000000 0.000000 1.000000\n", "vn 0.000000 0.000000 1.000000\n",
          "vn 0.000000 0.000000 -1.000000\n", "g mat0\n", "f 1//1 2//2 3//3\n"}},
        {"obj without materials or normals",
         [&] { plain.print_obj(); },
         {"# Obj \n", "# vertices: 3\n", "# faces: 1\n", "v 0.000000 0.000000 0.000000\n",
          "v 1.000000 0.000000 0.000000\n", "v 0.000000 2.000000 0.000000\n", "g mat0\n",
          "f 1 2 3\n"}},
        {"obj with a group per material run",
         [&] { materials.print_obj(); },
         {"# Obj \n", "# vertices: 3\n", "# faces: 3\n", "v 0.000000 0.000000 0.000000\n",
          "v 1.000000 0.000000 0.000000\n", "v 0.000000 1.000000 0.000000\n", "g steel\n",
          "f 1 2 3\n", "g glass\n", "f 1 3 2\n", "f 2 3 1\n"}},
        {"obj with indexed normals",
         [&] { indexed.print_obj(); },
         {"# Obj \n", "# vertices: 4\n", "# faces: 2\n", "v 0.000000 0.000000 0.000000\n",
          "v 1.000000 0.000000 0.000000\n", "v 1.000000 1.000000 0.000000\n",
          "v 0.000000 1.000000 0.000000\n", "vn 0.000000 0.000000 1.000000\n",
          "vn 0.000000 1.000000 0.000000\n", "g red\n", "f 1//1 2//1 3//2\n",
          "f 1//2 3//2 4//2\n"}},
        {"dal with an empty slot",
         [&] { materials.print_dal(); },
         {"object obj1 {\n", "  geometry \"triangles\" {\n", "    \"file\" \"obj.kyv\"\n", "  }\n",
          "  // Materials: 3\n", "  material \"steel\" // (1 triangles)\n",
          "  material \"noname\"\n", "  material \"glass\" // (2 triangles)\n", "}\n"}},
        {"dal without materials",
         [&] { plain.print_dal(); },
         {"object obj1 {\n", "  geometry \"triangles\" {\n", "    \"file\" \"obj.kyv\"\n", "  }\n",
          "  // Materials: 0\n", "}\n"}},
        {"info of an empty mesh",
         [&] { empty.print_info(); },
         {"Mesh information:\n", "Triangles: 0\n", "Vertices: 0\n", "Textures: no (0) \n",
          "Motion vectors: no\n", "Vertex normals: no \n", "Vertex colors: no\n",
          "Smoothing groups: no\n", "Materials: 0\n",
          "Bounding box: <0.000000,0.000000,0.000000> x <0.000000,0.000000,0.000000>\n"}},
        {"info with indexed arrays",
         [&] { indexed.print_info(); },
         {"Mesh information:\n", "Triangles: 2\n", "Vertices: 4\n", "Textures: yes (2) (indexed)\n",
          "Motion vectors: no\n", "Vertex normals: yes (indexed)\n", "Vertex colors: no\n",
          "Smoothing groups: no\n", "Materials: 2\n", "material #1 = \"red\" (2 triangles)\n",
          "Bounding box: <0.000000,0.000000,0.000000> x <1.000000,1.000000,0.000000>\n"}},
        {"ascii with indexed arrays",
         [&] { indexed.print_ascii(); },
         {"Mesh information:\n", "Vertices:\n", "v[0] = <0.000000,0.000000,0.000000>\n",
          "v[1] = <1.000000,0.000000,0.000000>\n", "v[2] = <1.000000,1.000000,0.000000>\n",
          "v[3] = <0.000000,1.000000,0.000000>\n", "Triangles:\n", "t[0] = <0,1,2>\n",
          "t[1] = <0,2,3>\n", "Normals:\n", "n[0] = <0.000000,0.000000,1.000000>\n",
          "n[1] = <0.000000,1.000000,0.000000>\n", "Textures:\n", "tex[0] = <0.000000,0.500000>\n",
          "tex[1] = <1.000000,0.250000>\n", "tex[2] = <0.750000,1.000000>\n"}},
        {"ascii of an empty mesh",
         [&] { empty.print_ascii(); },
         {"Mesh information:\n", "Vertices:\n", "Triangles:\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Compares the whole list, so a missing, extra or reordered line fails as surely as a
        // wrong one.
        EXPECT_EQ(notes(c.print), c.expected);
    }
}
