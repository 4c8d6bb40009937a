// Damaged input: cut files, flipped bytes, counts and sizes that ask for more than is there.
#include "ArchiveFixtures.h"
#include "ReadExercise.h"

#include <gtest/gtest.h>

namespace
{

using namespace opennurbs_test;

constexpr std::uint32_t kLayerTable = 0x10000011u;
constexpr std::uint32_t kObjectTable = 0x10000013u;

// Returns what Read said, yet exercises the model after a failed read too: whatever was kept from
// broken bytes must still bear being validated, copied and meshed.
bool ReadAndExercise(const ByteVector& bytes)
{
    ONX_Model model;
    const bool ok = model.Read(std::span<const std::uint8_t>(bytes));
    ExerciseModel(model);
    return ok;
}

struct Buffer
{
    ByteVector bytes;
    bool deflate = false;
    // Added to the size field alone; the bytes stay as they are. With 480 bytes, 1 states 481 and
    // -1 states 479.
    std::int64_t statedSizeChange = 0;
};

// A compressed buffer (4-byte size, CRC of the decoded bytes, method, data).
void PutBuffer(const ArchiveBuilder& a, Body& b, const Buffer& buffer)
{
    // The sum is taken in 64 bits before narrowing: 480 + 0x7FFFFFFF is 2147484127, which fits the
    // unsigned field but would overflow a signed 32-bit int.
    b.U32(static_cast<std::uint32_t>(static_cast<std::int64_t>(buffer.bytes.size()) +
                                     buffer.statedSizeChange));
    // An empty buffer is its zero size and nothing else. The CRC and method byte must be left out
    // then, or the fields after it would be read out of step.
    if (buffer.bytes.empty() && buffer.statedSizeChange == 0)
        return;
    // The CRC covers the decoded bytes even when the data is deflated. Method 1 puts the deflated
    // bytes in a chunk of their own, method 0 writes the bytes straight after this one.
    b.U32(Crc32(buffer.bytes)).U8(buffer.deflate ? 1 : 0);
    if (buffer.deflate)
        b.Nest(a.Long(0x40008000u, Body().Raw(Deflate(buffer.bytes))));
    else
        b.Raw(buffer.bytes);
}

// A mesh of version 3.0 with one triangle; its vertices in the given buffer.
Body MeshV3Body(const ArchiveBuilder& a, int vertexCount, const Buffer& vertices)
{
    Body b;
    // The I32(1) ending this line is the byte width of the face indices, so the single face
    // follows as four one-byte numbers. Repeating the last corner, 2 and 2, makes it a triangle.
    b.U8(0x30).I32(vertexCount).I32(1).Zeros(80 + 64).I32(-1).U8(0).Zeros(4).I32(1);
    b.U8(0).U8(1).U8(2).U8(2);
    PutBuffer(a, b, vertices);
    for (int i = 0; i < 4; ++i)
        PutBuffer(a, b, {});
    return b;
}

ByteVector FloatBytes(const std::vector<float>& values)
{
    Body b;
    for (float v : values)
        b.F32(v);
    return b.bytes;
}

ByteVector MeshFile(const Body& mesh)
{
    ArchiveBuilder a(4);
    return a.File({a.Table(kLayerTable, {LayerRecord(a, LayerSpec{})}),
                   a.Table(kObjectTable, {ObjectRecord(a, a.ClassRecord(kMeshClass, mesh),
                                                       Attributes1Body({}))})});
}

TEST(CompressedBuffers, DecodeToExactlyTheirStatedSize)
{
    ArchiveBuilder a(4);
    // 40 vertices: 480 bytes, deflated as a writer does above 128 bytes.
    std::vector<float> coordinates;
    // Coordinate i is i / 4, exact in a float, so values can be compared for equality. The last
    // vertex, 39, has its z at index 39 * 3 + 2 = 119, which is 29.75.
    for (int i = 0; i < 120; ++i)
        coordinates.push_back(static_cast<float>(i) * 0.25f);
    const ByteVector raw = FloatBytes(coordinates);
    struct Case
    {
        const char* what;
        Buffer buffer;
        int expectedVertices; // -1: the object is dropped as corrupt
    };
    // The cases share the same 480 decoded bytes; only the method and the stated size differ. The
    // last one states 480 + 65536 = 66016 bytes while the record holds 480 of them.
    const Case cases[] = {
        {"stored", {raw, false, 0}, 40},
        {"deflated", {raw, true, 0}, 40},
        {"states one byte more than it inflates to", {raw, true, 1}, -1},
        {"states one byte less than it inflates to", {raw, true, -1}, -1},
        {"states more than deflate can give", {raw, true, 0x7FFFFFFF}, -1},
        {"stored bytes beyond the chunk", {raw, false, 0x10000}, -1},
    };
    for (const Case& c : cases)
    {
        ONX_Model model;
        const bool ok =
            model.Read(std::span<const std::uint8_t>(MeshFile(MeshV3Body(a, 40, c.buffer))));
        if (c.expectedVertices < 0)
        {
            // A size that does not match must fail the read and also drop the object, so that no
            // mesh with half-filled vertices stays in the table.
            EXPECT_FALSE(ok) << c.what;
            EXPECT_TRUE(model.m_object_table.empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(ok) << c.what;
        ASSERT_EQ(model.m_object_table.size(), 1u) << c.what;
        auto* mesh = dynamic_cast<const ON_Mesh*>(model.m_object_table[0].m_object.get());
        ASSERT_EQ(mesh->VertexCount(), c.expectedVertices) << c.what;
        EXPECT_EQ(mesh->m_V[39].z, 119 * 0.25f) << c.what;
    }
}

TEST(CompressedBuffers, WrongCrcOfDecodedBytesIsReported)
{
    ArchiveBuilder a(4);
    const ByteVector raw = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0});
    Body mesh;
    // Written out here because PutBuffer computes a matching CRC. The 9 floats make 36 bytes and
    // the size is right; flipping the lowest CRC bit is the sole damage.
    mesh.U8(0x30).I32(3).I32(1).Zeros(80 + 64).I32(-1).U8(0).Zeros(4).I32(1).U8(0).U8(1).U8(2).U8(
        2);
    mesh.U32(static_cast<std::uint32_t>(raw.size())).U32(Crc32(raw) ^ 1).U8(0).Raw(raw);
    for (int i = 0; i < 4; ++i)
        mesh.U32(0);
    ONX_Model model;
    std::string log;
    ON_TextLog textLog(log);
    EXPECT_FALSE(model.Read(std::span<const std::uint8_t>(MeshFile(mesh)), &textLog));
    EXPECT_NE(log.find("CRC"), std::string::npos);
    // Unlike a wrong size, a wrong CRC fails the read but leaves the object in the table.
    EXPECT_EQ(model.m_object_table.size(), 1u);
}

TEST(Counts, HugeCountsFailWithoutAllocating)
{
    ArchiveBuilder a(4);
    // Faces: 2^31 - 1 faces of 1-byte indices in a few bytes.
    Body faces;
    // At four one-byte indices a face, the claimed count asks for 8589934588 bytes, and four are
    // there. The count has to be held against the bytes left before an array is sized by it.
    faces.U8(0x30)
        .I32(3)
        .I32(0x7FFFFFFF)
        .Zeros(80 + 64)
        .I32(-1)
        .U8(0)
        .Zeros(4)
        .I32(1)
        .U8(0)
        .U8(1)
        .U8(2)
        .U8(2);
    EXPECT_FALSE(ReadAndExercise(MeshFile(faces)));
    // Vertices: an old-layout array claiming 2^31 - 1 points.
    Body vertices;
    vertices.U8(0x10).I32(3).I32(0).Zeros(80 + 64).I32(-1).U8(0).Zeros(4).I32(4).I32(0x7FFFFFFF);
    EXPECT_FALSE(ReadAndExercise(MeshFile(vertices)));
    // Text longer than its chunk.
    Body name;
    name.U8(0x15).I32(0).I32(0).I32(0).I32(-1).I32(0).U32(0).Zeros(20).U32(0x00FFFFFF);
    ArchiveBuilder b(4);
    const ByteVector file = b.File({b.Table(
        kLayerTable, {b.Long(0x20008050u, Body().Nest(b.ClassRecord(kLayerClass, name)))})});
    ONX_Model model;
    EXPECT_FALSE(model.Read(std::span<const std::uint8_t>(file)));
    EXPECT_EQ(model.m_layer_table.size(), 1u); // the one the clean-up adds
}

TEST(Nesting, ClassRecordsNestedWithoutEndAreRefused)
{
    // A B-rep whose face mesh is a B-rep whose face mesh is ... : each level a class record.
    ArchiveBuilder a(4);
    // The innermost record is a good mesh, so it is the depth of 40 that has to make the read
    // fail.
    ByteVector inner = a.ClassRecord(kMeshClass, TriangleBody());
    for (int level = 0; level < 40; ++level)
    {
        Body brep;
        brep.U8(0x32);
        Body empty;
        empty.U8(0x10).I32(0);
        for (int i = 0; i < 7; ++i)
            brep.Nest(a.Long(0x40008000u, empty));
        Body faces;
        faces.U8(0x10).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0);
        brep.Nest(a.Long(0x40008000u, faces)).Zeros(48);
        // Flag 1 announces a mesh record for the one face, and there the previous level is wrapped
        // in. The next chunk has flag 0 and so no record.
        brep.Nest(a.Long(0x40008000u, Body().U8(1).Nest(inner)));
        brep.Nest(a.Long(0x40008000u, Body().U8(0)));
        inner = a.ClassRecord(kBrepAliasClass, brep);
    }
    ArchiveBuilder b(4);
    const ByteVector file =
        b.File({b.Table(kLayerTable, {LayerRecord(b, LayerSpec{})}),
                b.Table(kObjectTable, {ObjectRecord(b, inner, Attributes1Body({}), 0x10)})});
    ONX_Model model;
    EXPECT_FALSE(model.Read(std::span<const std::uint8_t>(file)));
    EXPECT_TRUE(model.m_object_table.empty());
}

// Viewport 1.2 inside a view record, with a name.
ByteVector ViewRecord(const ArchiveBuilder& a)
{
    Body vp;
    vp.U8(0x12).I32(1).I32(1).I32(1).I32(2);
    const double vectors[6][3] = {{10, -20, 5}, {-10, 20, -5}, {0, 0, 1},
                                  {1, 0, 0},    {0, 1, 0},     {0, 0, 1}};
    for (const auto& v : vectors)
        vp.F64(v[0]).F64(v[1]).F64(v[2]);
    // The frustum is 2 wide and 1.5 high, the same 4:3 as the 800 x 600 port written next, so both
    // agree on the aspect.
    vp.F64(-1).F64(1).F64(-0.75).F64(0.75).F64(0.5).F64(100);
    vp.I32(0).I32(800).I32(600).I32(0).I32(0).I32(1);
    vp.Uuid("FFFFFFFF-0000-0000-0000-000000000001").Zeros(5);
    Body view;
    view.Nest(a.Long(0x2000823Bu, vp))
        .Nest(a.Long(0x20008A3Bu, Body().WString(u"Persp")))
        .Nest(a.EndOfTable());
    return a.Long(0x2000803Bu, view);
}

// A small file holding one of everything the layer reads: the subject of the cut and damage tests.
ByteVector SmallModel()
{
    ArchiveBuilder a(4);
    std::vector<float> coordinates;
    for (int i = 0; i < 48; ++i)
        coordinates.push_back(static_cast<float>(i % 7));
    // 48 floats make 16 vertices, though the one face uses just the first three. Deflating them
    // puts the inflate path under the cuts and flips too.
    const Body mesh = MeshV3Body(a, 16, {FloatBytes(coordinates), true, 0});
    AttributesSpec member, reference, brep;
    member.uuid = "BBBBBBBB-0000-0000-0000-000000000002";
    member.mode = 3;
    reference.uuid = "BBBBBBBB-0000-0000-0000-000000000003";
    brep.uuid = "BBBBBBBB-0000-0000-0000-000000000004";
    // The definition lists the member's uuid and the reference names the definition, so
    // ExerciseModel can follow reference, definition and member through the tables.
    const std::string idef = "DDDDDDDD-0000-0000-0000-000000000001";
    Body views;
    views.I32(1).Nest(ViewRecord(a));
    return a.File(
        {a.Table(
             0x10000010u,
             {MaterialRecord(a, MaterialBody(a, "CCCCCCCC-0000-0000-0000-000000000001", 0, u"M"))}),
         a.Table(kLayerTable, {LayerRecord(a, LayerSpec{})}),
         a.Table(0x10000021u, {IdefRecord(a, IdefBody(idef, {member.uuid}, u"Block"))}),
         a.Table(
             kObjectTable,
             {ObjectRecord(a, a.ClassRecord(kMeshClass, mesh), Attributes1Body({})),
              ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()), Attributes1Body(member)),
              ObjectRecord(a, a.ClassRecord(kInstanceRefClass, InstanceRefBody(idef, 5)),
                           Attributes1Body(reference), 0x1000),
              ObjectRecord(a, a.ClassRecord(kBrepAliasClass, EmptyBrepBody(a)),
                           Attributes1Body(brep), 0x10)})},
        200612060, {a.Long(0x20008037u, views)});
}

struct Counts
{
    std::size_t objects, layers, materials, idefs, views;
    bool operator==(const Counts&) const = default;
};

Counts CountsOf(const ONX_Model& model)
{
    return {model.m_object_table.size(), model.m_layer_table.size(), model.m_material_table.size(),
            model.m_idef_table.size(), model.m_settings.m_views.size()};
}

TEST(SmallModel, ReadsWhole)
{
    ONX_Model model;
    ASSERT_TRUE(model.Read(std::span<const std::uint8_t>(SmallModel())));
    EXPECT_EQ(CountsOf(model), (Counts{4, 1, 1, 1, 1}));
    EXPECT_TRUE(model.IsValid());
    const ON_Viewport& vp = model.m_settings.m_views[0].m_vp;
    EXPECT_EQ(model.m_settings.m_views[0].m_name, L"Persp");
    EXPECT_TRUE(vp.IsPerspectiveProjection());
    double aspect = 0;
    EXPECT_TRUE(vp.GetScreenPortAspect(aspect));
    EXPECT_EQ(aspect, 800.0 / 600.0);
    const auto& reference = dynamic_cast<const ON_InstanceRef&>(*model.m_object_table[2].m_object);
    EXPECT_EQ(reference.m_xform.m_xform[0][3], 5.0);
}

TEST(Truncation, EveryCutFailsCleanlyOrLosesNothing)
{
    const ByteVector whole = SmallModel();
    ONX_Model complete;
    ASSERT_TRUE(complete.Read(std::span<const std::uint8_t>(whole)));
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        // The cut bytes get a vector of their own, so a read past the cut leaves the allocation,
        // where a memory checker can see it, instead of finding the rest of the file.
        const ByteVector cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        ONX_Model model;
        const bool ok = model.Read(std::span<const std::uint8_t>(cut));
        ExerciseModel(model);
        // A cut read as a success may only have lost the end mark.
        if (ok)
        {
            EXPECT_EQ(CountsOf(model), CountsOf(complete)) << "cut at " << length;
        }
    }
}

TEST(Corruption, EveryDamagedByteIsSurvived)
{
    const ByteVector whole = SmallModel();
    // Three reads for each byte: with all bits flipped, then the lowest, then the highest. 0x10
    // becomes 0xEF, 0x11 and 0x90.
    for (std::size_t at = 0; at < whole.size(); ++at)
        for (std::uint8_t mask : {std::uint8_t(0xFF), std::uint8_t(0x01), std::uint8_t(0x80)})
        {
            ByteVector damaged = whole;
            damaged[at] ^= mask;
            // The result is not checked, since a changed byte need not make the read fail; the
            // test asks for a run to the end.
            ReadAndExercise(damaged);
        }
}

} // namespace
