// The assembly and drawing readers: builder streams read by ReadAssembly and ReadDrawing,
// the document checked directly and, for one assembly, written as OBJ/MTL.
#include "readers/solidworks/import/CPonderaDoc.h"
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwModelWriters.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinObjWriter.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace swrecords::test;
using swtest::AssemblyStream;
using swtest::AssemblyStreamDesc;
using swtest::BackReferenceTo;
using swtest::ComponentShd;
using swtest::DrawingStream;
using swtest::DrawingStreamDesc;
using swtest::OneFacePart;
using swtest::PartObject;
using swtest::ShdObject;

constexpr std::uint32_t kVersion = 4100;

// The name is the same for every colour, so in these tests the colour alone keeps two materials
// apart. The bytes are laid out for kVersion and have to be read with that version.
swtest::ObjectWriter Colour(std::int32_t colour)
{
    swtest::VisualPropertiesDesc d;
    d.colour = colour;
    d.material.name = u"Paint";
    return swtest::VisualPropertiesObject(d, kVersion);
}

// Shared by the assembly and drawing tests. The members are destroyed in reverse order of
// declaration, so the registration ends before its archive and the archive before the bytes it was
// given; keep that order when adding members.
class DisplayListReader : public RecordTest
{
protected:
    // Some tests call this again halfway to start over with a fresh document and empty tables. The
    // name counter runs on through it, so a test should not expect a particular suffix.
    void SetUp() override
    {
        RecordTest::SetUp();
        suCurrentReaderState().ResetForFile();
        m_pondera.SetResultDocument(CQuorinDocument::Create(true));
    }

    // Reads the stream with the reader given; the marker must follow unless the stream
    // was cut.
    template <typename Read>
    void ReadStream(swtest::StreamBuilder s, std::uint32_t version, Read read, bool marker = true)
    {
        if (marker)
            EndWithMarker(s);
        // No exception is caught here, so one that leaves the reader fails the test. Tests that
        // expect an exception build their own archive instead.
        m_data = s.Data();
        m_archive = std::make_unique<mfc::CArchive>(m_data, suSerialClasses());
        m_registration = std::make_unique<suArchiveRegistration>(*m_archive, version);
        read(*m_archive);
        if (marker)
        {
            // Finding the marker intact shows that the reader consumed exactly its own bytes:
            // stopping early or running over would give another value. The size is checked first
            // so that a short archive is reported as a failed expectation.
            ASSERT_GE(m_archive->GetBytesLeft(), 4u);
            EXPECT_EQ(m_archive->ReadValue<std::uint32_t>(), kEndMarker);
        }
    }
    void Read(const AssemblyStreamDesc& d)
    {
        // A stream cut inside its records gets no marker, because the reader would take those
        // bytes for the continuation of the cut record.
        ReadStream(
            AssemblyStream(d), d.version, [this](mfc::CArchive& ar) { m_pondera.ReadAssembly(ar); },
            !d.cutInsideRecords);
    }

    CQuorinDocument& Document() { return *m_pondera.GetResultDocument(); }
    // Entities the reader added: a document made with its defaults holds one of each.
    int Count(EQuorinEntityType type) { return Document().GetEntityCount(type) - 1; }
    // Index 0 means the first object the reader added; the document's default one sits before it,
    // hence the shift by one. Nodes are counted the same way.
    CQuorin3DObject& Object(int index) { return *Document().Get3DObject(index + 1); }
    CQuorinTransformNode& Node(int index) { return *Document().GetTransformNode(index + 1); }
    CQuorinSceneNode* ParentOf(const CQuorinSceneNode& node) { return node.GetParentNode(false); }

    CPonderaDoc m_pondera;
    std::vector<std::uint8_t> m_data;
    std::unique_ptr<mfc::CArchive> m_archive;
    std::unique_ptr<suArchiveRegistration> m_registration;
};

using AssemblyReader = DisplayListReader;

TEST_F(AssemblyReader, ComponentsBecomeNodesWithBodiesAndFaces)
{
    AssemblyStreamDesc d;
    swtest::ShdDesc empty; // no part record: its hidden flag is not looked at
    empty.componentData.visible = 0;
    swtest::ShdDesc withChildren = ComponentShd(PartObject(OneFacePart()));
    // The child has a part of its own, so reading it as a component would raise the counts below
    // above five nodes and two objects.
    withChildren.children = {ShdObject(ComponentShd(PartObject(OneFacePart())))};
    d.records = {ShdObject(empty), ShdObject(withChildren),
                 ShdObject(ComponentShd(PartObject(OneFacePart())), "uoTempSubAssemblySHDData_c")};
    Read(d);

    // Component, body, component, body, component, body: the children add nothing.
    ASSERT_EQ(Count(eQuorinTypeTransformNode), 5);
    // Node 0 is the component without a part and has no body. Nodes 1 and 2 are the component and
    // body of the second record, nodes 3 and 4 those of the third, and each object hangs under its
    // body node.
    ASSERT_EQ(Count(eQuorinType3DObject), 2);
    EXPECT_FALSE(Node(0).IsDeleted());
    EXPECT_EQ(ParentOf(Node(0)), nullptr);
    EXPECT_EQ(ParentOf(Node(2)), &Node(1));
    EXPECT_EQ(ParentOf(Object(0)), &Node(2));
    EXPECT_EQ(ParentOf(Node(4)), &Node(3));
    EXPECT_EQ(ParentOf(Object(1)), &Node(4));
    // The counter starts at -1 and ends at 1 after three records, so the one without a part did
    // not advance it.
    EXPECT_EQ(suCurrentReaderState().componentCounter, 1);
}

TEST_F(AssemblyReader, ForeignElementsAreSkippedAndEmptyOnesRepeatTheRecordBefore)
{
    AssemblyStreamDesc d;
    // A record of another class is never taken for a component and is not an empty entry:
    // the empty entry after it repeats the component before it.
    d.records = {{}, ShdObject(ComponentShd(PartObject(OneFacePart()))), Colour(0x00FF00), {}};
    Read(d);

    // Two components with one node and one body node each make four. The leading empty entry has
    // no record before it to repeat and adds nothing.
    EXPECT_EQ(Count(eQuorinTypeTransformNode), 4);
    EXPECT_EQ(Count(eQuorinType3DObject), 2);
    // The repeated component advances the counter like one written out in full, from 0 to 1.
    EXPECT_EQ(suCurrentReaderState().componentCounter, 1);
}

TEST_F(AssemblyReader, HiddenComponentsAndComponentPropertiesDecideMaterials)
{
    AssemblyStreamDesc d;
    // Both writers get this value, which lets the second component refer to the part object the
    // first one wrote. The two then show the same part record, which is what material sharing
    // between components depends on.
    auto shared = std::make_shared<std::uint32_t>();
    // A hidden first component and a visible second one showing its part record by
    // back-reference; a third whose blue properties outrank its face's red.
    d.records = {ShdObject(ComponentShd(PartObject(OneFacePart(Colour(0x00FF00)), shared), {}, 0)),
                 ShdObject(ComponentShd(BackReferenceTo(shared))),
                 ShdObject(ComponentShd(PartObject(OneFacePart(Colour(0x0000FF))), {}, 1,
                                        Colour(0xFF0000)))};
    Read(d);

    ASSERT_EQ(Count(eQuorinType3DObject), 3);
    // Nodes 0, 2 and 4 are the components, with their bodies at 1, 3 and 5. A hidden component is
    // still built and counted, only marked deleted, which is why three objects are expected.
    EXPECT_TRUE(Node(0).IsDeleted());
    EXPECT_FALSE(Node(2).IsDeleted());
    EXPECT_FALSE(Node(4).IsDeleted());
    // The second component reaches the first one's material instead of making its own.
    EXPECT_EQ(Object(0).GetMaterial(), Object(1).GetMaterial());
    // The second component's own range starts empty at index 1. Its key is already at list
    // position 0, which differs from its counter 1, so the first component's recorded range {0, 0}
    // is searched and the green entry found.
    const std::vector<CQuorinMaterial*>& materials = suCurrentReaderState().materials;
    // Green, then the blue of the component: the red face's own are not looked up.
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(Object(2).GetMaterial(), materials[1]);
    EXPECT_NE(Object(0).GetMaterial(), nullptr);
    // Hiding the component that made the material must not delete the material, since a visible
    // component uses it.
    EXPECT_FALSE(Object(1).GetMaterial()->IsDeleted());
}

TEST_F(AssemblyReader, FacesCarryTheComposedPlacementAndKeepTheirVertices)
{
    swtest::TransformDesc moved;
    moved.translation = {1, 2, 3};
    swtest::TransformDesc turned;
    turned.hasRotation = true;
    // Points are rows here: (x, y, z) turns into (-y, x, z) and moves to (1 - y, x + 2, z + 3).
    // The scene axes make that (1 - y, -z - 3, x + 2), whose coefficients are the rows of the
    // second expected matrix.
    turned.rows = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    turned.translation = {1, 2, 3};
    AssemblyStreamDesc d;
    d.records = {ShdObject(ComponentShd(PartObject(OneFacePart()), moved)),
                 ShdObject(ComponentShd(PartObject(OneFacePart()), turned))};
    Read(d);

    // Worked by hand: the scene form maps column points; column 3 holds the translation
    // turned to the scene axes, the upper 3x3 the transpose of the composed rotation.
    const double expected[2][4][4] = {
        {{1, 0, 0, 1}, {0, 0, -1, -3}, {0, 1, 0, 2}, {0, 0, 0, 1}},
        {{0, -1, 0, 1}, {0, 0, -1, -3}, {1, 0, 0, 2}, {0, 0, 0, 1}},
    };
    for (int o = 0; o < 2; ++o)
    {
        const CQuorinTransform* transform = Object(o).GetTransform();
        ASSERT_NE(transform, nullptr);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(transform->GetMatrix()(r, c), expected[o][r][c], 1e-12)
                    << "object " << o << " at " << r << ", " << c;
        // The vertices must keep their part coordinates because the placement lives in the
        // transform. Were it applied here too, the last vertex of the moved copy would read (3,
        // -9, 6) and not (2, 4, 6).
        const CQuorinVerticiesTable* vertices = Object(o).GetGeometry()->GetVerticiesTable();
        ASSERT_EQ(vertices->GetVectorsCount(), 3);
        EXPECT_EQ(vertices->GetVector(2)->GetX(), 2.0);
        EXPECT_EQ(vertices->GetVector(2)->GetY(), 4.0);
        EXPECT_EQ(vertices->GetVector(2)->GetZ(), 6.0);
    }
}

TEST_F(AssemblyReader, ErrorsOfTheRecordsKeepWhatWasReadAndTheTrailerIsOptional)
{
    AssemblyStreamDesc d;
    d.records = {ShdObject(ComponentShd(PartObject(OneFacePart())))};
    d.cutInsideRecords = true;
    Read(d);
    // The cut raises no exception out of ReadAssembly, and the component read before it stays in
    // the document.
    EXPECT_EQ(Count(eQuorinType3DObject), 1);

    // No trailing value at all: the reading still succeeds.
    SetUp();
    // The second SetUp gives a new document, so the object counted below comes from this stream
    // alone. The marker is left off because it would stand where the trailing value is expected.
    AssemblyStreamDesc noTrailer;
    noTrailer.records = {ShdObject(ComponentShd(PartObject(OneFacePart())))};
    noTrailer.trailingInt = false;
    ReadStream(
        AssemblyStream(noTrailer), kVersion,
        [this](mfc::CArchive& ar) { m_pondera.ReadAssembly(ar); }, false);
    EXPECT_EQ(Count(eQuorinType3DObject), 1);
}

TEST_F(AssemblyReader, HeaderErrorsEndTheReading)
{
    AssemblyStreamDesc d;
    d.records = {ShdObject(ComponentShd(PartObject(OneFacePart())))};
    const std::vector<std::uint8_t> whole = AssemblyStream(d).Data();
    // These lengths end the stream before the records, where the exception has to reach the
    // caller, unlike an error inside the records. The three attempts share one document, which
    // must still hold no object afterwards.
    for (std::size_t cut : {std::size_t{6}, std::size_t{60}, std::size_t{130}})
    {
        std::vector<std::uint8_t> data(whole.begin(), whole.begin() + cut);
        mfc::CArchive ar(data, suSerialClasses());
        suArchiveRegistration registration(ar, kVersion);
        EXPECT_THROW(m_pondera.ReadAssembly(ar), mfc::CArchiveException) << cut;
    }
    EXPECT_EQ(Count(eQuorinType3DObject), 0);
}

std::string Slurp(const std::filesystem::path& path)
{
    // Binary mode keeps the carriage returns that the checks on the written lines look for.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The "v x y z" lines of an OBJ text.
std::vector<std::array<double, 3>> Positions(const std::string& obj)
{
    std::vector<std::array<double, 3>> result;
    std::istringstream in(obj);
    std::string line;
    // The space in the prefix keeps out normals and texture coordinates, whose lines start with
    // "vn" and "vt".
    while (std::getline(in, line))
        if (line.rfind("v ", 0) == 0)
        {
            std::istringstream fields(line.substr(2));
            std::array<double, 3> p{};
            fields >> p[0] >> p[1] >> p[2];
            result.push_back(p);
        }
    return result;
}

TEST_F(AssemblyReader, WrittenAssemblyPlacesEveryVertex)
{
    swtest::TransformDesc turned;
    turned.hasRotation = true;
    turned.rows = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    turned.translation = {1, 2, 3};
    swtest::TransformDesc moved;
    moved.translation = {1, 2, 3};
    swtest::PartRecordDesc part = OneFacePart(Colour(0x0000FF));
    AssemblyStreamDesc d;
    swtest::PartRecordDesc example;
    {
        swtest::FaceDesc face;
        face.mesh.stripLengths = {3};
        // The first vertex, traced: turned it is (0, 1, 0.5), moved (1, 3, 3.5), and on the scene
        // axes (1, -3.5, 3), the first expected position.
        face.mesh.positions = {{1, 0, 0.5}, {0, 0, 0}, {0, 1, 0}};
        face.mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        swtest::BodyDesc body;
        body.faces.push_back(swtest::FaceObject(std::move(face), kVersion));
        example.bodies.push_back(swtest::BodyObject(std::move(body), kVersion));
    }
    auto shared = std::make_shared<std::uint32_t>();
    // Three components of three vertices each go in, but the second is hidden, so six positions
    // are expected and not nine. Its part is written there all the same, because the third
    // component refers back to it.
    d.records = {ShdObject(ComponentShd(PartObject(example), turned)),
                 ShdObject(ComponentShd(PartObject(part, shared), moved, 0)),
                 ShdObject(ComponentShd(BackReferenceTo(shared), moved))};
    Read(d);

    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "sw17_assembly_written";
    std::filesystem::create_directories(folder);
    const std::filesystem::path obj = folder / "assembly.obj";
    CQuorinObjWriter writer(EQuorinObjWriterSetting::SolidWorks);
    ASSERT_TRUE(writer.Write(&Document(), CQuorinString(obj.wstring()), nullptr));
    const std::string objText = Slurp(obj);
    const std::string mtlText = Slurp(folder / "assembly.mtl");

    // By hand: p R + t, then (x, y, z) -> (x, -z, y); the hidden component is left out.
    const std::vector<std::array<double, 3>> expected = {
        {1, -3.5, 3}, {1, -3, 2}, {0, -3, 2}, // the turned example
        {1, -3, 2},   {2, -6, 4}, {3, -9, 6}, // the visible copy, moved
    };
    const std::vector<std::array<double, 3>> written = Positions(objText);
    ASSERT_EQ(written.size(), expected.size()) << objText;
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t a = 0; a < 3; ++a)
            EXPECT_NEAR(written[i][a], expected[i][a], 1e-9) << "vertex " << i << "\n" << objText;
    // The hidden component made the material; the visible one shares it and keeps it.
    EXPECT_NE(objText.find("usemtl Paint\r\n"), std::string::npos) << objText;
    // The line end belongs to the search: a suffixed name such as "Paint1" would not match.
    EXPECT_NE(mtlText.find("newmtl Paint\r\n"), std::string::npos) << mtlText;
    std::filesystem::remove_all(folder);
}

using DrawingReader = DisplayListReader;

TEST_F(DrawingReader, WellFormedDrawingsAreReadThroughAndAddNothing)
{
    for (std::uint32_t version : {kVersion, 3000u, 2500u, 1800u})
    {
        // The fixture is set up again for each version so that the counts below cover one drawing
        // only.
        SetUp();
        DrawingStreamDesc d;
        d.version = version;
        SCOPED_TRACE(version);
        ReadStream(DrawingStream(d), version,
                   [this](mfc::CArchive& ar) { m_pondera.ReadDrawing(ar); });
        // ReadStream has consumed the marker by now, so nothing may be left behind it.
        EXPECT_EQ(m_archive->GetBytesLeft(), 0u) << version;
        EXPECT_EQ(Count(eQuorinType3DObject), 0) << version;
        EXPECT_EQ(Count(eQuorinTypeTransformNode), 0) << version;
    }
}

TEST_F(DrawingReader, AbsentDrawingOrModelsReadOnlyTheirFlags)
{
    DrawingStreamDesc absent;
    absent.present = 0;
    // With the flag off, the marker follows at once; a reader that went on to the absent content
    // would eat into it.
    ReadStream(DrawingStream(absent), kVersion,
               [this](mfc::CArchive& ar) { m_pondera.ReadDrawing(ar); });
    EXPECT_EQ(m_archive->GetBytesLeft(), 0u);

    DrawingStreamDesc noModels;
    noModels.modelsFlag = 0;
    ReadStream(DrawingStream(noModels), kVersion,
               [this](mfc::CArchive& ar) { m_pondera.ReadDrawing(ar); });
    EXPECT_EQ(m_archive->GetBytesLeft(), 0u);
}

TEST_F(DrawingReader, ShortStreamsFailWithEndOfFile)
{
    DrawingStreamDesc cut;
    cut.cutSecondList = true;
    std::vector<std::uint8_t> data = DrawingStream(cut).Data();
    {
        mfc::CArchive ar(data, suSerialClasses());
        suArchiveRegistration registration(ar, kVersion);
        try
        {
            // Reaching the next statement means the cut went unnoticed. The cause is checked as
            // well, so an archive exception raised for another reason does not pass.
            m_pondera.ReadDrawing(ar);
            ADD_FAILURE() << "no exception";
        }
        catch (const mfc::CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, mfc::CArchiveException::endOfFile);
        }
    }
    // A count beyond what is left is refused before anything is read for it.
    swtest::StreamBuilder huge;
    huge.Int32(1);
    swtest::WriteTransform(huge, {});
    swtest::WriteTransform(huge, {});
    huge.Int32(0x7FFFFFFF);
    data = huge.Data();
    {
        mfc::CArchive ar(data, suSerialClasses());
        suArchiveRegistration registration(ar, kVersion);
        EXPECT_THROW(m_pondera.ReadDrawing(ar), mfc::CArchiveException);
    }

    // Every cut of a whole drawing fails cleanly.
    const std::vector<std::uint8_t> whole = DrawingStream({}).Data();
    // Starts with an empty stream and stops one byte short of the whole. An exception of the
    // archive library's base class is accepted at any cut, while any other type escapes the
    // handler and fails the test.
    for (std::size_t n = 0; n < whole.size(); ++n)
    {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + n);
        mfc::CArchive ar(part, suSerialClasses());
        suArchiveRegistration registration(ar, kVersion);
        try
        {
            m_pondera.ReadDrawing(ar);
        }
        catch (const mfc::CException&)
        {
        }
    }
    // All the readings above share one document, so this covers the cut list, the oversized count
    // and every shortened stream together.
    EXPECT_EQ(Count(eQuorinType3DObject), 0);
}

} // namespace
