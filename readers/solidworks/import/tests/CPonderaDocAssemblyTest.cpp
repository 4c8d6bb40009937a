// The assembly and drawing readers: builder streams read by ReadAssembly and ReadDrawing,
// the document checked directly and, for one assembly, written as OBJ/MTL.
#include "readers/solidworks/import/CPonderaDoc.h"
#include "readers/solidworks/import/suMaterials.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwViewWriters.h"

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

constexpr std::uint32_t kVersion = 4100;

struct AssemblyStreamDesc
{
    std::uint32_t version = kVersion;
    std::int32_t components = 1; // item 9
    std::vector<swtest::ObjectWriter> records;
    bool cutInsideRecords = false; // the array claims one record more than it holds
    bool trailingInt = true;
};

swtest::StreamBuilder AssemblyStream(const AssemblyStreamDesc& d)
{
    const std::uint32_t v = d.version;
    swtest::StreamBuilder s;
    s.Int32(1);
    s.Int32(1); // one header entry
    swtest::WriteBox(s, {});
    if (v < 773)
        swtest::WriteDisplayList(s, {}, v);
    if (v >= 4043)
        s.Double(0.5);
    s.Null(); // window layout
    if (v >= 767)
        s.Null(); // line fonts
    if (v >= 3229)
        swtest::WriteTransform(s, {});
    swtest::WriteDisplayListHeaderEntry(s, 0, v);
    s.Int32(d.components);
    if (d.components == 0)
        return s;
    s.Int32(0); // no object array
    s.Null();   // the header's properties
    s.Count(static_cast<std::uint32_t>(d.records.size() + (d.cutInsideRecords ? 1 : 0)));
    for (const swtest::ObjectWriter& record : d.records)
        swtest::WriteObjectSlot(s, record);
    if (d.cutInsideRecords)
        return s;
    if (v >= 1900 && d.trailingInt)
        s.Int32(13);
    return s;
}

swtest::ObjectWriter Colour(std::int32_t colour)
{
    swtest::VisualPropertiesDesc d;
    d.colour = colour;
    d.material.name = u"Paint";
    return swtest::VisualPropertiesObject(d, kVersion);
}

// One body of one face: a strip of three vertices at (k, 2k, 3k), normals (0, 1, 0).
swtest::PartRecordDesc OneFacePart(swtest::ObjectWriter faceProperties = {},
                                   std::uint32_t v = kVersion)
{
    swtest::FaceDesc face;
    face.mesh.stripLengths = {3};
    for (int k = 0; k < 3; ++k)
    {
        face.mesh.positions.push_back({double(k), 2.0 * k, 3.0 * k});
        face.mesh.normals.push_back({0, 1, 0});
    }
    face.visualProperties = std::move(faceProperties);
    swtest::BodyDesc body;
    body.faces.push_back(swtest::FaceObject(std::move(face), v));
    swtest::PartRecordDesc part;
    part.bodies.push_back(swtest::BodyObject(std::move(body), v));
    return part;
}

// A new part record; index, when given, receives its object index for back-references.
swtest::ObjectWriter PartObject(swtest::PartRecordDesc d,
                                std::shared_ptr<std::uint32_t> index = nullptr,
                                std::uint32_t v = kVersion)
{
    return [d = std::move(d), index, v](swtest::StreamBuilder& s)
    {
        const std::uint32_t i = s.NewObject("uoTempPartTessData_c");
        if (index)
            *index = i;
        swtest::WritePartRecord(s, d, v);
    };
}

swtest::ObjectWriter Reference(std::shared_ptr<std::uint32_t> index)
{
    return [index](swtest::StreamBuilder& s) { s.BackReference(*index); };
}

swtest::ObjectWriter Shd(swtest::ShdDesc d, const char* className = "uoTempAssemblySHDData_c",
                         std::uint32_t v = kVersion)
{
    return [d = std::move(d), className, v](swtest::StreamBuilder& s)
    {
        s.NewObject(className);
        swtest::WriteShd(s, d, v);
    };
}

swtest::ShdDesc Component(swtest::ObjectWriter part, swtest::TransformDesc transform = {},
                          std::int32_t visible = 1, swtest::ObjectWriter properties = {})
{
    swtest::ShdDesc d;
    d.partRecord = std::move(part);
    d.componentData.transform = transform;
    d.componentData.visible = visible;
    d.componentData.visualProperties = std::move(properties);
    return d;
}

class DisplayListReader : public RecordTest
{
protected:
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
        m_data = s.Data();
        m_archive = std::make_unique<mfc::CArchive>(m_data, suSerialClasses());
        m_registration = std::make_unique<suArchiveRegistration>(*m_archive, version);
        read(*m_archive);
        if (marker)
        {
            ASSERT_GE(m_archive->GetBytesLeft(), 4u);
            EXPECT_EQ(m_archive->ReadValue<std::uint32_t>(), kEndMarker);
        }
    }
    void Read(const AssemblyStreamDesc& d)
    {
        ReadStream(
            AssemblyStream(d), d.version, [this](mfc::CArchive& ar) { m_pondera.ReadAssembly(ar); },
            !d.cutInsideRecords);
    }

    CQuorinDocument& Document() { return *m_pondera.GetResultDocument(); }
    // Entities the reader added: a document made with its defaults holds one of each.
    int Count(EQuorinEntityType type) { return Document().GetEntityCount(type) - 1; }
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
    swtest::ShdDesc withChildren = Component(PartObject(OneFacePart()));
    withChildren.children = {Shd(Component(PartObject(OneFacePart())))};
    d.records = {Shd(empty), Shd(withChildren),
                 Shd(Component(PartObject(OneFacePart())), "uoTempSubAssemblySHDData_c")};
    Read(d);

    // Component, body, component, body, component, body: the children add nothing.
    ASSERT_EQ(Count(eQuorinTypeTransformNode), 5);
    ASSERT_EQ(Count(eQuorinType3DObject), 2);
    EXPECT_FALSE(Node(0).IsDeleted());
    EXPECT_EQ(ParentOf(Node(0)), nullptr);
    EXPECT_EQ(ParentOf(Node(2)), &Node(1));
    EXPECT_EQ(ParentOf(Object(0)), &Node(2));
    EXPECT_EQ(ParentOf(Node(4)), &Node(3));
    EXPECT_EQ(ParentOf(Object(1)), &Node(4));
    EXPECT_EQ(suCurrentReaderState().componentCounter, 1);
}

TEST_F(AssemblyReader, ForeignElementsAreSkippedAndEmptyOnesRepeatTheRecordBefore)
{
    AssemblyStreamDesc d;
    // A record of another class is never taken for a component and is not an empty entry:
    // the empty entry after it repeats the component before it.
    d.records = {{}, Shd(Component(PartObject(OneFacePart()))), Colour(0x00FF00), {}};
    Read(d);

    EXPECT_EQ(Count(eQuorinTypeTransformNode), 4);
    EXPECT_EQ(Count(eQuorinType3DObject), 2);
    EXPECT_EQ(suCurrentReaderState().componentCounter, 1);
}

TEST_F(AssemblyReader, HiddenComponentsAndComponentPropertiesDecideMaterials)
{
    AssemblyStreamDesc d;
    auto shared = std::make_shared<std::uint32_t>();
    // A hidden first component and a visible second one showing its part record by
    // back-reference; a third whose blue properties outrank its face's red.
    d.records = {
        Shd(Component(PartObject(OneFacePart(Colour(0x00FF00)), shared), {}, 0)),
        Shd(Component(Reference(shared))),
        Shd(Component(PartObject(OneFacePart(Colour(0x0000FF))), {}, 1, Colour(0xFF0000)))};
    Read(d);

    ASSERT_EQ(Count(eQuorinType3DObject), 3);
    EXPECT_TRUE(Node(0).IsDeleted());
    EXPECT_FALSE(Node(2).IsDeleted());
    EXPECT_FALSE(Node(4).IsDeleted());
    // The second component reaches the first one's material instead of making its own.
    EXPECT_EQ(Object(0).GetMaterial(), Object(1).GetMaterial());
    const std::vector<CQuorinMaterial*>& materials = suCurrentReaderState().materials;
    // Green, then the blue of the component: the red face's own are not looked up.
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(Object(2).GetMaterial(), materials[1]);
    EXPECT_NE(Object(0).GetMaterial(), nullptr);
    EXPECT_FALSE(Object(1).GetMaterial()->IsDeleted());
}

TEST_F(AssemblyReader, FacesCarryTheComposedPlacementAndKeepTheirVertices)
{
    swtest::TransformDesc moved;
    moved.translation = {1, 2, 3};
    swtest::TransformDesc turned;
    turned.hasRotation = true;
    turned.rows = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    turned.translation = {1, 2, 3};
    AssemblyStreamDesc d;
    d.records = {Shd(Component(PartObject(OneFacePart()), moved)),
                 Shd(Component(PartObject(OneFacePart()), turned))};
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
    d.records = {Shd(Component(PartObject(OneFacePart())))};
    d.cutInsideRecords = true;
    Read(d);
    EXPECT_EQ(Count(eQuorinType3DObject), 1);

    // No trailing value at all: the reading still succeeds.
    SetUp();
    AssemblyStreamDesc noTrailer;
    noTrailer.records = {Shd(Component(PartObject(OneFacePart())))};
    noTrailer.trailingInt = false;
    ReadStream(
        AssemblyStream(noTrailer), kVersion,
        [this](mfc::CArchive& ar) { m_pondera.ReadAssembly(ar); }, false);
    EXPECT_EQ(Count(eQuorinType3DObject), 1);
}

TEST_F(AssemblyReader, HeaderErrorsEndTheReading)
{
    AssemblyStreamDesc d;
    d.records = {Shd(Component(PartObject(OneFacePart())))};
    const std::vector<std::uint8_t> whole = AssemblyStream(d).Data();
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
        face.mesh.positions = {{1, 0, 0.5}, {0, 0, 0}, {0, 1, 0}};
        face.mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        swtest::BodyDesc body;
        body.faces.push_back(swtest::FaceObject(std::move(face), kVersion));
        example.bodies.push_back(swtest::BodyObject(std::move(body), kVersion));
    }
    auto shared = std::make_shared<std::uint32_t>();
    d.records = {Shd(Component(PartObject(example), turned)),
                 Shd(Component(PartObject(part, shared), moved, 0)),
                 Shd(Component(Reference(shared), moved))};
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
    EXPECT_NE(mtlText.find("newmtl Paint\r\n"), std::string::npos) << mtlText;
    std::filesystem::remove_all(folder);
}

struct DrawingStreamDesc
{
    std::uint32_t version = kVersion;
    std::int32_t present = 1;
    std::int32_t modelsFlag = 1;
    bool cutSecondList = false; // the second list claims one entry more than it holds
};

void WriteSheet(swtest::StreamBuilder& s, std::uint32_t v)
{
    if (v < 3946)
    {
        s.NewObject("uiViewBucket_c");
        swtest::WriteViewBucket(s, {}, v);
    }
    else
    {
        s.Int32(1);
        swtest::WriteViewBucket(s, {}, v);
    }
    swtest::WriteTransform(s, {});
    swtest::WriteTransform(s, {});
    s.Int32(1).Double(1).Double(2).Double(3).Double(4);
    if (v >= 2754)
        s.Double(5).Double(6).Double(7).Double(8);
    s.Int32(2);
    if (v >= 767)
        s.Int32(3).Int32(4).Int32(5);
    if (v >= 1861)
        s.Int32(6).Int32(7);
    if ((v >= 777 && v < 2606) || v >= 2758)
        swtest::WriteObjectArray(s, {swtest::VisualPropertiesObject({}, v)});
    if (v >= 1337)
    {
        s.Double(0.5);
        swtest::WriteBox(s, {});
    }
    if (v >= 1882)
        s.Int32(1).Double(1).Double(2).Double(3);
    if (v >= 2283)
        s.Int32(1).Double(1).Double(2).Double(3);
    if (v >= 2366)
    {
        s.Int32(2);
        s.Int32(1).Double(1).Double(2).Double(3);
        s.Int32(0);
        s.Int32(1).Double(0).Double(0).Double(1); // one vector
    }
    if (v >= 2607)
        s.Double(1).Double(2).Double(3).Double(4).Byte(1).Int32(8);
    if (v >= 2755)
        s.Int32(9);
    if (v >= 3292)
        s.Int32(10);
    if (v >= 3668)
        s.Int32(11);
    if (v >= 3954)
        swtest::WriteRawTransform(s, {});
}

swtest::StreamBuilder DrawingStream(const DrawingStreamDesc& d)
{
    const std::uint32_t v = d.version;
    swtest::StreamBuilder s;
    s.Int32(d.present);
    if (d.present == 0)
        return s;
    if (v >= 777)
    {
        swtest::WriteTransform(s, {});
        swtest::WriteTransform(s, {});
    }
    if (v >= 2608)
        s.Int32(2).Null().Null();
    if (v >= 767)
        s.Null(); // line fonts
    if (v >= 3160)
        s.Null(); // layers
    if (v >= 808)
        s.Int32(2).Int32(1).Int32(2);
    s.Int32(1); // first bucket list
    swtest::WriteViewBucket(s, {}, v);
    if (v >= 767)
        s.Double(1).Double(2);
    if (v >= 1331)
        s.String(u"Sheet1");
    if (v >= 3259)
        s.Int32(1);
    if (v >= 3288)
        s.Int32(2);
    if (v >= 3983)
        swtest::WriteTransform(s, {});
    s.Int32(d.cutSecondList ? 3 : 2); // second bucket list
    WriteSheet(s, v);
    WriteSheet(s, v);
    if (d.cutSecondList)
        return s;
    if (v < 1861)
        return s;
    s.Int32(d.modelsFlag);
    if (d.modelsFlag == 0)
        return s;
    s.Int32(1).Int32(2);
    if (v >= 1891)
        s.Int32(3).Int32(4);
    for (int pass = 0; pass < 2; ++pass)
        if (v >= (pass == 0 ? 2068u : 2438u))
        {
            s.Int32(1).String(u"a");
            s.Int32(0);
        }
    s.Int32(2); // models: a part and an assembly
    for (std::int32_t kind : {1, 0})
    {
        s.Int32(kind).String(u"model");
        if (v >= 2346)
            s.Int16(1);
        s.Int32(0); // no object array
        s.Null();
        if (v >= 2336 && v < 2346)
            s.Int16(1);
        if (kind != 0)
            swtest::WritePartRecord(s, OneFacePart({}, v), v);
        else
            swtest::WriteObjectArray(s, {Shd(Component(PartObject(OneFacePart({}, v), nullptr, v)),
                                             "uoTempAssemblySHDData_c", v)});
    }
    for (int pass = 0; pass < 2; ++pass)
        if (v >= (pass == 0 ? 2319u : 2470u))
        {
            s.Int32(1).Int32(7);
            s.Int32(0);
        }
    return s;
}

using DrawingReader = DisplayListReader;

TEST_F(DrawingReader, WellFormedDrawingsAreReadThroughAndAddNothing)
{
    for (std::uint32_t version : {kVersion, 3000u, 2500u, 1800u})
    {
        SetUp();
        DrawingStreamDesc d;
        d.version = version;
        SCOPED_TRACE(version);
        ReadStream(DrawingStream(d), version,
                   [this](mfc::CArchive& ar) { m_pondera.ReadDrawing(ar); });
        EXPECT_EQ(m_archive->GetBytesLeft(), 0u) << version;
        EXPECT_EQ(Count(eQuorinType3DObject), 0) << version;
        EXPECT_EQ(Count(eQuorinTypeTransformNode), 0) << version;
    }
}

TEST_F(DrawingReader, AbsentDrawingOrModelsReadOnlyTheirFlags)
{
    DrawingStreamDesc absent;
    absent.present = 0;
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
    EXPECT_EQ(Count(eQuorinType3DObject), 0);
}

} // namespace
