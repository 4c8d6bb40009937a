// Archives built by hand for what rhino3dm does not write: old layouts, aliases, broken
// records, and the clean-up and audit cases.
#include "ArchiveFixtures.h"
#include "platform/opennurbs/opennurbs.h"
#include "support/UuidSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{

using namespace opennurbs_test;

constexpr std::uint32_t kMaterialTable = 0x10000010u;
constexpr std::uint32_t kLayerTable = 0x10000011u;
// The reader's log names a table by this number; the test for a missing table looks for the text
// "0x10000013".
constexpr std::uint32_t kObjectTable = 0x10000013u;
constexpr std::uint32_t kIdefTable = 0x10000021u;

// The model is not part of the result. It stays with the caller, so that tests can look at what
// was kept after a read that failed.
struct ReadResult
{
    bool ok = false;
    std::string log;
};

// Reads straight from memory through the overload that takes a span, so no temporary file is
// needed. Messages are collected in `result.log` through the text log.
ReadResult ReadBytes(ONX_Model& model, const ByteVector& bytes)
{
    ReadResult result;
    ON_TextLog log(result.log);
    result.ok = model.Read(std::span<const std::uint8_t>(bytes), &log);
    return result;
}

// Gives a file one ordinary layer for its objects to lie on. Without it the clean-up would create
// a layer of its own, as the first `CleanUp` test shows, and blur what the other tests check.
ByteVector OneLayer(const ArchiveBuilder& a)
{
    return a.Table(kLayerTable, {LayerRecord(a, LayerSpec{})});
}

TEST(HandBuiltRead, OldestMeshLayoutReadsItsPlainArrays)
{
    ArchiveBuilder a(4);
    // The second face, {0, 2, 3, 3}, repeats its last index and so is a triangle; the first has
    // four different corners. No texture coordinates are given, which is why they must be reported
    // as absent below.
    const Body mesh =
        MeshV1Body({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0.5f}}, {{0, 1, 2, 3}, {0, 2, 3, 3}},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    const ByteVector file =
        a.File({OneLayer(a), a.Table(kObjectTable, {ObjectRecord(a, a.ClassRecord(kMeshClass, mesh),
                                                                 Attributes1Body({}))})});
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    ASSERT_TRUE(read.ok) << read.log;
    ASSERT_EQ(model.m_object_table.size(), 1u);
    auto* m = dynamic_cast<const ON_Mesh*>(model.m_object_table[0].m_object.get());
    ASSERT_TRUE(m);
    ASSERT_EQ(m->VertexCount(), 4);
    EXPECT_EQ(m->m_V[3].z, 0.5f);
    EXPECT_EQ(m->m_V[2].y, 3.0f);
    ASSERT_EQ(m->FaceCount(), 2);
    EXPECT_TRUE(m->m_F[0].IsQuad());
    EXPECT_FALSE(m->m_F[1].IsQuad());
    EXPECT_TRUE(m->HasVertexNormals());
    EXPECT_FALSE(m->HasTextureCoordinates());
}

// Two normals for three vertices can't be paired up. The reader drops the whole array instead of
// keeping part of it, and neither the mesh nor the read fails because of it.
TEST(HandBuiltRead, MeshArraysOfAnotherLengthCountAsAbsent)
{
    ArchiveBuilder a(4);
    // Three vertices but only two normals.
    const Body mesh =
        MeshV1Body({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}}, {{0, 0, 1}, {0, 0, 1}});
    const ByteVector file =
        a.File({OneLayer(a), a.Table(kObjectTable, {ObjectRecord(a, a.ClassRecord(kMeshClass, mesh),
                                                                 Attributes1Body({}))})});
    ONX_Model model;
    ASSERT_TRUE(ReadBytes(model, file).ok);
    auto* m = dynamic_cast<const ON_Mesh*>(model.m_object_table[0].m_object.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->VertexCount(), 3);
    EXPECT_FALSE(m->HasVertexNormals());
}

TEST(HandBuiltRead, EarlyAttributesTakeVisibilityFromTheMode)
{
    // `storedVisible` is what the layout asks for and `expectedVisible` what the reader must give.
    // They differ where the attributes are older than 1.2 and the mode alone decides.
    struct Case
    {
        int minor;
        int mode;
        bool storedVisible;
        bool expectedVisible;
    };
    // Rows one and four have the same mode and the same stored flag; only the minor version
    // differs, and with it the answer. In row three 17 % 16 = 1, which is the hidden mode again.
    const Case cases[] = {
        {0, 1, true, false},  // hidden mode, no visible field
        {1, 0, true, true},   // normal mode, no visible field
        {1, 17, true, false}, // mode byte taken modulo 16
        {2, 1, true, true},   // from 1.2 on the stored field holds
    };
    for (const Case& c : cases)
    {
        ArchiveBuilder a(4);
        AttributesSpec layout;
        layout.minor = c.minor;
        layout.mode = c.mode;
        layout.visible = c.storedVisible;
        const ByteVector file =
            a.File({OneLayer(a), a.Table(kObjectTable,
                                         {ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()),
                                                       Attributes1Body(layout))})});
        ONX_Model model;
        ASSERT_TRUE(ReadBytes(model, file).ok) << c.minor;
        ASSERT_EQ(model.m_object_table.size(), 1u);
        EXPECT_EQ(model.m_object_table[0].m_attributes.m_bVisible, c.expectedVisible)
            << c.minor << " " << c.mode;
        // The reduced mode is what the model keeps: a stored 17 must come out as 1, not just be
        // treated as hidden.
        EXPECT_EQ(model.m_object_table[0].m_attributes.Mode(), c.mode % 16) << c.minor;
    }
}

TEST(HandBuiltRead, ClassesAreKnownByUuidIncludingAliasesNeverByTheTypeHint)
{
    ArchiveBuilder a(4);
    // Each record gets its own UUID, so that the checks at the end can tell which of the four were
    // kept.
    AttributesSpec second;
    second.uuid = "BBBBBBBB-0000-0000-0000-000000000002";
    AttributesSpec third;
    third.uuid = "BBBBBBBB-0000-0000-0000-000000000003";
    AttributesSpec fourth;
    fourth.uuid = "BBBBBBBB-0000-0000-0000-000000000004";
    const ByteVector file = a.File(
        {OneLayer(a),
         a.Table(kObjectTable,
                 {// A B-rep under its older class UUID, with an extrusion's type hint.
                  ObjectRecord(a, a.ClassRecord(kBrepAliasClass, EmptyBrepBody(a)),
                               Attributes1Body({}), 0x40000000u),
                  // A record standing for no object, and one of a class this layer does not read.
                  ObjectRecord(a, a.NilClassRecord(), Attributes1Body(second)),
                  ObjectRecord(a,
                               a.ClassRecord("C3101A1D-F157-11D3-BFE7-0010830122F0",
                                             Body().U8(0x10).Zeros(24)),
                               Attributes1Body(third), 1),
                  ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()),
                               Attributes1Body(fourth), 0x10)})});
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    EXPECT_TRUE(read.ok) << read.log;
    // Four records give two objects. The nil record and the one of unknown class are skipped
    // without failing the read, so the mesh written fourth moves up to position 1, and its UUID
    // proves that it is the fourth.
    ASSERT_EQ(model.m_object_table.size(), 2u);
    EXPECT_EQ(model.m_object_table[0].m_object->ObjectType(), ON::brep_object);
    EXPECT_EQ(model.m_object_table[1].m_object->ObjectType(), ON::mesh_object);
    EXPECT_EQ(ON_UuidToString(model.m_object_table[1].m_attributes.m_uuid),
              "BBBBBBBB-0000-0000-0000-000000000004");
}

TEST(HandBuiltRead, CrcMismatchReadsOnAndFailsAtTheEnd)
{
    ArchiveBuilder a(4);
    // Counting back from the end of the record: 4 bytes of CRC, 8 of end chunk, and one more to
    // land on the last byte of the attributes' CRC. Changing the checksum and not the data leaves
    // the attributes readable, so the mismatch is the only thing wrong with them.
    ByteVector object =
        ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()), Attributes1Body({}));
    // The object record ends with its end chunk (8 bytes) and its own CRC (4); the attributes
    // chunk's CRC comes just before.
    object[object.size() - 4 - 8 - 1] ^= 0x5A;
    const ByteVector file = a.File({OneLayer(a), a.Table(kObjectTable, {object})});
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.log.find("CRC"), std::string::npos) << read.log;
    // The object is kept although the read as a whole reports failure: a wrong checksum is noted,
    // reading goes on, and the result turns false at the end.
    EXPECT_EQ(model.m_object_table.size(), 1u);
}

// A layer of version 1.8, whose reader stops after the parent layer: what it leaves (the
// expanded flag, a nested rendering-attributes chunk and a display material) is still under the
// layer data's CRC, with the nested chunk left out of it as its writer left it out.
TEST(HandBuiltRead, TheRestOfAChunkLeftEarlyIsCheckedToo)
{
    ArchiveBuilder a(4);
    // An ordinary layer body supplies the fields the reader knows. Its first byte holds the
    // version and is replaced below, hence the copy from `begin() + 1`.
    const ByteVector known = LayerBody(LayerSpec{}).bytes;
    Body layer;
    // The version byte packs major and minor into its two halves, so 0x18 is 1.8.
    layer.U8(0x18).Raw(ByteVector(known.begin() + 1, known.end()));
    // First the parent layer, the last field the reader takes, then one byte for the expanded
    // flag, the first of those it leaves behind.
    layer.Uuid("AAAAAAAA-0000-0000-0000-0000000000FF").U8(1);
    // The payload is a marker to search for: 0x5EEDF00D is written little-endian and appears in
    // the file as 0D F0 ED 5E.
    layer.Nest(a.VersionedChunk(0x40008000u, 1, 0, Body().U32(0x5EEDF00Du)));
    // Four equal bytes at the start make this UUID easy to find whichever byte order its first
    // group is stored in.
    layer.Uuid("EEEEEEEE-0000-0000-0000-000000000001");
    const ByteVector whole = a.File({a.Table(
        kLayerTable, {a.Long(0x20008050u, Body().Nest(a.ClassRecord(kLayerClass, layer)))})});
    // Gives the offset of the first occurrence, or the size of the file when there is none, which
    // the assertions below rule out. The markers must not appear earlier in the file, or the wrong
    // byte would be damaged.
    const auto offsetOf = [&](const ByteVector& bytes)
    {
        return static_cast<std::size_t>(
            std::search(whole.begin(), whole.end(), bytes.begin(), bytes.end()) - whole.begin());
    };
    const std::size_t displayMaterial = offsetOf({0xEE, 0xEE, 0xEE, 0xEE});
    const std::size_t nestedData = offsetOf({0x0D, 0xF0, 0xED, 0x5E});
    ASSERT_LT(displayMaterial, whole.size());
    ASSERT_LT(nestedData, whole.size());

    struct Case
    {
        const char* name;
        std::size_t at; // 0: the file whole
    };
    // The offsets follow from the chunk layout. Before the nested data stand 8 bytes of version
    // numbers and 8 of type code and length, so the flag is 17 bytes back. The data itself is 4
    // bytes long, which puts its CRC at +4.
    const Case cases[] = {
        {"whole", 0},
        {"expanded flag", nestedData - 8 - 8 - 1},
        {"nested chunk's data", nestedData},
        {"nested chunk's CRC", nestedData + 4},
        {"display material", displayMaterial},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ByteVector bytes = whole;
        // Offset 0 leaves the file alone. That case is needed as a control: it proves that the
        // checksum agrees when nothing was changed, so the other failures come from the flipped
        // byte.
        if (test.at != 0)
            bytes[test.at] ^= 0xFF;
        ONX_Model model;
        const ReadResult read = ReadBytes(model, bytes);
        ASSERT_EQ(model.m_layer_table.size(), 1u);
        // The parent layer comes before the damaged bytes and has to be read correctly in each
        // case, including the failing ones.
        EXPECT_EQ(ON_UuidToString(model.m_layer_table[0].m_parent_layer_id),
                  "AAAAAAAA-0000-0000-0000-0000000000FF");
        EXPECT_EQ(read.ok, test.at == 0) << read.log;
        // The comparison is of the complete log, so each damaged byte must give exactly one
        // message and the same one, wherever it lies in the part that was left unread.
        EXPECT_EQ(read.log, test.at == 0 ? "" : "3dm: CRC mismatch in chunk 0x0002FFFC\n");
    }
}

TEST(HandBuiltRead, BrokenLayerRecordEndsTheLayerTable)
{
    ArchiveBuilder a(4);
    LayerSpec first, third;
    first.name = u"First";
    third.name = u"Third";
    third.storedIndex = 2;
    // The record is well formed on the outside, but its layer data consists of the single byte
    // 0x75 with nothing after it.
    const ByteVector broken =
        a.Long(0x20008050u, Body().Nest(a.ClassRecord(kLayerClass, Body().U8(0x75))));
    const ByteVector file =
        a.File({a.Table(kLayerTable, {LayerRecord(a, first), broken, LayerRecord(a, third)})});
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    EXPECT_FALSE(read.ok);
    // The third record is intact and still isn't taken: after a layer that can't be read the rest
    // of the table is given up. Materials, in the next test, are handled differently.
    ASSERT_EQ(model.m_layer_table.size(), 1u);
    EXPECT_EQ(model.m_layer_table[0].m_name, L"First");
    EXPECT_NE(read.log.find("layer"), std::string::npos);
}

TEST(HandBuiltRead, BrokenMaterialRecordLeavesADefaultMaterialInItsPlace)
{
    ArchiveBuilder a(4);
    // As with the broken layer, the framing is sound and the data stops after one byte.
    const ByteVector broken = MaterialRecord(a, Body().U8(0x90));
    const ByteVector good =
        MaterialRecord(a, MaterialBody(a, "CCCCCCCC-0000-0000-0000-000000000002", 1, u"Second"));
    const ByteVector file = a.File({a.Table(kMaterialTable, {broken, good}), OneLayer(a)});
    ONX_Model model;
    EXPECT_FALSE(ReadBytes(model, file).ok);
    // The default material holds position 0, so "Second" stays at position 1 where its stored
    // index says it is. Leaving out the broken record would shift the materials after it.
    ASSERT_EQ(model.m_material_table.size(), 2u);
    EXPECT_EQ(model.m_material_table[0].Name(), L"");
    EXPECT_EQ(model.m_material_table[0].m_diffuse, ON_Color(128, 128, 128));
    EXPECT_FALSE(model.m_material_table[0].m_material_id.IsNil());
    EXPECT_EQ(model.m_material_table[1].Name(), L"Second");
    EXPECT_EQ(model.m_material_table[1].m_diffuse, ON_Color(0x00102031u));
    EXPECT_EQ(model.m_material_table[1].m_transparency, 0.5);
}

TEST(HandBuiltRead, EarlyVersionFiveArchivesUseShortChunkValues)
{
    // Archive version 5 (not 50): 4-byte chunk values; attributes 1.x before the 2.x writer.
    ArchiveBuilder a(5);
    const ByteVector file =
        a.File({OneLayer(a),
                a.Table(kObjectTable, {ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()),
                                                    Attributes1Body({}))})});
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    EXPECT_TRUE(read.ok) << read.log;
    // The model keeps the number as it stands in the file, 5, and doesn't turn it into 50.
    EXPECT_EQ(model.m_archive_version, 5);
    ASSERT_EQ(model.m_object_table.size(), 1u);
    EXPECT_EQ(model.m_object_table[0].m_object->ObjectType(), ON::mesh_object);
}

TEST(HandBuiltRead, WrongFileSizeInTheEndMarkIsOnlyReported)
{
    ArchiveBuilder a(4);
    ByteVector file = a.File({OneLayer(a)});
    // Only the lowest byte of the size changes, and by one: a size of 1000 (0x3E8) would be stored
    // as 1001.
    file[file.size() - 4] ^= 0x01; // the stored size, little-endian, ends the file
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    EXPECT_TRUE(read.ok);
    EXPECT_NE(read.log.find("another file size"), std::string::npos) << read.log;
}

TEST(HandBuiltRead, MissingEndMarkIsOnlyReported)
{
    ArchiveBuilder a(4);
    // The final `false` tells the builder to leave out the end mark; the other arguments are the
    // same as for an ordinary file.
    const ByteVector file = a.File({OneLayer(a)}, 200612060, {}, false);
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    EXPECT_TRUE(read.ok);
    EXPECT_NE(read.log.find("end-of-file"), std::string::npos);
    EXPECT_EQ(model.m_layer_table.size(), 1u);
}

// The digits are written into the header of an otherwise good version 4 file, so the header alone
// decides the outcome.
TEST(HandBuiltRead, HeaderVersionDigits)
{
    struct Case
    {
        std::string digits;
        int archiveVersion; // 0: refused
    };
    // "X" stands for version 2. "1X" and "4a" show that an acceptable character is not enough when
    // another is beside it, and " " that a blank field is refused.
    const Case cases[] = {{"X", 2}, {"3", 3},  {"4", 4}, {"1X", 0},
                          {"1", 0}, {"4a", 0}, {"6", 0}, {" ", 0}};
    for (const Case& c : cases)
    {
        ArchiveBuilder a(4);
        const ByteVector file = a.File({OneLayer(a)}, 200612060, {}, true, c.digits);
        ONX_Model model;
        EXPECT_EQ(ReadBytes(model, file).ok, c.archiveVersion != 0) << c.digits;
        // A refused header must leave the version at 0, which is why one number per case can give
        // both the expected result and the expected version.
        EXPECT_EQ(model.m_archive_version, c.archiveVersion) << c.digits;
    }
}

TEST(HandBuiltRead, MissingTableMeansACutFile)
{
    ArchiveBuilder a(4);
    // No object table is passed in, but the builder adds an empty one, which is then cut out again
    // by searching for its exact bytes.
    ByteVector file = a.File({OneLayer(a)});
    // Drop the object table that the builder added (the last table before the end mark).
    const ByteVector emptyObjects = a.Table(kObjectTable, {});
    const auto at = std::search(file.begin(), file.end(), emptyObjects.begin(), emptyObjects.end());
    // Guards the erase below, which would run past the end of the buffer if the table had not been
    // found.
    ASSERT_NE(at, file.end());
    file.erase(at, at + static_cast<std::ptrdiff_t>(emptyObjects.size()));
    ONX_Model model;
    const ReadResult read = ReadBytes(model, file);
    // After the cut the size in the end mark is wrong too, but the test for a wrong size shows
    // that this is only reported. The failure here comes from the missing table.
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.log.find("0x10000013 is missing"), std::string::npos) << read.log;
    EXPECT_EQ(model.m_layer_table.size(), 1u);
}

TEST(HandBuiltRead, FailedSettingsLeaveTheModelEmpty)
{
    ArchiveBuilder a(4);
    // A view list that promises a view it does not hold.
    Body list;
    // The list gives a count of one and ends there, so reading the first view runs out of data.
    list.I32(1);
    const ByteVector file = a.File({OneLayer(a)}, 200612060, {a.Long(0x20008037u, list)});
    ONX_Model model;
    EXPECT_FALSE(ReadBytes(model, file).ok);
    // The file does contain a layer, yet none is in the model: a failure in the settings ends the
    // read before the tables count. A missing table, by contrast, leaves the layers already read
    // in place.
    EXPECT_TRUE(model.m_layer_table.empty());
}

// Clean-up replaces nil UUIDs with new ones. Drawing them from a sequence makes the values
// predictable, so a test can compare a whole UUID. The source outlasts a single test, so
// `TearDown` has to clear it for those that follow.
class CleanUp : public ::testing::Test
{
protected:
    void SetUp() override { support::set_uuid_source(support::sequential_uuid_source(100)); }
    void TearDown() override { support::set_uuid_source({}); }
};

TEST_F(CleanUp, ModelWithoutLayersGetsOneAndObjectsLandOnIt)
{
    ArchiveBuilder a(4);
    AttributesSpec layout;
    // The object names no layer and has no UUID, and the file has no layer table. Each of these
    // gaps has to be filled by the clean-up.
    layout.layer = -1;
    layout.uuid = kNilUuid;
    const ByteVector file =
        a.File({a.Table(kObjectTable, {ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()),
                                                    Attributes1Body(layout))})});
    ONX_Model model;
    ASSERT_TRUE(ReadBytes(model, file).ok);
    ASSERT_EQ(model.m_layer_table.size(), 1u);
    EXPECT_EQ(model.m_layer_table[0].m_name, L"Layer_01");
    EXPECT_TRUE(model.m_layer_table[0].IsVisible());
    EXPECT_EQ(model.m_layer_table[0].Color(), ON_Color(0, 0, 0, 0));
    EXPECT_EQ(model.m_layer_table[0].m_material_index, -1);
    // The sequence starts at 100, which is 0x64, the ending of this UUID. The layer therefore
    // receives the first one drawn, and the object a later one.
    EXPECT_EQ(ON_UuidToString(model.m_layer_table[0].m_layer_id),
              "00000000-0000-4000-8000-000000000064");
    EXPECT_EQ(model.m_object_table[0].m_attributes.m_layer_index, 0);
    // The object's nil UUID was replaced too, and it can be found by the new one.
    EXPECT_FALSE(model.m_object_table[0].m_attributes.m_uuid.IsNil());
    // The lookup by UUID has to work with the replacement, so it must be set up after the nil
    // UUIDs are gone.
    EXPECT_EQ(model.ObjectIndex(model.m_object_table[0].m_attributes.m_uuid), 0);
}

TEST_F(CleanUp, HiddenCurrentLayerBecomesVisibleAndStoredIndicesAreRemapped)
{
    ArchiveBuilder a(4);
    // Stored indices differ from table positions on purpose: layers 5 and 7 end up at positions 0
    // and 1, and material 3 at position 0. A reader that mixed up the two numberings would fail
    // below.
    LayerSpec l5, l7;
    l5.storedIndex = 5;
    l5.visible = false;
    l5.locked = true;
    l5.materialIndex = 3;
    l7.storedIndex = 7;
    l7.visible = false;
    l7.uuid = kNilUuid;
    AttributesSpec onSeven;
    onSeven.layer = 7;
    onSeven.material = 3;
    onSeven.materialSource = 1;
    // Refers to layer 6 and material 9, neither of which exists. Layer 6 lies between the two
    // stored indices, so a lookup that took the nearest one would be caught.
    AttributesSpec unknownLayer;
    unknownLayer.uuid = "BBBBBBBB-0000-0000-0000-000000000002";
    unknownLayer.layer = 6;
    unknownLayer.material = 9;
    const ByteVector file =
        a.File({a.Table(kMaterialTable, {MaterialRecord(a, MaterialBody(a, kNilUuid, 3, u"M"))}),
                a.Table(kLayerTable, {LayerRecord(a, l5), LayerRecord(a, l7)}),
                a.Table(kObjectTable, {ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()),
                                                    Attributes1Body(onSeven)),
                                       ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()),
                                                    Attributes1Body(unknownLayer))})},
               200612060, {a.Short(0xA0000038u, 5)});
    ONX_Model model;
    ASSERT_TRUE(ReadBytes(model, file).ok);
    // Current layer 5 is table position 0, made visible and unlocked; layer 7 stays hidden.
    EXPECT_EQ(model.m_settings.m_current_layer_index, 0);
    EXPECT_TRUE(model.m_layer_table[0].IsVisible());
    EXPECT_FALSE(model.m_layer_table[0].IsLocked());
    EXPECT_FALSE(model.m_layer_table[1].IsVisible());
    // The record's own index is rewritten as well: 7 becomes 1, the position in the table. After
    // the read, index and position agree.
    EXPECT_EQ(model.m_layer_table[1].m_layer_index, 1);
    EXPECT_FALSE(model.m_layer_table[1].m_layer_id.IsNil());
    // References from layers to materials are translated like those from objects: 3 becomes 0.
    EXPECT_EQ(model.m_layer_table[0].m_material_index, 0);
    EXPECT_EQ(model.m_material_table[0].m_material_index, 0);
    EXPECT_FALSE(model.m_material_table[0].m_material_id.IsNil());
    EXPECT_EQ(model.m_object_table[0].m_attributes.m_layer_index, 1);
    EXPECT_EQ(model.m_object_table[0].m_attributes.m_material_index, 0);
    // Indices naming no record fall back to the current layer and to no material.
    EXPECT_EQ(model.m_object_table[1].m_attributes.m_layer_index, 0);
    EXPECT_EQ(model.m_object_table[1].m_attributes.m_material_index, -1);
    ON_Material material;
    // `onSeven` has material source 1, so its own material is used; its index has already been
    // translated from 3 to 0. The second object keeps the default source and gets the material
    // through its layer.
    EXPECT_EQ(model.GetRenderMaterial(model.m_object_table[0].m_attributes, material), 0);
    EXPECT_EQ(material.Name(), L"M");
    // From the layer: layer 0's material.
    EXPECT_EQ(model.GetRenderMaterial(model.m_object_table[1].m_attributes, material), 0);
}

// Block definitions by name letter; a member is a reference to another definition, a missing
// one, or a mesh.
struct BlockModel
{
    ArchiveBuilder a{4};
    std::vector<ByteVector> idefs;
    std::vector<ByteVector> objects;
    // Counts the references to give each its own UUID. The first ends in 000000000001.
    int next = 1;

    // Puts the character code into the last group, so 'A' (0x41) ends in 000000000041. A
    // definition can thus be referred to before it has been added, which cycles need.
    static std::string IdefUuid(char name)
    {
        char id[64];
        std::snprintf(id, sizeof id, "DDDDDDDD-0000-0000-0000-%012X", static_cast<unsigned>(name));
        return id;
    }

    // Adds the object at once and returns its UUID for the member list of `AddIdef`. Objects
    // therefore stand in the file in the order of the calls. The default mode 3 marks a member of
    // a definition; a reference placed directly in the model is given 0.
    std::string AddReference(const std::string& target, int mode = 3)
    {
        char id[64];
        std::snprintf(id, sizeof id, "EEEEEEEE-0000-0000-0000-%012d", next++);
        AttributesSpec layout;
        layout.uuid = id;
        layout.mode = mode;
        objects.push_back(ObjectRecord(a, a.ClassRecord(kInstanceRefClass, InstanceRefBody(target)),
                                       Attributes1Body(layout), 0x1000));
        return id;
    }
    void AddIdef(char name, const std::vector<std::string>& members)
    {
        idefs.push_back(IdefRecord(a, IdefBody(IdefUuid(name), members, std::u16string(1, name))));
    }
    // Definitions are written before the objects they list, so member UUIDs name objects that come
    // later in the file.
    ByteVector File() const
    {
        return a.File({OneLayer(a), a.Table(kIdefTable, idefs), a.Table(kObjectTable, objects)});
    }
};

TEST(HandBuiltAudit, UsesIDefFindsSelfUseNestingMissingAndRunawayDefinitions)
{
    BlockModel b;
    // A uses A (1); B -> C -> B (2); D refers to a missing definition (-1);
    // E -> F, and F and G refer to each other: E is never reached again (-2).
    b.AddIdef('A', {b.AddReference(BlockModel::IdefUuid('A'))});
    b.AddIdef('B', {b.AddReference(BlockModel::IdefUuid('C'))});
    b.AddIdef('C', {b.AddReference(BlockModel::IdefUuid('B'))});
    b.AddIdef('D', {b.AddReference("11111111-2222-3333-4444-555555555555")});
    b.AddIdef('E', {b.AddReference(BlockModel::IdefUuid('F'))});
    b.AddIdef('F', {b.AddReference(BlockModel::IdefUuid('G'))});
    b.AddIdef('G', {b.AddReference(BlockModel::IdefUuid('F'))});
    ONX_Model model;
    // Circular and dangling definitions don't make the read fail; judging them is left to
    // `UsesIDef` and `IsValid`.
    ASSERT_TRUE(ReadBytes(model, b.File()).ok);
    ASSERT_EQ(model.m_idef_table.size(), 7u);
    // Asks whether the first member of a definition leads back to that same definition. A positive
    // answer is the number of levels down to it: B's member places C, which is level 1, and C's
    // member places B, which is level 2.
    auto usesOwnDefinition = [&](int idef)
    {
        const ON_InstanceDefinition& d = model.m_idef_table[static_cast<std::size_t>(idef)];
        const int member = model.ObjectIndex(d.m_object_uuid[0]);
        return model.UsesIDef(
            static_cast<const ON_InstanceRef&>(*model.m_object_table[member].m_object), d.Uuid());
    };
    EXPECT_EQ(usesOwnDefinition(0), 1);
    EXPECT_EQ(usesOwnDefinition(1), 2);
    EXPECT_EQ(usesOwnDefinition(3), -1);
    EXPECT_EQ(usesOwnDefinition(4), -2);
    EXPECT_FALSE(model.IsValid());
}

TEST(HandBuiltAudit, CyclesOfDoublingReferencesEndQuickly)
{
    // H -> J; J and K each hold two references to the other: without care the list of
    // references to look at would double at each of the thousand levels.
    BlockModel b;
    b.AddIdef('H', {b.AddReference(BlockModel::IdefUuid('J'))});
    b.AddIdef('J', {b.AddReference(BlockModel::IdefUuid('K')),
                    b.AddReference(BlockModel::IdefUuid('K'))});
    b.AddIdef('K', {b.AddReference(BlockModel::IdefUuid('J')),
                    b.AddReference(BlockModel::IdefUuid('J'))});
    ONX_Model model;
    // `AddReference` for H runs first, so its reference is object 0, on which the lookup below
    // relies.
    ASSERT_TRUE(ReadBytes(model, b.File()).ok);
    const ON_InstanceDefinition& h = model.m_idef_table[0];
    const auto& member = static_cast<const ON_InstanceRef&>(*model.m_object_table[0].m_object);
    // One reference to J yields two to K, then four to J, and after ten levels 1024. The search
    // only ends in reasonable time if repeated references are not followed again. H is never met,
    // so the answer is -2, as for E above.
    EXPECT_EQ(model.UsesIDef(member, h.Uuid()), -2);
    EXPECT_FALSE(model.IsValid());
}

TEST(HandBuiltAudit, DeepNestingWithoutCyclesIsValidAndCountsItsDepth)
{
    BlockModel b;
    // P -> Q -> R -> S: a reference to P uses S four levels down.
    b.AddIdef('P', {b.AddReference(BlockModel::IdefUuid('Q'))});
    b.AddIdef('Q', {b.AddReference(BlockModel::IdefUuid('R'))});
    b.AddIdef('R', {b.AddReference(BlockModel::IdefUuid('S'))});
    // S has no members, which ends the chain; an empty definition is valid.
    b.AddIdef('S', {});
    // A top-level reference that is not a member is never audited.
    b.AddReference(BlockModel::IdefUuid('P'), 0);
    ONX_Model model;
    ASSERT_TRUE(ReadBytes(model, b.File()).ok);
    EXPECT_TRUE(model.IsValid());
    // The reference to P was added last, so it is the last object in the table.
    const auto& topLevel =
        static_cast<const ON_InstanceRef&>(*model.m_object_table.back().m_object);
    // P is level 1, Q 2, R 3 and S 4. The count starts with the definition that the reference
    // itself places.
    EXPECT_EQ(model.UsesIDef(topLevel, model.m_idef_table[3].Uuid()), 4);
    // 0 means that the definition isn't used, which sets it apart from the negative answers for
    // missing and runaway definitions.
    EXPECT_EQ(model.UsesIDef(topLevel, ON_nil_uuid), 0);
}

// Models built in memory: definitions and the references among their members.
class MemoryBlocks
{
public:
    // A definition with a fresh UUID, or the UUID given (two definitions may share one).
    int AddIdef(ON_UUID uuid = ON_nil_uuid)
    {
        ON_InstanceDefinition idef;
        // A nil argument asks for a new UUID, so a definition with a nil UUID can't be made this
        // way.
        idef.m_uuid = uuid.IsNil() ? ON_CreateUuid() : uuid;
        model.m_idef_table.push_back(idef);
        // Returns the position in the definition table, which the other methods take as `owner`
        // and `target`.
        return static_cast<int>(model.m_idef_table.size()) - 1;
    }
    // A member of `owner` placing `target` (a UUID no definition has for -1).
    void AddReference(int owner, int target, bool idefMode = true)
    {
        auto reference = std::make_unique<ON_InstanceRef>();
        // The target's UUID is copied at this moment, so the target has to be added before the
        // reference to it.
        reference->m_instance_definition_uuid =
            target < 0 ? ON_CreateUuid() : model.m_idef_table[target].m_uuid;
        AddMember(owner, std::move(reference), idefMode);
    }
    void AddMesh(int owner) { AddMember(owner, std::make_unique<ON_Mesh>(), true); }
    // Definitions each placing the next, `length` references long, the last holding a mesh.
    void AddChain(int length)
    {
        // `length` counts references, not definitions: a length of 2 makes three definitions, the
        // first placing the second, the second the third, and the third holding the mesh.
        int previous = AddIdef();
        for (int i = 0; i < length; ++i)
        {
            const int next = AddIdef();
            AddReference(previous, next);
            previous = next;
        }
        AddMesh(previous);
    }

    // What the audit decides, worked out with UsesIDef for every member reference.
    bool ValidByUsesIDef() const
    {
        // The slow but plain way to the answer that `IsValid` must give. Each member has to be in
        // the object table, since the index found for it is used unchecked; `AddMember` sees to
        // that.
        for (const ON_InstanceDefinition& idef : model.m_idef_table)
            for (const ON_UUID& member : idef.m_object_uuid)
            {
                const ONX_Model_Object& object =
                    model.m_object_table[static_cast<std::size_t>(model.ObjectIndex(member))];
                // Only references in definition-member mode start a search, and one non-zero
                // answer, positive or negative, makes the model invalid. References in normal mode
                // are not starting points, though a search can still pass through them.
                if (object.m_attributes.Mode() == ON::idef_object &&
                    object.m_object->ObjectType() == ON::instance_reference &&
                    model.UsesIDef(static_cast<const ON_InstanceRef&>(*object.m_object),
                                   idef.Uuid()) != 0)
                    return false;
            }
        return true;
    }

    ONX_Model model;

private:
    void AddMember(int owner, std::unique_ptr<ON_Object> geometry, bool idefMode)
    {
        // One new UUID goes both to the object and to the owner's member list, which is the only
        // link between them. It is entered in the list before the object is moved into the table.
        ONX_Model_Object object;
        object.m_object = std::move(geometry);
        object.m_attributes.m_uuid = ON_CreateUuid();
        object.m_attributes.m_mode = idefMode ? ON::idef_object : ON::normal_object;
        model.m_idef_table[owner].m_object_uuid.push_back(object.m_attributes.m_uuid);
        model.m_object_table.push_back(std::move(object));
    }
};

// The audit answers as UsesIDef would for every member reference: chains just short of and
// at its nesting limit, cycles below the definition and through members of normal mode,
// missing definitions, and definitions sharing a UUID.
TEST(HandBuiltAudit, ChainsCyclesAndSharedUuidsAreJudgedAsUsesIDefJudgesThem)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing; what they need
        // comes through the argument.
        void (*build)(MemoryBlocks&);
        bool valid;
    };
    // In a chain of n the search from the first definition follows n references. 998 is the
    // longest that passes; 999 is refused although it contains no cycle.
    const Case cases[] = {
        {"chain of 998", [](MemoryBlocks& b) { b.AddChain(998); }, true},
        {"chain of 999", [](MemoryBlocks& b) { b.AddChain(999); }, false},
        {"chain of 1000", [](MemoryBlocks& b) { b.AddChain(1000); }, false},
        {"cycle below",
         [](MemoryBlocks& b)
         {
             // Only the reference from a to x starts a search. It then circles between x and y
             // without meeting a, and that is invalid just like a definition using itself.
             const int a = b.AddIdef(), x = b.AddIdef(), y = b.AddIdef();
             b.AddReference(a, x);
             b.AddReference(x, y, false);
             b.AddReference(y, x, false);
         },
         false},
        {"cycle through a normal member",
         [](MemoryBlocks& b)
         {
             // The reference of `self` to itself has normal mode and would not be judged alone.
             // The member of `user` leads into that loop, and this makes the model invalid.
             const int self = b.AddIdef(), user = b.AddIdef();
             b.AddReference(self, self, false);
             b.AddReference(user, self);
         },
         false},
        {"normal member placing its own definition",
         [](MemoryBlocks& b)
         {
             // The same loop as in the case before, but no member reference leads into it. The
             // mesh is a member in the right mode, yet it places nothing, so no search starts.
             const int self = b.AddIdef();
             b.AddMesh(self);
             b.AddReference(self, self, false);
         },
         true},
        {"missing below",
         [](MemoryBlocks& b)
         {
             // The missing definition is one level below the reference being judged, and there it
             // is ignored. In the next case the judged reference itself names a missing
             // definition, which is invalid.
             const int a = b.AddIdef(), x = b.AddIdef();
             b.AddReference(a, x);
             b.AddReference(x, -1, false);
         },
         true},
        {"missing", [](MemoryBlocks& b) { b.AddReference(b.AddIdef(), -1); }, false},
        {"shared UUID met below",
         [](MemoryBlocks& b)
         {
             // `second` places `below`, which places the UUID shared by `first` and `second`.
             // Definitions are told apart by UUID, so this counts as `second` using itself.
             const int first = b.AddIdef();
             const int second = b.AddIdef(b.model.m_idef_table[first].m_uuid);
             const int below = b.AddIdef();
             b.AddReference(second, below);
             b.AddReference(below, first);
         },
         false},
        {"shared UUID not met",
         [](MemoryBlocks& b)
         {
             // Here two definitions share a UUID as well, but the path from `second` ends at
             // `other` and doesn't come back to it. Sharing a UUID is not an error by itself.
             const int first = b.AddIdef();
             const int second = b.AddIdef(b.model.m_idef_table[first].m_uuid);
             const int below = b.AddIdef(), other = b.AddIdef();
             b.AddReference(second, below);
             b.AddReference(below, other);
             b.AddReference(first, other);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryBlocks blocks;
        c.build(blocks);
        // The tables were filled directly and not by a read, so `Polish` has to run before objects
        // are looked up by UUID.
        blocks.model.Polish();
        // Both ways of judging are held against the expected value, so they must agree with each
        // other and also be right.
        EXPECT_EQ(blocks.ValidByUsesIDef(), c.valid);
        EXPECT_EQ(blocks.model.IsValid(), c.valid);
    }
}

// A definition placed by thirty thousand members of another, with thirty thousand members
// of its own, is audited without walking its members once per placement (which took about
// a minute).
TEST(HandBuiltAudit, WideBlocksAreAuditedQuickly)
{
    MemoryBlocks blocks;
    const int outer = blocks.AddIdef(), inner = blocks.AddIdef();
    // Walking the inner members once per placement would mean 30000 × 30000, or 900 million,
    // visits; judging each definition once needs about 60000.
    for (int i = 0; i < 30000; ++i)
    {
        blocks.AddReference(outer, inner);
        blocks.AddMesh(inner);
    }
    blocks.model.Polish();
    const auto start = std::chrono::steady_clock::now();
    // `inner` holds nothing but meshes and so can't lead back to `outer`, which makes the model
    // valid.
    EXPECT_TRUE(blocks.model.IsValid());
    // The limit is in seconds and leaves wide room for slow machines while staying well under the
    // minute of the slow way. Building the model and `Polish` lie outside the measured time.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              20.0);
}

} // namespace
