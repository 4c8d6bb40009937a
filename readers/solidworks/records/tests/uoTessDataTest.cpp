// Face meshes, faces, bodies, part records and assembly records at both sides of every
// version gate; the strip-code walk; class checks; truncation keeping what was read.
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/records/uoTempAssemblyData.h"
#include "readers/solidworks/records/uoTempTessData.h"
#include "readers/solidworks/tests/support/SwViewWriters.h"

#include "platform/mfc/tests/ArchiveFailure.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{

using Ints = std::vector<std::int32_t>;
using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using swrecords::test::EndWithMarker;
using swrecords::test::ExpectEveryTruncationFails;
using swrecords::test::ReadObjectThenMarker;
using swrecords::test::ReadThenMarker;
using swrecords::test::RecordTest;

using FaceMeshTest = RecordTest;
using PartRecordTest = RecordTest;
using AssemblyRecordTest = RecordTest;

// Four vertices in a single strip, with values chosen so that each differs from the default the
// record takes when its version lacks the field. The last normal points the other way, which marks
// the end of the normals.
swtest::FaceMeshDesc FullMesh()
{
    swtest::FaceMeshDesc d;
    d.valueV = 3;
    d.stripLengths = {4};
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}};
    d.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}};
    d.stripCodes = {2016, 2024, 2016};
    // One count for each code, so that with three strips the code walk steps through all three
    // codes and turns 2016, 2024, 2016 into 0, 1, 0.
    d.codeCounts = {1, 1, 1};
    d.stripCount = 3;
    d.codeExtras = {5, 6};
    d.extraListX = {7};
    d.extraListY = {8};
    d.parameters = {0.5f, 1.5f};
    d.hasParameters = true;
    d.valueW = 9;
    d.valueZ = 10;
    d.box.value = 4.0;
    d.valueDA = 0.25;
    // The field checks do not look at this array. If the reader took the wrong number of bytes for
    // it, the marker after the object would not be met.
    d.droppedArray = {11};
    d.valueAA = 12;
    d.valueAB = 13;
    d.valueAC = 14;
    d.valueAD = 15;
    d.floatsF = {1, 2, 3, 4};
    d.textureCoordinates = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    d.secondSetA = {16};
    d.secondSetB = {17};
    d.edgeData = swtest::FaceEdgeDesc{};
    d.edgeData->value1 = 18;
    d.edgeData->array1 = {19, 20};
    d.edgeData->frame = std::array<swtest::Vec3, 3>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    d.droppedObject = swtest::VisualPropertiesObject({}, 3000);
    return d;
}

// Objects inside the face are written by their own writers, and their layout depends on the
// version too, so the version has to be known when the description is built.
swtest::FaceDesc FullFace(std::uint32_t version)
{
    swtest::FaceDesc f;
    f.mesh = FullMesh();
    // Replaces the object that FullMesh prepared for version 3000. One stream has one version, and
    // a nested object laid out for another would shift everything after it.
    f.mesh.droppedObject = swtest::VisualPropertiesObject({}, version);
    swtest::VisualPropertiesDesc red;
    red.colour = 0x0000FF;
    f.visualProperties = swtest::VisualPropertiesObject(red, version);
    f.valueU = 21;
    return f;
}

// Writes one full face at each version and checks which fields arrive and which keep their
// defaults. The marker after the face catches a layout that was read with the wrong length even
// when the fields look right.
TEST_F(FaceMeshTest, FieldsAtEachVersionGate)
{
    const std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
    // After 700, which lies before the gates, the versions come in pairs: the last one before a
    // gate and the first one after it. A pair without a field check below, such as 816 and 817,
    // relies on the marker alone.
    const std::uint32_t versions[] = {
        700,  730,  731,  816,  817,  989,  990,  1181, 1182, 1253, 1254, 1275, 1276, 1331,
        1332, 1673, 1674, 1749, 1750, 2011, 2012, 2089, 2090, 2106, 2107, 2304, 2305, 2406,
        2407, 2417, 2418, 2596, 2597, 2672, 2673, 3181, 3182, 3195, 3196, 4055, 4056};
    for (const std::uint32_t v : versions)
    {
        SCOPED_TRACE(v);
        swtest::StreamBuilder s;
        swtest::FaceObject(FullFace(v), v)(s);
        EndWithMarker(s);
        ReadObjectThenMarker<uoTempFaceTessData_c>(
            s, v,
            [&](const uoTempFaceTessData_c& face)
            {
                const uoFaceMeshData& m = face.m_mesh;
                EXPECT_EQ(m.m_valueV, 3);
                EXPECT_EQ(m.m_stripCount, 3);
                EXPECT_EQ(m.m_stripLengths, Ints{4});
                EXPECT_EQ(m.m_positions, positions);
                EXPECT_EQ(m.m_normals.size(), 12u);
                // Entry 11 is the z of the fourth normal, since the normals are stored flat as 4 x
                // 3 floats.
                EXPECT_EQ(m.m_normals[11], -1.0f);
                const bool codes = v >= 990;
                EXPECT_EQ(m.m_hasCodes, codes);
                // The codes arrive already normalised: Read turns the stored 2016 into 0 and 2024
                // into 1.
                EXPECT_EQ(m.m_stripCodes, codes ? (Ints{0, 1, 0}) : Ints());
                std::vector<std::uint8_t> extras;
                // From 1332 to 1749 the first extra has to come back as 1 although the description
                // says 5. The second one is 6 in both ranges.
                if (v >= 1332)
                    extras = {std::uint8_t(v < 1750 ? 1 : 5), 6};
                EXPECT_EQ(m.m_codeExtras, extras);
                // The two lists exist only in this span of versions. The single value written to
                // each gives four entries here, just as the two values of the edge array further
                // down give eight.
                const bool lists = v >= 1254 && v <= 2672;
                EXPECT_EQ(m.m_extraListX.size(), lists ? 4u : 0u);
                EXPECT_EQ(m.m_extraListY.size(), lists ? 4u : 0u);
                EXPECT_EQ(m.m_hasExtras, lists); // has-extras-2 is 0
                EXPECT_EQ(m.m_hasParameters, v >= 731);
                // The parameters are described as floats but held as doubles. 0.5 and 1.5 are
                // exact in both, so they can be compared directly.
                EXPECT_EQ(m.m_parameters,
                          v >= 731 ? (std::vector<double>{0.5, 1.5}) : std::vector<double>());
                EXPECT_EQ(m.m_valueW, 9);
                EXPECT_EQ(m.m_valueZ, 10);
                EXPECT_EQ(m.m_box.m_value, 4.0);
                EXPECT_EQ(m.m_valueDA, 0.25);
                EXPECT_EQ(m.m_valueAA, v >= 1674 ? 12 : 0);
                EXPECT_EQ(m.m_valueAB, v >= 2090 ? 13 : 0);
                EXPECT_EQ(m.m_valueAC, v >= 2107 ? 14 : 0);
                // The default is 1 here, while the other three of this group default to 0, so a
                // missing field cannot simply be zeroed.
                EXPECT_EQ(m.m_valueAD, v >= 2107 ? 15 : 1);
                EXPECT_EQ(m.m_floatsF1ToF4.has_value(), v >= 2107);
                // Four coordinate pairs, held flat as eight numbers.
                EXPECT_EQ(m.m_textureCoordinates.size(), v >= 2305 ? 8u : 0u);
                EXPECT_EQ(m.m_secondSetB.size(), v >= 2305 ? 4u : 0u);
                EXPECT_EQ(m.m_edgeData.has_value(), v >= 2407);
                if (m.m_edgeData)
                {
                    EXPECT_EQ(m.m_edgeData->m_value1, 18);
                    EXPECT_EQ(m.m_edgeData->m_array1.size(), 8u);
                    // The frame came later than the edge data around it, so from 2407 to 2417 the
                    // edge data is present without a frame.
                    EXPECT_EQ(m.m_edgeData->m_frame.has_value(), v >= 2418);
                }
                ASSERT_NE(face.m_visualProperties, nullptr);
                EXPECT_EQ(face.m_visualProperties->m_colour, v >= 145 ? 0x0000FF : 0);
                EXPECT_EQ(face.m_valueU, v >= 4056 ? 21 : 0);
            });
    }
}

// Both versions lie outside the span that stores the extra lists. At 1253 the flag set in the
// description must have no effect, and at 2673 it alone makes the result true.
TEST_F(FaceMeshTest, HasExtrasComesFromTheSecondFlagAfter2672)
{
    swtest::FaceMeshDesc d;
    d.hasExtras2 = 1;
    for (const std::uint32_t v : {1253u, 2673u})
    {
        SCOPED_TRACE(v);
        swtest::StreamBuilder s;
        swtest::WriteFaceMesh(s, d, v);
        EndWithMarker(s);
        ReadThenMarker(s, v,
                       [&](mfc::CArchive& ar)
                       {
                           // The mesh is no object of its own in the stream, so it is read in
                           // place, without a class in front of it.
                           uoFaceMeshData mesh;
                           mesh.Read(ar);
                           EXPECT_EQ(mesh.m_hasExtras, v >= 1254);
                       });
    }
}

TEST_F(FaceMeshTest, PositionsReadAlikeAsPointsOrAsFloats)
{
    // Version 700: the arrays, an old parameter array, W, Z, the box and DA. The positions
    // come as three 4-byte elements, the normals as one 12-byte element.
    const float xyz[] = {1.5f, -2.0f, 3.25f};
    std::vector<std::uint8_t> bytes(sizeof xyz);
    std::memcpy(bytes.data(), xyz, sizeof xyz);
    // The number 1 as four little-endian bytes: one strip with one vertex.
    const std::uint8_t lengths[] = {1, 0, 0, 0};
    swtest::StreamBuilder s;
    s.Int32(0).Int32(1).DynArray(4, 1, 1, 1, lengths);
    // Both arrays carry the same twelve bytes, once as 3 x 4 and once as 1 x 12, so a reader that
    // took the element count for the number of floats would find one normal value instead of
    // three.
    s.DynArray(4, 10, 1, 3, bytes).DynArray(12, 10, 1, 1, bytes);
    s.NoDynArray().Int32(0).Int32(0);
    swtest::WriteBox(s, {});
    s.Double(0);
    EndWithMarker(s);
    ReadThenMarker(s, 700,
                   [](mfc::CArchive& ar)
                   {
                       uoFaceMeshData mesh;
                       mesh.Read(ar);
                       EXPECT_EQ(mesh.m_positions, (std::vector<float>{1.5f, -2.0f, 3.25f}));
                       EXPECT_EQ(mesh.m_normals, mesh.m_positions);
                   });
}

// Each strip looks at the code at position k, rewrites 2016 to 0 or 2024 to 1, and then moves k on
// by that strip's count. In the third row k goes from 0 to 2, so the 99 between them is left
// alone.
TEST_F(FaceMeshTest, StripCodeWalk)
{
    const struct
    {
        Ints codes, counts;
        std::int32_t strips;
        Ints expected;
    } rows[] = {
        {{2016, 2024, 2016}, {1, 1, 1}, 3, {0, 1, 0}},
        {{2016, 7, 2016}, {1, 1, 1}, 3, {0, 7, 2016}},       // a 7 ends the walk
        {{2024, 99, 2016}, {2, 1}, 2, {1, 99, 0}},           // k advances by each count
        {{2024, 2024}, {1}, 2, {1, 2024}},                   // the counts end first
        {{2024}, {1, 1}, 2, {1}},                            // the codes end first
        {{2024, 2024}, {-1, 1}, 2, {1, 2024}},               // a negative count ends it
        {{2016, 2016, 2016}, {0, 1, 1}, 3, {0, 2016, 2016}}, // a zero count revisits code 0
    };
    for (const auto& row : rows)
    {
        // A copy, because the walk rewrites the codes in place. In the zero-count row the second
        // step meets the 0 it has just written, which is neither 2016 nor 2024, and so the walk
        // ends there.
        Ints codes = row.codes;
        uoFaceMeshData::NormaliseStripCodes(codes, row.counts, row.strips);
        EXPECT_EQ(codes, row.expected);
    }
}

// Builds a part with one body. The body has one appearance and the part has two, so lists that
// were mixed up would show in their sizes.
swtest::PartRecordDesc FullPart(std::uint32_t v)
{
    swtest::BodyDesc body;
    // The second entry is an empty face, which must survive reading as a null element and not be
    // dropped.
    body.faces = {swtest::FaceObject(FullFace(v), v), {}};
    body.valueR = 2;
    body.valueS = 3;
    body.valueT = 4;
    body.visualProperties = swtest::VisualPropertiesObject({}, v);
    body.appearances = {swtest::AppearanceDesc{}};
    swtest::PartRecordDesc part;
    part.bodies = {swtest::BodyObject(body, v)};
    part.visualProperties = swtest::VisualPropertiesObject({}, v);
    part.timeStamp = 1'000'000'000;
    part.listP = {1, 2};
    part.listQ = {3, 4};
    part.appearances = {swtest::AppearanceDesc{}, swtest::AppearanceDesc{}};
    return part;
}

// Sets the zone of the whole process for as long as the object lives and puts the old one back at
// the end of the scope, so later tests see the zone they started with, even after a failed
// assertion.
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        // Copied at once, since the text getenv returns may change when setenv is called below.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new value. Changing the environment alone need not
        // affect local time conversions.
        tzset();
    }
    ~TimeZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

TEST_F(PartRecordTest, FieldsAtEachVersionGate)
{
    // Five hours west of UTC: 1 January 1990, 00:00 local is 05:00 UTC.
    const TimeZone zone("EST5");
    // 631152000 is the start of 1990 in UTC, and adding 18000 seconds gives 631170000. Using a
    // zone away from UTC shows that the default is computed in local time.
    constexpr std::int64_t k1990Local = 631152000 + 5 * 3600;
    const std::uint32_t versions[] = {997,  998,  1270, 1271, 1286, 1287, 2090, 2091,
                                      2130, 2131, 2159, 2160, 2890, 2891, 4055, 4056};
    for (const std::uint32_t v : versions)
    {
        SCOPED_TRACE(v);
        swtest::StreamBuilder s;
        s.NewObject("uoTempPartTessData_c");
        swtest::WritePartRecord(s, FullPart(v), v);
        EndWithMarker(s);
        ReadObjectThenMarker<uoTempPartTessData_c>(
            s, v,
            [&](const uoTempPartTessData_c& part)
            {
                EXPECT_EQ(part.m_visualProperties != nullptr, v >= 998);
                // Before 1271 no time is stored, and the record falls back to the start of 1990 in
                // local time.
                EXPECT_EQ(part.m_timeStamp, v >= 1271 ? 1'000'000'000 : k1990Local);
                EXPECT_EQ(part.m_listP, v >= 2131 ? (Ints{1, 2}) : Ints());
                EXPECT_EQ(part.m_listQ, v >= 2131 ? (Ints{3, 4}) : Ints());
                EXPECT_EQ(part.m_laterFormat, v >= 2160);
                EXPECT_EQ(part.m_appearances.size(), v >= 4056 ? 2u : 0u);
                ASSERT_EQ(part.GetSize(), 1u);
                // The cast checks nothing by itself. The assertion on the next line confirms the
                // class before the body's fields are looked at.
                const auto* body = static_cast<const uoTempBodyTessData_c*>(part.GetAt(0));
                ASSERT_TRUE(body->IsKindOf(MFC_RUNTIME_CLASS(uoTempBodyTessData_c)));
                EXPECT_EQ(body->m_valueR, v >= 1287 ? 2 : 0);
                // A missing value is -1 here, unlike the zeros of its neighbours.
                EXPECT_EQ(body->m_valueS, v >= 2091 ? 3 : -1);
                EXPECT_EQ(body->m_valueT, v >= 2131 ? 4 : 0);
                EXPECT_EQ(body->m_visualProperties != nullptr, v >= 2891);
                EXPECT_EQ(body->m_appearances.size(), v >= 4056 ? 1u : 0u);
                ASSERT_EQ(body->GetSize(), 2u);
                const auto* face = static_cast<const uoTempFaceTessData_c*>(body->GetAt(0));
                EXPECT_EQ(face->m_mesh.m_stripLengths, Ints{4});
                EXPECT_EQ(body->GetAt(1), nullptr);
            });
    }
}

TEST_F(PartRecordTest, FacesShareVisualPropertiesThroughBackReferences)
{
    constexpr std::uint32_t v = 4100;
    swtest::StreamBuilder s;
    s.NewObject("uoTempBodyTessData_c");
    s.Count(2);
    s.NewObject("uoTempFaceTessData_c");
    swtest::WriteFaceMesh(s, {}, v);
    // A class seen for the first time takes an index before its first object does, so the object
    // gets the next index plus one. This has to be computed before NewObject moves the index on.
    const std::uint32_t shared = s.NextIndex() + 1; // after its class
    s.NewObject("moVisualProperties_c");
    swtest::WriteVisualProperties(s, {}, v);
    s.Int32(0);
    s.NewObject("uoTempFaceTessData_c");
    swtest::WriteFaceMesh(s, {}, v);
    s.BackReference(shared);
    s.Int32(0);
    // The end of the body at this version: the values R, S and T, no visual properties and no
    // appearances.
    s.Int32(0).Int32(-1).Int32(0).Null().Int32(0);
    EndWithMarker(s);
    ReadObjectThenMarker<uoTempBodyTessData_c>(
        s, v,
        [](const uoTempBodyTessData_c& body)
        {
            ASSERT_EQ(body.GetSize(), 2u);
            const auto* a = static_cast<const uoTempFaceTessData_c*>(body.GetAt(0));
            const auto* b = static_cast<const uoTempFaceTessData_c*>(body.GetAt(1));
            ASSERT_NE(a->m_visualProperties, nullptr);
            // Comparing the pointers shows that the second face refers to the same object and not
            // to an equal copy.
            EXPECT_EQ(a->m_visualProperties, b->m_visualProperties);
        });
}

// The wrong class sits after a good face, and it is itself a valid object. The body therefore
// reads to its end and only then rejects what it holds, with a file exception where a misplaced
// member object gives an archive exception.
TEST_F(PartRecordTest, BodyHoldingAnotherClassFailsAfterItsWholeRead)
{
    constexpr std::uint32_t v = 4100;
    swtest::BodyDesc body;
    body.faces = {swtest::FaceObject(FullFace(v), v), swtest::VisualPropertiesObject({}, v)};
    swtest::StreamBuilder s;
    s.NewObject("uoTempBodyTessData_c");
    swtest::WriteBody(s, body, v);
    EndWithMarker(s);
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses(), L"part.sldprt");
    const suArchiveRegistration registration(ar, v);
    try
    {
        ar.ReadObject();
        FAIL() << "a body holding visual properties was accepted";
    }
    catch (const mfc::CFileException& e)
    {
        EXPECT_EQ(e.m_cause, mfc::CFileException::genericException);
        EXPECT_EQ(e.m_lOsError, -1);
        // The name given to the archive has to reach the exception, so that the error can say
        // which file failed.
        EXPECT_EQ(e.m_strFileName, L"part.sldprt");
    }
    // These four bytes show that the check ran after the fields behind the faces had been read. A
    // check made during the face loop would leave more.
    EXPECT_EQ(ar.GetBytesLeft(), 4u); // only the marker is left
}

// Here the class is checked while the member is being read, so the failure is an archive exception
// and comes before the rest of the record.
TEST_F(PartRecordTest, VisualPropertiesOfAnotherClassFailWithBadClass)
{
    swtest::PartRecordDesc part;
    part.visualProperties = swtest::BodyObject({}, 4100);
    swtest::StreamBuilder s;
    s.NewObject("uoTempPartTessData_c");
    swtest::WritePartRecord(s, part, 4100);
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(); }), CArchiveException::badClass);
}

TEST_F(PartRecordTest, TruncationKeepsTheBodiesReadBefore)
{
    for (const std::uint32_t v : {2000u, 4100u})
    {
        SCOPED_TRACE(v);
        swtest::PartRecordDesc part = FullPart(v);
        swtest::BodyDesc second;
        second.faces = {swtest::FaceObject({}, v)};
        part.bodies.push_back(swtest::BodyObject(second, v));
        // Writing the first body alone gives the length at which it is complete. The count in
        // front is 1 instead of 2, but it takes the same space, so the length also holds in the
        // full record, which starts with its bodies.
        swtest::StreamBuilder firstOnly;
        swtest::WriteObjectArray(firstOnly, {part.bodies[0]});
        const std::size_t firstBodyEnd = firstOnly.Size();
        swtest::StreamBuilder both;
        swtest::WriteObjectArray(both, part.bodies);
        const std::size_t bodiesEnd = both.Size();
        swtest::StreamBuilder s;
        swtest::WritePartRecord(s, part, v);
        std::unique_ptr<uoTempPartTessData_c> record;
        ExpectEveryTruncationFails(
            s.Data(), v,
            [&](mfc::CArchive& ar)
            {
                // Made anew for each cut and kept outside the lambda, so that the second callback
                // can look at what the failed read left behind.
                record = std::make_unique<uoTempPartTessData_c>();
                record->Serialize(ar);
            },
            [&](std::size_t length)
            {
                // A body counts once its last byte is there. A cut inside the second body leaves
                // one, and a cut in the fields after the bodies leaves both.
                const std::size_t bodies = length >= bodiesEnd ? 2 : length >= firstBodyEnd ? 1 : 0;
                EXPECT_EQ(record->GetSize(), bodies) << length;
            });
    }
}

// The last two values, 55 and 0, differ from the defaults 101 and 1, so a test can tell a field
// that was read from one that was left alone.
swtest::ComponentDataDesc Component(std::uint32_t v)
{
    swtest::ComponentDataDesc c;
    c.name = u"link-1";
    c.transform.translation = {5, 6, 7};
    c.visualProperties = swtest::VisualPropertiesObject({}, v);
    c.valueCV = 55;
    c.visible = 0;
    return c;
}

// The record gains fields step by step: AE at 3183, the children and the child record at 3551, AF
// at 3959 and the appearances at 4056.
TEST_F(AssemblyRecordTest, ShdFieldsAtEachVersionGate)
{
    const std::uint32_t versions[] = {930, 931, 3182, 3183, 3550, 3551, 3958, 3959, 4055, 4056};
    for (const std::uint32_t v : versions)
    {
        SCOPED_TRACE(v);
        swtest::ShdDesc d;
        d.componentData = Component(v);
        d.partRecord = [&](swtest::StreamBuilder& s)
        {
            s.NewObject("uoTempPartTessData_c");
            swtest::WritePartRecord(s, {}, v);
        };
        d.valueAE = 8;
        d.children = {{}};
        d.childRecord = [&](swtest::StreamBuilder& s)
        {
            // The child is written as the derived class. That class, and not a stored flag, is
            // what has to make IsSubAssembly return 1 for it and 0 for the outer record.
            s.NewObject("uoTempSubAssemblySHDData_c");
            swtest::ShdDesc child;
            child.componentData.name = u"sub";
            swtest::WriteShd(s, child, v);
        };
        d.valueAF = 9;
        d.appearances = {swtest::AppearanceDesc{}};
        swtest::StreamBuilder s;
        s.NewObject("uoTempAssemblySHDData_c");
        swtest::WriteShd(s, d, v);
        EndWithMarker(s);
        ReadObjectThenMarker<uoTempAssemblySHDData_c>(
            s, v,
            [&](const uoTempAssemblySHDData_c& shd)
            {
                const moViewerComponentData_c& c = shd.m_componentData;
                EXPECT_EQ(c.m_name, L"link-1");
                EXPECT_EQ(c.m_transform.m_translation, (suVector3{5, 6, 7}));
                EXPECT_NE(c.GetVisualProperties(), nullptr);
                // The legacy header leaves CV and visible at their defaults.
                EXPECT_EQ(c.m_valueCV, v >= 931 ? 55 : 101);
                EXPECT_EQ(c.m_visible, v >= 3531 ? 0 : 1);
                EXPECT_EQ(shd.IsSubAssembly(), 0);
                ASSERT_NE(shd.m_partRecord, nullptr);
                // -1 stands for a version without this field.
                EXPECT_EQ(shd.m_valueAE, v >= 3183 ? 8 : -1);
                EXPECT_EQ(shd.m_children.GetSize(), v >= 3551 ? 1u : 0u);
                EXPECT_EQ(shd.m_childRecord != nullptr, v >= 3551);
                if (shd.m_childRecord)
                {
                    EXPECT_EQ(shd.m_childRecord->IsSubAssembly(), 1);
                    EXPECT_EQ(shd.m_childRecord->m_componentData.m_name, L"sub");
                }
                EXPECT_EQ(shd.m_valueAF, v >= 3959 ? 9 : 0);
                EXPECT_EQ(shd.m_appearances.size(), v >= 4056 ? 1u : 0u);
            });
    }
}

TEST_F(AssemblyRecordTest, ShdArraySharesAPartRecordAndFailsOnAnotherClass)
{
    constexpr std::uint32_t v = 4100;
    swtest::StreamBuilder s;
    s.NewObject("uoTempAssemblySHDDataArray_c");
    s.Count(2);
    s.NewObject("uoTempAssemblySHDData_c");
    swtest::WriteComponentData(s, Component(v), v);
    // Two objects precede the part record: the visual properties' class and object.
    const std::uint32_t partIndex = s.NextIndex() + 1;
    s.NewObject("uoTempPartTessData_c");
    swtest::WritePartRecord(s, {}, v);
    // Closes the first record by hand: AE, an empty child array, no child record, AF and no
    // appearances. The second record below ends in the same way.
    s.Int32(-1).Count(0).Null().Int32(0).Int32(0);
    s.NewObject("uoTempAssemblySHDData_c");
    swtest::WriteComponentData(s, Component(v), v);
    s.BackReference(partIndex);
    s.Int32(-1).Count(0).Null().Int32(0).Int32(0);
    EndWithMarker(s);
    ReadObjectThenMarker<uoTempAssemblySHDDataArray_c>(
        s, v,
        [](const uoTempAssemblySHDDataArray_c& array)
        {
            ASSERT_EQ(array.GetSize(), 2u);
            const auto* a = static_cast<const uoTempAssemblySHDData_c*>(array.GetAt(0));
            const auto* b = static_cast<const uoTempAssemblySHDData_c*>(array.GetAt(1));
            ASSERT_NE(a->m_partRecord, nullptr);
            // Both records have to hold the one part that the stream contains, not two equal ones.
            EXPECT_EQ(a->m_partRecord, b->m_partRecord);
        });

    swtest::ShdDesc wrong;
    // A valid object of the wrong class in the place of the part record, which must be refused
    // when the member is read.
    wrong.partRecord = swtest::VisualPropertiesObject({}, v);
    swtest::StreamBuilder w;
    w.NewObject("uoTempAssemblySHDData_c");
    swtest::WriteShd(w, wrong, v);
    const std::vector<std::uint8_t> data = w.Data();
    mfc::CArchive ar(data, suSerialClasses());
    EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(); }), CArchiveException::badClass);
}

// Only a record read to its end may stay in the array. The two versions cover the legacy header at
// 930 and the layout with all the later fields.
TEST_F(AssemblyRecordTest, ShdArrayTruncationFailsCleanlyKeepingTheRecordsRead)
{
    for (const std::uint32_t v : {930u, 4100u})
    {
        SCOPED_TRACE(v);
        swtest::ShdDesc d;
        d.componentData = Component(v);
        d.partRecord = [&](swtest::StreamBuilder& s)
        {
            s.NewObject("uoTempPartTessData_c");
            swtest::WritePartRecord(s, FullPart(v), v);
        };
        const swtest::ObjectWriter record = [&](swtest::StreamBuilder& s)
        {
            s.NewObject("uoTempAssemblySHDData_c");
            swtest::WriteShd(s, d, v);
        };
        // Gives the length at which the first record is complete. Both counts take the same space,
        // so it applies to the array of two as well.
        swtest::StreamBuilder firstOnly;
        swtest::WriteObjectArray(firstOnly, {record});
        swtest::StreamBuilder s;
        swtest::WriteObjectArray(s, {record, record});
        std::unique_ptr<uoTempAssemblySHDDataArray_c> array;
        ExpectEveryTruncationFails(
            s.Data(), v,
            [&](mfc::CArchive& ar)
            {
                array = std::make_unique<uoTempAssemblySHDDataArray_c>();
                array->Serialize(ar);
            },
            [&](std::size_t length)
            { EXPECT_EQ(array->GetSize(), length >= firstOnly.Size() ? 1u : 0u) << length; });
    }
}

// WFR records share the component data with the SHD records, so the change of header between 930
// and 931 has to act in the same way here. The fields after the header show that the reader is
// still in step.
TEST_F(AssemblyRecordTest, WfrRecordsWithLegacyHeaderAndComponentData)
{
    for (const std::uint32_t v : {930u, 931u, 4100u})
    {
        SCOPED_TRACE(v);
        swtest::WfrDesc d;
        d.componentData = Component(v);
        d.viewBucket = [v](swtest::StreamBuilder& s)
        {
            s.NewObject("uiViewBucket_c");
            swtest::WriteViewBucket(s, {}, v);
        };
        swtest::PolylineDesc line;
        line.points = {{0, 0, 0}, {1, 1, 1}};
        d.polylines = {line, line};
        d.valueAG = 4;
        swtest::StreamBuilder s;
        s.NewObject("uoTempAssemblyWFRDataArray_c");
        s.Count(1);
        s.NewObject("uoTempAssemblyWFRData_c");
        swtest::WriteWfr(s, d, v);
        EndWithMarker(s);
        ReadObjectThenMarker<uoTempAssemblyWFRDataArray_c>(
            s, v,
            [&](const uoTempAssemblyWFRDataArray_c& array)
            {
                ASSERT_EQ(array.GetSize(), 1u);
                const auto* wfr = static_cast<const uoTempAssemblyWFRData_c*>(array.GetAt(0));
                EXPECT_EQ(wfr->m_componentData.m_name, L"link-1");
                // The legacy header at 930 does not carry this value, so the default of 101 stays.
                EXPECT_EQ(wfr->m_componentData.m_valueCV, v >= 931 ? 55 : 101);
                EXPECT_NE(wfr->m_viewBucket, nullptr);
                ASSERT_EQ(wfr->m_polylines.size(), 2u);
                EXPECT_EQ(wfr->m_polylines[1].m_points.size(), 2u);
                EXPECT_EQ(wfr->m_valueAG, 4);
            });
    }
}

TEST_F(AssemblyRecordTest, StoredSchemaNumbersAreAccepted)
{
    swtest::StreamBuilder s;
    // The stream gives schema 7 although the class is registered with 1, as the next test checks.
    // Because the class is versionable, the difference must not stop the read.
    s.NewObject("uoTempFaceTessData_c", 7);
    swtest::WriteFace(s, {}, 4100);
    EndWithMarker(s);
    ReadObjectThenMarker<uoTempFaceTessData_c>(s, 4100, [](const uoTempFaceTessData_c&) {});
}

// Streams name their classes, so these names must be found exactly as written. The base matters as
// well: bodies and parts read their elements as arrays, and the sub-assembly record derives from
// the assembly record.
TEST_F(AssemblyRecordTest, RegistryEntriesOfViewAndTessellationRecords)
{
    const struct
    {
        const char* name;
        const char* base;
    } classes[] = {
        {"uiLFConfig_c", "CObject"},
        {"uiUserModelEnv_c", "CObject"},
        {"uiSplitterInfo_c", "CObject"},
        {"uoTempFaceTessData_c", "CObject"},
        {"uoTempBodyTessData_c", "suObArray"},
        {"uoTempPartTessData_c", "suObArray"},
        {"uoTempAssemblyWFRData_c", "CObject"},
        {"uoTempAssemblyWFRDataArray_c", "suObArray"},
        {"uoTempAssemblySHDData_c", "CObject"},
        {"uoTempAssemblySHDDataArray_c", "suObArray"},
        {"uoTempSubAssemblySHDData_c", "uoTempAssemblySHDData_c"},
        {"uiLayerMgr_c", "CObject"},
        {"uiLineFontMgr_c", "CObject"},
        {"uiViewBucket_c", "CObject"},
        {"moViewerComponentData_c", "CObject"},
    };
    for (const auto& c : classes)
    {
        const mfc::CRuntimeClass* cls = suSerialClasses().FromName(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        ASSERT_NE(cls->m_pBaseClass, nullptr);
        EXPECT_EQ(cls->m_pBaseClass->GetName(), c.base) << c.name;
        // Versionable classes accept a stored schema number other than their own, which is why the
        // test above can use 7.
        EXPECT_TRUE(cls->IsVersionable()) << c.name;
        EXPECT_EQ(cls->GetSchemaNumber(), 1u) << c.name;
    }
    // Mesh and edge data are parts of a face and are read in place, so a stream that gives one of
    // these names as a class must not find it.
    for (const char* name : {"uoFaceMeshData", "uoFaceEdgeData", "gcBucket_c"})
        EXPECT_EQ(suSerialClasses().FromName(name), nullptr) << name;
}

} // namespace
