/*
 * Checks how COLLADA files are loaded, what is reported on the way and which references between
 * documents are followed. Most tests write small documents into a temporary folder and load them,
 * through the one CrtDriver instance or through a CrtScene's LoadFromMemory. They then compare the
 * messages caught in m_messages, the instances the scene holds and the references it lists as left
 * out. Message and record texts are mostly compared whole, so a change of wording in the loader
 * must be made here too. The last test hands a DOM from one scene to the next, which requires
 * taking it from the old scene first.
 */
#include "CrtTestSupport.h"

#include "converters/collada/rt/CrtDom.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace quorin::collada;

namespace
{

void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the bytes as given, and an existing file is replaced, which some tests use
    // to change a document between loads. The stream closes on return, so the file is complete
    // before anything loads it.
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// The references a scene left out, a line each: as written | document | file | why.
std::vector<std::string> LeftOutLines(const CrtScene& scene)
{
    // A record without a file leaves that field empty, which shows as two blanks between the bars
    // in the expected lines.
    std::vector<std::string> lines;
    for (const CrtLeftOutReference& reference : scene.GetLeftOutReferences())
        lines.push_back(reference.m_reference + " | " + reference.m_document + " | " +
                        reference.m_target + " | " + reference.m_reason);
    return lines;
}

} // namespace

TEST_F(CrtTest, InitPrintsTheBannerAndResetsTheTimeStep)
{
    CrtDriver::Instance().Init();
    EXPECT_EQ(AllMessages(), "------------------------------\n"
                             "--- COLLADA_RT Initialized ---\n"
                             "------------------------------\n");
    // Compared as a float, since 0.03 has no exact binary form.
    EXPECT_FLOAT_EQ(CrtDriver::Instance().GetTimeStep(), 0.03f);
}

TEST_F(CrtTest, MessagesAreCutAt4095CharactersAndAssertionsOnlyReport)
{
    // The format yields 5,001 characters, 5,000 letters and the "!". What arrives is the first
    // 4,095 letters, so the "!" must be gone.
    const std::string longText(5000, 'a');
    CrtPrint("%s!", longText.c_str());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], std::string(4095, 'a'));
    // A condition that holds says nothing and one that fails adds a single message, which is why
    // the count goes from 1 to 2 over both calls. That the lines after it run at all shows that a
    // failed assertion does not stop the program.
    CrtAssert("No memory\n", true);
    CrtAssert("No memory\n", false);
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], "Assertion No memory\n Failed \n");
}

TEST_F(CrtTest, LoadingMessagesAndUpAxes)
{
    struct Case
    {
        const char* asset;
        const char* message; // none: no axis message
    };
    const Case cases[] = {
        {"<up_axis>X_UP</up_axis>", "\tX Axis is Up axis! default camera is adjusted\n"},
        {"<up_axis>Y_UP</up_axis>", "\tY Axis is Up axis!n"},
        {"<up_axis>Z_UP</up_axis>", "\tZ Axis is Up axis! default camera is adjusted\n"},
        {"", nullptr},
    };
    support::TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asset);
        // The whole list of messages is compared below, so those of the case before must be gone.
        // The file has the same path each time and is overwritten.
        m_messages.clear();
        const std::string path = folder.path() + "/axis.dae";
        WriteFile(path, CrtDocument("", c.asset));
        CrtScene* scene = CrtDriver::Instance().Load(path);
        ASSERT_NE(scene, nullptr);
        // The driver keeps the scene it returns, so the test must not delete it.
        EXPECT_EQ(CrtDriver::Instance().GetScene(), scene);
        EXPECT_EQ(scene->m_fileName, path);
        EXPECT_EQ(scene->m_id, path);
        // The third message contains a pointer and differs from run to run. It is copied from what
        // was received so that the lists can match, with a size check against a short list, and
        // its beginning is checked on its own afterwards.
        std::vector<std::string> expected = {
            "COLLADA_DOM Load Started \n",
            "COLLADA_DOM Runtime database initialized from " + path + ".\n\n",
            m_messages.size() > 2 ? m_messages[2] : "", // the pointer's text
            "nameOnly: axis.dae\n\n",
            "Begin Conditioning\n",
            "Finish Conditioning\n",
        };
        // The axis message belongs between the end of conditioning and the final line. A document
        // without an up_axis must give none, not a default one.
        if (c.message)
            expected.push_back(c.message);
        expected.push_back(" Done Loading " + path + " \n");
        EXPECT_EQ(m_messages, expected);
        EXPECT_THAT(m_messages[2], ::testing::StartsWith("nameOnly: 0x"));
    }
}

TEST_F(CrtTest, FailedLoadsLeaveNoScene)
{
    support::TempFolder folder;
    const std::string good = folder.path() + "/good.dae";
    WriteFile(good, CrtDocument(""));
    ASSERT_NE(CrtDriver::Instance().Load(good), nullptr);

    struct Case
    {
        const char* name;
        std::string content; // none: the file does not exist
        bool exists;
    };
    // The five ways to fail are no file, an empty file, XML cut short, well-formed XML with
    // another root, and bytes that are no XML. The binary text needs its length given because it
    // begins with a zero byte, where a C string would end; the 8 counts its seven bytes and the
    // closing zero.
    const Case cases[] = {
        {"missing.dae", "", false},
        {"empty.dae", "", true},
        {"cut.dae", CrtDocument("<library_geometries><geometry id=\"g\">").substr(0, 120), true},
        {"other.dae", "<?xml version=\"1.0\"?><other/>", true},
        {"binary.dae", std::string("\0\1\2\3PK\xff", 8), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A good load again first, so each failure has a scene to delete.
        ASSERT_NE(CrtDriver::Instance().Load(good), nullptr);
        m_messages.clear();
        const std::string path = folder.path() + "/" + c.name;
        if (c.exists)
            WriteFile(path, c.content);
        // A null result is not enough: the driver must also have let go of the scene from the good
        // load just before, or callers of GetScene would go on with the old one.
        EXPECT_EQ(CrtDriver::Instance().Load(path), nullptr);
        EXPECT_EQ(CrtDriver::Instance().GetScene(), nullptr);
        EXPECT_TRUE(Said(" Failed to read scene \n"));
        EXPECT_FALSE(Said(" Done Loading " + path + " \n"));
    }
    // Loaded once more with an empty list, so that the start message is known to come first even
    // when there is no file to open.
    m_messages.clear();
    EXPECT_EQ(CrtDriver::Instance().Load(folder.path() + "/missing.dae"), nullptr);
    EXPECT_EQ(m_messages.front(), "COLLADA_DOM Load Started \n");
    EXPECT_TRUE(Said("Error loading the COLLADA file " + folder.path() +
                     "/missing.dae make sure it is COLLADA 1.4 or greater\n"));
}

TEST_F(CrtTest, SecondLoadReplacesTheFirstScene)
{
    support::TempFolder folder;
    const std::string first = folder.path() + "/first.dae";
    const std::string second = folder.path() + "/second.dae";
    WriteFile(first, CrtDocument(""));
    WriteFile(second, CrtDocument("", "<up_axis>Z_UP</up_axis>"));
    // This pointer is checked before the second load and not used afterwards, because the driver
    // holds one scene and replaces it.
    CrtScene* a = CrtDriver::Instance().Load(first);
    ASSERT_NE(a, nullptr);
    CrtScene* b = CrtDriver::Instance().Load(second);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CrtDriver::Instance().GetScene()->m_fileName, second);
    CrtDriver::Instance().DeleteScene();
    EXPECT_EQ(CrtDriver::Instance().GetScene(), nullptr);
    CrtDriver::Instance().DeleteScene(); // nothing left to delete
}

TEST_F(CrtTest, PathsWithSpecialCharactersOpenTheirOwnFile)
{
    support::TempFolder folder;
    // The folder holds a decoy: a file the name would reach if "#" ended the path.
    const std::string tricky = folder.path() + "/dir \xc3\xa9 #1%";
    ASSERT_EQ(mkdir(tricky.c_str(), 0700), 0);
    // The path has blanks, a two-byte letter, a "#" that would start a fragment in a URI, and "%"
    // signs that are not escapes. Each must be encoded on the way to the DOM and come back
    // unchanged in the printed name.
    const std::string path = tricky + "/model 100%.dae";
    WriteFile(path, CrtDocument("", "<up_axis>X_UP</up_axis>"));
    // The decoy names no up axis, so the X axis message below can come only from the intended
    // file.
    WriteFile(folder.path() + "/dir \xc3\xa9 ", CrtDocument(""));
    CrtScene* scene = CrtDriver::Instance().Load(path);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(Said("\tX Axis is Up axis! default camera is adjusted\n"));
    EXPECT_TRUE(Said("nameOnly: model 100%.dae\n\n"));
}

TEST(CrtFileUri, EncodingAndDecoding)
{
    // Slashes stay, while a blank becomes %20, "#" becomes %23, "%" becomes %25 and the two UTF-8
    // bytes of the letter become %C3%A9.
    EXPECT_EQ(MakeFileUri("/a b/c#1%/\xc3\xa9.dae"), "file:///a%20b/c%231%25/%C3%A9.dae");
    struct Case
    {
        const char* uri;
        std::optional<std::string> path;
    };
    // A fragment or query is dropped, the scheme is matched in any case, and localhost counts as
    // this machine. An escape cut short, as in "bad%2", is kept as written. Another host, another
    // scheme or a relative reference gives no path.
    const Case cases[] = {
        {"file:///a%20b/c%231%25/%C3%A9.dae", "/a b/c#1%/\xc3\xa9.dae"},
        {"file:/tex/wood.png#frag", "/tex/wood.png"},
        {"FILE://localhost/tex/a.png?x=1", "/tex/a.png"},
        {"file:///bad%2", "/bad%2"},
        {"file://server/share/a.png", std::nullopt},
        {"http://127.0.0.1/a.png", std::nullopt},
        {"a.png", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUriToPath(c.uri), c.path) << c.uri;
}

TEST_F(CrtTest, ReferencesResolveOnlyLocallyAndToTheKindAskedFor)
{
    // The five placements are, in order, a geometry, a node, a remote address, a file on another
    // host and an id that does not exist. The checks below use their positions.
    auto scene = CrtLoadText(CrtDocument(
        "<library_geometries><geometry id=\"g\"><mesh><source id=\"s\"/></mesh></geometry>"
        "</library_geometries><library_nodes><node id=\"n\"/></library_nodes>"
        "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"user\">"
        "<instance_geometry url=\"#g\"/><instance_geometry url=\"#n\"/>"
        "<instance_geometry url=\"http://127.0.0.1:9/remote.dae#g\"/>"
        "<instance_geometry url=\"file://server/share/remote.dae#g\"/>"
        "<instance_geometry url=\"#missing\"/>"
        "</node></visual_scene></library_visual_scenes>"));
    ASSERT_TRUE(scene);
    using namespace ColladaDOM141;
    auto nodes = scene->GetDom()->getDatabase()->typeLookup<domNode>();
    domNode* user = nullptr;
    for (domNode* node : nodes)
    {
        if (node->getId() && std::string(node->getId()) == "user")
            user = node;
    }
    ASSERT_NE(user, nullptr);
    const auto& instances = user->getInstance_geometry_array();
    ASSERT_EQ(instances.getCount(), 5u);
    EXPECT_NE(ResolveElementAs<domGeometry>(instances[0]->getUrl()), nullptr);
    // The id exists but belongs to a node. The typed lookup must refuse it, while the untyped one
    // on the next line finds it, which shows that the kind was the reason.
    EXPECT_EQ(ResolveElementAs<domGeometry>(instances[1]->getUrl()), nullptr); // a node
    EXPECT_NE(ResolveElement(instances[1]->getUrl()), nullptr);
    EXPECT_EQ(ResolveElement(instances[2]->getUrl()), nullptr);
    EXPECT_EQ(ResolveElement(instances[3]->getUrl()), nullptr);
    EXPECT_EQ(ResolveElement(instances[4]->getUrl()), nullptr);
}

TEST_F(CrtTest, AReferenceNamesTheElementOfItsOwnDocumentThatTheIdIsFirstOf)
{
    // Every document uses the same ids; an element is known by its name.
    support::TempFolder folder;
    // Loading replaces the polylist with triangles, so the element with the id "h" inside it goes
    // away. The reference to it must then find nothing instead of an element no longer in the
    // document.
    const std::string polylist =
        "<geometry id=\"g\" name=\"a-g\"><mesh>" +
        CrtFloatSource("p", {0, 0, 0, 1, 0, 0, 1, 1, 0}, 3) +
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
        "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<vcount>3</vcount><p>0 1 2</p><extra id=\"h\" name=\"a-replaced\"/></polylist>"
        "</mesh></geometry>";
    // The id "y" stands twice: first on a node nested in "x", then on a node at the top. The
    // nested one comes first in the document, so it is the one expected.
    WriteFile(folder.pathOf("a.dae"),
              CrtDocument("<library_nodes><node id=\"x\" name=\"a-x\"><node id=\"y\" "
                          "name=\"a-inner-y\"/></node><node id=\"y\" name=\"a-outer-y\"/>"
                          "<node id=\"w\xc3\xb6\" name=\"a-w\"/></library_nodes>"
                          "<library_geometries>" +
                          polylist + "</library_geometries>"));
    // A node and a geometry share the id "g". The node comes first and is the one expected,
    // whatever its kind.
    WriteFile(folder.pathOf("b.dae"),
              CrtDocument("<library_nodes><node id=\"x\" name=\"b-x\"/><node id=\"g\" "
                          "name=\"b-g-node\"/></library_nodes><library_geometries>" +
                          CrtTriangleGeometry("g", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                          "</library_geometries>"));
    // The order matters, since the placements are built from this table and checked by index.
    // b.dae has no "y" although a.dae has, so a search that strayed into other documents would
    // show. c.dae does not exist during the first load.
    const struct
    {
        const char* reference;
        const char* name; // "": none
    } cases[] = {
        {"#x", "main-x"},         {"a.dae#x", "a-x"},      {"b.dae#x", "b-x"},
        {"a.dae#y", "a-inner-y"}, {"b.dae#g", "b-g-node"}, {"a.dae#g", "a-g"},
        {"a.dae#w%C3%B6", "a-w"}, {"a.dae#h", ""}, // held by the polylist that triangles replaced
        {"b.dae#y", ""},          {"c.dae#x", ""},
    };
    std::string instances;
    for (const auto& c : cases)
        instances += std::string("<instance_node url=\"") + c.reference + "\"/>";
    const std::string main =
        CrtDocument("<library_nodes><node id=\"x\" name=\"main-x\"/></library_nodes>" +
                    CrtVisualScene("<node id=\"user\">" + instances + "</node>"));
    WriteFile(folder.pathOf("main.dae"), main);
    using namespace ColladaDOM141;
    const auto placedIn = [](DAE& dom) -> const domInstance_node_Array*
    {
        for (domNode* node : dom.getDatabase()->typeLookup<domNode>())
        {
            if (node->getId() && std::string(node->getId()) == "user")
                return &node->getInstance_node_array();
        }
        return nullptr;
    };
    // Gives an empty name when nothing is found. Each element that a case could wrongly hit as "h"
    // or "y" has a name of its own, so an empty one there means no element.
    const auto named = [](const daeURI& reference)
    {
        daeElement* found = ResolveElement(reference);
        return found ? found->getAttribute("name") : std::string();
    };
    CrtScene* scene = CrtDriver::Instance().Load(folder.pathOf("main.dae"));
    ASSERT_NE(scene, nullptr);
    const domInstance_node_Array* placed = placedIn(*scene->GetDom());
    ASSERT_NE(placed, nullptr);
    // Fatal on purpose: the loop after it indexes the placements by the size of the table.
    ASSERT_EQ(placed->getCount(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(named((*placed)[i]->getUrl()), cases[i].name) << cases[i].reference;
    // The DOM taken for another load finds the documents of that one.
    WriteFile(folder.pathOf("b.dae"),
              CrtDocument("<library_nodes><node id=\"x\" name=\"b-x-again\"/></library_nodes>"));
    WriteFile(folder.pathOf("c.dae"),
              CrtDocument("<library_nodes><node id=\"x\" name=\"c-x\"/></library_nodes>"));
    CrtScene again;
    // Loads the same main text through the DOM of the first scene. In the meantime b.dae has
    // changed and c.dae has appeared, so anything remembered from the first load, a document found
    // or one missed, would give the old answers below.
    ASSERT_TRUE(again.LoadFromMemory(folder.pathOf("main.dae"), main, scene->TakeDom()));
    placed = placedIn(*again.GetDom());
    ASSERT_NE(placed, nullptr);
    // Index 9 is c.dae#x, which found nothing before; index 2 is b.dae#x, now with its new name;
    // index 1 is a.dae#x, whose file did not change.
    EXPECT_EQ(named((*placed)[9]->getUrl()), "c-x");
    EXPECT_EQ(named((*placed)[2]->getUrl()), "b-x-again");
    EXPECT_EQ(named((*placed)[1]->getUrl()), "a-x");
}

TEST_F(CrtTest, ReferencesIntoOtherLocalFilesAreLoadedOnlyWhenWellFormed)
{
    support::TempFolder folder;
    // Positions come from the file itself, normals from a second file that is whole and texture
    // coordinates from a third that is cut short. All three inputs share offset 0, so corner 1
    // uses entry 1 of each source.
    const std::string mesh =
        CrtFloatSource("pos", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3) +
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<input semantic=\"NORMAL\" source=\"normals.dae#nrm\" offset=\"0\"/>"
        "<input semantic=\"TEXCOORD\" source=\"broken.dae#uv\" offset=\"0\"/>"
        "<p>0 1 2</p></triangles>";
    WriteFile(folder.pathOf("main.dae"),
              CrtDocument("<library_geometries><geometry id=\"g\"><mesh>" + mesh +
                          "</mesh></geometry></library_geometries>"));
    WriteFile(folder.pathOf("normals.dae"),
              CrtDocument("<library_geometries><geometry id=\"n\"><mesh>" +
                          CrtFloatSource("nrm", {0, 0, 1, 0, 1, 0, 1, 0, 0}, 3) +
                          "</mesh></geometry></library_geometries>"));
    // Cut in the middle of an element: never handed to the DOM.
    WriteFile(folder.pathOf("broken.dae"),
              CrtDocument(CrtFloatSource("uv", {0.5f, 0.5f}, 2)).substr(0, 200));
    CrtScene* scene = CrtDriver::Instance().Load(folder.pathOf("main.dae"));
    ASSERT_NE(scene, nullptr);
    using ColladaDOM141::domGeometry;
    domGeometry* element = nullptr;
    // Searched by id because the lookup spans the documents of the DOM, and normals.dae has a
    // geometry too.
    for (domGeometry* candidate : scene->GetDom()->getDatabase()->typeLookup<domGeometry>())
    {
        if (std::string(candidate->getId()) == "g")
            element = candidate;
    }
    ASSERT_NE(element, nullptr);
    // No visual scene places this geometry, so it is read by a direct call.
    CrtGeometry* geometry = scene->ReadGeometry(element);
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetVertexCount(), 3u);
    // Entry 1 of the normals is (0, 1, 0), so its y is 1. The broken file would have given 0.5 as
    // a texture coordinate; the 0 on the next line shows that none of it was used.
    EXPECT_FLOAT_EQ(geometry->GetNormal(1)[1], 1.0f); // from normals.dae
    EXPECT_FLOAT_EQ(geometry->GetTexCoord(0)[0], 0.0f);
    EXPECT_TRUE(Said("file:" + folder.pathOf("broken.dae") + " is not well-formed XML\n"));
}

TEST_F(CrtTest, ExternalDocumentsAreReadOnlyFromRegularFilesWithinTheirLimit)
{
    support::TempFolder folder;
    WriteFile(folder.pathOf("ext.dae"),
              CrtDocument("<library_geometries>" +
                          CrtTriangleGeometry("tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                          "</library_geometries>"));
    // Nothing any of these hold may be read: a device without end, a pipe without writer
    // (which would block), a folder, and a sparse file past the limit of external documents.
    ASSERT_EQ(::mkfifo(folder.pathOf("pipe.dae").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.pathOf("folder.dae"));
    WriteFile(folder.pathOf("huge.dae"), "");
    // One byte past the limit. Resizing sets the length without writing the content, so the test
    // stays quick.
    std::filesystem::resize_file(folder.pathOf("huge.dae"), CrtDom::kExternalDocumentBytes + 1);
    // /dev/zero is listed twice, first and last, so that the count of one message per file below
    // also covers a second reference to a file already refused.
    const char* refused[] = {"file:///dev/zero#tri", "pipe.dae#tri", "folder.dae#tri",
                             "huge.dae#tri", "file:///dev/zero#tri"};
    std::string instances = "<instance_geometry url=\"ext.dae#tri\"/>";
    for (const char* url : refused)
        instances += "<instance_geometry url=\"" + std::string(url) + "\"/>";
    WriteFile(folder.pathOf("main.dae"),
              CrtDocument(CrtVisualScene("<node id=\"n\">" + instances + "</node>")));

    CrtScene* scene = CrtDriver::Instance().Load(folder.pathOf("main.dae"));
    ASSERT_NE(scene, nullptr);
    // The regular document is still used.
    ASSERT_EQ(scene->m_geometryInstances.size(), 1u);
    EXPECT_EQ(scene->m_geometryInstances[0]->m_geometry->m_id, "tri");
    EXPECT_EQ(scene->m_geometryInstances[0]->m_geometry->GetVertexCount(), 3u);
    // The others are named once each, with the reason, and left out.
    const std::string notRegular = "\": not a regular file, left out\n";
    const std::string expected[] = {
        "cannot read \"/dev/zero" + notRegular,
        "cannot read \"" + folder.pathOf("pipe.dae") + notRegular,
        "cannot read \"" + folder.pathOf("folder.dae") + notRegular,
        "cannot read \"" + folder.pathOf("huge.dae") +
            "\": the external documents of the scene would hold more than 256 MiB, left out\n"};
    // Counted rather than searched for, because a message given twice would be as wrong as a
    // missing one.
    for (const std::string& message : expected)
        EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), message), 1) << message;
}

// Every reference into a document that cannot be read, or that names none on this machine,
// is recorded once, with the file it names and why. A DOM set to read no other document (as
// the fuzz targets' are) leaves out even a document that exists.
TEST_F(CrtTest, ReferencesThatCannotBeFollowedAreRecordedOnce)
{
    support::TempFolder folder;
    WriteFile(folder.pathOf("ext.dae"),
              CrtDocument("<library_geometries>" +
                          CrtTriangleGeometry("tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                          "</library_geometries>"));
    // The two bad files fail at different points: this one is not well-formed, while the next is
    // proper XML with the wrong root element. The records must tell them apart.
    WriteFile(folder.pathOf("broken.dae"), "<COLLADA");
    WriteFile(folder.pathOf("other.dae"), "<other/>");
    const std::string main = folder.pathOf("main.dae");
    const std::string text = CrtDocument(CrtVisualScene(
        "<node id=\"n\"><instance_geometry url=\"ext.dae#tri\"/>"
        "<instance_geometry url=\"missing.dae#g\"/><instance_geometry url=\"missing.dae#g\"/>"
        "<instance_geometry url=\"broken.dae#g\"/><instance_geometry url=\"other.dae#g\"/>"
        "<instance_geometry url=\"file://server/share/a.dae#g\"/>"
        "<instance_node url=\"ftp://127.0.0.1/a.dae#n\"/></node>"));
    const auto records = LeftOutLines;
    // The document is named but the file field is empty, since such a reference leads to no path
    // on this machine.
    const std::string offMachine = " |  | only documents on this machine are read";
    {
        SCOPED_TRACE("followed");
        CrtScene scene;
        ASSERT_TRUE(scene.LoadFromMemory(main, text));
        ASSERT_EQ(scene.m_geometryInstances.size(), 1u);
        EXPECT_EQ(scene.m_geometryInstances[0]->m_geometry->m_id, "tri");
        // Five records for six references that fail, because missing.dae#g is written twice. They
        // come in the order of the placements in the node.
        EXPECT_THAT(
            records(scene),
            ::testing::ElementsAre("missing.dae#g | " + main + " | " +
                                       folder.pathOf("missing.dae") + " | no such file",
                                   "broken.dae#g | " + main + " | " + folder.pathOf("broken.dae") +
                                       " | not a COLLADA file: not well-formed XML",
                                   "other.dae#g | " + main + " | " + folder.pathOf("other.dae") +
                                       " | not a COLLADA file: its root element is <other>",
                                   "file://server/share/a.dae#g | " + main + offMachine,
                                   "ftp://127.0.0.1/a.dae#n | " + main + offMachine));
    }
    {
        SCOPED_TRACE("no other document read");
        auto dom = std::make_unique<CrtDom>();
        // Has to be set before the DOM is moved into the load, because the scene owns it from then
        // on and reads the references during that load.
        dom->m_followsOtherDocuments = false;
        CrtScene scene;
        ASSERT_TRUE(scene.LoadFromMemory(main, text, std::move(dom)));
        EXPECT_TRUE(scene.m_geometryInstances.empty());
        const std::vector<std::string> lines = records(scene);
        // The six are the five records from above and ext.dae, which exists but may not be read
        // now.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "ext.dae#tri | " + main + " | " + folder.pathOf("ext.dae") +
                                " | no other document is read here");
        // Handed on, the DOM still reads none.
        dom = scene.TakeDom();
        ASSERT_NE(dom, nullptr);
        EXPECT_FALSE(dom->m_followsOtherDocuments);
    }
}

// References written with letters outside ASCII or with spaces, in file names and in ids, are
// followed as their percent-encoded form, whatever they place: geometry, a node, a material with
// its effect and image, a controller with its source. One written percent-encoded reads alike.
TEST_F(CrtTest, ReferencesWithLettersOutsideAsciiOrSpacesAreFollowed)
{
    support::TempFolder folder;
    const std::vector<float> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::string part = CrtDocument(
        "<library_geometries>" + CrtTriangleGeometry("g", triangle) +
        CrtTriangleGeometry("g\xc3\xa4", triangle) +
        "</library_geometries><library_nodes><node id=\"n\"><instance_geometry url=\"#g\"/>"
        "</node></library_nodes>");
    // The same content is written under two paths, so that the cases can vary the spelling of the
    // reference alone.
    WriteFile(folder.pathOf("p\xc3\xa4rt.dae"), part);
    std::filesystem::create_directory(folder.pathOf("dir \xc3\xbc"));
    WriteFile(folder.pathOf("dir \xc3\xbc") + "/p\xc3\xa4rt \xc3\xbc.dae", part);
    WriteFile(folder.pathOf("m\xc3\xa4t \xc3\xbc.dae"),
              CrtDocument("<library_materials><material id=\"m\"><instance_effect "
                          "url=\"\xc3\xa9"
                          "ff \xc3\xbc.dae#e\"/></material></library_materials>"));
    // The literal is split after the escape because a hex escape takes in every hex digit that
    // follows, and the two letters "ff" would become part of it.
    WriteFile(folder.pathOf("\xc3\xa9"
                            "ff \xc3\xbc.dae"),
              CrtDocument("<library_images><image id=\"i\"><init_from>t\xc3\xabx \xc3\xbc.png"
                          "</init_from></image></library_images><library_effects><effect "
                          "id=\"e\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse>"
                          "<texture texture=\"i\" texcoord=\"UV\"/></diffuse></lambert>"
                          "</technique></profile_COMMON></effect></library_effects>"));
    // The morph names its base geometry in yet another document and has an empty list of targets,
    // so the base is all there is to follow.
    WriteFile(folder.pathOf("k\xc3\xb6n.dae"),
              CrtDocument("<library_controllers><controller id=\"c\"><morph "
                          "source=\"p\xc3\xa4rt.dae#g\"><source id=\"t\"><IDREF_array "
                          "count=\"0\"/></source><targets><input semantic=\"MORPH_TARGET\" "
                          "source=\"#t\"/></targets></morph></controller></library_controllers>"));
    struct Case
    {
        const char* name;
        std::string placement; // in a node of the main document
        std::size_t geometries;
        std::size_t controllers;
        std::string image; // the file of the bound material's texture; "" for none
    };
    // Each row gives the placement and then the number of geometry instances, the number of
    // controller instances and the image file expected. The material row runs through three more
    // documents: the geometry's, the material's, and the effect's with its image.
    const Case cases[] = {
        {"a name", "<instance_geometry url=\"p\xc3\xa4rt.dae#g\"/>", 1, 0, ""},
        {"a folder and a name with spaces",
         "<instance_geometry url=\"dir \xc3\xbc/p\xc3\xa4rt \xc3\xbc.dae#g\"/>", 1, 0, ""},
        {"percent-encoded as written",
         "<instance_geometry url=\"dir%20%C3%BC/p%C3%A4rt%20%C3%BC.dae#g\"/>", 1, 0, ""},
        {"an id in another document", "<instance_geometry url=\"p\xc3\xa4rt.dae#g\xc3\xa4\"/>", 1,
         0, ""},
        {"an id in the document itself", "<instance_geometry url=\"#h\xc3\xa4\"/>", 1, 0, ""},
        {"a node", "<instance_node url=\"dir \xc3\xbc/p\xc3\xa4rt \xc3\xbc.dae#n\"/>", 1, 0, ""},
        {"a material, its effect and its image",
         "<instance_geometry url=\"p\xc3\xa4rt.dae#g\"><bind_material><technique_common>"
         "<instance_material symbol=\"s\" target=\"m\xc3\xa4t \xc3\xbc.dae#m\"/>"
         "</technique_common></bind_material></instance_geometry>",
         1, 0, folder.pathOf("t\xc3\xabx \xc3\xbc.png")},
        {"a controller and its source", "<instance_controller url=\"k\xc3\xb6n.dae#c\"/>", 0, 1,
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that records and instances of one cannot count for the
        // next.
        CrtScene scene;
        ASSERT_TRUE(scene.LoadFromMemory(
            folder.pathOf("main.dae"),
            CrtDocument("<library_geometries>" + CrtTriangleGeometry("h\xc3\xa4", triangle) +
                        "</library_geometries>" +
                        CrtVisualScene("<node id=\"n\">" + c.placement + "</node>"))));
        // Checked first, because a reference that was not followed is named here with its reason,
        // while the counts below would show only that something is missing.
        EXPECT_THAT(LeftOutLines(scene), ::testing::IsEmpty());
        ASSERT_EQ(scene.m_geometryInstances.size(), c.geometries);
        for (const auto& instance : scene.m_geometryInstances)
            EXPECT_EQ(instance->m_geometry->GetVertexCount(), 3u);
        ASSERT_EQ(scene.m_controllerInstances.size(), c.controllers);
        // The cast holds because the one controller these documents define is a morph.
        for (const auto& instance : scene.m_controllerInstances)
            EXPECT_EQ(static_cast<CrtMorph*>(instance->m_controller)->m_baseGeometry->m_id, "g");
        if (c.image.empty())
            continue;
        ASSERT_EQ(scene.m_geometryInstances[0]->m_materials.size(), 1u);
        const CrtMaterial* material = scene.m_geometryInstances[0]->m_materials[0]->m_material;
        ASSERT_NE(material, nullptr);
        ASSERT_EQ(material->m_effect->m_textureImages.size(), 1u);
        // The file name is a plain path beside the effect's document, with its letters and blanks
        // as written and not percent-encoded. The image need not exist, since only its name is
        // checked.
        EXPECT_EQ(material->m_effect->m_textureImages[0]->m_fileName, c.image);
    }
}

// A reference whose id names nothing, in another document or in its own, or that names an
// element of another kind than the one it places, is recorded once (a target asked for as two
// kinds, once for each) with why, and quoted as written; the DOM still says what it could not
// find, and the rest is read.
TEST_F(CrtTest, ReferencesNamingNothingOrAnotherKindAreRecordedOnce)
{
    support::TempFolder folder;
    const std::vector<float> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::string part = folder.pathOf("p\xc3\xa4rt.dae");
    WriteFile(part, CrtDocument("<library_geometries>" + CrtTriangleGeometry("g", triangle) +
                                "</library_geometries><library_nodes><node id=\"n\"/>"
                                "</library_nodes>"));
    const std::string main = folder.pathOf("main.dae");
    // Eight references fail and seven records are expected: "#nosuch" is placed twice as a
    // geometry and recorded once, while "#n" is asked for as a geometry and as a controller and
    // recorded for each.
    const std::string text = CrtDocument(
        "<library_geometries>" + CrtTriangleGeometry("g", triangle) +
        "</library_geometries><library_nodes><node id=\"n\"/></library_nodes>" +
        CrtVisualScene(
            "<node id=\"user\"><instance_geometry url=\"#g\"><bind_material><technique_common>"
            "<instance_material symbol=\"s\" target=\"#nomaterial\"/></technique_common>"
            "</bind_material></instance_geometry>"
            "<instance_geometry url=\"#nosuch\"/><instance_geometry url=\"#nosuch\"/>"
            "<instance_geometry url=\"p\xc3\xa4rt.dae#nosuch\"/>"
            "<instance_geometry url=\"p\xc3\xa4rt.dae#n\"/><instance_geometry url=\"#n\"/>"
            "<instance_controller url=\"#n\"/><instance_node url=\"p\xc3\xa4rt.dae#g\"/>"
            "</node>"));
    CrtScene scene;
    ASSERT_TRUE(scene.LoadFromMemory(main, text));
    // The first geometry stays although its material cannot be found: a bad material binding does
    // not drop what it is bound to.
    ASSERT_EQ(scene.m_geometryInstances.size(), 1u);
    EXPECT_EQ(scene.m_geometryInstances[0]->m_geometry->GetVertexCount(), 3u);
    // The file field is empty since the document itself was read; the reason names the document
    // that was searched, which for a reference without a file name is its own.
    const std::string nothingInMain =
        " | " + main + " |  | nothing in \"" + main + "\" has the id ";
    EXPECT_THAT(LeftOutLines(scene),
                ::testing::ElementsAre(
                    "#nomaterial" + nothingInMain + "\"nomaterial\"",
                    "#nosuch" + nothingInMain + "\"nosuch\"",
                    "p\xc3\xa4rt.dae#nosuch | " + main + " |  | nothing in \"" + part +
                        "\" has the id \"nosuch\"",
                    "p\xc3\xa4rt.dae#n | " + main + " |  | it names a node, not a geometry",
                    "#n | " + main + " |  | it names a node, not a geometry",
                    "#n | " + main + " |  | it names a node, not a controller",
                    "p\xc3\xa4rt.dae#g | " + main + " |  | it names a geometry, not a node"));
    // The DOM prints the document as a URI, so the second file appears percent-encoded here, while
    // the records above quote the reference as it was written.
    const std::string domLine =
        "daeStandardURIResolver::resolveElement() - Failed to resolve file:";
    EXPECT_TRUE(Said(domLine + main + "#nosuch\n")) << AllMessages();
    EXPECT_TRUE(Said(domLine + folder.pathOf("p%C3%A4rt.dae") + "#nosuch\n")) << AllMessages();
}

// Parts made apart name their nodes alike: each document's node places its own geometry, and
// a node placed twice is still one node copied.
TEST_F(CrtTest, NodesOfTheSameIdInOtherDocumentsAreEachTheirOwn)
{
    support::TempFolder folder;
    for (const char* name : {"a", "b"})
    {
        // The x of the first vertex tells the two geometries apart, 1 for a.dae and 2 for b.dae,
        // since their ids are the same.
        const float x = name[0] == 'a' ? 1.0f : 2.0f;
        WriteFile(folder.pathOf(std::string(name) + ".dae"),
                  CrtDocument("<library_geometries>" +
                              CrtTriangleGeometry("g", {x, 0, 0, 1, 0, 0, 0, 1, 0}) +
                              "</library_geometries><library_nodes><node id=\"n\">"
                              "<instance_geometry url=\"#g\"/></node></library_nodes>"));
    }
    CrtScene scene;
    ASSERT_TRUE(scene.LoadFromMemory(
        folder.pathOf("main.dae"),
        CrtDocument(CrtVisualScene("<node id=\"p\"><instance_node url=\"a.dae#n\"/>"
                                   "<instance_node url=\"b.dae#n\"/>"
                                   "<instance_node url=\"a.dae#n\"/></node>"))));
    // Three placements give two instances in the scene, because the second placement of a.dae#n
    // copies a node already read instead of reading its geometry again.
    ASSERT_EQ(scene.m_geometryInstances.size(), 2u);
    std::vector<float> firstX;
    for (const auto& instance : scene.m_geometryInstances)
        firstX.push_back(instance->m_geometry->GetPosition(0)[0]);
    EXPECT_THAT(firstX, ::testing::ElementsAre(1.0f, 2.0f));
    CrtNode* parent = scene.FindNode("p");
    ASSERT_NE(parent, nullptr);
    // Children stand newest first.
    std::vector<CrtNode*> placed;
    // Inserting at the front turns the newest-first list back into the order of the document, so
    // that placed[0] is the first placement.
    for (CrtNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        placed.insert(placed.begin(), child);
    ASSERT_EQ(placed.size(), 3u);
    const auto placesGeometryAt = [](const CrtNode* node, float x)
    {
        // Exact comparison is fine because 1 and 2 have exact float forms.
        return node->m_geometryInstances.size() == 1 &&
               node->m_geometryInstances[0]->m_geometry->GetPosition(0)[0] == x;
    };
    // IsOwner tells the node that was read from its copy. The node of b.dae must be an owner too:
    // were nodes known by id alone, it would be a copy of a.dae's and show the x of 1.
    EXPECT_TRUE(placed[0]->IsOwner() && placesGeometryAt(placed[0], 1.0f));
    EXPECT_TRUE(placed[1]->IsOwner() && placesGeometryAt(placed[1], 2.0f));
    // a's node again: a copy of the first.
    EXPECT_TRUE(!placed[2]->IsOwner() && placesGeometryAt(placed[2], 1.0f));
}

// The DOM reads ".raw" files as an accessor's binary data; a geometry in a document that
// happens to be named so is followed as in any other document.
TEST_F(CrtTest, AGeometryInADocumentNamedRawIsFollowed)
{
    support::TempFolder folder;
    WriteFile(folder.pathOf("part.raw"),
              CrtDocument("<library_geometries>" +
                          CrtTriangleGeometry("g", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                          "</library_geometries>"));
    CrtScene scene;
    ASSERT_TRUE(scene.LoadFromMemory(
        folder.pathOf("main.dae"),
        CrtDocument(CrtVisualScene("<node id=\"n\"><instance_geometry url=\"part.raw#g\"/>"
                                   "<instance_geometry url=\"part.raw#nosuch\"/></node>"))));
    ASSERT_EQ(scene.m_geometryInstances.size(), 1u);
    EXPECT_EQ(scene.m_geometryInstances[0]->m_geometry->GetVertexCount(), 3u);
    // Exactly one record, the one for the missing id, so the good reference into the same file
    // left none.
    EXPECT_THAT(LeftOutLines(scene), ::testing::ElementsAre(::testing::HasSubstr("#nosuch")));
}

TEST_F(CrtTest, ADomServesAnotherLoadOnceTaken)
{
    auto first = CrtLoadText(CrtDocument("<library_geometries>" +
                                         CrtTriangleGeometry("a", {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                         "</library_geometries>"));
    ASSERT_TRUE(first);
    // Taking the DOM empties it and leaves the scene without one, which the next lines check. The
    // scene itself lives on but can no longer look anything up in its documents.
    std::unique_ptr<CrtDom> dom = first->TakeDom();
    ASSERT_NE(dom, nullptr);
    EXPECT_EQ(first->GetDom(), nullptr);
    EXPECT_EQ(dom->getDocCount(), 0);
    // The same name again: nothing of the first document is left to find.
    CrtScene second;
    ASSERT_TRUE(second.LoadFromMemory(
        "case.dae",
        CrtDocument("<library_geometries>" + CrtTriangleGeometry("b", {0, 0, 0, 0, 1, 0, 0, 0, 1}) +
                    "</library_geometries>"),
        std::move(dom)));
    const std::vector<CrtGeometry*> geometries = CrtReadAllGeometries(second);
    // One geometry, and not "a": had the first document stayed in the DOM, its geometry would be
    // listed as well.
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_EQ(geometries[0]->m_id, "b");
    // A failed load keeps it too.
    dom = second.TakeDom();
    CrtScene third;
    // The text is cut short, so the load fails after the DOM was handed over. The scene still
    // holds the DOM, and a caller can take it back and go on using it.
    EXPECT_FALSE(third.LoadFromMemory("case.dae", "<COLLADA", std::move(dom)));
    EXPECT_NE(third.TakeDom(), nullptr);
}
