// 3D text: the depth rule, character names, the text rebuilt from the characters, shared
// infos with their default-document rule, copies and relinks, and the archive forms of
// fonts, infos, strings and characters with their version gates, value by value.
#include "core/QuorinChar3D.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinFont.h"
#include "core/QuorinString3D.h"
#include "core/QuorinString3DInfo.h"
#include "core/tests/support/ArchiveFailures.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

using quorin::test::MemoryArchive;
using Value = MemoryArchive::Value;

// Property indices of a string: "Name", "String", then the info's.
constexpr int kStringProperty = 1;
// Entry 1 of the info's own list is the depth. A string puts its two entries in front of the
// info's, so here it is 1 + 2 = 3. A string without an info has just two entries and nothing at
// this index.
constexpr int kDepthProperty = 3;

// Fixture with helpers to build a string out of characters, to read its text back through the
// property list, and to choose the archive version that later reads assume.
class Text3DTest : public quorin::test::CoreDocumentTest
{
protected:
    void SetUp() override
    {
        // The base class must run first, since the next line reads the UUID of the document it
        // provides.
        CoreDocumentTest::SetUp();
        uuid = document->GetUUID().ToString().GetStdWString();
    }

    void TearDown() override
    {
        // The version scope ends here, before the base teardown, so a version chosen by one test
        // does not reach into the next.
        readVersion.reset();
        CoreDocumentTest::TearDown();
    }

    // The version read from here to the next call or the end of the test.
    void SetReadVersion(int version)
    {
        // The old scope ends before the new one is made, so two version scopes never overlap.
        readVersion.reset();
        readVersion.emplace(version);
    }

    // A character of the string at the index, as a child of parent (the string when null).
    CQuorinChar3D* AddChar(CQuorinString3D* string, wchar_t character, int index,
                           CQuorinSceneNode* parent = nullptr)
    {
        // The character is made in the string's own document. Belonging to a string (SetString)
        // and standing below a node (SetParent) are separate links, so a test can place a
        // character under one string while it belongs to another.
        CQuorinChar3D* node = CQuorinChar3D::Create(string->GetOwnerDocument());
        node->SetChar(character);
        node->SetCharIndex(index);
        node->SetString(string);
        CQuorinSceneNode::SetParent(node, parent ? parent : string);
        return node;
    }

    // Fetches the text through the property list with the last argument false, which makes the
    // string rebuild it from its characters. GetString, by contrast, gives the value stored last,
    // so the two can differ.
    static CQuorinString ReadText(CQuorinString3D* string)
    {
        // Starts with a kind that is wrong for this entry, so the check below passes only if the
        // call really fills it in.
        EQuorinDataMemberKind kind = EQuorinDataMemberKind::Double;
        CQuorinString name;
        auto* text = static_cast<CQuorinString*>(
            string->GetDataMemberAt(kStringProperty, &kind, &name, false));
        EXPECT_EQ(kind, EQuorinDataMemberKind::String);
        EXPECT_EQ(name, CQuorinString(L"String"));
        // A null entry becomes a text no test expects, so the comparison fails with a readable
        // message instead of a null dereference.
        return text ? *text : CQuorinString(L"<none>");
    }

    // Document UUID as text, the form in which IDs appear among the archived values; the expected
    // lists are built with it.
    std::wstring uuid;
    std::optional<CQuorinReadArchiveVersionScope> readVersion;
};

// Checks that a depth of zero or below is replaced both by the setter and by the property list.
TEST_F(Text3DTest, DepthStaysPositive)
{
    CQuorinString3DInfo* info = CQuorinString3DInfo::Create(document);
    EXPECT_EQ(info->GetDepth(), 0.2);
    // 0.01 replaces values that are not positive; it is not a lower limit. That is why 0.005,
    // though smaller than 0.01, is kept as given.
    const std::pair<double, double> cases[] = {{0, 0.01}, {-1, 0.01}, {0.005, 0.005}, {3, 3}};
    for (auto [given, stored] : cases)
    {
        info->SetDepth(given);
        EXPECT_EQ(info->GetDepth(), stored) << given;
    }
    // Through the property list the rule applies when the value is applied.
    auto* depth = static_cast<double*>(info->GetDataMemberAt(1, nullptr, nullptr, false));
    // The pointer leads to the depth itself, so the write below goes past the setter and its rule.
    ASSERT_NE(depth, nullptr);
    *depth = -2;
    // Passing true applies the value just written: -2 is now turned into 0.01.
    info->GetDataMemberAt(1, nullptr, nullptr, true);
    EXPECT_EQ(info->GetDepth(), 0.01);
}

// Checks how a display name is derived from a text. A single character gets a descriptive name,
// while a longer text is used as it is, even when it consists of line breaks.
TEST_F(Text3DTest, CharacterNames)
{
    // With keepText a letter stays plain, so "a" gives "a" and not "Letter 'a'", but a space is
    // still named "Space".
    const struct
    {
        const wchar_t* text;
        bool keepText;
        const wchar_t* name;
    } cases[] = {
        {L"\n", false, L"New Line"}, {L"\r", false, L"New Line"},  {L" ", false, L"Space"},
        {L"\t", false, L"Tap"},      {L"a", false, L"Letter 'a'"}, {L"ab", false, L"ab"},
        {L"a", true, L"a"},          {L" ", true, L"Space"},       {L"", false, L""},
        {L"\n\n", false, L"\n\n"},
    };
    // One node serves for the whole table. The empty text comes right after "Space", so that case
    // also shows that an empty text overwrites the earlier name.
    CQuorinChar3D* node = CQuorinChar3D::Create(document);
    for (const auto& c : cases)
    {
        // PrintToString escapes line breaks and tabs, so a failing case can be told apart in the
        // test output.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)) + (c.keepText ? " kept" : ""));
        CQuorinChar3D::SetCharName(node, CQuorinString(c.text), c.keepText);
        EXPECT_EQ(node->GetName(), CQuorinString(c.name));
    }
}

// Checks which characters count towards the text and in which order they are put together.
TEST_F(Text3DTest, TheTextComesFromTheStringsOwnLiveCharacters)
{
    CQuorinString3D* string = CQuorinString3D::Create(document);
    CQuorinString3D* other = CQuorinString3D::Create(document);
    // The characters are added in the order 2, 0, 1, so reading "abc" proves that the index sets
    // the order and not the position among the children.
    AddChar(string, L'c', 2);
    AddChar(string, L'a', 0);
    AddChar(string, L'b', 1);
    // A deleted character stays out of the text although it still has index 3 and points to this
    // string.
    AddChar(string, L'x', 3)->SetDeleted(true);
    AddChar(other, L'y', 4, string); // a child of this string that belongs to another
    EXPECT_EQ(ReadText(string), CQuorinString(L"abc"));

    // The map starts with an entry at index 9 that no character has. Its absence afterwards shows
    // that CollectChars empties the map before filling it.
    std::map<int, wchar_t> chars{{9, L'z'}};
    string->CollectChars(chars);
    EXPECT_EQ(chars, (std::map<int, wchar_t>{{0, L'a'}, {1, L'b'}, {2, L'c'}}));
    // A later child with an index already met replaces the earlier one.
    AddChar(string, L'B', 1);
    // Index 1 now has both 'b' and 'B', and the one added last wins, so the text keeps its length
    // of three.
    EXPECT_EQ(ReadText(string), CQuorinString(L"aBc"));

    // A value applied through the property is stored as it is; reading rebuilds it.
    auto* text = static_cast<CQuorinString*>(
        string->GetDataMemberAt(kStringProperty, nullptr, nullptr, false));
    *text = CQuorinString(L"zz");
    // Applying stores "zz" without touching the characters, so GetString returns it until the next
    // fetch builds "aBc" again.
    string->GetDataMemberAt(kStringProperty, nullptr, nullptr, true);
    EXPECT_EQ(string->GetString(), CQuorinString(L"zz"));
    EXPECT_EQ(ReadText(string), CQuorinString(L"aBc"));
}

// Follows one info through its life with several strings: sharing, replacing, removing, and the
// copy made for an info of the default document. SetInfo has to keep two sides in step, the
// string's link and the info's user list.
TEST_F(Text3DTest, StringsShareTheirInfo)
{
    CQuorinString3DInfo* info = CQuorinString3DInfo::Create(document);
    CQuorinString3D* first = CQuorinString3D::Create(document);
    CQuorinString3D* second = CQuorinString3D::Create(document);
    CQuorinString3D::SetInfo(info, first);
    CQuorinString3D::SetInfo(info, second);
    EXPECT_EQ(first->GetInfo(), info);
    // SetInfo enters the string in the info's user list, so two calls for two strings give two
    // users.
    EXPECT_EQ(info->GetUsers().GetCount(), 2u);
    EXPECT_FALSE(first->GetInfoID().IsOwnerDeleted());

    // "Name", "String", "Font", "Depth", "Left Justified".
    EXPECT_EQ(first->GetDataMembersCount(), 5);
    // The first two entries are the string's own and the other three come from its info, in the
    // info's order.
    const std::pair<int, const wchar_t*> names[] = {
        {0, L"Name"}, {1, L"String"}, {2, L"Font"}, {3, L"Depth"}, {4, L"Left Justified"}};
    for (auto [index, expected] : names)
    {
        CQuorinString name;
        EXPECT_NE(first->GetDataMemberAt(index, nullptr, &name, false), nullptr);
        EXPECT_EQ(name, CQuorinString(expected));
    }
    // Index 5 is one past the last entry and gives null, so callers can detect the end.
    EXPECT_EQ(first->GetDataMemberAt(5, nullptr, nullptr, false), nullptr);
    // A depth changed through one string is the other's too, and kept positive.
    *static_cast<double*>(first->GetDataMemberAt(kDepthProperty, nullptr, nullptr, false)) = 0;
    // The fetched pointer leads to the depth inside the shared info. This call turns the 0 written
    // there into 0.01, which is why the second string then shows 0.01 without being touched.
    first->GetDataMemberAt(kDepthProperty, nullptr, nullptr, true);
    EXPECT_EQ(
        *static_cast<double*>(second->GetDataMemberAt(kDepthProperty, nullptr, nullptr, false)),
        0.01);

    // A new info takes the string over from the old one.
    CQuorinString3DInfo* next = CQuorinString3DInfo::Create(document);
    // Changing the info must also take the string off the old user list; otherwise the old info
    // would go on listing a string that no longer uses it.
    CQuorinString3D::SetInfo(next, first);
    EXPECT_FALSE(info->GetUsers().Contains(first->GetOwnID()));
    EXPECT_TRUE(next->GetUsers().Contains(first->GetOwnID()));
    // Null detaches the string: it leaves the user list of its info, and its property list shrinks
    // from five entries to two.
    CQuorinString3D::SetInfo(nullptr, first);
    EXPECT_EQ(first->GetInfo(), nullptr);
    EXPECT_TRUE(next->GetUsers().IsEmpty());
    EXPECT_EQ(first->GetDataMembersCount(), 2);

    // A default-document info is not shared with another document: the string gets a copy
    // in its own document, and that copy lists it.
    CQuorinDocument* defaults = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    // Depth and name get values of their own here, so the checks below can tell a real copy from a
    // freshly created info.
    CQuorinString3DInfo* shared = CQuorinString3DInfo::Create(defaults);
    shared->SetDepth(0.7);
    shared->SetName(CQuorinString(L"style"));
    CQuorinString3D::SetInfo(shared, first);
    CQuorinString3DInfo* own = first->GetInfo();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->GetOwnerDocument(), document);
    EXPECT_EQ(own->GetDepth(), 0.7);
    EXPECT_EQ(own->GetName(), CQuorinString(L"style"));
    EXPECT_TRUE(own->GetUsers().Contains(first->GetOwnID()));
    // The string is listed by the copy in its own document only, so the default info gains no user
    // from the call.
    EXPECT_TRUE(shared->GetUsers().IsEmpty());

    // CloneData is a scratch copy that no document holds.
    const int infos = defaults->GetEntityCount(eQuorinTypeString3DInfo);
    // The unique_ptr owns the clone, so the scratch pointer below is valid only while data lives.
    // The entity count taken before the call shows that cloning adds nothing to the document.
    std::unique_ptr<CQuorinDataMembersManager> data = shared->CloneData();
    auto* scratch = dynamic_cast<CQuorinString3DInfo*>(data.get());
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->GetDepth(), 0.7);
    EXPECT_EQ(scratch->GetOwnerDocument(), nullptr);
    EXPECT_EQ(defaults->GetEntityCount(eQuorinTypeString3DInfo), infos);
}

// Checks that a copied document has strings and characters that belong together, that the info
// stays shared at first, and that a relink then replaces it with one copy for both strings.
TEST_F(Text3DTest, ADeepCopyKeepsTheTextAndARelinkGivesOnePrivateInfo)
{
    CQuorinString3DInfo* info = CQuorinString3DInfo::Create(document);
    info->SetDepth(0.4);
    CQuorinString3D* first = CQuorinString3D::Create(document);
    CQuorinString3D* second = CQuorinString3D::Create(document);
    first->SetName(CQuorinString(L"title"));
    first->SetReservedValue(7);
    CQuorinString3D::SetInfo(info, first);
    CQuorinString3D::SetInfo(info, second);
    AddChar(first, L'a', 0);
    AddChar(first, L'b', 1);
    AddChar(first, L'c', 2);

    CQuorinDocument* copy = document->CreateCopy();
    // Indices start at 1 and follow the order of creation, so 1 is the copy of first and 2 the
    // copy of second.
    CQuorinString3D* firstCopy = copy->GetString3D(1);
    CQuorinString3D* secondCopy = copy->GetString3D(2);
    ASSERT_NE(firstCopy, nullptr);
    ASSERT_NE(secondCopy, nullptr);
    EXPECT_EQ(firstCopy->GetName(), CQuorinString(L"title"));
    EXPECT_EQ(firstCopy->GetReservedValue(), 7);
    EXPECT_EQ(ReadText(firstCopy), CQuorinString(L"abc"));
    EXPECT_EQ(ReadText(first), CQuorinString(L"abc"));
    CQuorinChar3D* copiedChar = copy->GetChar3D(1);
    ASSERT_NE(copiedChar, nullptr);
    // The copied character points to the copied string, not to the original. Without this the
    // copy's text would come out empty, since a string counts only its own characters.
    EXPECT_EQ(copiedChar->GetStringID(), firstCopy->GetOwnID());
    EXPECT_EQ(copiedChar->GetName(), CQuorinString(L"Letter 'a'"));
    // The copies use the same info.
    EXPECT_EQ(firstCopy->GetInfo(), info);
    EXPECT_EQ(secondCopy->GetInfo(), info);

    // The info bit acts only beside one of the bits that every level tests.
    EXPECT_FALSE(copy->RelinkReferences(copy, eQuorinTypeString3DInfo));
    EXPECT_EQ(firstCopy->GetInfo(), info);
    ASSERT_TRUE(copy->RelinkReferences(copy, eQuorinTypeString3DInfo | eQuorinTypeTransform));
    CQuorinString3DInfo* privateInfo = firstCopy->GetInfo();
    ASSERT_NE(privateInfo, nullptr);
    EXPECT_NE(privateInfo, info);
    // Both strings get the same new info. A separate copy for each would end the sharing, and a
    // depth changed through one would no longer reach the other.
    EXPECT_EQ(secondCopy->GetInfo(), privateInfo);
    EXPECT_EQ(privateInfo->GetOwnerDocument(), copy);
    EXPECT_EQ(privateInfo->GetDepth(), 0.4);
    EXPECT_EQ(privateInfo->GetUsers().GetCount(), 2u);
    // The original strings keep the old info with its two users, so relinking the copy leaves the
    // source document as it was.
    EXPECT_EQ(info->GetUsers().GetCount(), 2u);
    EXPECT_EQ(first->GetInfo(), info);
    // Without the info bit the info stays.
    CQuorinString3D* third = CQuorinString3D::Create(copy);
    // The info belongs to a document that is not the default one, so SetInfo links it across
    // documents as it is and makes no copy.
    CQuorinString3D::SetInfo(info, third);
    CQuorinSceneNode::RelinkReferencesRecursive(third, copy, eQuorinTypeTransform);
    EXPECT_EQ(third->GetInfo(), info);
    // With it, the info met again takes the copy already made.
    CQuorinSceneNode::RelinkReferencesRecursive(third, copy,
                                                eQuorinTypeTransform | eQuorinTypeString3DInfo);
    // This result depends on the relink of the whole document above, which made privateInfo. A
    // third copy here would split strings that are meant to share.
    EXPECT_EQ(third->GetInfo(), privateInfo);
}

// Compares two ways to copy a character: CopyFrom, which fills an existing one and leaves its
// index and string alone, and CloneInto, which makes a new one that keeps both.
TEST_F(Text3DTest, CharacterCopiesAndPlacement)
{
    CQuorinString3D* string = CQuorinString3D::Create(document);
    CQuorinChar3D* source = AddChar(string, L' ', 5);
    source->SetReservedValue(3);
    source->SetMatrix(CQuorinMatrix(1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1));
    // This name does not fit the character on purpose. After CopyFrom the target is called
    // "Space", which shows that the name is derived from the character and not taken from the
    // source.
    source->SetName(CQuorinString(L"custom"));

    CQuorinChar3D* filled = CQuorinChar3D::Create(document);
    filled->CopyFrom(*source);
    EXPECT_EQ(filled->GetChar(), L' ');
    EXPECT_EQ(filled->GetName(), CQuorinString(L"Space"));
    EXPECT_EQ(filled->GetMatrix(), source->GetMatrix());
    EXPECT_EQ(filled->GetCharIndex(), 0); // CopyFrom leaves index and string alone
    EXPECT_TRUE(filled->GetStringID().IsNull());

    // A character copied on its own into another document still belongs to its string.
    CQuorinDocument* other = CQuorinDocument::Create(true);
    // The source's index 5 and string ID come along, although the string itself is not in the
    // other document.
    auto* clone = static_cast<CQuorinChar3D*>(source->CloneInto(other, true));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetOwnerDocument(), other);
    EXPECT_EQ(clone->GetChar(), L' ');
    EXPECT_EQ(clone->GetCharIndex(), 5);
    EXPECT_EQ(clone->GetReservedValue(), 3);
    EXPECT_EQ(clone->GetMatrix(), source->GetMatrix());
    EXPECT_EQ(clone->GetStringID(), string->GetOwnID());
    EXPECT_TRUE(clone->GetStringID().IsOwnerDeleted()); // a character does not keep its string
}

// Checks the order of a font's archived values and how older versions are converted on reading.
TEST_F(Text3DTest, FontArchiveForms)
{
    CQuorinFont font;
    font.SetFaceName(CQuorinString(L"Serif"));
    font.SetSize(2.5);
    // Only slots 0 and 3 of the four names are set, so the written list also shows that empty
    // names keep their place.
    font.SetName(0, CQuorinString(L"n0"));
    font.SetName(3, CQuorinString(L"n3"));
    font.SetFlag(1, true);
    MemoryArchive archive;
    ASSERT_TRUE(font.Write(archive));
    // Nine values in fixed order: face name, size, four names, three flags.
    const std::vector<Value> written = {std::wstring(L"Serif"),
                                        2.5,
                                        std::wstring(L"n0"),
                                        std::wstring(),
                                        std::wstring(),
                                        std::wstring(L"n3"),
                                        false,
                                        true,
                                        false};
    EXPECT_EQ(archive.values(), written);
    // 10010 is the lowest version whose size is read as a real number; from 10009 down it is an
    // int.
    SetReadVersion(10010);
    CQuorinFont back;
    ASSERT_TRUE(back.Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back, font);
    quorin::test::expectEveryArchiveFailureStops(font);

    // Up to 10009 the size is an int twelve times the size; before 10008 nothing follows it.
    const struct
    {
        int version;
        std::vector<Value> values;
        bool namesRead;
    } older[] = {
        {10009,
         {std::wstring(L"Mono"), 18, std::wstring(L"a"), std::wstring(L"b"), std::wstring(),
          std::wstring(), true, false, true},
         true},
        {10008,
         {std::wstring(L"Mono"), 18, std::wstring(L"a"), std::wstring(L"b"), std::wstring(),
          std::wstring(), true, false, true},
         true},
        {10007, {std::wstring(L"Mono"), 18}, false},
    };
    for (const auto& c : older)
    {
        SCOPED_TRACE(c.version);
        SetReadVersion(c.version);
        MemoryArchive data;
        data.values() = c.values;
        // Starts as a copy of the filled font, not an empty one, so that fields the old data lacks
        // can be seen to keep their values.
        CQuorinFont read = font;
        ASSERT_TRUE(read.Read(data));
        EXPECT_TRUE(data.fullyRead());
        EXPECT_EQ(read.GetFaceName(), CQuorinString(L"Mono"));
        // The stored 18 is divided by twelve: 18 / 12 = 1.5.
        EXPECT_EQ(read.GetSize(), 1.5);
        EXPECT_EQ(read.GetName(0), CQuorinString(c.namesRead ? L"a" : L"n0"));
        // The flags in the data are the reverse of those in font. Flag 0 is therefore true only if
        // it was read, and flag 1 stays true only if it was not, as with 10007.
        EXPECT_EQ(read.GetFlag(0), c.namesRead);
        EXPECT_EQ(read.GetFlag(1), !c.namesRead);
    }
}

// Checks that an info is archived as its font, its own settings and its user list, and how data
// without users is read.
TEST_F(Text3DTest, InfoArchiveFormHasNoEntityPart)
{
    CQuorinString3DInfo* info = CQuorinString3DInfo::Create(document);
    info->SetDepth(0.3);
    info->SetLeftJustified(true);
    info->SetReservedValue(2.0);
    CQuorinString3D* string = CQuorinString3D::Create(document); // index 1
    CQuorinString3D::SetInfo(info, string);

    // The nine values of an untouched font: no face name, size 1.0, four empty names and three
    // cleared flags.
    const std::vector<Value> fontPart = {
        std::wstring(), 1.0,   std::wstring(), std::wstring(), std::wstring(),
        std::wstring(), false, false,          false};
    std::vector<Value> expected = fontPart;
    // After the font come the reserved value, the depth and the justification, then the number of
    // users and, for the one user, its ID as index, UUID and type.
    expected.insert(expected.end(),
                    {2.0, 0.3, true, 1, 1, uuid, static_cast<int>(eQuorinTypeString3D)});
    MemoryArchive archive;
    ASSERT_TRUE(info->Write(archive));
    EXPECT_EQ(archive.values(), expected);

    SetReadVersion(kQuorinArchiveVersion);
    CQuorinString3DInfo* back = CQuorinString3DInfo::Create(document);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetDepth(), 0.3);
    EXPECT_TRUE(back->IsLeftJustified());
    EXPECT_EQ(back->GetReservedValue(), 2.0);
    EXPECT_EQ(back->GetUsers().GetCount(), 1u);
    quorin::test::expectEveryArchiveFailureStops(*info);

    // Up to 10014 no users are stored; a stored depth of 0 or below is kept positive.
    SetReadVersion(10014);
    std::vector<Value> older = fontPart;
    // Only the three settings follow the font. If the reader expected a user count here, it would
    // run past the end of the data.
    older.insert(older.end(), {1.0, -0.5, false});
    MemoryArchive data;
    data.values() = older;
    CQuorinString3DInfo* old = CQuorinString3DInfo::Create(document);
    ASSERT_TRUE(old->Read(data));
    EXPECT_TRUE(data.fullyRead());
    // The rule for depths also holds on reading: the stored -0.5 becomes 0.01.
    EXPECT_EQ(old->GetDepth(), 0.01);
    EXPECT_TRUE(old->GetUsers().IsEmpty());
}

// The scene-node part of a string in data older than 10012 (no hide-geometry flag): flags,
// entity part, no parent, no transform, no children, node kind 1, identity matrix.
std::vector<Value> OlderNodePart(int index, const std::wstring& uuid)
{
    // A reference that points nowhere is stored as index 0, this UUID and type 0. The parent and
    // the transform below both take that form.
    const std::wstring nil = L"00000000-0000-0000-0000-000000000000";
    // Fifteen values, followed by the sixteen of the matrix, so the settings of an old string
    // start at position 31.
    std::vector<Value> values = {false,
                                 false,
                                 index,
                                 uuid,
                                 static_cast<int>(eQuorinTypeString3D),
                                 false,
                                 std::wstring(L"old"),
                                 0,
                                 nil,
                                 0,
                                 0,
                                 nil,
                                 0,
                                 0,
                                 1};
    const CQuorinMatrix identity;
    for (int i = 0; i < 16; ++i)
        values.push_back(identity.GetValues()[i]);
    return values;
}

// Checks both layouts of a string: the newer one, which refers to an info by ID, and the older
// one, which holds the font and settings itself and must be turned into an info on reading.
TEST_F(Text3DTest, StringArchiveFormsOldAndNew)
{
    CQuorinString3DInfo* info = CQuorinString3DInfo::Create(document); // index 1
    CQuorinString3D* string = CQuorinString3D::Create(document);
    string->SetReservedValue(4);
    CQuorinString3D::SetInfo(info, string);
    MemoryArchive nodePart;
    // The qualified call writes the scene-node part alone, so the expected list only has to spell
    // out what the string adds: its reserved value and the ID of its info.
    ASSERT_TRUE(string->CQuorinSceneNode::Write(nodePart));
    std::vector<Value> expected = nodePart.values();
    expected.insert(expected.end(), {4, 1, uuid, static_cast<int>(eQuorinTypeString3DInfo)});
    MemoryArchive archive;
    ASSERT_TRUE(string->Write(archive));
    EXPECT_EQ(archive.values(), expected);

    // The current version has to come first, because the pass for 10009 removes a value from the
    // archive for good.
    for (int version : {kQuorinArchiveVersion, 10009})
    {
        SCOPED_TRACE(version);
        SetReadVersion(version);
        archive.rewind();
        if (version < 10012) // the node part of that version has no hide-geometry flag
        {
            // The hide-geometry flag is the last value of the node part, so it sits at the size of
            // that part minus one, just before the string's own values.
            archive.values().erase(archive.values().begin() +
                                   static_cast<long>(nodePart.values().size()) - 1);
        }
        CQuorinString3D* back = CQuorinString3D::Create(document);
        ASSERT_TRUE(back->Read(archive));
        EXPECT_TRUE(archive.fullyRead());
        EXPECT_EQ(back->GetReservedValue(), 4);
        EXPECT_EQ(back->GetInfoID().GetIndex(), 1);
        EXPECT_EQ(back->GetInfoID().GetType(), eQuorinTypeString3DInfo);
        EXPECT_FALSE(back->GetInfoID().IsOwnerDeleted());
    }
    // The loop above ends with 10009 in force, so the current version is set again before the
    // failure checks.
    SetReadVersion(kQuorinArchiveVersion);
    quorin::test::expectEveryArchiveFailureStops(*string);

    // Older layouts keep the settings in the string; a string without an info gets one.
    const struct
    {
        int version;
        std::vector<Value> settings; // after the node part
        // Expected font size after the division by twelve: 18 gives 1.5 and 24 gives 2.0.
        double size;
        const wchar_t* firstName;
        bool leftJustified;
    } layouts[] = {
        {10006, {std::wstring(L"Sans"), 18, 1.25, 0.0, 9}, 1.5, L"", false},
        {10008,
         {std::wstring(L"Sans"), 24, std::wstring(L"x"), std::wstring(), std::wstring(),
          std::wstring(), false, false, true, 1.25, 0.5, 9, true},
         2.0,
         L"x",
         true},
    };
    // The 10006 settings are face name, size, the info's reserved value, depth and the string's
    // reserved value. The 10008 settings also have four names and three flags after the size, and
    // the justification at the very end.
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.version);
        SetReadVersion(layout.version);
        MemoryArchive data;
        data.values() = OlderNodePart(3, uuid);
        // The lengths add up to 31 + 5 = 36 values for 10006 and 31 + 13 = 44 for 10008. The check
        // of fullyRead below fails if the reader takes fewer.
        data.values().insert(data.values().end(), layout.settings.begin(), layout.settings.end());
        CQuorinString3D* old = CQuorinString3D::Create(document);
        ASSERT_TRUE(old->Read(data));
        EXPECT_TRUE(data.fullyRead());
        EXPECT_EQ(old->GetName(), CQuorinString(L"old"));
        EXPECT_EQ(old->GetReservedValue(), 9);
        // This string had no info before the read, so the one found here was made by Read to hold
        // the old settings.
        CQuorinString3DInfo* filled = old->GetInfo();
        ASSERT_NE(filled, nullptr);
        EXPECT_EQ(filled->GetFont().GetFaceName(), CQuorinString(L"Sans"));
        EXPECT_EQ(filled->GetFont().GetSize(), layout.size);
        EXPECT_EQ(filled->GetFont().GetName(0), CQuorinString(layout.firstName));
        EXPECT_EQ(filled->GetReservedValue(), 1.25);
        // The 10006 data stores a depth of 0.0, which becomes 0.01 as it does in the setter; 0.5
        // is kept.
        EXPECT_EQ(filled->GetDepth(), layout.version == 10006 ? 0.01 : 0.5);
        EXPECT_EQ(filled->IsLeftJustified(), layout.leftJustified);
        EXPECT_TRUE(filled->GetUsers().Contains(old->GetOwnID()));

        // A string that has an info hands the settings to it.
        data.rewind();
        CQuorinString3D* withInfo = CQuorinString3D::Create(document);
        CQuorinString3D::SetInfo(info, withInfo);
        ASSERT_TRUE(withInfo->Read(data));
        // The link must not change: the old settings go into the info already there, and no second
        // one takes its place.
        EXPECT_EQ(withInfo->GetInfo(), info);
        EXPECT_EQ(info->GetFont().GetFaceName(), CQuorinString(L"Sans"));

        // Fails the first call, then the second, and so on up to the last value, so the reader is
        // shown to stop at each point of the old layout.
        for (int failAt = 1; failAt <= static_cast<int>(data.values().size()); ++failAt)
        {
            data.rewind();
            quorin::test::FailingArchive failing(data, failAt);
            // A new string for each round keeps a half-finished read from affecting the next one.
            EXPECT_FALSE(CQuorinString3D::Create(document)->Read(failing));
            EXPECT_EQ(failing.callsAfterFailure(), 0);
        }
    }
}

// Checks how a character is archived, the version that lacks its placement, and the two special
// cases of an empty text and character 0.
TEST_F(Text3DTest, CharacterArchiveForm)
{
    CQuorinString3D* string = CQuorinString3D::Create(document); // index 1
    // A character far outside ASCII, so a write or read that narrowed it to one byte would be
    // noticed.
    CQuorinChar3D* character = AddChar(string, L'\u6a21', 2);
    const CQuorinMatrix placement(1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1);
    character->SetMatrix(placement);
    MemoryArchive objectPart;
    ASSERT_TRUE(character->CQuorin3DObject::Write(objectPart));
    std::vector<Value> expected = objectPart.values();
    // After the object part come the character as a text of length one, its index 2, the ID of its
    // string and the sixteen values of the matrix.
    expected.insert(expected.end(),
                    {std::wstring(L"\u6a21"), 2, 1, uuid, static_cast<int>(eQuorinTypeString3D)});
    for (int i = 0; i < 16; ++i)
        expected.push_back(placement.GetValues()[i]);
    MemoryArchive archive;
    ASSERT_TRUE(character->Write(archive));
    EXPECT_EQ(archive.values(), expected);

    SetReadVersion(kQuorinArchiveVersion);
    CQuorinChar3D* back = CQuorinChar3D::Create(document);
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    EXPECT_EQ(back->GetChar(), L'\u6a21');
    EXPECT_EQ(back->GetCharIndex(), 2);
    EXPECT_EQ(back->GetStringID().GetIndex(), 1);
    EXPECT_EQ(back->GetMatrix(), placement);
    quorin::test::expectEveryArchiveFailureStops(*character);

    // Up to 10014 the placement is not stored.
    SetReadVersion(10014);
    MemoryArchive older;
    // Leaving off the last sixteen values removes exactly the placement.
    older.values().assign(expected.begin(), expected.end() - 16);
    CQuorinChar3D* old = CQuorinChar3D::Create(document);
    ASSERT_TRUE(old->Read(older));
    EXPECT_TRUE(older.fullyRead());
    // With no placement in the data, the new character keeps the default matrix.
    EXPECT_EQ(old->GetMatrix(), CQuorinMatrix());

    // An empty character fails the read; a character 0 is written as one character and
    // comes back.
    MemoryArchive empty;
    empty.values() = older.values();
    // The character's text comes right after the object part, so the size of that part is its
    // position.
    empty.values()[objectPart.values().size()] = std::wstring();
    EXPECT_FALSE(old->Read(empty));
    // The read before this one had set the character to U+6A21, so 0 here shows that the failed
    // read does not leave the old character in place.
    EXPECT_EQ(old->GetChar(), 0);
    SetReadVersion(kQuorinArchiveVersion);
    CQuorinChar3D* blank = CQuorinChar3D::Create(document);
    MemoryArchive zero;
    ASSERT_TRUE(blank->Write(zero));
    // A different character is set first, so the 0 found after the read must come from the
    // archive.
    character->SetChar(L'q');
    ASSERT_TRUE(character->Read(zero));
    EXPECT_EQ(character->GetChar(), 0);
}

} // namespace
