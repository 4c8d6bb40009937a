// What a conversion builds from a small COLLADA file: placements of shared nodes, baked
// frames and copied animations are weighed before anything is built, and files that ask for
// more than the expansion budget are refused quickly, naming the file, writing nothing.
#include "CrtTestSupport.h"

#include "converters/collada/QuorinColladaReader.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinDocument.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace
{

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Node n0 places n1 `fan` times, n1 places n2 as often, and so on for `levels` levels; the
// last node carries the leaf text. The visual scene places n0 once.
std::string FanOut(int levels, int fan, const std::string& leaf, const std::string& libraries)
{
    std::string nodes;
    for (int level = 0; level < levels; ++level)
    {
        nodes += "<node id=\"n" + std::to_string(level) + "\">";
        for (int i = 0; i < fan; ++i)
            nodes += "<instance_node url=\"#n" + std::to_string(level + 1) + "\"/>";
        nodes += "</node>";
    }
    nodes += "<node id=\"n" + std::to_string(levels) + "\" name=\"leaf\">" + leaf + "</node>";
    return CrtDocument(libraries + "<library_nodes>" + nodes + "</library_nodes>" +
                       CrtVisualScene("<node id=\"top\"><instance_node url=\"#n0\"/></node>"));
}

std::string TriangleLibrary()
{
    return "<library_geometries>" + CrtTriangleGeometry("tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
           "</library_geometries>";
}

// A skinned triangle whose one joint is animated up to the given key time.
std::string SkinToTime(const std::string& lastKeyTime)
{
    return CrtDocument(
        "<library_animations>" +
        CrtAnimationElement("lift", "j1/t", "0 " + lastKeyTime, "0 0 0 0 0 1", 2, 6) +
        "</library_animations>" + TriangleLibrary() +
        "<library_controllers><controller id=\"skin\"><skin source=\"#tri\">"
        "<source id=\"jn\"><Name_array id=\"jn-a\" count=\"1\">J1</Name_array></source>" +
        CrtFloatSource("w", {1.0f}, 1) +
        "<joints><input semantic=\"JOINT\" source=\"#jn\"/></joints>"
        "<vertex_weights count=\"3\"><input semantic=\"JOINT\" source=\"#jn\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>1 1 1</vcount>"
        "<v>0 0 0 0 0 0</v></vertex_weights></skin></controller></library_controllers>" +
        CrtVisualScene("<node id=\"j1\" sid=\"J1\"><translate sid=\"t\">0 0 0</translate></node>"
                       "<node id=\"body\"><instance_controller url=\"#skin\">"
                       "<skeleton>#j1</skeleton></instance_controller></node>"));
}

// A node whose rotation has `keys` key times, placed `copies` times by one other node.
std::string CopiedAnimation(int keys, int copies)
{
    std::string times, angles;
    for (int i = 0; i < keys; ++i)
    {
        times += std::to_string(i) + " ";
        angles += std::to_string(i % 360) + " ";
    }
    std::string placements;
    for (int i = 0; i < copies; ++i)
        placements += "<instance_node url=\"#box\"/>";
    return CrtDocument(
        "<library_animations>" +
        CrtAnimationElement("spin", "box/r.ANGLE", times, angles, keys, keys) +
        "</library_animations><library_nodes><node id=\"box\"><rotate sid=\"r\">0 0 1 0"
        "</rotate></node></library_nodes>" +
        CrtVisualScene("<node id=\"first\"><instance_node url=\"#box\"/></node>"
                       "<node id=\"holder\">" +
                       placements + "</node>"));
}

class ColladaExpansionTest : public quorin::test::CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        CrtDriver::ResetProcessState();
        CrtSetMessageSink([](std::string_view) {});
    }
    void TearDown() override
    {
        CrtDriver::ResetProcessState();
        CoreTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_folder.pathOf(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    support::TempFolder m_folder{"collada-expansion-"};
};

int CountOf(CQuorinDocument* document, EQuorinEntityType type)
{
    // Index 0 is the type's default entity.
    return document->GetEntityCount(type) - 1;
}

TEST_F(ColladaExpansionTest, BombShapesAreRefusedBeforeAnythingIsBuilt)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* placements;
    };
    const Case cases[] = {
        // 1,111,113 placements of one triangle from 2.6 KB: about 4 GiB of document and
        // writing, which took 22 s and 5 GB before it was weighed.
        {"instance_node fan-out",
         FanOut(6, 10, "<instance_geometry url=\"#tri\"/>", TriangleLibrary()),
         "its 1111113 node placements"},
        // A skin baked at 30 frames a second over a million seconds.
        {"baked frames", SkinToTime("1000000"), "its 3 node placements"},
        // Every copy of an animated node gets the keys of its animation: 10^8 keys.
        {"copied animation", CopiedAnimation(20000, 5000), "its 5004 node placements"},
    };
    for (const Case& bomb : cases)
    {
        SCOPED_TRACE(bomb.name);
        const auto start = std::chrono::steady_clock::now();
        CQuorinColladaReader reader;
        const std::string path = Write("bomb.dae", bomb.text);
        EXPECT_EQ(reader.Import(CQuorinString(path.c_str())), nullptr);
        // Refused while weighing: the conversion that it spares would take minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(reader.GetExpansionFailure().find(bomb.placements), 0u)
            << reader.GetExpansionFailure();
        EXPECT_NE(reader.GetExpansionFailure().find("more than the 2048 MiB"), std::string::npos)
            << reader.GetExpansionFailure();
        EXPECT_EQ(CountOf(reader.GetDocument(), eQuorinTypeTransformNode), 0);
        EXPECT_EQ(CountOf(reader.GetDocument(), eQuorinType3DObject), 0);
    }
}

TEST_F(ColladaExpansionTest, AFanOutWithinTheBudgetIsConvertedSharingWhatItPlacesAgain)
{
    // 10,000 placements of one triangle.
    CQuorinColladaReader reader;
    const std::string path =
        Write("fan.dae", FanOut(4, 10, "<instance_geometry url=\"#tri\"/>", TriangleLibrary()));
    CQuorinDocument* document = reader.Import(CQuorinString(path.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(reader.GetExpansionFailure().empty());
    ASSERT_EQ(CountOf(document, eQuorinType3DObject), 10000);
    // Root, top, n0 to n3 (1 + 10 + 100 + 1000) and the 10,000 leaves.
    EXPECT_EQ(CountOf(document, eQuorinTypeTransformNode), 2 + 1111 + 10000);
    // What a placement repeats is made once: every object shows the one geometry and
    // texture-coordinate table; the 10,000 leaf nodes show the transforms of the ten nodes
    // that n3 places (the leaf's element and its nine copies), each placed 1,000 times.
    std::set<const void*> geometries, coordinates, leafTransforms;
    for (int i = 1; i <= CountOf(document, eQuorinType3DObject); ++i)
    {
        const CQuorin3DObject* object = document->Get3DObject(i);
        ASSERT_NE(object, nullptr);
        geometries.insert(object->GetGeometry());
        coordinates.insert(object->GetTextureCoordinatesTable());
    }
    for (int i = 1; i <= CountOf(document, eQuorinTypeTransformNode); ++i)
    {
        CQuorinTransformNode* node = document->GetTransformNode(i);
        if (node && node->GetName().ToNarrow() == std::string("leaf"))
            leafTransforms.insert(node->GetTransform());
    }
    EXPECT_EQ(geometries.size(), 1u);
    EXPECT_EQ(coordinates.size(), 1u);
    EXPECT_EQ(leafTransforms.size(), 10u);
    EXPECT_EQ(CountOf(document, eQuorinTypeTextureCoordinatesTable), 1);
}

TEST(ColladaExpansionProgramTest, ARefusedFileWritesNothingAndSaysWhichFile)
{
    support::TempFolder folder("collada-expansion-");
    const std::string dae = folder.pathOf("fan.dae");
    std::ofstream(dae) << FanOut(6, 10, "<instance_geometry url=\"#tri\"/>", TriangleLibrary());
    const std::string obj = folder.pathOf("fan.obj");
    quorin::test::ProgramRedirects redirects;
    redirects.standardError = folder.pathOf("err.txt");
    EXPECT_EQ(quorin::test::RunProgram({QUORIN_COLLADA_PROGRAM, "x", dae, obj}, redirects), 0);
    EXPECT_FALSE(std::filesystem::exists(obj));
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("fan.mtl")));
    const std::string errors = ReadText(folder.pathOf("err.txt"));
    EXPECT_NE(errors.find("\"" + dae + "\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("1111113 node placements"), std::string::npos) << errors;
}

} // namespace
