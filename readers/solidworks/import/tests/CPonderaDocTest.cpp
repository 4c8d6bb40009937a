// The part reader: builder part streams read by ReadPart, the document checked directly and,
// for one part, written as OBJ/MTL.
#include "readers/solidworks/import/CPonderaDoc.h"
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwModelWriters.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinPolygon.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace swrecords::test;
using Triangle = std::array<int, 3>;
using swtest::PartStream;
using swtest::PartStreamDesc;

// Version the builders write unless a test names another. Objects placed in a stream must be built
// with the version the stream is read with, because their fields depend on it; Strips, for one,
// writes texture coordinates only from 2305 on.
constexpr std::uint32_t kVersion = 4100;

// The material name never changes, so two of these differ only by colour and texture. The low byte
// of the colour is red: 0x0000FF is pure red and 0x00FF00 pure green.
swtest::VisualPropertiesDesc Colour(std::int32_t colour, std::u16string texturePath = u"")
{
    swtest::VisualPropertiesDesc d;
    d.colour = colour;
    d.material.name = u"Paint";
    if (!texturePath.empty())
    {
        d.material.texture.emplace();
        d.material.texture->path = texturePath;
    }
    return d;
}

// A face of strips whose vertex k sits at (k, 2k, 3k) with the normal (0, 1, 0).
swtest::FaceDesc Strips(std::vector<std::int32_t> lengths, std::uint32_t v = kVersion)
{
    swtest::FaceDesc f;
    f.mesh.stripLengths = lengths;
    // The vertices of all strips lie in one run, strip after strip. Lengths {4, 3} give seven
    // vertices, and the second strip starts at vertex 4.
    std::int32_t total = 0;
    for (std::int32_t n : lengths)
        total += n;
    for (std::int32_t k = 0; k < total; ++k)
    {
        f.mesh.positions.push_back({double(k), 2.0 * k, 3.0 * k});
        f.mesh.normals.push_back({0, 1, 0});
        // Older faces hold no texture coordinates, so the array stays empty for them. Otherwise u
        // grows by a quarter per vertex: vertex 2 has (0.5, 0.5).
        if (v >= 2305)
            f.mesh.textureCoordinates.push_back({0.25f * k, 0.5f});
    }
    return f;
}

// Without a properties argument the body has none of its own, and its faces fall back to the
// part's. The version must be the one the faces' arrays were filled for.
swtest::ObjectWriter Body(std::vector<swtest::FaceDesc> faces, swtest::ObjectWriter properties = {},
                          std::uint32_t v = kVersion)
{
    swtest::BodyDesc body;
    for (swtest::FaceDesc& face : faces)
        body.faces.push_back(swtest::FaceObject(std::move(face), v));
    body.visualProperties = std::move(properties);
    return swtest::BodyObject(std::move(body), v);
}

// A test describes a stream, hands it to Read and looks at the result document. The bytes, archive
// and registration are members, so they are still there while the test looks. They are destroyed
// in reverse order of declaration: registration, archive, bytes, then the reader.
class PartReader : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        m_pondera.SetResultDocument(CQuorinDocument::Create(true));
    }
    // A fresh process with a new result document, for cases run in a loop.
    void Restart()
    {
        // The registration was made on the archive, so it goes before the archive does.
        m_registration.reset();
        m_archive.reset();
        SetUp();
    }

    // Reads the stream and checks that the marker follows.
    void Read(const PartStreamDesc& d)
    {
        // The marker shows whether ReadPart took exactly the part's bytes: with one byte too many
        // or too few, the value read back afterwards is no longer kEndMarker.
        swtest::StreamBuilder s = PartStream(d);
        EndWithMarker(s);
        m_data = s.Data();
        m_archive = std::make_unique<mfc::CArchive>(m_data, suSerialClasses());
        // ReadPart gets the archive alone, so the version has to be registered for that archive
        // before the call.
        m_registration = std::make_unique<suArchiveRegistration>(*m_archive, d.version);
        m_pondera.ReadPart(*m_archive);
        ASSERT_GE(m_archive->GetBytesLeft(), 4u);
        EXPECT_EQ(m_archive->ReadValue<std::uint32_t>(), kEndMarker);
    }

    CQuorinDocument& Document() { return *m_pondera.GetResultDocument(); }
    // Entities the reader added: a document made with its defaults holds one of each.
    int Count(EQuorinEntityType type) { return Document().GetEntityCount(type) - 1; }
    // Entity 0 is the document's default object, so index 0 here is the first one the reader
    // added. The pointer is dereferenced even after a failed check, so assert the count before
    // calling.
    CQuorin3DObject& Object(int index)
    {
        CQuorin3DObject* object = Document().Get3DObject(index + 1);
        EXPECT_NE(object, nullptr);
        return *object;
    }
    static std::vector<Triangle> Triangles(const CQuorin3DObject& object)
    {
        std::vector<Triangle> result;
        for (const CQuorinPolygon& p : object.GetGeometry()->GetPolygonsTable()->GetPolygons())
            result.push_back({p.GetIndex(0), p.GetIndex(1), p.GetIndex(2)});
        return result;
    }

    CPonderaDoc m_pondera;
    std::vector<std::uint8_t> m_data;
    std::unique_ptr<mfc::CArchive> m_archive;
    std::unique_ptr<suArchiveRegistration> m_registration;
};

// Each case is one face and all faces share one body, so a single read gives one transform node
// and one object per case, in order. No level has visual properties, hence no material and no
// texture table.
TEST_F(PartReader, StripsBecomeTriangles)
{
    const struct
    {
        std::vector<std::int32_t> lengths;
        int vertices;
        // Every second triangle of a strip has its last two corners swapped, which keeps all of
        // them facing the same way: 1, 2, 3 becomes {1, 3, 2}. The alternation starts anew with
        // each strip. In {3, 0, 2, 3} the strips start at 0, 3, 3 and 5; the two vertices of the
        // short one are kept but give no triangle.
        std::vector<Triangle> triangles;
    } cases[] = {
        {{5}, 5, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
        {{4, 3}, 7, {{0, 1, 2}, {1, 3, 2}, {4, 5, 6}}},
        {{2}, 2, {}},
        {{3, 0, 2, 3}, 8, {{0, 1, 2}, {5, 6, 7}}},
    };
    std::vector<swtest::FaceDesc> faces;
    for (const auto& c : cases)
        faces.push_back(Strips(c.lengths));
    PartStreamDesc d;
    d.part.bodies = {Body(faces)};
    Read(d);
    ASSERT_EQ(Count(eQuorinType3DObject), static_cast<int>(std::size(cases)));
    EXPECT_EQ(Count(eQuorinTypeTransformNode), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const CQuorin3DObject& object = Object(static_cast<int>(i));
        EXPECT_EQ(object.GetGeometry()->GetVerticiesTable()->GetVectorsCount(), cases[i].vertices);
        EXPECT_EQ(object.GetGeometry()->GetVerticiesNormalsTable()->GetVectorsCount(),
                  cases[i].vertices);
        EXPECT_EQ(Triangles(object), cases[i].triangles) << i;
        EXPECT_EQ(object.GetMaterial(), nullptr);
        EXPECT_EQ(object.GetTextureCoordinatesTable(), nullptr); // nothing textured
    }
}

// The turn takes (x, y, z) to (x, -z, y): position (1, 2, 3) comes out as (1, -3, 2) and normal
// (0, 1, 0) as (0, 0, 1).
TEST_F(PartReader, PositionsAndNormalsTurnAboutX)
{
    PartStreamDesc d;
    swtest::FaceDesc face = Strips({3});
    face.mesh.positions[1] = {1, 2, 3};
    face.mesh.normals[1] = {0, 1, 0};
    d.part.bodies = {Body({face})};
    Read(d);
    const CQuorin3DObject& object = Object(0);
    const CQuorin3DVertex* p = object.GetGeometry()->GetVerticiesTable()->GetVector(1);
    // In double precision the cosine of 90 degrees is about 6e-17, not 0, so y and z carry a tiny
    // remainder. With coordinates this small it stays below 1e-15.
    EXPECT_NEAR(p->GetX(), 1, 1e-15);
    EXPECT_NEAR(p->GetY(), -3, 1e-15);
    EXPECT_NEAR(p->GetZ(), 2, 1e-15);
    const CQuorin3DVertex* n = object.GetGeometry()->GetVerticiesNormalsTable()->GetVector(1);
    EXPECT_NEAR(n->GetX(), 0, 1e-15);
    EXPECT_NEAR(n->GetY(), 0, 1e-15);
    EXPECT_NEAR(n->GetZ(), 1, 1e-15);
}

// The third face matters most: it follows a face with its own material and must get the fallback
// again, not the material used last. The fallback is the body's material if it has one, else the
// part's.
TEST_F(PartReader, MaterialFallsBackAfterAFaceWithItsOwn)
{
    for (const bool bodyHasOwn : {false, true})
    {
        SCOPED_TRACE(bodyHasOwn);
        Restart();
        PartStreamDesc d;
        d.part.visualProperties = swtest::VisualPropertiesObject(Colour(0x0000FF), kVersion);
        swtest::FaceDesc own = Strips({3});
        own.visualProperties = swtest::VisualPropertiesObject(Colour(0x00FF00), kVersion);
        d.part.bodies = {Body({Strips({3}), own, Strips({3})},
                              bodyHasOwn
                                  ? swtest::VisualPropertiesObject(Colour(0xFF0000), kVersion)
                                  : swtest::ObjectWriter{})};
        Read(d);
        ASSERT_EQ(Count(eQuorinType3DObject), 3);
        // Materials stand in the order they were made: the part's at 0, then the body's if it has
        // one, then the middle face's. That gives three entries with a body material and two
        // without.
        const CQuorinMaterial* part = suCurrentReaderState().materials.at(0);
        const CQuorinMaterial* expectedFallback =
            bodyHasOwn ? suCurrentReaderState().materials.at(1) : part;
        EXPECT_EQ(Object(0).GetMaterial(), expectedFallback);
        EXPECT_NE(Object(1).GetMaterial(), expectedFallback);
        EXPECT_EQ(Object(1).GetMaterial()->GetGeneralMaterial()->GetDiffuseColor().GetGreen(), 1.0);
        EXPECT_EQ(Object(2).GetMaterial(), expectedFallback);
        EXPECT_EQ(suCurrentReaderState().materials.size(), bodyHasOwn ? 3u : 2u);
    }
}

// The first entry has no body before it and gives nothing. The body gives one node and two
// objects, and the empty entry after it gives the same again, so objects 2 and 3 match 0 and 1.
TEST_F(PartReader, EmptyBodyEntriesRepeatTheBodyBefore)
{
    PartStreamDesc d;
    d.part.bodies = {swtest::ObjectWriter{}, Body({Strips({3}), Strips({4})}),
                     swtest::ObjectWriter{}};
    Read(d);
    EXPECT_EQ(Count(eQuorinTypeTransformNode), 2);
    ASSERT_EQ(Count(eQuorinType3DObject), 4);
    EXPECT_EQ(Triangles(Object(2)), Triangles(Object(0)));
    EXPECT_EQ(Triangles(Object(3)), Triangles(Object(1)));
}

// The empty entry repeats the last real body, not the face before it: Object(1) has the one
// triangle of the three-vertex strip, where the face's five vertices would have given three.
TEST_F(PartReader, ANonBodyElementIsSkippedAndIsNoEmptyEntry)
{
    PartStreamDesc d;
    d.part.bodies = {Body({Strips({3})}), swtest::FaceObject(Strips({5}), kVersion),
                     swtest::ObjectWriter{}};
    Read(d);
    EXPECT_EQ(Count(eQuorinTypeTransformNode), 2); // the body and its repeat
    ASSERT_EQ(Count(eQuorinType3DObject), 2);
    EXPECT_EQ(Triangles(Object(1)).size(), 1u);
}

// The texture belongs to the part, while the face has an untextured material of its own. The face
// still gets its coordinates, so the material it ends up with does not decide.
TEST_F(PartReader, TextureCoordinatesFollowThePartTextureAndTheVersion)
{
    for (const std::uint32_t v : {2304u, 2360u, kVersion})
    {
        SCOPED_TRACE(v);
        Restart();
        PartStreamDesc d;
        d.version = v;
        d.part.visualProperties = swtest::VisualPropertiesObject(Colour(1, u"C:\\maps\\w.png"), v);
        swtest::FaceDesc plain = Strips({3}, v);
        plain.visualProperties = swtest::VisualPropertiesObject(Colour(2), v);
        d.part.bodies = {Body({plain}, {}, v)};
        Read(d);
        ASSERT_EQ(Count(eQuorinType3DObject), 1);
        const CQuorinTextureCoordinatesTable* uv = Object(0).GetTextureCoordinatesTable();
        // Of the three versions only 2304 comes here. Strips writes no coordinates for it, and the
        // checks below would dereference null.
        if (v < 2360)
        {
            EXPECT_EQ(uv, nullptr);
            continue;
        }
        ASSERT_NE(uv, nullptr);
        ASSERT_EQ(uv->GetCoordinatesCount(), 3);
        EXPECT_EQ(uv->GetCoordinate(2).u, 0.5);
        EXPECT_EQ(uv->GetCoordinate(2).v, 0.5);
    }
}

// The first three faces keep their first strip, three vertices and one triangle, and lose only
// what follows it. The last keeps its whole mesh but gets no texture table, because two
// coordinates cannot serve three vertices.
TEST_F(PartReader, ShortArraysAreNeverReadPast)
{
    PartStreamDesc d;
    d.part.visualProperties = swtest::VisualPropertiesObject(Colour(1, u"tex.png"), kVersion);
    swtest::FaceDesc shortPositions = Strips({3, 3});
    shortPositions.mesh.positions.resize(5); // the second strip does not fit
    swtest::FaceDesc negative = Strips({3, 3});
    // Conversion stops at the negative length: the third strip is not used, although six positions
    // are there.
    negative.mesh.stripLengths = {3, -1, 3};
    swtest::FaceDesc countBeyond = Strips({3});
    // The count promises four strips but the array holds one length, so the array's size has to
    // limit the loop.
    countBeyond.mesh.stripCount = 4;
    swtest::FaceDesc shortUv = Strips({3});
    shortUv.mesh.textureCoordinates.resize(2);
    d.part.bodies = {Body({shortPositions, negative, countBeyond, shortUv})};
    Read(d);
    ASSERT_EQ(Count(eQuorinType3DObject), 4);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Object(i).GetGeometry()->GetVerticiesTable()->GetVectorsCount(), 3) << i;
        EXPECT_EQ(Triangles(Object(i)), (std::vector<Triangle>{{0, 1, 2}})) << i;
        ASSERT_NE(Object(i).GetTextureCoordinatesTable(), nullptr) << i;
    }
    EXPECT_EQ(Object(3).GetTextureCoordinatesTable(), nullptr);
    EXPECT_EQ(Triangles(Object(3)).size(), 1u);
}

TEST_F(PartReader, AbsentPartAndHeaderPropertiesGiveNoContent)
{
    PartStreamDesc absent;
    // Read still looks for the marker, so a stream without a part must also be read to its exact
    // end.
    absent.present = 0;
    Read(absent);
    EXPECT_EQ(Count(eQuorinType3DObject), 0);
    EXPECT_EQ(Count(eQuorinTypeTransformNode), 0);

    PartStreamDesc d;
    d.headerEntries = 2;
    d.headerProperties = swtest::VisualPropertiesObject(Colour(0x123456), kVersion);
    d.part.bodies = {Body({Strips({3})})};
    // Nothing restarts in between, so the second read adds to the same document. A count of 1 also
    // shows that the first read left it unchanged.
    Read(d);
    EXPECT_EQ(Count(eQuorinType3DObject), 1);
    EXPECT_TRUE(suCurrentReaderState().materials.empty()); // the header's are only read
    EXPECT_EQ(Object(0).GetMaterial(), nullptr);
}

// The main check is the marker inside Read: a field read at a version that lacks it, or skipped at
// one that has it, would shift every later byte. Face, body and stream all get the same version.
TEST_F(PartReader, OldLayoutsStayInStep)
{
    for (const std::uint32_t v : {700u, 772u, 773u, 2000u, 2374u, 2998u, 3228u, 4042u})
    {
        SCOPED_TRACE(v);
        Restart();
        PartStreamDesc d;
        d.version = v;
        d.part.bodies = {Body({Strips({4}, v)}, {}, v)};
        Read(d);
        EXPECT_EQ(Count(eQuorinType3DObject), 1);
    }
}

// Cuts the stream at every offset: never a crash; a cut in the header throws with no
// objects; a cut in the part record keeps the bodies read whole; a cut at item 13 is
// ignored.
TEST_F(PartReader, TruncationAtEveryOffset)
{
    PartStreamDesc d;
    d.part.visualProperties = swtest::VisualPropertiesObject(Colour(7), kVersion);
    d.part.bodies = {Body({Strips({3})}), Body({Strips({4})})};
    const std::vector<std::uint8_t> full = PartStream(d).Data();
    PartStreamDesc headerOnly = d;
    headerOnly.part = {};
    // Where the part record begins: the header is the same size without bodies.
    swtest::StreamBuilder header = PartStream(headerOnly);
    swtest::StreamBuilder empty;
    swtest::WritePartRecord(empty, {}, kVersion);
    // Taking the empty part record and the four bytes of item 13 off the header-only stream leaves
    // the header. If that stream had 100 bytes and the empty record 30, the part would start at
    // 66.
    const std::size_t partStart = header.Size() - empty.Size() - 4;
    swtest::StreamBuilder firstBody;
    // Relies on the bodies coming first in the part record, and on the array's count taking as
    // many bytes for one body as for two.
    swtest::WriteObjectArray(firstBody, {d.part.bodies[0]});
    const std::size_t firstBodyEnd = partStart + firstBody.Size();
    for (std::size_t length = 0; length < full.size(); ++length)
    {
        // Everything is made anew for each cut, so that objects and archive state from the cut
        // before are not counted in this one.
        quorin::ResetProcessState();
        suArchiveContext::ResetAll();
        CPonderaDoc pondera;
        pondera.SetResultDocument(CQuorinDocument::Create(true));
        const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + length);
        mfc::CArchive ar(prefix, suSerialClasses());
        const suArchiveRegistration registration(ar, kVersion);
        bool threw = false;
        try
        {
            pondera.ReadPart(ar);
        }
        catch (const mfc::CArchiveException&)
        {
            // Only archive exceptions count as a proper end; another type would leave the test
            // body and fail it.
            threw = true;
        }
        const int objects = pondera.GetResultDocument()->GetEntityCount(eQuorinType3DObject) - 1;
        // When length equals partStart the whole part record is missing, and even then ReadPart
        // must return instead of throwing.
        EXPECT_EQ(threw, length < partStart) << length;
        if (length < partStart)
        {
            EXPECT_EQ(objects, 0) << length;
        }
        else
        {
            // Bodies read whole before the cut are converted.
            EXPECT_EQ(objects >= 1, length >= firstBodyEnd) << length;
            EXPECT_LE(objects, 2) << length;
        }
        if (length == full.size() - 4)
        {
            EXPECT_EQ(objects, 2); // only item 13 missing
        }
    }
}

// Opened in binary so that line ends are compared as written. A file that cannot be opened gives
// an empty string, which fails the searches made on it.
std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PartReader, WrittenPartGivesTheTurnedPositionsAndItsMaterial)
{
    PartStreamDesc d;
    swtest::VisualPropertiesDesc paint = Colour(0x0000FF, u"C:\\maps\\wood.jpg");
    paint.material.factors[2] = 0.5; // specular
    d.part.visualProperties = swtest::VisualPropertiesObject(paint, kVersion);
    swtest::FaceDesc face = Strips({3});
    // The last turns to (0, 1, -cos 90 degrees): the cosine is not exactly 0.
    face.mesh.positions = {{1, 2, 3}, {4, 5, 6}, {0, 0, -1}};
    d.part.bodies = {Body({face})};
    Read(d);

    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "sw16_part_written";
    std::filesystem::create_directories(folder);
    const std::filesystem::path obj = folder / "part.obj";
    CQuorinObjWriter writer(EQuorinObjWriterSetting::SolidWorks);
    ASSERT_TRUE(writer.Write(&Document(), CQuorinString(obj.wstring()), nullptr));
    const std::string objText = Slurp(obj);
    const std::string mtlText = Slurp(folder / "part.mtl");
    // Numbers are written with six significant digits. The exponent has three digits, where the C
    // library on Linux prints two.
    EXPECT_NE(objText.find("v 1 -3 2\r\nv 4 -6 5\r\nv 0 1 -6.12323e-017\r\n"), std::string::npos)
        << objText;
    EXPECT_NE(objText.find("usemtl Paint\r\n"), std::string::npos) << objText;
    // Full red gives Kd 1 0 0, the factor of 0.5 halves it for Ks, and the ambient colour is
    // black.
    EXPECT_NE(mtlText.find("newmtl Paint\r\nKd 1 0 0 1\r\nKa 0 0 0 1\r\nKs 0.5 0 0 1\r\n"),
              std::string::npos)
        << mtlText;
    // The file name and the keyword are searched for separately, so the folder that may stand
    // between them is left open.
    EXPECT_NE(mtlText.find("wood.jpg\r\n"), std::string::npos) << mtlText;
    EXPECT_NE(mtlText.find("map_Kd "), std::string::npos) << mtlText;
    std::filesystem::remove_all(folder);
}

} // namespace
