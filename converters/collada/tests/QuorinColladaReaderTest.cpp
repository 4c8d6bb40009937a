// The COLLADA converter: hand-written documents through the reader, key frames read back from
// the manager, and the program on every fixture against assimp's reading of the same file.
#include "CrtTestSupport.h"

#include "converters/collada/QuorinColladaReader.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "core/tests/support/ConverterSafety.h"
#include "core/tests/support/CoreTest.h"
#include "support/TempFolder.h"

#include "core/tests/support/RunProgram.h"
#include "core/tests/support/TextureLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_obj_loader.h>

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <map>
#include <netinet/in.h>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The program's exit code, its standard error going to errorFile.
int RunWithErrors(const std::vector<std::string>& arguments, const std::string& errorFile)
{
    quorin::test::ProgramRedirects redirects;
    redirects.standardError = errorFile;
    return quorin::test::RunProgram(arguments, redirects);
}

using Point = std::array<double, 3>;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Treats the point as a column vector: columns 0 to 2 hold the linear part and column 3 the
// translation, so a matrix that moves by (1, 2, 3) takes the origin to (1, 2, 3). The last row is
// not read and nothing is divided by a fourth coordinate, so this fits affine matrices, and a
// translation that ended up in the bottom row would leave the point unmoved.
Point Apply(const CQuorinMatrix& m, const Point& p)
{
    Point r{};
    for (int row = 0; row < 3; ++row)
        r[row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3);
    return r;
}

void ExpectPoint(const Point& actual, const Point& expected, double tolerance = 1e-6)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "coordinate " << c;
}

// Joins the core library's fixture with the COLLADA layer's own process state. SetUp runs the core
// part first and TearDown goes in the opposite order, so the COLLADA state is reset before the
// core fixture ends. Messages are joined into one string, which tests search with find instead of
// comparing whole entries. The temporary folder belongs to the fixture, so files written through
// Write last as long as the test.
class ColladaReaderTest : public quorin::test::CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        CrtDriver::ResetProcessState();
        CrtSetMessageSink([this](std::string_view text) { m_messages += text; });
    }
    void TearDown() override
    {
        CrtDriver::ResetProcessState();
        CoreTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_folder.pathOf(name);
        // The stream is a temporary that closes at the end of this statement, so the text has been
        // flushed to the file before the path is handed to a reader. Binary mode keeps the bytes
        // as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    CQuorinDocument* Import(const std::string& text)
    {
        return ImportColladaFile(CQuorinString(Write("case.dae", text).c_str()));
    }

    support::TempFolder m_folder{"collada-"};
    std::string m_messages;
};

// Returns the match left after passing over skip earlier nodes of the same name, in entity order,
// or null. The loop begins at 1, as the other entity loops in these tests do, so index 0 is not
// looked at. The counter is tested last in the condition and therefore drops only on a name match:
// with skip 1, the first "lib" sees 1, lowers it to 0 and is passed over, and the second is
// returned.
CQuorinTransformNode* FindNode(CQuorinDocument* document, const std::string& name, int skip = 0)
{
    for (int i = 1; i < document->GetEntityCount(eQuorinTypeTransformNode); ++i)
    {
        CQuorinTransformNode* node = document->GetTransformNode(i);
        if (node && name == node->GetName().ToNarrow() && skip-- == 0)
            return node;
    }
    return nullptr;
}

std::vector<CQuorin3DObject*> ObjectsUnder(CQuorinSceneNode* node)
{
    std::vector<CQuorinSceneNode*> children;
    node->GetChildren(children);
    std::vector<CQuorin3DObject*> objects;
    for (CQuorinSceneNode* child : children)
        if (auto* object = dynamic_cast<CQuorin3DObject*>(child))
            objects.push_back(object);
    return objects;
}

// Key frames are asked of the one key frame manager, not of the entity they move, and are found by
// the entity's ID: a transform's ID leads to matrix keys, a vertex table's to vertex keys.
std::vector<CQuorinKeyFrameData*> KeysOf(const CQuorinID& id)
{
    std::vector<CQuorinKeyFrameData*> keys;
    CQuorinKeyFrameManager::GetInstance()->GetKeys(id, keys);
    return keys;
}

CQuorinMatrix KeyMatrix(CQuorinKeyFrameData* key)
{
    auto* transform = dynamic_cast<CQuorinKeyFrameDataTransform*>(key);
    return transform ? transform->GetMatrix() : CQuorinMatrix();
}

// Positions, normals and texture coordinates of a quad, and its two triangles.
std::string QuadMesh(const std::string& id, const std::string& groups)
{
    // The corners run (0, 0), (1, 0), (1, 1), (0, 1) in the plane z = 0, and the texture
    // coordinates repeat x and y, so texture entry i belongs to corner i. One normal, +z, serves
    // the four corners. The group text has to name its sources with the same id prefix: for "g"
    // these are #g-v, #g-n and #g-t.
    return "<geometry id=\"" + id + "\" name=\"" + id + "\"><mesh>" +
           CrtFloatSource(id + "-p", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3) +
           CrtFloatSource(id + "-n", {0, 0, 1}, 3) +
           CrtFloatSource(id + "-t", {0, 0, 1, 0, 1, 1, 0, 1}, 2) + "<vertices id=\"" + id +
           "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-p\"/></vertices>" + groups +
           "</mesh></geometry>";
}

std::string Effect(const std::string& id, const std::string& phong)
{
    return "<effect id=\"" + id + "\"><profile_COMMON><technique sid=\"t\"><phong>" + phong +
           "</phong></technique></profile_COMMON></effect>";
}

// One document covering the material cases. Mesh g has group A with normals and group B without;
// node n1 binds them to m1 and m2. Mesh h has group C; n2 binds a symbol X that h does not use, so
// C stays unbound there, while n3 binds C to the textured m3. Nodes a and b both place the library
// node lib. Several tests rely on its details, among them the colour 0.1 0.2 0.3, the image name
// wood.png and the node name n1.
std::string MaterialsDocument()
{
    const std::string withNormals =
        "<triangles material=\"A\" count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" "
        "offset=\"0\"/><input semantic=\"NORMAL\" source=\"#g-n\" offset=\"1\"/>"
        "<input semantic=\"TEXCOORD\" source=\"#g-t\" offset=\"2\"/><p>0 0 0 1 0 1 2 0 2</p>"
        "</triangles>";
    // Two indices a corner here, one per offset: (v0, t0), (v2, t2), (v3, t3). Together with the
    // three corners of group A that makes six, the table size the material test expects.
    const std::string withoutNormals =
        "<triangles material=\"B\" count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" "
        "offset=\"0\"/><input semantic=\"TEXCOORD\" source=\"#g-t\" offset=\"1\"/>"
        "<p>0 0 2 2 3 3</p></triangles>";
    const std::string unbound = "<triangles material=\"C\" count=\"1\"><input "
                                "semantic=\"VERTEX\" source=\"#h-v\" offset=\"0\"/><p>0 1 2</p>"
                                "</triangles>";
    // Effects e1 and e2 come to an alpha of 0.5 by different rules. Without an opaque attribute
    // the mode is A_ONE, alpha times transparency: 1 * 0.5. With RGB_ZERO the product is taken
    // away from one: 1 - 1 * 0.5. e3 has neither element and stays opaque.
    return CrtDocument(
        "<library_images><image id=\"img\"><init_from>tex/wood.png</init_from></image>"
        "</library_images><library_effects>" +
        Effect("e1", "<diffuse><color>0.1 0.2 0.3 1</color></diffuse><transparent>"
                     "<color>1 1 1 1</color></transparent><transparency><float>0.5</float>"
                     "</transparency>") +
        Effect("e2", "<transparent opaque=\"RGB_ZERO\"><color>1 1 1 1</color></transparent>"
                     "<transparency><float>0.5</float></transparency>") +
        Effect("e3", "<diffuse><texture texture=\"img\" texcoord=\"UV\"/></diffuse>") +
        "</library_effects><library_materials><material id=\"m1\"><instance_effect "
        "url=\"#e1\"/></material><material id=\"m2\"><instance_effect url=\"#e2\"/></material>"
        "<material id=\"m3\"><instance_effect url=\"#e3\"/></material></library_materials>"
        "<library_geometries>" +
        QuadMesh("g", withNormals + withoutNormals) + QuadMesh("h", unbound) +
        "</library_geometries><library_nodes><node id=\"lib\" name=\"lib\"><translate>0 0 3"
        "</translate><instance_geometry url=\"#h\"/></node></library_nodes>" +
        CrtVisualScene(
            "<node id=\"n1\" name=\"n1\"><translate>1 2 3</translate><instance_geometry "
            "url=\"#g\"><bind_material><technique_common><instance_material symbol=\"A\" "
            "target=\"#m1\"/><instance_material symbol=\"B\" target=\"#m2\"/>"
            "</technique_common></bind_material></instance_geometry></node>"
            "<node id=\"n2\" name=\"n2\"><instance_geometry url=\"#h\"><bind_material>"
            "<technique_common><instance_material symbol=\"X\" target=\"#m3\"/>"
            "</technique_common></bind_material></instance_geometry></node>"
            "<node id=\"n3\" name=\"n3\"><instance_geometry url=\"#h\"><bind_material>"
            "<technique_common><instance_material symbol=\"C\" target=\"#m3\"/>"
            "</technique_common></bind_material></instance_geometry></node>"
            "<node id=\"a\" name=\"a\"><instance_node url=\"#lib\"/></node>"
            "<node id=\"b\" name=\"b\"><instance_node url=\"#lib\"/></node>"));
}

TEST(ColladaLoadPathTest, QuotesAreDroppedAndNothingElseChanges)
{
    // A leading quote is dropped and the path ends at the next quote, which also cuts trailing
    // text. A quote inside an unquoted path ends it too: /m/a"b.dae loads as /m/a. The # stays,
    // although in a URI it would begin a fragment, and an empty path stays empty.
    const struct
    {
        const char* given;
        const char* loaded;
    } cases[] = {
        {"C:/models/a.dae", "C:/models/a.dae"},
        {"models/a.dae", "models/a.dae"},
        {"\"/m/a b.dae\"", "/m/a b.dae"},
        {"\"/m/a.dae\" trailing", "/m/a.dae"},
        {"/m/a\"b.dae", "/m/a"},
        {"/m/dir#1/a.dae", "/m/dir#1/a.dae"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColladaLoadPath(CQuorinString(c.given)), c.loaded) << c.given;
}

TEST_F(ColladaReaderTest, QuotedRelativeAndHashHoldingPathsLoad)
{
    const std::string text = MaterialsDocument();
    std::filesystem::create_directory(m_folder.pathOf("dir#1"));
    Write("plain.dae", text);
    std::ofstream(m_folder.pathOf("dir#1") + "/a.dae") << text;
    // Relative paths are resolved against the working folder, which belongs to the whole process.
    // It is moved into the temporary folder for the second and third paths and put back after the
    // loop, so that later tests see the folder they started with.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.path());
    const std::string paths[] = {"\"" + m_folder.pathOf("plain.dae") + "\"", "plain.dae",
                                 "dir#1/a.dae", m_folder.pathOf("dir#1") + "/a.dae"};
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        CQuorinDocument* document = ImportColladaFile(CQuorinString(path.c_str()));
        ASSERT_NE(document, nullptr);
        EXPECT_NE(FindNode(document, "n1"), nullptr);
    }
    std::filesystem::current_path(before);
}

// A file that gives no scene gives no document and says why.
TEST_F(ColladaReaderTest, LoadFailuresGiveAReason)
{
    // The three reasons belong to three stages: the file is not there, its text does not parse,
    // and it parses but has the wrong root. Cutting the document at 200 bytes leaves its root
    // element unclosed, which is what makes it ill-formed. The Write calls run while the table is
    // built, so the files exist before the first import.
    const std::pair<std::string, const char*> cases[] = {
        {m_folder.pathOf("missing.dae"), "no such file"},
        {Write("cut.dae", MaterialsDocument().substr(0, 200)),
         "not a COLLADA file: not well-formed XML"},
        {Write("other.dae", "<?xml version=\"1.0\"?><scene/>"),
         "not a COLLADA file: its root element is <scene>"},
    };
    for (const auto& [path, reason] : cases)
    {
        SCOPED_TRACE(path);
        std::string failure;
        EXPECT_EQ(ImportColladaFile(CQuorinString(path.c_str()), &failure), nullptr);
        EXPECT_NE(failure.find(reason), std::string::npos) << failure;
    }
    // The text is a marker: a successful import must leave the caller's string as it was, so a
    // caller has to judge success by the returned document and not by the string.
    std::string failure = "unchanged";
    EXPECT_NE(
        ImportColladaFile(CQuorinString(Write("m.dae", MaterialsDocument()).c_str()), &failure),
        nullptr);
    EXPECT_EQ(failure, "unchanged");
}

TEST_F(ColladaReaderTest, MaterialsGroupsBindingsAndSharedNodes)
{
    CQuorinDocument* document = Import(MaterialsDocument());
    ASSERT_NE(document, nullptr);

    // Materials: transparency 0.5 of alpha 1, the same through RGB_ZERO, none at all.
    std::map<std::string, CQuorinMaterial*> materials;
    for (int i = 1; i < document->GetEntityCount(eQuorinTypeMaterial); ++i)
        if (CQuorinMaterial* material = document->GetMaterial(i))
            materials[material->GetName().ToNarrow()] = material;
    // Counted before the lookups below, since operator[] on a missing name would insert a null
    // pointer and the next line would dereference it. The names come from the material ids, as the
    // elements have no name attribute.
    ASSERT_EQ(materials.count("m1") + materials.count("m2") + materials.count("m3"), 3u);
    const CQuorinBasicGeneralMaterial* m1 = materials["m1"]->GetGeneralMaterial();
    EXPECT_DOUBLE_EQ(m1->GetAlpha(), 0.5);
    EXPECT_NEAR(m1->GetDiffuseColor().GetRed(), 0.1, 1e-7);
    EXPECT_NEAR(m1->GetDiffuseColor().GetBlue(), 0.3, 1e-7);
    EXPECT_DOUBLE_EQ(materials["m2"]->GetGeneralMaterial()->GetAlpha(), 0.5);
    const CQuorinBasicGeneralMaterial* m3 = materials["m3"]->GetGeneralMaterial();
    EXPECT_DOUBLE_EQ(m3->GetAlpha(), 1.0);
    const std::string texture = m3->GetTexture(0).GetFilename().ToNarrow();
    EXPECT_EQ(texture.substr(texture.size() - 8), "wood.png") << texture;

    // Two groups with two materials: two objects under one node sharing the three tables.
    CQuorinTransformNode* n1 = FindNode(document, "n1");
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->GetNodeKind(), CQuorinSceneNode::kNodeKindPart);
    ExpectPoint(Apply(n1->GetTransform()->GetMatrix(), {0, 0, 0}), {1, 2, 3});
    const std::vector<CQuorin3DObject*> objects = ObjectsUnder(n1);
    ASSERT_EQ(objects.size(), 2u);
    std::map<std::string, CQuorin3DObject*> byMaterial;
    for (CQuorin3DObject* object : objects)
        byMaterial[object->GetMaterial() ? object->GetMaterial()->GetName().ToNarrow() : ""] =
            object;
    ASSERT_EQ(byMaterial.count("m1") + byMaterial.count("m2"), 2u);
    CQuorinGeometry* first = byMaterial["m1"]->GetGeometry();
    CQuorinGeometry* second = byMaterial["m2"]->GetGeometry();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The pointers themselves are compared: equal contents in two tables would not do. The groups
    // differ in polygons and normals, so the geometries are separate while the corner data is held
    // once.
    EXPECT_EQ(first->GetVerticiesTable(), second->GetVerticiesTable());
    EXPECT_EQ(byMaterial["m1"]->GetTextureCoordinatesTable(),
              byMaterial["m2"]->GetTextureCoordinatesTable());
    // Six de-indexed corners: the texture table has as many entries as the vertex table.
    EXPECT_EQ(first->GetVerticiesTable()->GetVectorsCount(), 6);
    EXPECT_EQ(byMaterial["m1"]->GetTextureCoordinatesTable()->GetCoordinatesCount(), 6);
    // Corner 4 is the second corner of group B, after the three of A. Its texture index is 2, the
    // entry (1, 1), so v is 1. Were B converted first, corner 4 would be A's second, with entry
    // (1, 0) and v 0, so the check also fixes the order of the groups.
    EXPECT_DOUBLE_EQ(byMaterial["m1"]->GetTextureCoordinatesTable()->GetCoordinate(4).v, 1);
    EXPECT_EQ(first->GetPolygonsTable()->GetPolygonsCount(), 1);
    // The group without normals leaves them to the writer.
    ASSERT_NE(first->GetVerticiesNormalsTable(), nullptr);
    EXPECT_EQ(first->GetVerticiesNormalsTable()->GetVector(0)->GetZ(), 1.0);
    EXPECT_EQ(second->GetVerticiesNormalsTable(), nullptr);

    // A symbol no instance_material names: no material.
    CQuorinTransformNode* n2 = FindNode(document, "n2");
    ASSERT_NE(n2, nullptr);
    ASSERT_EQ(ObjectsUnder(n2).size(), 1u);
    EXPECT_EQ(ObjectsUnder(n2)[0]->GetMaterial(), nullptr);

    // A node used twice: two transform nodes, each with the node's translation and its object.
    for (int placement = 0; placement < 2; ++placement)
    {
        SCOPED_TRACE(placement);
        CQuorinTransformNode* lib = FindNode(document, "lib", placement);
        ASSERT_NE(lib, nullptr);
        ExpectPoint(Apply(lib->GetTransform()->GetMatrix(), {0, 0, 0}), {0, 0, 3});
        EXPECT_EQ(ObjectsUnder(lib).size(), 1u);
    }
    EXPECT_EQ(FindNode(document, "lib", 2), nullptr);
}

// A document of one node with the given transform elements and animations.
std::string AnimatedNode(const std::string& elements, const std::string& animations)
{
    // The node's id is box, so an animation target has to begin with box/ and go on with the sid
    // of one of the elements, as in box/r.ANGLE.
    return CrtDocument("<library_animations>" + animations + "</library_animations>" +
                       CrtVisualScene("<node id=\"box\" name=\"box\">" + elements + "</node>"));
}

TEST_F(ColladaReaderTest, TransformKeysAtTheFramesOfTheKeyTimes)
{
    // At 30 frames a second the five key times fall at 0, 0.498, 1.497, 15 and 30. The first two
    // both land on frame 0 and share one key, and 0.0499 lands on frame 1, so five times give four
    // keys. After that merge keys[2] is the key of 0.5 s and keys[3] that of 1 s. The elements
    // multiply in the order written, translate, rotate, scale, so a point is scaled first.
    CQuorinDocument* document =
        Import(AnimatedNode("<translate>1 2 3</translate><rotate sid=\"r\">1 0 0 0</rotate>"
                            "<scale>2 2 2</scale>",
                            CrtAnimationElement("spin", "box/r.ANGLE", "0 0.0166 0.0499 0.5 1.0",
                                                "0 0 20 45 90", 5, 5)));
    ASSERT_NE(document, nullptr);
    CQuorinTransform* transform = FindNode(document, "box")->GetTransform();
    ASSERT_NE(transform, nullptr);
    // The static matrix: translate . scale (the rotation by 0 is the identity).
    ExpectPoint(Apply(transform->GetMatrix(), {1, 1, 1}), {3, 4, 5});

    const std::vector<CQuorinKeyFrameData*> keys = KeysOf(transform->GetID());
    std::vector<int> frames;
    for (CQuorinKeyFrameData* key : keys)
    {
        frames.push_back(key->GetFirstFrame());
        EXPECT_EQ(key->GetLastFrame(), key->GetFirstFrame());
        EXPECT_EQ(key->GetKind(), CQuorinKeyFrameData::kKindTransform);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 15, 30}));
    ASSERT_EQ(keys.size(), 4u);
    // translate . rotate(45 about x) . scale on (1, 1, 1): (2, 2, 2), then (2, 0, 2.83), then
    // moved by (1, 2, 3).
    ExpectPoint(Apply(KeyMatrix(keys[2]), {1, 1, 1}), {3, 2, 3 + 4 / std::sqrt(2.0)});
    // rotate(90): (2, 2, 2) -> (2, -2, 2).
    ExpectPoint(Apply(KeyMatrix(keys[3]), {1, 1, 1}), {3, 0, 5});
    EXPECT_GE(CQuorinKeyFrameManager::GetInstance()->GetEndFrame(), 30);
}

TEST_F(ColladaReaderTest, TwoAnimatedElementsOnSharedTimesGiveOneKeyPerFrame)
{
    // The target box/t takes a whole vector, three numbers a key, so two keys need six values;
    // box/r.ANGLE takes one number a key. Both channels have the times 0 and 1, and a key holds
    // the node's complete matrix, so the two meet in one key at frame 0 and one at frame 30
    // instead of making four.
    CQuorinDocument* document =
        Import(AnimatedNode("<translate sid=\"t\">0 0 0</translate><rotate sid=\"r\">0 0 1 0"
                            "</rotate>",
                            CrtAnimationElement("move", "box/t", "0 1", "0 0 0 1 0 0", 2, 6) +
                                CrtAnimationElement("turn", "box/r.ANGLE", "0 1", "0 90", 2, 2)));
    ASSERT_NE(document, nullptr);
    const std::vector<CQuorinKeyFrameData*> keys =
        KeysOf(FindNode(document, "box")->GetTransform()->GetID());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->GetFirstFrame(), 0);
    EXPECT_EQ(keys[1]->GetFirstFrame(), 30);
    // (1, 0, 0) turned by 90 about z, then moved by (1, 0, 0).
    ExpectPoint(Apply(KeyMatrix(keys[1]), {1, 0, 0}), {1, 1, 0});
    ExpectPoint(Apply(KeyMatrix(keys[0]), {1, 0, 0}), {1, 0, 0});
}

TEST_F(ColladaReaderTest, AnElementTakesOnlyTheChannelsBoundToIt)
{
    // One animation with two channels: the translate channel for "other" must not reach the
    // rotate of "box" (its axis would become (5, 6, 7)).
    const std::string animation =
        "<animation id=\"both\"><source id=\"in\"><float_array id=\"in-a\" count=\"2\">0 1"
        "</float_array></source><source id=\"angle\"><float_array id=\"angle-a\" count=\"2\">"
        "0 90</float_array></source><source id=\"move\"><float_array id=\"move-a\" "
        "count=\"6\">0 0 0 5 6 7</float_array></source><sampler id=\"s1\"><input "
        "semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" source=\"#angle\"/>"
        "</sampler><sampler id=\"s2\"><input semantic=\"INPUT\" source=\"#in\"/><input "
        "semantic=\"OUTPUT\" source=\"#move\"/></sampler><channel source=\"#s1\" "
        "target=\"box/r.ANGLE\"/><channel source=\"#s2\" target=\"other/t\"/></animation>";
    CQuorinDocument* document = Import(CrtDocument(
        "<library_animations>" + animation + "</library_animations>" +
        CrtVisualScene("<node id=\"box\" name=\"box\"><rotate sid=\"r\">0 0 1 0</rotate></node>"
                       "<node id=\"other\" name=\"other\"><translate sid=\"t\">0 0 0</translate>"
                       "</node>")));
    ASSERT_NE(document, nullptr);
    const std::vector<CQuorinKeyFrameData*> box =
        KeysOf(FindNode(document, "box")->GetTransform()->GetID());
    ASSERT_EQ(box.size(), 2u);
    ExpectPoint(Apply(KeyMatrix(box[1]), {1, 0, 0}), {0, 1, 0});
}

TEST_F(ColladaReaderTest, KeyTimesWithoutAFrameAreSkipped)
{
    // 1e30 seconds is a frame number far beyond what an int can hold, so that key cannot be
    // placed. It is skipped with a message while the key at 0 stays, so one unusable time does not
    // cost the channel its other key.
    CQuorinDocument* document =
        Import(AnimatedNode("<translate sid=\"t\">0 0 0</translate>",
                            CrtAnimationElement("far", "box/t.X", "0 1e30", "0 1", 2, 2)));
    ASSERT_NE(document, nullptr);
    const std::vector<CQuorinKeyFrameData*> keys =
        KeysOf(FindNode(document, "box")->GetTransform()->GetID());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->GetFirstFrame(), 0);
    EXPECT_NE(m_messages.find("has no frame, skipped it"), std::string::npos) << m_messages;
}

// Two joints and a triangle skinned to them; animations (if any) move the first joint.
std::string SkinDocument(const std::string& animations)
{
    // The pairs in v are joint, weight, dealt out by vcount 2 1 1: vertex 0 takes J1 and J2 at 0.5
    // each, vertex 1 takes J1 at 1.0, vertex 2 takes J2 at 1.0. The joint names match the nodes'
    // sids, whereas animations target the id j1. Since j2 is a child of j1, moving j1 carries
    // both. The inverse bind matrices are two identities, and the bind shape moves x by 0.5.
    return CrtDocument(
        "<library_animations>" + animations + "</library_animations><library_geometries>" +
        CrtTriangleGeometry("g", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
        "</library_geometries><library_controllers><controller id=\"skin\"><skin source=\"#g\">"
        "<bind_shape_matrix>1 0 0 0.5 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>"
        "<source id=\"jn\"><Name_array id=\"jn-a\" count=\"2\">J1 J2</Name_array></source>" +
        CrtFloatSource("ibm", std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                       16) +
        CrtFloatSource("w", {0.5f, 0.5f, 1.0f}, 1) +
        "<joints><input semantic=\"JOINT\" source=\"#jn\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#ibm\"/></joints>"
        "<vertex_weights count=\"3\"><input semantic=\"JOINT\" source=\"#jn\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>2 1 1</vcount>"
        "<v>0 0 1 1 0 2 1 2</v></vertex_weights></skin></controller></library_controllers>" +
        CrtVisualScene("<node id=\"j1\" sid=\"J1\"><translate sid=\"t\">1 0 0</translate>"
                       "<node id=\"j2\" sid=\"J2\"><translate>0 2 0</translate></node></node>"
                       "<node id=\"body\" name=\"body\"><instance_controller url=\"#skin\">"
                       "<skeleton>#j1</skeleton></instance_controller></node>"));
}

TEST_F(ColladaReaderTest, SkinnedMeshesGetAVertexKeyPerFrame)
{
    const std::string text =
        SkinDocument(CrtAnimationElement("lift", "j1/t", "0 2.0", "1 0 0 1 0 4", 2, 6));
    CQuorinDocument* document = Import(text);
    ASSERT_NE(document, nullptr);
    CQuorinTransformNode* body = FindNode(document, "body");
    ASSERT_NE(body, nullptr);
    const std::vector<CQuorin3DObject*> objects = ObjectsUnder(body);
    // The matrix check that follows depends on the reading direction: read by rows, 0.5 is the x
    // translation; read by columns it would fall into the bottom row, which Apply does not use,
    // and the origin would stay where it is.
    ASSERT_EQ(objects.size(), 1u);
    // The skin's object carries the bind-shape matrix as written, row by row.
    ExpectPoint(Apply(objects[0]->GetTransform()->GetMatrix(), {0, 0, 0}), {0.5, 0, 0});
    CQuorinVerticiesTable* vertices = objects[0]->GetGeometry()->GetVerticiesTable();
    ASSERT_NE(vertices, nullptr);
    // Its own copy of the base positions, not the table of the geometry's own conversion.
    ASSERT_EQ(vertices->GetVectorsCount(), 3);
    EXPECT_EQ(vertices->GetVector(1)->GetX(), 1.0);
    int tablesWithThree = 0;
    for (int i = 1; i < document->GetEntityCount(eQuorinTypeVerticiesTable); ++i)
        if (CQuorinVerticiesTable* table = document->GetVerticiesTable(i))
            tablesWithThree += table->GetVectorsCount() == 3 ? 1 : 0;
    // No node places the geometry directly, yet its own conversion makes a table as well; with the
    // skin's copy that is two. A count of one would mean that the skin had taken over the
    // geometry's table, which its vertex keys would then change.
    EXPECT_EQ(tablesWithThree, 2);

    const std::vector<CQuorinKeyFrameData*> keys = KeysOf(vertices->GetID());
    // Two seconds at 30 frames make 60 steps, and both ends get a key: 61, although the channel
    // itself has just two key times. The skin is sampled frame by frame, not at the channel's
    // keys.
    ASSERT_EQ(keys.size(), 61u);
    for (int i = 0; i < 61; ++i)
    {
        EXPECT_EQ(keys[static_cast<std::size_t>(i)]->GetFirstFrame(), i);
        EXPECT_EQ(keys[static_cast<std::size_t>(i)]->GetKind(), CQuorinKeyFrameData::kKindVertices);
    }
    EXPECT_GE(CQuorinKeyFrameManager::GetInstance()->GetEndFrame(), 60);

    // Frames 0 and 60 hold what the scene layer deforms at 0 s and 2 s.
    auto scene = CrtLoadText(text);
    ASSERT_TRUE(scene);
    auto* skin = dynamic_cast<CrtSkin*>(scene->m_controllers.at(0).get());
    ASSERT_NE(skin, nullptr);
    for (const auto& [frame, seconds] : {std::pair{0, 0.0f}, std::pair{60, 2.0f}})
    {
        SCOPED_TRACE(frame);
        // The clock is shared by the scenes, so it is reset before each sample and the second does
        // not depend on the first. The requested time must be set before Update, which brings
        // m_deformedGeometry to that time; the positions are read only afterwards.
        CrtScene::ResetClock();
        scene->m_requestedTime = seconds;
        scene->Update();
        auto* key =
            dynamic_cast<CQuorinKeyFrameDataVertices*>(keys[static_cast<std::size_t>(frame)]);
        ASSERT_NE(key, nullptr);
        const auto storage = key->GetCurrentStorage();
        ASSERT_NE(storage, nullptr);
        ASSERT_EQ(storage->GetCount(), 3);
        for (int v = 0; v < 3; ++v)
        {
            const float* expected =
                skin->m_deformedGeometry->GetPosition(static_cast<std::size_t>(v));
            const CQuorin3DVertex* actual = storage->Get(v);
            ExpectPoint({actual->GetX(), actual->GetY(), actual->GetZ()},
                        {expected[0], expected[1], expected[2]});
        }
    }
    // The joint moved up by 4 between the two frames: vertex 1 follows it fully.
    const auto first = dynamic_cast<CQuorinKeyFrameDataVertices*>(keys[0])->GetCurrentStorage();
    const auto last = dynamic_cast<CQuorinKeyFrameDataVertices*>(keys[60])->GetCurrentStorage();
    EXPECT_NEAR(last->Get(1)->GetZ() - first->Get(1)->GetZ(), 4.0, 1e-5);
}

TEST_F(ColladaReaderTest, ASceneWithoutAnimationGetsOneVertexKey)
{
    // The library of animations is empty, so there is no time range to sample. The deformed shape
    // still has to reach the vertex table's keys, and a single key at frame 0 carries it.
    CQuorinDocument* document = Import(SkinDocument(""));
    ASSERT_NE(document, nullptr);
    const std::vector<CQuorin3DObject*> objects = ObjectsUnder(FindNode(document, "body"));
    ASSERT_EQ(objects.size(), 1u);
    const std::vector<CQuorinKeyFrameData*> keys =
        KeysOf(objects[0]->GetGeometry()->GetVerticiesTableID());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->GetFirstFrame(), 0);
}

TEST_F(ColladaReaderTest, TheConverterFuzzerSeedsConvertWithTheirKeyFrames)
{
    // The seeds are what the fuzzer starts from: each must reach the conversion's parts.
    std::set<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(QUORIN_COLLADA_CONVERT_SEEDS))
    {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        seeds.insert(name);
        CQuorinDocument* document = ImportColladaFile(CQuorinString(entry.path().string().c_str()));
        ASSERT_NE(document, nullptr);
        EXPECT_GT(document->GetEntityCount(eQuorinType3DObject), 1);
        std::size_t transformKeys = 0, vertexKeys = 0;
        for (int i = 1; i < document->GetEntityCount(eQuorinTypeTransform); ++i)
            transformKeys += KeysOf(document->GetTransform(i)->GetID()).size();
        for (int i = 1; i < document->GetEntityCount(eQuorinTypeVerticiesTable); ++i)
            vertexKeys += KeysOf(document->GetVerticiesTable(i)->GetID()).size();
        // Equality with a bool works both ways: the named seeds must yield keys and the others
        // must not. skin.dae is in both lists; shared_nodes.dae and unplaceable.dae are in neither
        // and must convert without keys.
        EXPECT_EQ(transformKeys > 0, name == "animated.dae" || name == "skin.dae");
        EXPECT_EQ(vertexKeys > 0, name == "skin.dae" || name == "morph.dae");
    }
    // The exact set is compared, so a seed that is added, renamed or lost fails here until this
    // list and the two conditions above are brought into line.
    EXPECT_EQ(seeds, (std::set<std::string>{"animated.dae", "morph.dae", "shared_nodes.dae",
                                            "skin.dae", "unplaceable.dae"}));
}

// Triangles per material group of an OBJ file, fans counted as the reader triangulates them.
std::multiset<std::size_t> TrianglesPerGroup(const std::string& path)
{
    // A face of n corners counts as n - 2 triangles: a quad gives 2, and faces with fewer than
    // three corners give nothing. Faces are summed under the current usemtl name, and a name that
    // comes back adds to its earlier sum; faces before the first usemtl go under the empty name.
    // The names are then dropped and the sums kept sorted with duplicates, so two files compare
    // equal even when they name or order their materials differently.
    std::istringstream lines(ReadText(path));
    std::map<std::string, std::size_t> groups;
    std::string line, current;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "usemtl")
            words >> current;
        else if (word == "f")
        {
            std::size_t corners = 0;
            while (words >> word)
                ++corners;
            if (corners >= 3)
                groups[current] += corners - 2;
        }
    }
    std::multiset<std::size_t> counts;
    for (const auto& [name, count] : groups)
        counts.insert(count);
    return counts;
}

using Grid = std::set<std::array<long long, 3>>;

// Positions are listed once per face corner, so a vertex shared by several triangles appears
// several times. Comparisons go through a Grid, where the repeats fall together.
struct ObjReading
{
    std::vector<Point> positions; // used by faces
    std::size_t triangles = 0;
};

// Reads the OBJ with tinyobjloader; upZ turns assimp's Y-up reading back into the file's Z-up.
ObjReading ReadObj(const std::string& path, bool upZ)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // The last argument asks for triangulation, so the entries of num_face_vertices can be counted
    // as triangles below. The folder, used to look up the material file, keeps its final slash; a
    // path without a slash gives an empty folder, because npos + 1 is 0. A failed read is recorded
    // as a test failure without ending the function.
    EXPECT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str(),
                                 folder.c_str(), true))
        << error;
    ObjReading reading;
    for (const tinyobj::shape_t& shape : shapes)
    {
        reading.triangles += shape.mesh.num_face_vertices.size();
        for (const tinyobj::index_t& index : shape.mesh.indices)
        {
            const std::size_t v = 3 * static_cast<std::size_t>(index.vertex_index);
            Point p{attrib.vertices[v], attrib.vertices[v + 1], attrib.vertices[v + 2]};
            // Turning Z-up into Y-up sends (x, y, z) to (x, z, -y), and this undoes it: the file's
            // (1, 2, 3) is stored as (1, 3, -2) and comes back as (1, 2, 3).
            if (upZ)
                p = {p[0], -p[2], p[1]};
            reading.positions.push_back(p);
        }
    }
    return reading;
}

double Diagonal(const std::vector<Point>& points)
{
    // The bounds start inverted, so the first point sets both. Without points they stay that way
    // and the result is about 3.5e300, not 0.
    Point low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    for (const Point& p : points)
        for (int c = 0; c < 3; ++c)
        {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    return std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

// Snaps points to the nearest multiple of the cell size and keeps each cell once, so order and
// repeats do not matter: with a cell of 0.5, 1.2 falls into cell 2 and 1.3 into cell 3. The cell
// must be above zero, so the points it is derived from must not all coincide.
Grid GridOf(const std::vector<Point>& points, double cell)
{
    Grid grid;
    for (const Point& p : points)
        grid.insert(
            {std::llround(p[0] / cell), std::llround(p[1] / cell), std::llround(p[2] / cell)});
    return grid;
}

// Every cell of one grid has a neighbour cell (or itself) in the other: a point on a cell
// border may round either way.
void ExpectSameCells(const Grid& actual, const Grid& expected)
{
    // Looks through the 27 cells around and including p. Two matched points can therefore lie just
    // under two cells apart along an axis, which is the real tolerance of the comparison.
    auto near = [](const Grid& grid, const std::array<long long, 3>& p)
    {
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz)
                    if (grid.count({p[0] + dx, p[1] + dy, p[2] + dz}))
                        return true;
        return false;
    };
    // Both directions are needed: the first finds points that should not be there, the second
    // points that are missing.
    for (const auto& p : actual)
        EXPECT_TRUE(near(expected, p)) << "ours " << p[0] << ' ' << p[1] << ' ' << p[2];
    for (const auto& p : expected)
        EXPECT_TRUE(near(actual, p)) << "theirs " << p[0] << ' ' << p[1] << ' ' << p[2];
}

TEST(ColladaProgramTest, EveryFixtureMatchesAssimpsReading)
{
    support::TempFolder folder("colladaprogram-");
    const std::string data = TEST_DATA_DIR;
    int index = 0;
    // Only files directly in the data folder are visited, so the documents in its references
    // folder are not fixtures here. index numbers the outputs, so that no fixture reads the result
    // of another, and is at the same time the count checked at the end.
    for (const auto& entry : std::filesystem::directory_iterator(data))
    {
        if (entry.path().extension() != ".dae")
            continue;
        const std::string fixture = entry.path().string();
        SCOPED_TRACE(fixture);
        const std::string obj = folder.pathOf("out" + std::to_string(index++) + ".obj");
        ASSERT_EQ(
            RunWithErrors({QUORIN_COLLADA_PROGRAM, "x", fixture, obj}, folder.pathOf("err.txt")),
            0);
        const std::string assimp = data + "/" + entry.path().stem().string() + ".assimp.obj";
        // The program's output keeps the document's own axes, whereas the reference is Y-up, so
        // the reference alone is turned back.
        const bool upZ = ReadText(fixture).find("<up_axis>Z_UP</up_axis>") != std::string::npos;
        const ObjReading ours = ReadObj(obj, false);
        const ObjReading theirs = ReadObj(assimp, upZ);
        EXPECT_GT(ours.triangles, 0u);
        EXPECT_EQ(ours.triangles, theirs.triangles);
        // assimp places a skinned mesh without its bind-shape matrix; Blender's own skinned
        // world positions are the reference there.
        std::vector<Point> expected = theirs.positions;
        const std::string json = data + "/" + entry.path().stem().string() + ".json";
        if (std::filesystem::exists(json))
        {
            const nlohmann::json blender = nlohmann::json::parse(ReadText(json));
            if (blender.contains("skinned_world_vertices"))
            {
                expected.clear();
                for (const auto& v : blender["skinned_world_vertices"])
                    expected.push_back(
                        {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()});
            }
        }
        // A hundred-thousandth of the model's size, so the tolerance follows the scale of the
        // fixture: a model 10 units across gets cells of 0.0001. The triangle counts and group
        // sizes are still compared with assimp's file, whichever positions serve as the reference.
        const double cell = 1e-5 * Diagonal(expected);
        ExpectSameCells(GridOf(ours.positions, cell), GridOf(expected, cell));
        EXPECT_EQ(TrianglesPerGroup(obj), TrianglesPerGroup(assimp));
    }
    // A new fixture needs this number raised, and an empty folder, in which the loop would check
    // nothing, fails here.
    EXPECT_EQ(index, 4);
}

TEST(ColladaProgramTest, TexturesReachTheMtlAndTooFewArgumentsWriteNothing)
{
    support::TempFolder folder("colladaprogram-");
    const std::string dae = folder.pathOf("m.dae");
    std::ofstream(dae) << MaterialsDocument();
    const std::string obj = folder.pathOf("m.obj");
    // The exit code is 0 here and for the unreadable file below as well, so it tells nothing about
    // success; the tests have to look at the output files and the error text.
    EXPECT_EQ(RunWithErrors({QUORIN_COLLADA_PROGRAM, "x", dae}, folder.pathOf("err.txt")), 0);
    EXPECT_FALSE(std::filesystem::exists(obj));
    EXPECT_EQ(RunWithErrors({QUORIN_COLLADA_PROGRAM, "x", dae, obj}, folder.pathOf("err.txt")), 0);
    const std::string mtl = ReadText(folder.pathOf("m.mtl"));
    // The image's file next to the document, by its base name.
    const std::size_t map = mtl.find("map_Kd ");
    ASSERT_NE(map, std::string::npos) << mtl;
    const std::string line = mtl.substr(map, mtl.find_first_of("\r\n", map) - map);
    EXPECT_EQ(line.substr(line.size() - 9), "/wood.png") << line;
    EXPECT_NE(mtl.find("Kd 0.1 0.2 0.3"), std::string::npos) << mtl;
    // A file the scene layer cannot load: nothing written, still 0.
    const std::string bad = folder.pathOf("bad.dae");
    std::ofstream(bad) << "<COLLADA";
    const std::string badObj = folder.pathOf("bad.obj");
    EXPECT_EQ(RunWithErrors({QUORIN_COLLADA_PROGRAM, "x", bad, badObj}, folder.pathOf("err.txt")),
              0);
    EXPECT_FALSE(std::filesystem::exists(badObj));
    EXPECT_NE(ReadText(folder.pathOf("err.txt"))
                  .find("cannot read \"" + bad + "\": not a COLLADA file: not well-formed XML\n"),
              std::string::npos);
}

// A quad of two triangles under a node; what is given goes into the positions, the index list,
// the libraries and the node.
std::string PlacementDocument(const std::string& positions, const std::string& indices,
                              const std::string& libraries = "", const std::string& node = "",
                              const std::string& geometryUrl = "#g")
{
    return CrtDocument(
        "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\">\n"
        "<float_array id=\"pa\" count=\"12\">0 0 0 1 0 0\n" +
        positions +
        "1 1 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" count=\"4\" "
        "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
        "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
        "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<p>0 1 2 " +
        indices + "0 2 3</p></triangles></mesh></geometry></library_geometries>\n" + libraries +
        CrtVisualScene("<node id=\"n\">" + node + "<instance_geometry url=\"" + geometryUrl +
                       "\"/></node>"));
}

// The text in the encoding named, by iconv.
std::string Encoded(const std::string& text, const char* encoding)
{
    // iconv moves the two pointers and lowers the two counts as it goes, so the text is copied
    // first and the bytes left over give the final length. Four output bytes per input byte are
    // ample for the single-byte encoding used below. An unknown encoding or a failed conversion
    // gives an empty string.
    iconv_t convert = iconv_open(encoding, "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = text, out(4 * text.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    const std::size_t done = iconv(convert, &from, &fromLeft, &to, &toLeft);
    iconv_close(convert);
    if (done == static_cast<std::size_t>(-1))
        return {};
    out.resize(out.size() - toLeft);
    return out;
}

// The COLLADA library makes a child named as its parent's type of that type, and then places
// it through the type's content model: it crashed where the type has none (it holds only text)
// and where the type is an any element's own. Such children are left out, with a line naming
// them, and the rest converts; a same-named child that the type's content model holds stays.
// A node that places its geometry past the largest double is left out the same way.
TEST(ColladaProgramTest, ChildrenTheLibraryCannotPlaceAreLeftOut)
{
    support::TempFolder folder("colladaplacement-");
    const std::string dae = folder.pathOf("case.dae");
    const std::string obj = folder.pathOf("case.obj");
    std::ofstream(folder.pathOf("part.dae"), std::ios::binary)
        << PlacementDocument("<float_array count=\"1\">\n5</float_array>\n", "");
    // libxml2 reads this encoding converted, so the element's bytes cannot be told.
    const auto ebcdic = [](const std::string& document)
    { return Encoded(std::regex_replace(document, std::regex("utf-8"), "IBM037"), "IBM037"); };
    // The triangles are the sum over the whole OBJ file. 0 asks for a file without faces, unlike
    // -1, which asks for no file. said is looked for as a part of standard error, while an empty
    // one asks that nothing be reported as left out.
    struct Case
    {
        const char* name;
        std::string document;
        int triangles;    // -1: nothing written
        std::string said; // "": nothing left out
    };
    const Case cases[] = {
        {"unit in unit", "<COLLADA><asset><unit><unit/></unit></asset></COLLADA>", 0,
         "the element unit at line 1 is left out: the DOM cannot place it in the element unit"},
        {"float_array in float_array",
         "<COLLADA><library_geometries><geometry><mesh><source><float_array><float_array/>"
         "</float_array></source></mesh></geometry></library_geometries></COLLADA>",
         0, "the element float_array at line 1 is left out"},
        {"between the positions, over two lines",
         PlacementDocument("<float_array id=\"x\">9 9\n9</float_array>\n", ""), 2,
         "the element float_array at line 6 is left out"},
        {"in the index list, nested", PlacementDocument("", "<p>7 7 <p>8</p> 7</p>"), 2,
         "the element p at line 6 is left out"},
        {"named as the type of an element of another name",
         PlacementDocument("", "",
                           "<library_cameras><camera id=\"c\"><optics><technique_common>"
                           "<perspective><xfov>40<TargetableFloat/></xfov><znear>1</znear>"
                           "<zfar>9</zfar></perspective></technique_common></optics></camera>"
                           "</library_cameras>\n"),
         2, "the element TargetableFloat at line 7 is left out"},
        {"an any element in an any element",
         PlacementDocument("", "", "",
                           "<extra><technique profile=\"x\"><a><b><any a=\"1\"><any/></any></b>"
                           "</a></technique></extra>"),
         2, "the element any at line 7 is left out: the DOM cannot place it in the element b"},
        {"in an external document", PlacementDocument("", "", "", "", "part.dae#g"), 2,
         "part.dae: the element float_array at line 6 is left out"},
        {"a node in a node",
         PlacementDocument("", "", "", "<node id=\"m\"><instance_geometry url=\"#g\"/></node>"), 4,
         ""},
        {"in an encoding read converted", ebcdic(PlacementDocument("", "")), 2, ""},
        {"a node placed past the largest double",
         PlacementDocument("", "", "",
                           "<node id=\"m\" name=\"Far\"><scale>1e300 1e300 1e300</scale>"
                           "<instance_geometry url=\"#g\"/></node>"),
         2,
         "the object \"Far\" is left out of \"" + obj +
             "\": a position of it, placed in the scene, is not a finite number\n"},
        {"left out of an encoding read converted", ebcdic(PlacementDocument("<float_array/>", "")),
         -1,
         "cannot read \"" + dae +
             "\": the element float_array at line 6 cannot be placed, and the text's encoding "
             "keeps it from being left out\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(dae, std::ios::binary) << c.document;
        // The cases share their file names, so output of the previous case has to go first;
        // otherwise a case that writes nothing would find the older file.
        std::filesystem::remove(obj);
        std::filesystem::remove(folder.pathOf("case.mtl"));
        const int code =
            RunWithErrors({QUORIN_COLLADA_PROGRAM, "x", dae, obj}, folder.pathOf("err.txt"));
        EXPECT_EQ(code, 0);
        if (code != 0)
            continue;
        const std::string errors = ReadText(folder.pathOf("err.txt"));
        if (c.said.empty())
            EXPECT_EQ(errors.find("left out"), std::string::npos) << errors;
        else
            EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        if (c.triangles < 0)
        {
            EXPECT_FALSE(std::filesystem::exists(obj));
            EXPECT_FALSE(std::filesystem::exists(folder.pathOf("case.mtl")));
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(obj));
        const std::multiset<std::size_t> groups = TrianglesPerGroup(obj);
        EXPECT_EQ(std::accumulate(groups.begin(), groups.end(), std::size_t{0}),
                  static_cast<std::size_t>(c.triangles));
    }
}

// A loopback port that takes connections and never answers: a connection made to it waits in
// its queue, so a test can tell whether anything tried to fetch from it.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        // Port 0 in the zeroed address lets the system pick a free one, and getsockname reads back
        // which. The socket does not block, which lets WasConnected answer at once, and it closes
        // when another program is executed. A constructor cannot return an error, so a failed step
        // is recorded as a test failure and construction goes on.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no loopback listener: " << std::strerror(errno);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(m_socket); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_port; }
    // The system completes a connection to a listening socket without accept, so one made while a
    // program ran is still waiting here afterwards. A call takes one connection off the queue, so
    // asking again answers for the next one. With none waiting accept4 fails at once.
    bool WasConnected() const
    {
        const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        ::close(connection);
        return true;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Geometry in another document converts whatever its primitives are: that document is
// prepared as the main one is, its polylists and polygons made triangles. Names with letters
// outside ASCII and spaces are followed as written. A reference that cannot be followed (a file
// that does not exist, a document on the network, which is never fetched) or that names
// nothing or an element of another kind is named as left out once, quoted as written, on
// standard error and in error_log.txt, beside what the COLLADA library says itself, and the
// rest of the scene converts.
TEST(ColladaProgramTest, GeometryOfOtherDocumentsConvertsOrIsSaidToBeLeftOut)
{
    support::TempFolder folder("colladareferences-");
    for (const char* part : {"part_triangles.dae", "part_polylist.dae", "part_polygons.dae"})
        std::filesystem::copy_file(std::string(TEST_DATA_DIR) + "/references/" + part,
                                   folder.pathOf(part));
    const std::string otherFolder = folder.pathOf("dir \xc3\xbc");
    std::filesystem::create_directory(otherFolder);
    std::filesystem::copy_file(folder.pathOf("part_triangles.dae"),
                               folder.pathOf("p\xc3\xa4rt.dae"));
    std::filesystem::copy_file(folder.pathOf("part_polylist.dae"),
                               otherFolder + "/p\xc3\xa4rt \xc3\xbc.dae");
    const LoopbackListener listener;
    const std::string remote =
        "http://127.0.0.1:" + std::to_string(listener.Port()) + "/part_polylist.dae#g";
    const std::string dae = folder.pathOf("main.dae");
    const std::string obj = folder.pathOf("main.obj");
    const std::string log = folder.pathOf("error_log.txt");
    // Begins with the closing quote of the reference, so the expected texts below leave that quote
    // open and this piece completes it.
    const std::string leftOut = "\" in \"" + dae + "\" is left out of \"" + obj + "\": ";
    // The document's own quad gives 2 triangles and a followed reference adds 2, so 4 means it was
    // followed and 2 that it was dropped. domSaid is kept apart because the COLLADA library's line
    // is expected on standard error but not in the log.
    struct Case
    {
        const char* name;
        std::string placement; // under a node beside the document's own quad
        std::size_t triangles;
        std::string said;         // "": nothing left out
        std::string domSaid = {}; // what the COLLADA library says besides, if anything
    };
    const std::string nothingIn = "nothing in \"";
    const std::string domLine =
        "daeStandardURIResolver::resolveElement() - Failed to resolve file:";
    // The references named twice still expect one line, as the lines are counted below. In the
    // library's own line the file name is percent-encoded, whereas the converter's line has it as
    // it stands on disk.
    const Case cases[] = {
        {"triangles", "<instance_geometry url=\"part_triangles.dae#g\"/>", 4, ""},
        {"a polylist", "<instance_geometry url=\"part_polylist.dae#g\"/>", 4, ""},
        {"polygons", "<instance_geometry url=\"part_polygons.dae#g\"/>", 4, ""},
        {"a node of another document placing its polylist",
         "<instance_node url=\"part_polylist.dae#n\"/>", 4, ""},
        {"a file that does not exist, named twice",
         "<instance_geometry url=\"missing.dae#g\"/><instance_geometry url=\"missing.dae#g\"/>", 2,
         "the reference \"missing.dae#g" + leftOut + "cannot read \"" +
             folder.pathOf("missing.dae") + "\": no such file"},
        {"a document on the network", "<instance_geometry url=\"" + remote + "\"/>", 2,
         "the reference \"" + remote + leftOut + "only documents on this machine are read"},
        {"a name with letters outside ASCII", "<instance_geometry url=\"p\xc3\xa4rt.dae#g\"/>", 4,
         ""},
        {"a folder and a name with spaces and such letters",
         "<instance_geometry url=\"dir \xc3\xbc/p\xc3\xa4rt \xc3\xbc.dae#g\"/>", 4, ""},
        {"the same percent-encoded",
         "<instance_geometry url=\"dir%20%C3%BC/p%C3%A4rt%20%C3%BC.dae#g\"/>", 4, ""},
        {"a node of a document named so",
         "<instance_node url=\"dir \xc3\xbc/p\xc3\xa4rt \xc3\xbc.dae#n\"/>", 4, ""},
        {"a missing file named so",
         "<instance_geometry url=\"dir \xc3\xbc/n\xc3\xb6 part.dae#g\"/>", 2,
         "the reference \"dir \xc3\xbc/n\xc3\xb6 part.dae#g" + leftOut + "cannot read \"" +
             otherFolder + "/n\xc3\xb6 part.dae\": no such file"},
        {"an id the other document lacks", "<instance_geometry url=\"p\xc3\xa4rt.dae#nosuch\"/>", 2,
         "the reference \"p\xc3\xa4rt.dae#nosuch" + leftOut + nothingIn +
             folder.pathOf("p\xc3\xa4rt.dae") + "\" has the id \"nosuch\"",
         domLine + folder.pathOf("p%C3%A4rt.dae") + "#nosuch\n"},
        {"an id the document itself lacks, named twice",
         "<instance_geometry url=\"#nosuch\"/><instance_geometry url=\"#nosuch\"/>", 2,
         "the reference \"#nosuch" + leftOut + nothingIn + dae + "\" has the id \"nosuch\"",
         domLine + dae + "#nosuch\n"},
        {"a geometry's reference naming a node", "<instance_geometry url=\"part_polylist.dae#n\"/>",
         2, "the reference \"part_polylist.dae#n" + leftOut + "it names a node, not a geometry"},
        {"a node's reference naming a geometry", "<instance_node url=\"part_triangles.dae#g\"/>", 2,
         "the reference \"part_triangles.dae#g" + leftOut + "it names a geometry, not a node"},
    };
    const std::string own = QuadMesh("own", "<triangles count=\"2\"><input semantic=\"VERTEX\" "
                                            "source=\"#own-v\" offset=\"0\"/><p>0 1 2 0 2 3</p>"
                                            "</triangles>");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(dae, std::ios::binary)
            << CrtDocument("<library_geometries>" + own + "</library_geometries>" +
                           CrtVisualScene("<node id=\"own\" name=\"own\"><instance_geometry "
                                          "url=\"#own\"/></node><node id=\"ref\" name=\"ref\">" +
                                          c.placement + "</node>"));
        // The log is removed along with the output, since a followed reference must leave no log
        // and a dropped one must leave exactly one line, whatever the case before it wrote.
        for (const std::string& path : {obj, folder.pathOf("main.mtl"), log})
            std::filesystem::remove(path);
        ASSERT_EQ(RunWithErrors({QUORIN_COLLADA_PROGRAM, "x", dae, obj}, folder.pathOf("err.txt")),
                  0);
        ASSERT_TRUE(std::filesystem::exists(obj));
        const std::multiset<std::size_t> groups = TrianglesPerGroup(obj);
        EXPECT_EQ(std::accumulate(groups.begin(), groups.end(), std::size_t{0}), c.triangles);
        const std::string errors = ReadText(folder.pathOf("err.txt"));
        if (c.said.empty())
        {
            EXPECT_EQ(errors.find("left out"), std::string::npos) << errors;
            EXPECT_FALSE(std::filesystem::exists(log));
            continue;
        }
        std::size_t count = 0;
        for (std::size_t at = errors.find(c.said + "\n"); at != std::string::npos;
             at = errors.find(c.said + "\n", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << errors;
        // Equality, not a search: the log holds the converter's line alone, without what the
        // COLLADA library prints.
        EXPECT_EQ(ReadText(log), c.said + "\n");
        if (!c.domSaid.empty())
        {
            EXPECT_NE(errors.find(c.domSaid), std::string::npos) << errors;
        }
    }
    EXPECT_FALSE(listener.WasConnected());
}

// Bundles what the shared converter checks need to know of this program. The first half of the
// fixture loses the root's closing tag, so the cut file fails as ill-formed XML, with the same
// reason as a foreign file.
quorin::test::ConverterUnderTest ColladaConverter()
{
    quorin::test::ConverterUnderTest collada;
    collada.program = QUORIN_COLLADA_PROGRAM;
    collada.fixture = std::string(TEST_DATA_DIR) + "/blender_ngons.dae";
    collada.extension = ".dae";
    const std::string whole = ReadText(collada.fixture);
    collada.cutBytes = whole.substr(0, whole.size() / 2);
    collada.foreignReason = "not a COLLADA file: not well-formed XML";
    collada.cutReason = "not a COLLADA file: not well-formed XML";
    return collada;
}

TEST(ColladaProgramSafety, OutputsNamingTheInputAreRefused)
{
    quorin::test::ExpectOutputsNamingTheInputRefused(ColladaConverter());
}

TEST(ColladaProgramSafety, FailedReadsWriteNothingAndSayWhy)
{
    quorin::test::ExpectFailedReadsToWriteNothing(ColladaConverter());
}

TEST(ColladaProgramSafety, InputsThatAreNoRegularFileAreReadOnceWithinTheBudget)
{
    quorin::test::ExpectInputsThatAreNoRegularFileRead(ColladaConverter());
}

TEST(ColladaProgramSafety, ShortCommandLinesPrintUsage)
{
    quorin::test::ExpectShortCommandLinesToPrintUsage(ColladaConverter());
}

TEST(ColladaProgramSafety, NoFileIsWrittenThroughALink)
{
    quorin::test::ExpectNoFileWrittenThroughALink(ColladaConverter());
}

TEST(ColladaProgramSafety, OutputsWithoutAFileNameAreRefused)
{
    quorin::test::ExpectOutputsWithoutAFileNameRefused(ColladaConverter());
}

TEST(ColladaProgramSafety, OutputsStayTheirOwnWithoutStandardStreamsAndKeepTheirModes)
{
    quorin::test::ExpectOutputsToStayTheirOwn(ColladaConverter());
}

// A grid of 100 * scale by 200 quads, two triangles each: enough lines to be stopped while
// they are written.
TEST(ColladaProgramSafety, AnInterruptedConversionLeavesNothing)
{
    const support::TempFolder inputs("large-");
    quorin::test::ExpectAnInterruptedConversionToLeaveNothing(
        ColladaConverter(),
        [&](int scale)
        {
            // At scale 1 the grid has 101 * 201 = 20301 points and 40000 triangles; scale 2 gives
            // 40401 points and 80000. There is one more point than quads in each direction, hence
            // the <= in the loops over points and the < in those over quads.
            const int rows = 100 * scale, columns = 200;
            std::string positions, corners;
            for (int row = 0; row <= rows; ++row)
                for (int column = 0; column <= columns; ++column)
                    positions += std::to_string(column) + " " + std::to_string(row) + " 0 ";
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                {
                    // Points are numbered row by row, 201 to a row, so the corner above is 201
                    // further on. The quad at row 0, column 0 becomes the triangles 0 1 202 and 0
                    // 202 201, which share the diagonal from 0 to 202.
                    const int corner = row * (columns + 1) + column;
                    const int above = corner + columns + 1;
                    for (const int index :
                         {corner, corner + 1, above + 1, corner, above + 1, above})
                        corners += std::to_string(index) + " ";
                }
            const int points = (rows + 1) * (columns + 1);
            // The scale is part of the name, so one grid does not replace another in the folder.
            const std::string path = inputs.pathOf("grid" + std::to_string(scale) + ".dae");
            std::ofstream(path)
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                   "version=\"1.4.1\">\n<library_geometries><geometry id=\"g\"><mesh>\n"
                   "<source id=\"p\"><float_array id=\"pa\" count=\""
                << 3 * points << "\">" << positions
                << "</float_array><technique_common><accessor source=\"#pa\" count=\"" << points
                << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
                   "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor>"
                   "</technique_common></source>\n<vertices id=\"v\"><input "
                   "semantic=\"POSITION\" source=\"#p\"/></vertices>\n<triangles count=\""
                << 2 * rows * columns
                << "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" << corners
                << "</p></triangles>\n</mesh></geometry></library_geometries>\n"
                   "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\">"
                   "<instance_geometry url=\"#g\"/></node></visual_scene>"
                   "</library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/></scene>"
                   "\n</COLLADA>\n";
            return path;
        });
}

// Run from a folder of its own, with the output elsewhere: images named by a URI, by a
// Windows path and on a line of their own all reach the MTL file as names of the files beside
// the document; an empty init_from and one naming the document give no texture line.
TEST(ColladaProgramTest, TextureLinesNameTheImagesBesideTheDocument)
{
    const quorin::test::ElsewhereFolders folders;
    const std::vector<std::filesystem::path> images = {folders.MakeIn("maps/wood grain.png"),
                                                       folders.MakeIn("maps/stone.png"),
                                                       folders.MakeIn("bark.jpg")};
    // The first three name the images listed above, in the same order, each in a different
    // spelling: a percent-encoded space, a backslash as separator, and line breaks and blanks
    // around the name.
    const char* written[] = {"maps/wood%20grain.png", "maps\\stone.png", "\n    bark.jpg\n  ", "",
                             "model.dae"};
    std::string library, effects, materials, nodes;
    // Each name gets its own image, effect, material and node, tied together by the number i, so
    // the outcome of one name can be told from that of another. The nodes place the same mesh g,
    // whose group symbol A they bind to different materials.
    for (std::size_t i = 0; i < std::size(written); ++i)
    {
        const std::string n = std::to_string(i);
        library += "<image id=\"i" + n + "\"><init_from>" + written[i] + "</init_from></image>";
        effects += Effect("e" + n, "<diffuse><texture texture=\"i" + n +
                                       "\" texcoord=\"UV\"/>"
                                       "</diffuse>");
        materials +=
            "<material id=\"m" + n + "\"><instance_effect url=\"#e" + n + "\"/></material>";
        nodes += "<node id=\"n" + n + "\" name=\"n" + n +
                 "\"><instance_geometry url=\"#g\"><bind_material><technique_common>"
                 "<instance_material symbol=\"A\" target=\"#m" +
                 n + "\"/></technique_common></bind_material></instance_geometry></node>";
    }
    const std::string triangles =
        "<triangles material=\"A\" count=\"1\"><input semantic=\"VERTEX\" "
        "source=\"#g-v\" offset=\"0\"/><p>0 1 2</p></triangles>";
    std::ofstream(folders.In("model.dae"))
        << CrtDocument("<library_images>" + library + "</library_images><library_effects>" +
                       effects + "</library_effects><library_materials>" + materials +
                       "</library_materials><library_geometries>" + QuadMesh("g", triangles) +
                       "</library_geometries>" + CrtVisualScene(nodes));
    quorin::test::ProgramRedirects redirects;
    // The working folder is neither the document's nor the output's, so a relative image name
    // resolved against it would lead to the wrong place.
    redirects.workingFolder = folders.Work();
    redirects.standardOutput = folders.Out("log.txt");
    ASSERT_EQ(
        quorin::test::RunProgram({QUORIN_COLLADA_PROGRAM, "x", folders.InArgument("model.dae"),
                                  folders.OutArgument("model.obj")},
                                 redirects),
        0);
    // Five names go in and three texture lines come out, those of the listed images.
    EXPECT_EQ(quorin::test::ExpectTextureLinesResolve(folders.Out("model.mtl"), images), 3u);
}

} // namespace
