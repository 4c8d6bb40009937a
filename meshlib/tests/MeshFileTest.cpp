/*
 * Checks the mesh file reader and writer from both sides: files assembled byte by byte go through
 * the loader, and files the writer made are walked chunk by chunk or loaded back. Broken inputs
 * must leave the mesh that was there before, and failed saves must leave the older file. Saves
 * under a file size limit run in a forked child, which sends its result back through a pipe, so
 * neither the lowered limit nor a fatal signal reaches the test process. The point file writer
 * goes through the same save cases.
 */
#include "ByteBuilder.h"
#include "MeshTestSupport.h"
#include "core/tests/support/ConverterSafety.h"
#include "meshlib/PointFile.h"
#include "platform/kyvrender/kyvPoints.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace meshtest;

namespace
{
// The test framework builds a new fixture for each test, so each one gets its own folder and the
// short file names cannot clash between tests.
class MeshFile : public LeakCheckedTest
{
protected:
    std::string path(const std::string& name) { return m_folder.pathOf(name); }
    int load(kyvTrimesh& mesh, const std::string& file)
    {
        // load_kyv takes a plain char pointer, hence the cast. The string outlives the call
        // because the caller holds it.
        return mesh.load_kyv(const_cast<char*>(file.c_str()));
    }
    void save(kyvTrimesh& mesh, const std::string& file)
    {
        mesh.save_kyv(const_cast<char*>(file.c_str()));
    }

    support::TempFolder m_folder;
};

// What a call writes on standard error, taken through a pipe, which a file size limit does not
// cut short. The call must write less than a pipe holds.
std::string stderr_of(const std::function<void()>& call)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return "(no pipe)";
    // Text already buffered for standard error has to leave before the redirection, or it would
    // end up in the captured text.
    std::fflush(stderr);
    // This duplicate is what brings the real standard error back once the call is done.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    // Nothing reads the pipe while the call runs, so a call that filled it would block here for
    // good.
    call();
    // The second flush pushes the call's own buffered text into the pipe while descriptor 2 still
    // leads there.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO); // the pipe's last write end goes here
    ::close(saved);
    std::string text;
    char piece[512];
    // The read returns 0 only once no write end is open. Both are closed by now, so the loop ends
    // after the last byte and does not wait.
    for (ssize_t got; (got = ::read(ends[0], piece, sizeof piece)) > 0;)
        text.append(piece, static_cast<size_t>(got));
    ::close(ends[0]);
    return text;
}

// Three vertices, one triangle: the smallest whole file.
ByteBuilder small_file(bool big_endian = false)
{
    // The sizes matter to the tests that cut this file: 40 bytes of header, 8 + 36 for the
    // vertices and 8 + 12 for the triangle, 104 in all. The triangle chunk therefore starts at
    // byte 84.
    ByteBuilder b(big_endian);
    b.header(3, 1)
        .chunk(1,
               [](ByteBuilder& p) {
                   p.floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
               })
        .chunk(2,
               [](ByteBuilder& p) {
                   p.ints({0, 2, 1});
               });
    return b;
}

// Every chunk kind over a two-triangle quad.
ByteBuilder full_file(bool big_endian)
{
    ByteBuilder b(big_endian);
    b.header(4, 2)
        .chunk(1,
               [](ByteBuilder& p) {
                   p.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
               })
        .chunk(2,
               [](ByteBuilder& p) {
                   // Corners that share a vertex may still differ in the index chunks below, which
                   // hold one entry per corner, six for these two triangles.
                   p.ints({0, 2, 1, 0, 3, 2});
               })
        .chunk(13, [](ByteBuilder& p) { p.u16(3).u16(260); })
        .chunk(3,
               [](ByteBuilder& p) {
                   // Two normals for four vertices are accepted because tag 12 indexes them.
                   // Without an index chunk the count would have to match the vertices.
                   p.floats({0, 0, 1, 0, 0, -1});
               })
        .chunk(6,
               [](ByteBuilder& p) {
                   p.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
               })
        .chunk(4,
               [](ByteBuilder& p) {
                   p.floats({0.5f, 0.25f, 0.75f, 1});
               })
        .chunk(11,
               [](ByteBuilder& p) {
                   // INT_MIN marks a corner without texture coordinates. The other entries must
                   // name one of the two pairs in tag 4.
                   p.ints({0, 1, INT_MIN, 1, 1, 0});
               })
        .chunk(12,
               [](ByteBuilder& p) {
                   // The loader takes the -1 in the last corner here, whereas the same value in
                   // the texture indices of tag 11 is refused.
                   p.ints({0, 0, 0, 1, 1, -1});
               })
        .chunk(5,
               [](ByteBuilder& p) {
                   p.floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
               })
        .chunk(10,
               [](ByteBuilder& p) {
                   p.ints({1, 6});
               })
        .chunk(8,
               [](ByteBuilder& p) {
                   // The table is a count, then pairs of material index and byte offset into the
                   // text block behind it. "red" and its zero byte take 4 bytes, so "blue" starts
                   // at offset 4. The indices 3 and 200 show that names may be sparse.
                   p.ints({2, 3, 0, 200, 4}).text("red", true).text("blue", true);
               });
    return b;
}

// An old-format file: normals and motion vectors flagged, two texture pairs per vertex.
ByteBuilder old_file()
{
    ByteBuilder b;
    // In this format the byte after the order flag is the version, 1, and the next two flag the
    // normals and the motion vectors.
    b.text("kyvT").u8(0).u8(1).u8(1).u8(1);
    b.i32(0);
    for (int k = 0; k < 6; ++k)
        b.f32(0);
    // The counts are 3 vertices, 1 triangle and 2 texture pairs. They end the fixed part at 8 + 4
    // + 24 + 12 = 48 bytes, which is where the vertices start.
    b.ints({3, 1, 2});
    // Arrays follow one another without tags or sizes, so a reader finds each one from the counts
    // alone. The single material byte has no padding, and the texture pairs start at byte 97.
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({0, 2, 1}).u8(7);
    // Each vertex has two pairs. The 9s fill the second, which the loader drops, so a 9 among the
    // loaded coordinates would show a wrong stride.
    b.floats({0.1f, 0.2f, 9, 9, 0.3f, 0.4f, 9, 9, 0.5f, 0.6f, 9, 9});
    b.floats({0, 0, 1, 0, 0, 1, 0, 0, 1});
    b.floats({1, 1, 1, 2, 2, 2, 3, 3, 3});
    return b;
}
} // namespace

// The first half compares what comes back with what was saved. That alone would miss an error made
// the same way by writer and reader, so the second half checks the bytes themselves.
TEST_F(MeshFile, RoundTripKeepsEveryArrayAndLaysOutChunksAsDocumented)
{
    kyvTrimesh mesh;
    make_rich_cube(mesh);
    mesh.number_of_triangles = 11; // an odd count pads the 16-bit materials
    // Together with the new name at 5, this leaves two names with a gap between their indices,
    // which the table check below relies on.
    kyvgeo::release(mesh.material_names[7]);
    mesh.material_names[5] = kyvgeo::copy_text("glass");
    save(mesh, path("rich.kyv"));

    kyvTrimesh loaded;
    make_octahedron(loaded); // replaced by the file's mesh
    ASSERT_EQ(load(loaded, path("rich.kyv")), 1);
    expect_same_mesh(loaded, mesh);

    // Walk the file's chunks independently of the reader.
    std::vector<unsigned char> bytes = read_file(path("rich.kyv"));
    // The fixed header offsets read below need these 40 bytes, so a shorter file has to stop the
    // test here.
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "kyvT");
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 2);
    EXPECT_EQ(le32(bytes, 8), 8u);
    EXPECT_EQ(le32(bytes, 12), 11u);
    // The box minimum takes bytes 16 to 27, so the maximum starts at 28.
    EXPECT_EQ(le32(bytes, 28), std::bit_cast<uint32_t>(1.0f)); // box maximum x
    std::vector<uint32_t> tags;
    // The condition leaves room for a whole tag and size, so neither read can pass the end.
    for (size_t at = 40; at + 8 <= bytes.size();)
    {
        uint32_t tag = le32(bytes, at), size = le32(bytes, at + 4);
        tags.push_back(tag);
        if (tag == 13)
        {
            // Eleven 16-bit materials take 22 bytes, and 2 more bring the chunk to 24, a multiple
            // of 4. The next line looks at the first padding byte.
            EXPECT_EQ(size, 2u * 11 + 2);
            EXPECT_EQ(bytes[at + 8 + 22], 0);
        }
        if (tag == 8)
        {
            // A count of 4 bytes, two index and offset pairs of 8, and two names of five letters
            // with their zero bytes make 32.
            EXPECT_EQ(size, 4u + 16 + 6 + 6);
            EXPECT_EQ(le32(bytes, at + 8), 2u);
            EXPECT_EQ(le32(bytes, at + 12), 0u);
            EXPECT_EQ(le32(bytes, at + 16), 0u);
            EXPECT_EQ(le32(bytes, at + 20), 5u);
            EXPECT_EQ(le32(bytes, at + 24), 6u); // "steel" and its zero byte
        }
        at += 8 + size;
        if (at == bytes.size())
            break;
        // A size that overshoots the file fails here, before the next round. Landing exactly on
        // the end is the normal way out, through the break above.
        ASSERT_LT(at, bytes.size());
    }
    // The comparison covers the order as well as the set of tags, so moving a chunk in the writer
    // fails this test.
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 13, 3, 6, 4, 11, 12, 5, 10, 8}));
}

TEST_F(MeshFile, ReadsFilesBuiltByHand)
{
    kyvTrimesh plain;
    ASSERT_TRUE(small_file().save(path("small.kyv")));
    ASSERT_EQ(load(plain, path("small.kyv")), 1);
    EXPECT_EQ(plain.number_of_triangles, 1);
    EXPECT_EQ(plain.vertices[1], kyvVectorf(1, 0, 0));
    EXPECT_EQ(corners(plain.triangles, plain), (std::vector<int>{0, 2, 1}));
    // Arrays whose chunks the file lacks must stay null, since users of the mesh tell by the
    // pointer whether the data is there.
    EXPECT_TRUE(!plain.vnormals && !plain.uv_tex && !plain.triangle_mat && !plain.vcolors &&
                !plain.mvec);
    EXPECT_EQ(plain.uv_dim, 0);

    kyvTrimesh little, big;
    ASSERT_TRUE(full_file(false).save(path("little.kyv")));
    ASSERT_TRUE(full_file(true).save(path("big.kyv")));
    ASSERT_EQ(load(little, path("little.kyv")), 1);
    ASSERT_EQ(load(big, path("big.kyv")), 1);
    // Both files hold the same values and differ only in byte order, so any array that misses its
    // swap shows up as a difference.
    expect_same_mesh(big, little);
    // 260 needs more than one byte. Cut to a byte it would read as 4, and with its bytes swapped
    // as 1025.
    EXPECT_EQ(little.triangle_mat[1], 260);
    EXPECT_EQ(little.number_of_normals, 2);
    EXPECT_EQ(little.uv_dim, 2);
    EXPECT_EQ(little.uv_idx[2], INT_MIN);
    EXPECT_EQ(little.mvec[3], kyvVectorf(10, 11, 12));
    EXPECT_EQ(little.triangle_smoothing_group[1], 6);
    EXPECT_STREQ(little.material_names[3], "red");
    EXPECT_STREQ(little.material_names[200], "blue");
}

TEST_F(MeshFile, ReadsTheOldFormatAndUnknownVersions)
{
    MessageLog log;
    kyvTrimesh old;
    ASSERT_TRUE(old_file().save(path("old.kyv")));
    ASSERT_EQ(load(old, path("old.kyv")), 1);
    EXPECT_EQ(old.triangle_mat[0], 7);
    EXPECT_EQ(old.uv_dim, 2);
    // Only the first pair of each vertex is kept, so six floats remain of the twelve in the file.
    EXPECT_EQ(std::vector<float>(old.uv_tex, old.uv_tex + 6),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(old.vnormals[2], kyvVectorf(0, 0, 1));
    EXPECT_EQ(old.mvec[2], kyvVectorf(3, 3, 3));
    EXPECT_TRUE(log.contains("File has 2 texture pairs"));

    // Byte-material chunk of the current format, padded past one byte per triangle.
    ByteBuilder bytes = small_file();
    // The mesh has one triangle, so the 9 is its material and the three zeros are padding. The
    // value must arrive in the mesh's 16-bit array.
    bytes.chunk(7, [](ByteBuilder& p) { p.u8(9).u8(0).u8(0).u8(0); });
    kyvTrimesh widened;
    ASSERT_TRUE(bytes.save(path("bytes.kyv")));
    ASSERT_EQ(load(widened, path("bytes.kyv")), 1);
    EXPECT_EQ(widened.triangle_mat[0], 9);

    ByteBuilder later;
    // Version 3 is not known to the reader. The chunk holds 12 bytes where three vertices need 36,
    // yet the load reports success, so the contents are not judged by the rules of version 2.
    later.header(3, 1, 3).chunk(1, [](ByteBuilder& p) { p.floats({0, 0, 0}); });
    kyvTrimesh empty;
    make_octahedron(empty);
    ASSERT_TRUE(later.save(path("v3.kyv")));
    EXPECT_EQ(load(empty, path("v3.kyv")), 1);
    // Success with an unknown version still replaces the old mesh, here with an empty one.
    EXPECT_EQ(empty.number_of_vertices, 0);
    EXPECT_EQ(empty.vertices, nullptr);
}

// Each case holds one defect and the text the loader must give for it, so a file refused for some
// other reason fails the test too.
TEST_F(MeshFile, RejectsBrokenFilesAndLeavesTheMeshAlone)
{
    auto cut = [](ByteBuilder b, size_t keep)
    {
        // The builder came in by value, so the cut works on a copy and the caller's file stays
        // whole.
        b.bytes.resize(keep);
        return b;
    };
    auto with_chunk = [](ByteBuilder b, int tag, std::function<void(ByteBuilder&)> fill,
                         std::optional<int32_t> declared = std::nullopt)
    {
        // Appending to a file that is otherwise complete makes the added chunk the one thing that
        // can be refused.
        b.chunk(tag, fill, declared);
        return b;
    };
    auto header_then = [](int nv, int nt, std::function<void(ByteBuilder&)> rest)
    {
        ByteBuilder b;
        b.header(nv, nt);
        rest(b);
        return b;
    };
    const auto vertices3 = [](ByteBuilder& p) { p.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); };
    struct Case
    {
        const char* what;
        ByteBuilder file;
        const char* message;
    } cases[] = {
        {"empty", ByteBuilder(), "Failed reading header"},
        {"other magic", ByteBuilder().text("kyvPxxxxxxxx"), "is not a kyvT triangle mesh file"},
        {"short header", cut(small_file(), 20), "Failed reading header data"},
        {"unknown tag", with_chunk(small_file(), 9, [](ByteBuilder& p) { p.i32(0); }),
         "Unknown TAG '9'"},
        {"cut inside a chunk", cut(small_file(), 40 + 8 + 20), "is truncated"},
        {"cut inside a tag", cut(small_file(), small_file().bytes.size() - 12 - 8 + 2),
         "is truncated"},
        {"count larger than the file",
         with_chunk(
             small_file(), 4,
             [](ByteBuilder& p) {
                 // INT_MAX - 7 is 2147483640, a multiple of the 8 bytes of a pair, so the size
                 // looks plausible. What gives it away is that only 8 bytes follow.
                 p.floats({1, 2});
             },
             INT_MAX - 7),
         "is truncated"},
        {"negative vertex count", header_then(-3, 1, [](ByteBuilder&) {}), "impossible counts"},
        {"overflowing triangle count", header_then(3, INT_MAX / 6, [](ByteBuilder&) {}),
         "impossible counts"},
        {"negative chunk size",
         with_chunk(
             small_file(), 3, [](ByteBuilder&) {}, INT_MIN),
         "does not fit tag 3"},
        {"vertex chunk of the wrong size",
         header_then(3, 0,
                     [](ByteBuilder& b) {
                         // Eight floats are 32 bytes, one coordinate short of the 36 that three
                         // vertices need.
                         b.chunk(1, [](ByteBuilder& p) { p.floats({0, 0, 0, 1, 0, 0, 0, 1}); });
                     }),
         "does not fit tag 1"},
        {"normals not a multiple of 12",
         with_chunk(small_file(), 3,
                    [](ByteBuilder& p) {
                        p.floats({0, 0});
                    }),
         "does not fit tag 3"},
        {"materials shorter than the triangles",
         header_then(
             3, 2,
             [&](ByteBuilder& b)
             {
                 b.chunk(1, vertices3).chunk(2, [](ByteBuilder& p) { p.ints({0, 1, 2, 0, 2, 1}); });
                 // Two triangles need 4 bytes of materials, and this payload has 3.
                 b.chunk(13, [](ByteBuilder& p) { p.u16(1).u8(0); });
             }),
         "does not fit tag 13"},
        {"vertex index out of range",
         header_then(3, 1,
                     [&](ByteBuilder& b) {
                         // With three vertices the valid indices are 0 to 2, so 3 is the first one
                         // beyond them.
                         b.chunk(1, vertices3).chunk(2, [](ByteBuilder& p) { p.ints({0, 3, 1}); });
                     }),
         "names a vertex that does not exist"},
        {"negative vertex index",
         header_then(3, 1,
                     [&](ByteBuilder& b) {
                         b.chunk(1, vertices3).chunk(2, [](ByteBuilder& p) { p.ints({0, -1, 1}); });
                     }),
         "names a vertex that does not exist"},
        {"triangle in a mesh without vertices",
         header_then(0, 1,
                     [](ByteBuilder& b) {
                         // Without vertices even index 0 is out of range.
                         b.chunk(2, [](ByteBuilder& p) { p.ints({0, 0, 0}); });
                     }),
         "names a vertex that does not exist"},
        {"index chunk for a mesh without triangles",
         header_then(3, 0,
                     [&](ByteBuilder& b)
                     { b.chunk(1, vertices3).chunk(10, [](ByteBuilder& p) { p.i32(1); }); }),
         "does not fit tag 10"},
        {"triangles missing", header_then(3, 1, [&](ByteBuilder& b) { b.chunk(1, vertices3); }),
         "triangles are missing"},
        {"normal index out of range",
         with_chunk(with_chunk(small_file(), 3,
                               [](ByteBuilder& p) {
                                   p.floats({0, 0, 1});
                               }),
                    12,
                    [](ByteBuilder& p) {
                        // The file has one normal, so index 1 is the first that names nothing.
                        p.ints({0, 0, 1});
                    }),
         "normal index is out of range"},
        {"texture index out of range",
         with_chunk(with_chunk(small_file(), 4,
                               [](ByteBuilder& p) {
                                   p.floats({0, 0});
                               }),
                    11,
                    [](ByteBuilder& p) {
                        // A negative entry other than INT_MIN does not count as a missing texture
                        // coordinate.
                        p.ints({0, -1, 0});
                    }),
         "texture index is out of range"},
        {"per-vertex normals for too few vertices",
         with_chunk(small_file(), 3,
                    [](ByteBuilder& p) {
                        // No index chunk is present, so the normals belong to the vertices, and
                        // one cannot serve three.
                        p.floats({0, 0, 1});
                    }),
         "normals do not match"},
        {"texture pairs that do not divide among the vertices",
         with_chunk(small_file(), 4,
                    [](ByteBuilder& p) {
                        // Four floats cannot be shared out evenly among three vertices, so no
                        // number of coordinates per vertex fits.
                        p.floats({0, 0, 1, 1});
                    }),
         "texture coordinates do not match"},
        {"name without its zero byte",
         with_chunk(small_file(), 8,
                    [](ByteBuilder& p) {
                        p.ints({1, 0, 0}).text("abc");
                    }),
         "broken material names"},
        {"name offset beyond the block",
         with_chunk(small_file(), 8,
                    [](ByteBuilder& p) {
                        // The text block is 3 bytes long with its zero byte, so offset 9 points
                        // past it.
                        p.ints({1, 0, 9}).text("ab", true);
                    }),
         "broken material names"},
        {"name table beyond the block",
         with_chunk(small_file(), 8,
                    [](ByteBuilder& p) {
                        // A count of 1000 asks for 8000 bytes of pairs, but just 4 bytes follow
                        // it. The count has to be checked against the block before the pairs are
                        // read.
                        p.ints({1000, 0});
                    }),
         "broken material names"},
        {"old format cut in its normals", cut(old_file(), old_file().bytes.size() - 40),
         "truncated (reading normals)"},
        {"old format cut in its vertices", cut(old_file(), 60), "truncated (reading vertices)"},
    };
    for (const Case& c : cases)
    {
        MessageLog log;
        std::string file = path("bad.kyv");
        ASSERT_TRUE(c.file.save(file));
        kyvTrimesh mesh;
        // A known mesh stands in the way of each load, so the checks below can tell whether a
        // refused file changed it.
        make_octahedron(mesh);
        EXPECT_EQ(load(mesh, file), 0) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        // The general message has to come along with the specific one.
        EXPECT_TRUE(log.contains("Failed loading")) << c.what;
        EXPECT_EQ(mesh.number_of_vertices, 6) << c.what;
        EXPECT_EQ(mesh.vertices[5], kyvVectorf(0, 0, -1)) << c.what;
    }

    // Cut short in an optional array, the old format warns; in its geometry it is an error.
    MessageLog log;
    // The old file is 217 bytes long and its motion vectors start at 181, so dropping 4 bytes cuts
    // into them. A cut at 60 falls among the vertices, which run from 48 to 84.
    ASSERT_TRUE(cut(old_file(), old_file().bytes.size() - 4).save(path("cut.kyv")));
    ASSERT_TRUE(cut(old_file(), 60).save(path("cut-early.kyv")));
    kyvTrimesh mesh;
    // Both loads return 0. What sets the two cuts apart is the level of the message.
    EXPECT_EQ(load(mesh, path("cut.kyv")), 0);
    EXPECT_EQ(load(mesh, path("cut-early.kyv")), 0);
    std::vector<kyvMessageLevel> levels;
    for (const auto& [level, text] : log.seen)
        if (text.find("is truncated (reading") != std::string::npos)
            levels.push_back(level);
    // The log keeps the messages in order, so the warning belongs to the first load and the error
    // to the second.
    EXPECT_EQ(levels,
              (std::vector<kyvMessageLevel>{kyvMessageLevel::warning, kyvMessageLevel::error}));
}

TEST_F(MeshFile, RunningOutOfMemoryWhileLoadingFailsCleanly)
{
    MessageLog log;
    ASSERT_TRUE(full_file(false).save(path("full.kyv")));
    bool loaded = false;
    // Each round lets the load get a little further before memory runs out, so the failure moves
    // through its allocations one by one. The loop ends at the first load that succeeds.
    for (long budget = 0; budget < 40 && !loaded; ++budget)
    {
        kyvTrimesh mesh;
        make_octahedron(mesh);
        // The limit is set after the octahedron is built and lifted right after the load, so
        // neither the setup nor the checks can run into it.
        kyvrender::fail_allocations_after(budget);
        loaded = load(mesh, path("full.kyv")) == 1;
        kyvrender::fail_allocations_after(-1);
        // A failed load must leave the octahedron's 6 vertices, and a successful one must bring
        // the 4 of the quad.
        if (!loaded)
            EXPECT_EQ(mesh.number_of_vertices, 6) << budget;
        else
            EXPECT_EQ(mesh.number_of_vertices, 4);
    }
    // Without this check a load that failed under every budget up to 39 would pass unnoticed.
    EXPECT_TRUE(loaded);
}

TEST_F(MeshFile, WriterRefusesEmptyMeshesAndReportsUnwritablePaths)
{
    MessageLog log;
    kyvTrimesh empty;
    save(empty, path("empty.kyv"));
    EXPECT_TRUE(log.contains("Cannot write kyvT triangle mesh without vertices"));
    kyvTrimesh points_only;
    set_geometry(points_only, {{0, 0, 0}}, {});
    save(points_only, path("points.kyv"));
    EXPECT_TRUE(log.contains("Cannot write kyvT triangle mesh without triangles"));
    // A refused mesh must leave no content behind at its path.
    EXPECT_TRUE(read_file(path("empty.kyv")).empty());
    EXPECT_TRUE(read_file(path("points.kyv")).empty());

    kyvTrimesh mesh;
    make_octahedron(mesh);
    const std::string missing = m_folder.path() + "/no-such-folder/x.kyv";
    save(mesh, missing);
    // The writer names the file in its own message, and the system's reason follows as a second
    // one.
    EXPECT_TRUE(log.contains("Failed opening \"" + missing + "\" for writing!\n"));
    EXPECT_TRUE(log.contains("cannot write \"" + missing + "\": No such file or directory\n"));

    // Per-vertex normals without a count are written one per vertex.
    mesh.vnormals = kyv_copy(std::vector<kyvVectorf>(6, kyvVectorf(0, 1, 0)));
    save(mesh, path("normals.kyv"));
    EXPECT_TRUE(log.contains("Number of normals = 0 (assueming 6)"));
    kyvTrimesh back;
    ASSERT_EQ(load(back, path("normals.kyv")), 1);
    EXPECT_EQ(back.number_of_normals, 6);
    EXPECT_EQ(back.vnormals[5], kyvVectorf(0, 1, 0));
}

namespace
{
// What a save does when it runs in a process started as a shell starts a program, SIGXFSZ at
// its default, under a file size limit: a write past the limit would end that process, and the
// library must not change how its host takes signals, so it has to refuse such a save itself.
struct SaveInChild
{
    bool ended = false; // the process did not come back from the save
    std::string ending; // how it ended then
    bool written = false;
    std::string said;
};

// Forks, runs the save under the limit in the child and collects its answer. The reply is one
// character for the result, then the text the save produced. Anything that keeps a whole reply
// from coming back is reported as ended, with its cause in ending.
SaveInChild save_in_child(rlim_t limit, const std::function<bool(std::string& said)>& save)
{
    SaveInChild outcome;
    int ends[2];
    if (::pipe(ends) != 0)
    {
        outcome.ended = true;
        outcome.ending = "no pipe";
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(ends[0]);
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. It is capped at the hard limit because the system
        // refuses a soft limit above it, so an infinite request simply becomes the highest value
        // allowed.
        const rlimit lowered{std::min(limit, saved.rlim_max), saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        std::string said;
        // The text is handed to the concatenation by reference, so it is read after save() has
        // filled it.
        const std::string reply = (save(said) ? "1" : "0") + said;
        // A write to a pipe may take just part of the data, so the loop goes on from where the
        // last one stopped.
        for (size_t done = 0; done < reply.size();)
        {
            const ssize_t put = ::write(ends[1], reply.data() + done, reply.size() - done);
            // The child leaves through _exit, so the exit handlers and buffered output it copied
            // from the test process do not run a second time.
            if (put <= 0)
                ::_exit(2);
            done += static_cast<size_t>(put);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string reply;
    char piece[512];
    // The reply is drained before waiting. The other way round, a child with more to say than the
    // pipe holds would block while the parent waited for it. The child test skips the loop when
    // the fork failed.
    for (ssize_t got; child > 0 && (got = ::read(ends[0], piece, sizeof piece)) > 0;)
        reply.append(piece, static_cast<size_t>(got));
    ::close(ends[0]);
    int status = 0;
    // A failed fork gives -1, and waiting for that would mean waiting for just any child, so it is
    // tested first.
    if (child < 0 || ::waitpid(child, &status, 0) != child)
    {
        outcome.ended = true;
        outcome.ending = "no child";
    }
    else if (WIFSIGNALED(status))
    {
        // This is the outcome when a write passes the limit and SIGXFSZ ends the child.
        outcome.ended = true;
        outcome.ending = std::string("by signal ") + ::strsignal(WTERMSIG(status));
    }
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty())
    {
        // A child that got through has written at least its result character, so an empty reply
        // counts as a failure even with status 0.
        outcome.ended = true;
        outcome.ending = "with status " + std::to_string(WEXITSTATUS(status));
    }
    else
    {
        outcome.written = reply[0] == '1';
        outcome.said = reply.substr(1);
    }
    return outcome;
}
} // namespace

// What the save tests write: a cube with everything a mesh file holds, and 40 points.
struct SavedShapes
{
    SavedShapes()
    {
        make_rich_cube(mesh);
        points.number_of_points = static_cast<int>(positions.size());
        // The points borrow the vector's storage, so the vector must keep its size for as long as
        // they are in use.
        points.positions = points.positions2 = positions.data();
    }
    // A copy's points would still refer to the positions of the object it was copied from.
    SavedShapes(const SavedShapes&) = delete;
    SavedShapes& operator=(const SavedShapes&) = delete;

    kyvTrimesh mesh;
    std::vector<kyvVectorf> positions = std::vector<kyvVectorf>(40, kyvVectorf(1, 2, 3));
    kyvPoints points;
};

// The mesh file and the point file are written the same way: as a whole, or not at all.
TEST_F(MeshFile, ASaveReplacesTheTargetWholeOrLeavesItAsItWas)
{
    namespace fs = std::filesystem;
    ByteBuilder older;
    older.text("old\n");
    const std::string target = path("saved"), other = path("other");

    SavedShapes shapes;
    kyvTrimesh& mesh = shapes.mesh;
    kyvPoints& points = shapes.points;
    support::TempFolder elsewhere;
    // The reference files go to a folder of their own because the loop below empties the test's
    // folder before each case.
    ASSERT_TRUE(kyvgeo::write_kyv_points(points, elsewhere.pathOf("points").c_str()));
    const std::vector<unsigned char> pointBytes = read_file(elsewhere.pathOf("points"));
    save(mesh, elsewhere.pathOf("mesh"));
    const rlim_t meshSize = read_file(elsewhere.pathOf("mesh")).size();
    // Both files must be longer than 300 bytes, or the case that sets that limit would not stop
    // them part way.
    ASSERT_GT(meshSize, 300u);
    ASSERT_GT(pointBytes.size(), 300u);

    // Counts whose chunks the files cannot state; the arrays stay small, since the writers
    // must refuse before reading them.
    const auto grow = [&](int kyvTrimesh::*count, int meshCount, int pointCount)
    {
        // The counts and the member pointer are copied, since they are gone once grow returns. The
        // mesh and the points are captured by reference and outlive the cases.
        return [=, &mesh, &points]
        {
            mesh.*count = meshCount;
            points.number_of_points = pointCount;
        };
    };
    // The file size limit during the save, from the size of the file the writer makes.
    using Limit = rlim_t (*)(rlim_t size);
    const Limit none = [](rlim_t) { return RLIM_INFINITY; };
    struct Case
    {
        const char* what;
        std::function<void()> make;  // what stands at the target before the save
        Limit limit;                 // the file size limit during the save
        std::function<void()> swell; // what makes the mesh and the points too large, or null
        const char* says[2];         // what the mesh and the point writer say, "" for nothing
        const char* reason;          // the system's reason both give after it, "" for none
        bool replaced;               // whether the target is the saved file afterwards
    };
    const auto regular = [&] { ASSERT_TRUE(older.save(target)); };
    // The last case sits right at the edge. 178956971 points take 2147483652 bytes and are the
    // first count to pass 2^31 - 1 = 2147483647, as one point fewer takes 2147483640. Its 2^28
    // texture coordinates pass the same bound by a single byte.
    const Case cases[] = {
        {"a regular file", regular, none, nullptr, {"", ""}, "", true},
        // A file that the limit would stop part way is refused before anything is opened.
        {"a limit inside the chunks",
         regular,
         [](rlim_t) -> rlim_t { return 300; },
         nullptr,
         {"for writing!", "for writing!"},
         "File too large",
         false},
        {"a limit inside the header",
         regular,
         [](rlim_t) -> rlim_t { return 10; },
         nullptr,
         {"for writing!", "for writing!"},
         "File too large",
         false},
        {"a limit a few bytes short of the file",
         regular,
         [](rlim_t size) { return size - 3; },
         nullptr,
         {"for writing!", "for writing!"},
         "File too large",
         false},
        {"a limit of exactly the file's size",
         regular,
         [](rlim_t size) { return size; },
         nullptr,
         {"", ""},
         "",
         true},
        {"a link to someone else's file",
         [&] { fs::create_symlink(other, target); },
         none,
         nullptr,
         {"", ""},
         "",
         true},
        {"a pipe without a reader",
         [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
         none,
         nullptr,
         {"for writing!", "for writing!"},
         "it is not a regular file",
         false},
        {"a folder",
         [&] { fs::create_directory(target); },
         none,
         nullptr,
         {"for writing!", "for writing!"},
         "Is a directory",
         false},
        // 179,000,000 × 12 bytes and 2^28 × 8 bytes pass 2^31 - 1; 2^30 + 1 points would wrap to
        // 12 bytes in 32 bits.
        {"too many vertices",
         regular,
         none,
         grow(&kyvTrimesh::number_of_vertices, 179000000, 179000000),
         {"the mesh (179000000 vertices, 12 triangles, 24 normals, 14 texture coordinates) is "
          "too large for the kyvT file format: tag 1 would take 2148000000 bytes",
          "the point set (179000000 points) is too large for the kyvP file format: tag 1 would "
          "take 2148000000 bytes"},
         "",
         false},
        {"too many triangles",
         regular,
         none,
         grow(&kyvTrimesh::number_of_triangles, 179000000, (1 << 30) + 1),
         {"(8 vertices, 179000000 triangles, 24 normals, 14 texture coordinates) is too large "
          "for the kyvT file format: tag 2 would take 2148000000 bytes",
          "(1073741825 points) is too large for the kyvP file format: tag 1 would take "
          "12884901900 bytes"},
         "",
         false},
        {"too many texture coordinates",
         regular,
         none,
         grow(&kyvTrimesh::number_of_uvs, 1 << 28, 178956971),
         {"(8 vertices, 12 triangles, 24 normals, 268435456 texture coordinates) is too large "
          "for the kyvT file format: tag 4 would take 2147483648 bytes",
          "(178956971 points) is too large for the kyvP file format: tag 1 would take "
          "2147483652 bytes"},
         "",
         false},
    };

    for (const Case& c : cases)
        for (const bool ofMesh : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (ofMesh ? ", mesh file" : ", point file"));
            // The previous round may have left a folder, a pipe or a link at the target. Removing
            // a link does not touch the file it names.
            for (const auto& entry : fs::directory_iterator(m_folder.path()))
                fs::remove_all(entry.path());
            // This file is what the link case points to. It is rebuilt in each round and is one of
            // the two entries counted at the end.
            ASSERT_TRUE(older.save(other));
            c.make();
            // symlink_status looks at the entry itself and does not follow a link. Taken before
            // the save, it is what a refused save must leave.
            const fs::file_type before = fs::symlink_status(target).type();
            // The counts are swollen in the child only.
            const SaveInChild outcome = save_in_child(
                c.limit(ofMesh ? meshSize : pointBytes.size()),
                [&](std::string& said)
                {
                    // The fork gave the child its own copy of the shapes, so the parent's counts
                    // stay true for the comparison after the save.
                    if (c.swell)
                        c.swell();
                    if (!ofMesh)
                    {
                        bool written = false;
                        // The point writer reports on standard error, while the mesh writer's
                        // messages arrive in the log, so the two are gathered in different ways.
                        said = stderr_of(
                            [&] { written = kyvgeo::write_kyv_points(points, target.c_str()); });
                        return written;
                    }
                    MessageLog log;
                    save(mesh, target);
                    for (const auto& [level, text] : log.seen)
                        if (level == kyvMessageLevel::warning)
                            said += text;
                    // The mesh save hands back no result here. Its success is judged from the
                    // messages and from the file on disk.
                    return true;
                });
            const std::string& said = outcome.said;

            EXPECT_FALSE(outcome.ended) << "the save ended the process " << outcome.ending;
            // For a mesh this shows just that the child came back, while for points it is the
            // writer's own answer.
            EXPECT_EQ(outcome.written, !outcome.ended && (ofMesh || c.replaced));
            const std::string message = c.says[ofMesh ? 0 : 1];
            if (message.empty())
            {
                EXPECT_EQ(said, "");
            }
            // An empty message is found at position 0, so this line holds for the cases that
            // expect silence, which the check above covers.
            EXPECT_NE(said.find(message), std::string::npos) << said;
            // The reason follows the message that says what failed.
            if (*c.reason != '\0')
            {
                // The search starts where the message was found, so a reason that comes before it
                // does not count.
                EXPECT_NE(said.find("cannot write \"" + target + "\": " + c.reason + "\n",
                                    said.find(message)),
                          std::string::npos)
                    << said;
            }
            EXPECT_EQ(read_file(other), older.bytes); // never written through
            if (c.replaced)
            {
                // In the link case this shows that the link itself gave way to a regular file.
                EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
                kyvTrimesh back;
                if (ofMesh)
                {
                    ASSERT_EQ(load(back, target), 1);
                    expect_same_mesh(back, mesh);
                }
                else
                {
                    EXPECT_EQ(read_file(target), pointBytes);
                }
            }
            else
            {
                EXPECT_EQ(fs::symlink_status(target).type(), before);
                // Opening a pipe that has no writer would block, so the content is read just when
                // the target is a regular file.
                if (before == fs::file_type::regular)
                {
                    EXPECT_EQ(read_file(target), older.bytes);
                }
            }
            // No temporary is left beside it.
            size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_folder.path()))
                ++entries;
            // The two entries are the target, which is there in each case, and the file called
            // other.
            EXPECT_EQ(entries, 2u);
        }
}

// A disk that is full when the file is written fails the save at the write that does not fit:
// the system's reason follows the writer's message, the older file stays and nothing is left
// beside it. (A file-size limit is refused before anything is written; a full disk shows only
// when the writes fail.)
TEST_F(MeshFile, ASaveOnAFullDiskFailsWholeAndSaysWhy)
{
    namespace fs = std::filesystem;
    const std::string folder = path("disk");
    fs::create_directory(folder);
    const quorin::test::converter_safety::FullFolder disk(folder);
    // The mount needs rights that a normal test run lacks, so the test is skipped there and does
    // not fail.
    if (!disk.mounted())
        GTEST_SKIP() << "a full disk needs a file system of its own, which only root can mount";
    ByteBuilder older;
    older.text("old\n");
    const std::string target = folder + "/saved";
    // The older file has to be in place before the disk is filled, as there would be no room for
    // it afterwards.
    ASSERT_TRUE(older.save(target));
    disk.Fill();

    SavedShapes shapes;
    kyvTrimesh& mesh = shapes.mesh;
    kyvPoints& points = shapes.points;
    const std::string reason = "cannot write \"" + target + "\": No space left on device\n";
    {
        SCOPED_TRACE("mesh file");
        MessageLog log;
        save(mesh, target);
        std::string said;
        for (const auto& [level, text] : log.seen)
            if (level == kyvMessageLevel::warning)
                said += text;
        EXPECT_NE(said.find("Failed writing"), std::string::npos) << said;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
    }
    {
        SCOPED_TRACE("point file");
        // Starting from true means that the false checked below must have come from the writer.
        bool written = true;
        const std::string said =
            stderr_of([&] { written = kyvgeo::write_kyv_points(points, target.c_str()); });
        EXPECT_FALSE(written);
        EXPECT_NE(said.find("Failed writing"), std::string::npos) << said;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
    }
    EXPECT_EQ(read_file(target), older.bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order, so they are sorted before the comparison. Besides
    // the older file, just the one that takes up the space may remain.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "saved"}));
}
