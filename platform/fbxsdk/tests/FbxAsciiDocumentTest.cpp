// ASCII syntax, and the document model above both encodings: 6.1 names as identities,
// templates, connections in file order, parents, attributes, takes, versions and passwords.
#include "platform/fbxsdk/FbxAsciiParser.h"
#include "platform/fbxsdk/FbxDocument.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{

using fbxtest::LoadedScene;

// Parses straight from memory, so no temporary file is needed. A FormatError thrown by ParseAscii
// passes through to the caller, which the broken-syntax test relies on. The explicit size means
// the parser gets the bytes without the string's terminating zero.
fbxsdk::File ParseText(const std::string& text)
{
    fbxsdk::File file;
    fbxsdk::ParseAscii(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), file);
    return file;
}

// One record per lexical rule; the expected result of each stands in CheckLexical, so the two must
// be changed together. The C++ escapes are already resolved when the parser sees the text:
// "c:\\path" reaches it with a single backslash.
const char* const kLexical = "; FBX 7.3.0 project file\n"
                             "FBXHeaderExtension:  {   ; a comment after a brace\n"
                             "\tFBXVersion: 7400\n"
                             "}\n"
                             "Lexical: {\n"
                             "\tNumbers: 1, -2, 3.5, 9e-008, 1.5E+003, 46186158000\n"
                             "\tSpecials: 1.#INF, -1.#IND, -INF, -nan\n"
                             "\tText: \"a &quot;b&quot; c:\\path\", \"x&cr;&lf;y\"\n"
                             "\tLetters: T, Y\n"
                             "\tEmpty: \n"
                             "\tLeading: , \"base64\"\n"
                             "\tSplit: 1,2,\n"
                             "\t  3 ; a comment inside a value list\n"
                             "\t  ,4\n"
                             "\tOdd-Name(1): 5\n"
                             "\t\"Quoted\": 6\n"
                             "\tPolygonVertexIndex: *3 {\n\t\ta: 0,1,-3\n\t}\n"
                             "\tKeyTime: *2 {\n\t\ta: 0,46186158000\n\t}\n"
                             "\tVertices: *2 {\n\t\ta: 1,2.5\n\t}\n"
                             "\tNone: *0 {\n\t\ta: \n\t}\n"
                             "}\n";

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this function, so
// the calling test still goes on to its next step.
void CheckLexical(const fbxsdk::File& file)
{
    EXPECT_FALSE(file.binary);
    EXPECT_EQ(file.version, 7400); // FBXVersion wins over the comment
    const fbxsdk::Record* lexical = file.root.Find("Lexical");
    ASSERT_NE(lexical, nullptr);

    const auto& numbers = lexical->Find("Numbers")->values;
    ASSERT_EQ(numbers.size(), 6u);
    // Scalars carry an upper-case type letter picked from how they are written: whole numbers are
    // 'I', those beyond 32 bits such as 46186158000 are 'L', and a decimal point makes a 'D'.
    EXPECT_EQ(numbers[0].type, 'I');
    EXPECT_EQ(numbers[1].integer, -2);
    EXPECT_EQ(numbers[2].type, 'D');
    EXPECT_EQ(numbers[2].real, 3.5);
    // Exact comparison is intended: the three-digit exponents 9e-008 and 1.5E+003 must give the
    // same double as the literals here.
    EXPECT_EQ(numbers[3].real, 9e-8);
    EXPECT_EQ(numbers[4].real, 1500.0);
    EXPECT_EQ(numbers[5].type, 'L');
    EXPECT_EQ(numbers[5].integer, 46186158000LL);

    const auto& specials = lexical->Find("Specials")->values;
    ASSERT_EQ(specials.size(), 4u);
    // The "1.#INF" and "-1.#IND" spellings are what older Microsoft C runtimes print for infinity
    // and NaN. NaN is unequal even to itself, so it needs isnan rather than EXPECT_EQ, while the
    // infinities are also checked for their sign.
    EXPECT_TRUE(std::isinf(specials[0].real) && specials[0].real > 0);
    EXPECT_TRUE(std::isnan(specials[1].real));
    EXPECT_TRUE(std::isinf(specials[2].real) && specials[2].real < 0);
    EXPECT_TRUE(std::isnan(specials[3].real));

    const auto& text = lexical->Find("Text")->values;
    ASSERT_EQ(text.size(), 2u);
    // Only the entity turns into a quote; the backslash is an ordinary character and does not
    // escape the 'p' after it.
    EXPECT_EQ(text[0].text, "a \"b\" c:\\path");
    EXPECT_EQ(text[1].text, "x\r\ny");

    const auto& letters = lexical->Find("Letters")->values;
    ASSERT_EQ(letters.size(), 2u);
    // A bare letter is neither a string nor a number: it becomes type 'C' with its character code
    // in the integer field.
    EXPECT_EQ(letters[0].type, 'C');
    EXPECT_EQ(letters[0].integer, 'T');
    EXPECT_EQ(letters[1].integer, 'Y');

    // A record with nothing after its colon has no values at all, and it must not swallow the
    // "Leading" record on the next line.
    EXPECT_TRUE(lexical->Find("Empty")->values.empty());
    EXPECT_EQ(lexical->Find("Leading")->GetString(), "base64");
    // The list runs over three lines: a trailing comma carries it past the first line end, and a
    // comma opening the third line carries it past the second, with a comment in between.
    EXPECT_EQ(lexical->Find("Split")->GetInts(), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // Where whole numbers are needed, a real between two is refused, naming its record.
    try
    {
        // Values 1 and -2 convert, then 3.5 stops the call, so the message names 3.5 and not the
        // later 9e-008. ADD_FAILURE is reached only if nothing was thrown.
        lexical->Find("Numbers")->GetInts();
        ADD_FAILURE() << "3.5 read as a whole number";
    }
    catch (const fbxsdk::FormatError& error)
    {
        EXPECT_NE(std::string(error.what()).find("\"Numbers\" holds 3.5 where"), std::string::npos)
            << error.what();
    }
    // Record names may hold '-' and parentheses, and a quoted name is stored without its quotes.
    EXPECT_EQ(lexical->Find("Odd-Name(1)")->GetInt(), 5);
    EXPECT_EQ(lexical->Find("Quoted")->GetInt(), 6);

    // A "*N { a: ... }" block is one value holding the whole array, not N values. Its type letter
    // is lower case and covers all elements: 'l' although the first key time is 0, 'd' although
    // the first vertex number is a whole 1.
    const fbxsdk::Value& indices = lexical->Find("PolygonVertexIndex")->values.at(0);
    EXPECT_EQ(indices.type, 'i');
    EXPECT_EQ(indices.Ints(), (std::vector<std::int64_t>{0, 1, -3}));
    const fbxsdk::Value& times = lexical->Find("KeyTime")->values.at(0);
    EXPECT_EQ(times.type, 'l');
    EXPECT_EQ(times.Ints(), (std::vector<std::int64_t>{0, 46186158000LL}));
    const fbxsdk::Value& vertices = lexical->Find("Vertices")->values.at(0);
    EXPECT_EQ(vertices.type, 'd');
    EXPECT_EQ(vertices.Reals(), (std::vector<double>{1.0, 2.5}));
    // Unlike "Empty", an array of length zero still leaves one value behind, which at(0) needs to
    // find.
    EXPECT_EQ(lexical->Find("None")->values.at(0).ArraySize(), 0u);
}

TEST(FbxAsciiTest, LexicalRules)
{
    CheckLexical(ParseText(kLexical));
    // Line ends carry no meaning: CR LF and tabs read the same.
    std::string crlf;
    // The temporary string stays alive for the whole loop because the range binds to it directly.
    for (char c : std::string(kLexical))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    CheckLexical(ParseText(crlf));
}

TEST(FbxAsciiTest, BrokenSyntaxIsReportedWithItsOffset)
{
    // Offsets are byte positions counted from 0 and point at the start of the offending token, not
    // at where the parser noticed the trouble. A wrong array count is reported at its '*', an
    // unclosed string at its opening quote, and 1.2.3 at its first digit. A block left open has no
    // such token, so its offset is the text length, 11.
    const struct
    {
        const char* text;
        std::uint64_t offset;
    } cases[] = {
        {"A: *3 {\n a: 1,2\n}\n", 3},
        {"A: \"open\n", 3},
        {"A: {\n B: 1\n", 11},
        {"A: 1.2.3\n", 3},
        {"A: 1 @\n", 5},
        {"1: 2\n", 0},
        {"A: *2 { a: 1, x }\n", 14},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            ParseText(c.text);
            ADD_FAILURE() << "accepted";
        }
        catch (const fbxsdk::FormatError& error)
        {
            EXPECT_EQ(error.GetOffset(), c.offset) << error.what();
        }
    }
}

TEST(FbxAsciiTest, VersionFromCommentOrHeader)
{
    // The comment's version is major * 1000 + minor * 100, so 6.1.0 gives 6100. FBXVersion
    // overrides it when both are present, and 0 means that no version was found. The "# not FBX"
    // case shows that the answer for foreign text is 0 rather than an exception.
    const struct
    {
        const char* text;
        int version;
    } cases[] = {
        {"; FBX 6.1.0 project file\nA: 1\n", 6100},
        {"; FBX 8.0.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7500\n}\n", 7500},
        {"FBXHeaderExtension: {\n FBXVersion: 7300\n}\n", 7300},
        {"# not FBX at all\n", 0},
        {"; just a comment\nA: 1\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fbxsdk::GetAsciiVersion(reinterpret_cast<const std::uint8_t*>(c.text),
                                          std::strlen(c.text)),
                  c.version)
            << c.text;
}

TEST(FbxDocumentTest, HandWritten61SceneSplitsModelsAndConvertsYUp)
{
    LoadedScene loaded(fbxtest::DataPath("hand/scene61.fbx"));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(*loaded.scene->GetCurrentTakeName(), "Take 001");
    KFbxNode* root = loaded.scene->GetRootNode();
    // Fatal on purpose: the GetChild calls below need both children to exist.
    ASSERT_EQ(root->GetChildCount(), 2);
    KFbxNode* group = root->GetChild(0);
    KFbxNode* camera = root->GetChild(1);
    EXPECT_STREQ(group->GetName(), "Group");
    EXPECT_STREQ(camera->GetName(), "Cam");
    ASSERT_EQ(group->GetChildCount(), 1);
    KFbxNode* box = group->GetChild(0);
    EXPECT_STREQ(box->GetName(), "Box");
    EXPECT_EQ(group->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eNULL);
    EXPECT_EQ(camera->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eCAMERA);
    // The 6.1 model holds its mesh: the attribute reads from the model's own record.
    ASSERT_EQ(box->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eMESH);
    // The cast is valid only because the fatal type check above has already passed.
    const auto* mesh = static_cast<const KFbxMesh*>(box->GetNodeAttribute());
    ASSERT_NE(mesh->GetDataRecord(), nullptr);
    // Nine reals are three points of x, y and z.
    EXPECT_EQ(mesh->GetDataRecord()->Find("Vertices")->GetReals().size(), 9u);

    // The conversion changes the scene in place, and the position below is expected in the new
    // axes. It maps (x, y, z) to (x, -z, y), so the summed (1, 7, 3) becomes (1, -3, 7).
    loaded.ConvertToZUp();
    // (0, 5, 0) + (1, 2, 3) in Y-up axes is (1, -3, 7) in Z-up axes.
    const KFbxVector4 t = box->GetGlobalFromCurrentTake(KTime(0)).GetT();
    EXPECT_NEAR(t[0], 1.0, 1e-12);
    EXPECT_NEAR(t[1], -3.0, 1e-12);
    EXPECT_NEAR(t[2], 7.0, 1e-12);
}

// Wraps the pieces in a minimal 7.4 file. The caller passes complete records ending in a newline,
// since the closing braces are appended directly. The extra text holds top-level sections and
// lands ahead of Objects.
std::string Scene74(const std::string& objects, const std::string& connections,
                    const std::string& extra = "")
{
    return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n" + extra +
           "Objects: {\n" + objects + "}\nConnections: {\n" + connections + "}\n";
}

// The connections refer to the numeric id, so the name matters only for looking the node up
// afterwards.
std::string NullModel(int id, const std::string& name)
{
    return " Model: " + std::to_string(id) + ", \"Model::" + name + "\", \"Null\" {\n }\n";
}

// Lists direct children in their stored order, so one comparison checks membership, count and
// order together.
std::vector<std::string> ChildNames(KFbxNode* node)
{
    std::vector<std::string> names;
    for (int i = 0; i < node->GetChildCount(); ++i)
        names.push_back(node->GetChild(i)->GetName());
    return names;
}

TEST(FbxDocumentTest, ParentsInFileOrderFirstWinsCyclesBrokenOrphansKept)
{
    const std::string objects = NullModel(1, "A") + NullModel(2, "B") + NullModel(3, "C") +
                                NullModel(4, "D") + NullModel(5, "E") + NullModel(6, "F") +
                                NullModel(1, "Duplicate");
    // C before A under the root; B under A, then again under C (ignored); D and E form a
    // cycle (E's link, made last, is dropped: E goes to the root); F has no parent; links to
    // unknown ids and links of unknown kinds are ignored.
    const std::string connections =
        " C: \"OO\",3,0\n C: \"OO\",1,0\n C: \"OO\",2,1\n C: \"OO\",2,3\n"
        " C: \"OO\",4,5\n C: \"OO\",5,4\n C: \"OO\",6,99\n C: \"XX\",6,1\n";
    LoadedScene loaded(fbxtest::WriteTempFile("parents.fbx", Scene74(objects, connections)));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    KFbxNode* root = loaded.scene->GetRootNode();
    // Link order decides, not declaration order: C comes before A although A is declared first. E
    // and F have no usable parent link and come after the linked children.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"C", "A", "E", "F"}));
    EXPECT_EQ(ChildNames(loaded.FindNode("A")), std::vector<std::string>{"B"});
    EXPECT_TRUE(ChildNames(loaded.FindNode("C")).empty());
    EXPECT_EQ(ChildNames(loaded.FindNode("E")), std::vector<std::string>{"D"});
    // The second object with id 1 is ignored, so links to id 1 still reach A.
    EXPECT_EQ(loaded.FindNode("Duplicate"), nullptr);
}

TEST(FbxDocumentTest, AttributesTemplatesAndTakes)
{
    // Supplies values that the models leave out, a translation of 4,5,6 and attribute index 1,
    // along with two rival take names. Both named stacks exist in the objects, so the result shows
    // precedence and not a fallback.
    const std::string definitions =
        "Definitions: {\n ObjectType: \"Model\" {\n  PropertyTemplate: \"FbxNode\" {\n   "
        "Properties70: {\n"
        "    P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",4,5,6\n"
        "    P: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",1\n   }\n  }\n }\n}\n"
        "Documents: {\n Document: 9, \"\", \"Scene\" {\n  Properties70: {\n"
        "   P: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"Second\"\n  }\n }\n}\n"
        "Takes: {\n Current: \"First\"\n}\n";
    const std::string objects =
        " Model: 1, \"Model::Two\", \"Null\" {\n  Properties70: {\n"
        "   P: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n  }\n }\n"
        " Model: 2, \"Model::Picks\", \"Null\" {\n }\n"
        " Model: 3, \"Model::Bare\", \"\" {\n }\n"
        " Model: 4, \"Model::Limb\", \"LimbNode\" {\n }\n"
        " NodeAttribute: 10, \"NodeAttribute::\", \"Light\" {\n }\n"
        " Geometry: 11, \"Geometry::\", \"Mesh\" {\n }\n"
        " Geometry: 12, \"Geometry::\", \"Nurb\" {\n }\n"
        " Model: 5, \"Model::Legacy\", \"Mesh\" {\n }\n"
        " AnimationStack: 20, \"AnimStack::First\", \"\" {\n }\n"
        " AnimationStack: 21, \"AnimStack::Second\", \"\" {\n }\n";
    // Attribute indices count in link order: object 10, the light, is index 0 and object 11, the
    // mesh, is index 1, for both model 1 and model 2. Model 5 has only the Nurb geometry; its own
    // "Mesh" subtype must not take over, because an attribute object is connected.
    const std::string connections =
        " C: \"OO\",1,0\n C: \"OO\",2,0\n C: \"OO\",3,0\n C: \"OO\",4,0\n"
        " C: \"OO\",5,0\n C: \"OO\",10,1\n C: \"OO\",11,1\n C: \"OO\",10,2\n"
        " C: \"OO\",11,2\n C: \"OO\",12,5\n";
    LoadedScene loaded(
        fbxtest::WriteTempFile("attributes.fbx", Scene74(objects, connections, definitions)));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The active stack wins over Takes/Current.
    EXPECT_EQ(*loaded.scene->GetCurrentTakeName(), "Second");
    // Own DefaultAttributeIndex 0 picks the light; the template's 1 picks the mesh, which
    // both models share.
    EXPECT_EQ(loaded.FindNode("Two")->GetNodeAttribute()->GetAttributeType(),
              KFbxNodeAttribute::eLIGHT);
    KFbxNodeAttribute* shared = loaded.FindNode("Picks")->GetNodeAttribute();
    EXPECT_EQ(shared->GetAttributeType(), KFbxNodeAttribute::eMESH);
    // A model without attribute object: none for an empty subtype, the named kind otherwise.
    EXPECT_EQ(loaded.FindNode("Bare")->GetNodeAttribute(), nullptr);
    EXPECT_EQ(loaded.FindNode("Limb")->GetNodeAttribute()->GetAttributeType(),
              KFbxNodeAttribute::eSKELETON);
    // Legacy NURBS geometry is not read.
    EXPECT_EQ(loaded.FindNode("Legacy")->GetNodeAttribute()->GetAttributeType(),
              KFbxNodeAttribute::eUNIDENTIFIED);
    // Template values stand in for properties a model leaves out.
    const KFbxVector4 t = loaded.FindNode("Bare")->GetLocalTFromCurrentTake(KTime(0));
    EXPECT_EQ(t[0], 4.0);
    EXPECT_EQ(t[2], 6.0);
}

TEST(FbxDocumentTest, InitializeAcceptsFbxOfReadVersionsOnly)
{
    const struct
    {
        const char* title;
        // A std::string, not a char pointer, because the binary header contains zero bytes and
        // needs its explicit length of 27. Its version is stored low byte first: A8 16 is 0x16A8,
        // which is 5800.
        std::string content;
        bool initialized;
        int error;
    } cases[] = {
        {"7.4 ASCII", "; FBX 7.4.0 project file\nA: 1\n", true, KFbxImporter::eNO_ERROR},
        {"6.1 ASCII", "; FBX 6.1.0 project file\nA: 1\n", true, KFbxImporter::eNO_ERROR},
        {"8.0 ASCII", "; FBX 8.0.0 project file\nA: 1\n", false,
         KFbxImporter::eFILE_VERSION_NOT_SUPPORTED},
        {"6.0 ASCII", "; FBX 6.0.0 project file\nA: 1\n", false,
         KFbxImporter::eFILE_VERSION_NOT_SUPPORTED},
        {"binary 5800", std::string("Kaydara FBX Binary  \0\x1A\0\xA8\x16\0\0", 27), false,
         KFbxImporter::eFILE_VERSION_NOT_SUPPORTED},
        {"OBJ text", "v 0 0 0\n", false, KFbxImporter::eINVALID_FILE_FORMAT},
        {"empty", "", false, KFbxImporter::eINVALID_FILE_FORMAT},
    };
    // Gives each case its own file name, so that no case reads what an earlier one wrote.
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const std::string path =
            fbxtest::WriteTempFile("init" + std::to_string(index++) + ".fbx", c.content);
        // A new manager and importer per case keep an earlier error from showing up in the next
        // check.
        auto manager = KFbxSdkManager::Create();
        KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
        EXPECT_EQ(importer->Initialize(path.c_str()), c.initialized);
        EXPECT_EQ(importer->GetLastErrorID(), c.error);
        int format = -1;
        // Detection answers whether the file is FBX, not whether it can be read: versions 8.0, 6.0
        // and 5800 are detected even though Initialize refuses them.
        EXPECT_EQ(manager->GetIOPluginRegistry()->DetectFileFormat(path.c_str(), format),
                  c.error != KFbxImporter::eINVALID_FILE_FORMAT);
    }
    auto manager = KFbxSdkManager::Create();
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    // A file that cannot be opened must be told apart from one with foreign content, so it has its
    // own error. The test counts on no missing.fbx lying in the temporary directory.
    EXPECT_FALSE(importer->Initialize((testing::TempDir() + "missing.fbx").c_str()));
    EXPECT_EQ(importer->GetLastErrorID(), KFbxImporter::eFILE_NOT_OPENED);
}

TEST(FbxDocumentTest, PasswordProtectedFileIsWrongPasswordError)
{
    // The text is otherwise plain and complete, with a model linked to the scene. The only
    // obstacle is the PasswordProtection flag in the Summary section at the end.
    const std::string text =
        "; FBX 6.1.0 project file\nFBXHeaderExtension: {\n FBXVersion: 6100\n}\n"
        "Objects: {\n Model: \"Model::A\", \"Null\" {\n }\n}\n"
        "Connections: {\n Connect: \"OO\", \"Model::A\", \"Model::Scene\"\n}\n"
        "Summary: {\n Version: 100\n PasswordProtection: 1\n}\n";
    LoadedScene loaded(fbxtest::WriteTempFile("password.fbx", text));
    // The version is acceptable, so initialization succeeds and the refusal comes later, while
    // loading. The scene must then stay empty, even though Model::A could have been read.
    EXPECT_TRUE(loaded.initialized);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.errorId, KFbxImporter::ePASSWORD_ERROR);
    EXPECT_EQ(loaded.scene->GetRootNode()->GetChildCount(), 0);
}

TEST(FbxDocumentTest, TruncatedOrCorruptedTextGivesAnEmptySceneOrAWholeOne)
{
    // Binary mode keeps the line ends as stored, so that cut positions match the real bytes of the
    // file.
    std::ifstream in(fbxtest::DataPath("hand/scene61.fbx"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // Without this guard a missing or nearly empty data file would leave the loops below with
    // little or nothing to test.
    ASSERT_GT(whole.size(), 500u);
    int failed = 0;
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.end());
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        // A cut inside the version number may leave a version the layer does not read.
        LoadedScene loaded(std::vector<std::uint8_t>(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
        // Cuts refused at initialization are skipped here, and a cut that still loads is accepted
        // as it is. What is ruled out is a failed load that leaves some nodes in the scene.
        if (loaded.initialized && !loaded.ok)
        {
            ++failed;
            EXPECT_EQ(loaded.scene->GetRootNode()->GetChildCount(), 0) << "cut at " << size;
        }
    }
    // Shows that some cuts did get past initialization and then failed; otherwise the emptiness
    // check above would never have run.
    EXPECT_GT(failed, 0);
    // Tries four replacements at every byte: a block opening, a string quote, an array mark and a
    // zero byte. That is four loads per byte, over 2000 for a file of more than 500 bytes, so a
    // larger data file slows the test in proportion.
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (char replacement : {'{', '"', '*', '\0'})
        {
            // A fresh copy each time, so that changes do not pile up and the input differs from
            // the whole file in one byte at most.
            std::vector<std::uint8_t> changed = bytes;
            changed[at] = static_cast<std::uint8_t>(replacement);
            LoadedScene loaded(changed);
            // Initialization is not looked at here: whichever stage refuses the file, the scene
            // must have no nodes. A change that still loads passes without a look at its content.
            if (!loaded.ok)
            {
                EXPECT_EQ(loaded.scene->GetRootNode()->GetChildCount(), 0) << "flip at " << at;
            }
        }
}

} // namespace
