// The PLY reader: files written by three.js and assimp, hand-built bytes for each layout
// rule, and cut or lying files that must fail with the mesh left as it was.
#include "ByteBuilder.h"
#include "MeshTestSupport.h"
#include "support/TempFolder.h"

#include <fstream>
#include <string>

using namespace meshtest;

namespace
{
// The tetrahedron of tests/data/ply/tetra*.obj: its positions, colours and faces.
const kyvVectorf kTetra[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Entry i is the colour of kTetra[i]. The colour check looks up both arrays through the same
// kTetraFaces entry, so they must keep the same order.
const kyvVectorf kTetraColor[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
// The order of the faces and of the corners within a face is checked exactly, but the indices
// point into kTetra, not into a file's vertex list, because a writer may store one position
// several times.
const int kTetraFaces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// Both load overloads end in load_ply on a real file. They reuse the name m.ply, so a second load
// in one test overwrites the first file.
class PlyReaderTest : public LeakCheckedTest
{
protected:
    int load(kyvTrimesh& mesh, const std::vector<unsigned char>& bytes)
    {
        std::string path = folder.pathOf("m.ply");
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file is closed before load_ply opens it. A named stream would still hold
        // data in its buffer. Binary mode keeps newline bytes as they are.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return mesh.load_ply(path.data());
    }
    int load(kyvTrimesh& mesh, const std::string& text)
    {
        return load(mesh, std::vector<unsigned char>(text.begin(), text.end()));
    }

    support::TempFolder folder{"plyreader-"};
};

// A big-endian binary file: the header lines, then `body`.
ByteBuilder binary(const std::string& vertex_properties, int vertices, int faces)
{
    // With true the builder writes ints and floats high byte first, which has to agree with the
    // format line below.
    ByteBuilder b(true);
    // The counts go into the header as text and are not compared with what the caller appends, so
    // a test can announce more vertices than it supplies. vertex_properties follows x, y and z,
    // and each of its lines must bring its own newline.
    b.text("ply\nformat binary_big_endian 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\n" + vertex_properties +
           "element face " + std::to_string(faces) +
           "\nproperty list uchar int vertex_indices\nend_header\n");
    return b;
}
} // namespace

TEST_F(PlyReaderTest, FilesWrittenByThreeAndAssimp)
{
    struct Case
    {
        const char* file;
        bool loads;
        bool colors;
    };
    // The colors flag says whether the loaded mesh must have vcolors, not whether the file holds
    // colours: tetra_colors_assimp.ply has to load with none. The binary files that are refused
    // must name the format in the log and leave the fresh mesh without vertices.
    const Case cases[] = {
        {"tetra_three_be.ply", true, false},
        {"tetra_colors_three_be.ply", true, true},
        {"tetra_three_ascii.ply", true, false},
        {"tetra_colors_three_ascii.ply", true, false}, // ASCII vertices carry no colour
        {"tetra_three_le.ply", false, false},
        {"tetra_colors_three_le.ply", false, false},
        {"tetra_assimp.ply", true, false},
        {"tetra_colors_assimp.ply", true, false},
        {"tetra_assimp_binary.ply", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string path = std::string(TEST_DATA_DIR) + "/ply/" + c.file;
        MessageLog log;
        kyvTrimesh mesh;
        ASSERT_EQ(mesh.load_ply(path.data()), c.loads ? 1 : 0);
        if (!c.loads)
        {
            EXPECT_TRUE(log.contains("unsupported format")) << "the refusal names the format";
            EXPECT_EQ(mesh.vertices, nullptr);
            continue;
        }
        ASSERT_EQ(mesh.number_of_triangles, 4);
        // This is an ASSERT because the loop below reads vcolors wherever the case expects
        // colours.
        ASSERT_EQ(mesh.vcolors != nullptr, c.colors);
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 3; ++k)
            {
                const int v = mesh.triangles[3 * t + k];
                // Both range checks end the test before a bad index is used to read vertices or
                // vcolors.
                ASSERT_GE(v, 0);
                ASSERT_LT(v, mesh.number_of_vertices);
                // Corners are compared by position, whatever index the file gave them. For t = 3
                // and k = 0 the table names kTetra[1], so the vertex must be (1, 0, 0).
                EXPECT_EQ(mesh.vertices[v], kTetra[kTetraFaces[t][k]]) << t << ' ' << k;
                if (c.colors)
                {
                    // The exporter writes 254 for a full channel (its colour-space round trip
                    // lands just below 1 before it truncates); the reader divides by 256.
                    const kyvVectorf expected = kTetraColor[kTetraFaces[t][k]] * (254.0f / 256);
                    // Exact comparison works because 254 / 256 = 0.9921875 has an exact float
                    // value.
                    EXPECT_EQ(mesh.vcolors[v], expected);
                }
            }
    }
}

// The confidence float may stand before or after the colour bytes. The reader has to step over its
// four bytes in the right place, or they would be taken for colours and every later vertex would
// be read from a shifted position.
TEST_F(PlyReaderTest, ColourBytesAndConfidenceInTheirOrder)
{
    struct Case
    {
        const char* what;
        std::string properties;
        std::vector<unsigned char> vertex_tail; // bytes after x, y, z
        // Each channel is the byte divided by 256: 255 gives 0.99609375, 128 gives 0.5 and 64
        // gives 0.25.
        kyvVectorf color;
    };
    // A confidence of 2.5 is 40 20 00 00 big-endian.
    const Case cases[] = {
        {"red with confidence first",
         "property float confidence\nproperty uchar red\nproperty uchar green\n"
         "property uchar blue\n",
         {0x40, 0x20, 0, 0, 255, 128, 0},
         {0.99609375f, 0.5f, 0}},
        {"diffuse then confidence",
         "property uchar diffuse_red\nproperty uchar diffuse_green\nproperty uchar diffuse_blue\n"
         "property float confidence\n",
         {64, 0, 255, 0x40, 0x20, 0, 0},
         {0.25f, 0, 0.99609375f}},
        {"red alone",
         "property uint8 red\nproperty uint8 green\nproperty uint8 blue\n",
         {1, 2, 3},
         {1 / 256.0f, 2 / 256.0f, 3 / 256.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ByteBuilder b = binary(c.properties, 3, 1);
        for (int v = 0; v < 3; ++v)
        {
            // Position v is (v, 2v, -1.5), so each vertex differs from the others and a wrong
            // stride shows up in the values.
            b.floats({float(v), 2.0f * v, -1.5f});
            b.bytes.insert(b.bytes.end(), c.vertex_tail.begin(), c.vertex_tail.end());
        }
        b.u8(3).ints({0, 1, 2});
        kyvTrimesh mesh;
        ASSERT_EQ(load(mesh, b.bytes), 1);
        ASSERT_EQ(mesh.number_of_vertices, 3);
        // The last vertex is the one to check, since an error in the record size grows with each
        // vertex. A record is 19 bytes with confidence and 15 without. The tolerance of 0 asks for
        // exact floats.
        expect_near(mesh.vertices[2], {2, 4, -1.5f}, 0);
        ASSERT_NE(mesh.vcolors, nullptr);
        EXPECT_EQ(mesh.vcolors[1], c.color);
    }
}

// A skipped face must still be read to its end: the quad's four indices have to be consumed, or
// the triangle after it would start in the middle of them. Both the binary and the ASCII path are
// tested.
TEST_F(PlyReaderTest, FacesOtherThanTrianglesAreSkipped)
{
    ByteBuilder b = binary("", 4, 3);
    b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    b.u8(3).ints({0, 1, 2}).u8(4).ints({0, 1, 2, 3}).u8(3).ints({0, 2, 3});
    MessageLog log;
    kyvTrimesh mesh;
    ASSERT_EQ(load(mesh, b.bytes), 1);
    EXPECT_EQ(corners(mesh.triangles, mesh), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(log.contains("ply: face 1 has 4 vertices - not supported (skipped)"));
    EXPECT_TRUE(log.contains("ply: <4 , 0, 0, 0 >"));
    EXPECT_TRUE(log.contains("ply: got 4 vertices and 2 triangles"));
    // Vertex 0 consists of zero bytes, so it prints the same before and after a byte swap.
    EXPECT_TRUE(log.contains("ply: no byteswap vertex[0] = <0,0,0>"));

    // The ASCII path accepts an extra property after z, here nx with the value 9, and a blank line
    // between vertices. The same extra property makes a binary file fail in the next test.
    const std::string ascii = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                              "property float y\nproperty float z\nproperty float nx\n"
                              "element face 3\nproperty list uchar int vertex_indices\n"
                              "end_header\n0 0 0 9\n1 0 0 9\n1 1 0 9\n\n0 1 0 9\n"
                              "3 0 1 2\n4 0 1 2 3\n3 0 2 3\n";
    kyvTrimesh text;
    ASSERT_EQ(load(text, ascii), 1);
    EXPECT_EQ(corners(text.triangles, text), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(log.contains("Face 1 has 4 vertices - not supported"));
    // Vertex 3 comes after the blank line, so this position shows that the line was not counted as
    // a vertex and that no 9 slipped into a coordinate.
    expect_near(text.vertices[3], {0, 1, 0}, 0);
}

// Each case loads over a mesh that already holds a cube. The load must return 0, log the expected
// text and leave the cube unchanged, so the reader may not touch the mesh before the whole file
// has proved good.
TEST_F(PlyReaderTest, BadFilesFailAndLeaveTheMeshAsItWas)
{
    // The body is the same three positions and one triangle for every call. Only the header and
    // the indices vary, so each case breaks a single rule.
    auto triangle =
        [](const std::string& properties, int vertices, int faces, std::vector<int> indices)
    {
        ByteBuilder b = binary(properties, vertices, faces);
        b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
        b.u8(3);
        for (int i : indices)
            b.i32(i);
        return b.bytes;
    };
    auto text = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    // The head ends at end_header, and each case that uses it adds its own vertex and face lines.
    const std::string ascii_head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                   "property float y\nproperty float z\nelement face 1\n"
                                   "property list uchar int vertex_indices\nend_header\n";
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    // The lying count fails at vertex 4 because the body has 36 bytes of positions and 13 of face
    // data: 49 bytes hold four 12-byte vertices, numbered 0 to 3, and one byte over. Vertices and
    // faces in the messages count from 0, so the short second ASCII line is vertex 1.
    const Case cases[] = {
        {"a lying vertex count", triangle("", 100000000, 1, {0, 1, 2}),
         "File is truncated - reading vertex 4"},
        {"an index out of range", triangle("", 3, 1, {0, 1, 3}),
         "ply: face 0 refers to vertex 3 of 3"},
        {"a negative index", triangle("", 3, 1, {0, -1, 2}), "refers to vertex -1"},
        {"an extra binary property", triangle("property float nx\n", 3, 1, {0, 1, 2}),
         "property the reader does not read \"property float nx\""},
        {"half a colour", triangle("property uchar red\nproperty uchar green\n", 3, 1, {0, 1, 2}),
         "incomplete vertex colour"},
        {"a negative count", text("ply\nformat ascii 1.0\nelement vertex -3\nend_header\n"),
         "bad element count"},
        {"little-endian binary",
         text("ply\nformat binary_little_endian 1.0\nelement vertex 0\nend_header\n"),
         "unsupported format"},
        {"no end of header", text("ply\nformat ascii 1.0\nelement vertex 3\n"),
         "No end_header found!"},
        {"positions not first",
         text("ply\nformat ascii 1.0\nelement vertex 1\nproperty float nx\nend_header\n"),
         "property the reader does not read"},
        {"another element", text("ply\nformat ascii 1.0\nelement edge 1\nend_header\n"),
         "element the reader does not read"},
        {"a short ASCII vertex", text(ascii_head + "0 0 0\n1 0\n0 1 0\n3 0 1 2\n"),
         "File is truncated - reading vertex 1"},
        {"a missing ASCII face", text(ascii_head + "0 0 0\n1 0 0\n0 1 0\n"),
         "File is truncated - reading face 0"},
        {"a short ASCII face", text(ascii_head + "0 0 0\n1 0 0\n0 1 0\n3 0 1\n"),
         "File is truncated - reading face 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessageLog log;
        // The second cube is built the same way and never loaded into, so it serves as the picture
        // of the mesh before the load.
        kyvTrimesh mesh, before;
        make_cube(mesh);
        make_cube(before);
        EXPECT_EQ(load(mesh, c.bytes), 0);
        EXPECT_TRUE(log.contains(c.message));
        expect_same_mesh(mesh, before);
    }
    kyvTrimesh mesh;
    // Nothing writes this name into the folder, so opening the file must fail.
    std::string missing = folder.pathOf("none.ply");
    EXPECT_EQ(mesh.load_ply(missing.data()), 0);
}

// The full file is loaded first to prove it valid, so each later failure can only come from the
// cut. The cuts run through the header, the 15-byte vertices and the 13-byte faces.
TEST_F(PlyReaderTest, EveryCutOfABinaryFileFails)
{
    ByteBuilder b = binary("property uchar red\nproperty uchar green\nproperty uchar blue\n", 3, 2);
    for (int v = 0; v < 3; ++v)
        b.floats({float(v), 1, 2}).u8(10).u8(20).u8(30);
    b.u8(3).ints({0, 1, 2}).u8(3).ints({2, 1, 0});
    // The call returns the sink that was in place, which is put back at the end. The empty sink
    // keeps the messages of the many failing loads out of the output.
    kyvrender::MessageSink quiet = kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
    kyvTrimesh whole;
    ASSERT_EQ(load(whole, b.bytes), 1);
    ASSERT_EQ(whole.number_of_triangles, 2);
    // The loop starts with an empty file and stops one byte short of the whole one.
    for (size_t cut = 0; cut < b.bytes.size(); ++cut)
    {
        kyvTrimesh mesh, before;
        make_octahedron(mesh);
        make_octahedron(before);
        EXPECT_EQ(load(mesh, std::vector<unsigned char>(b.bytes.begin(), b.bytes.begin() + cut)), 0)
            << "cut at " << cut;
        expect_same_mesh(mesh, before);
    }
    kyvrender::set_message_sink(std::move(quiet));
}

// The mesh starts with its optional arrays filled and the file brings only positions and one face.
// Arrays left over would still be sized and indexed for the cube, so each pointer must be null
// afterwards.
TEST_F(PlyReaderTest, LoadingReplacesEveryEarlierArray)
{
    kyvTrimesh mesh;
    make_rich_cube(mesh);
    mesh.build_neighbor_array();
    ByteBuilder b = binary("", 3, 1);
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).u8(3).ints({0, 1, 2});
    ASSERT_EQ(load(mesh, b.bytes), 1);
    EXPECT_EQ(mesh.number_of_vertices, 3);
    // The casts to const void* let pointers to different element types share one list.
    for (const void* gone :
         {(const void*)mesh.vnormals, (const void*)mesh.uv_tex, (const void*)mesh.vcolors,
          (const void*)mesh.mvec, (const void*)mesh.triangle_mat, (const void*)mesh.neighbors,
          (const void*)mesh.normal_idx, (const void*)mesh.material_names[0]})
        EXPECT_EQ(gone, nullptr);
}
