/*
 * Checks the string class on file paths, numbers, null pointers, UTF-8 conversion, joining and
 * ordering. The path operations are driven by a table in which each row holds one path and the
 * result expected from each operation. The other tests spell out their values directly.
 */
#include "core/QuorinString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One input path with its expected results. Each operation starts from the original path, not from
// the result of the one before.
struct PathCase
{
    const wchar_t* path;
    const wchar_t* extension;        // GetExtension
    const wchar_t* withObj;          // after SetExtension("obj")
    const wchar_t* withoutExtension; // after RemoveExtension
    const wchar_t* folder;           // GetFolder
    const wchar_t* fileName;         // after RemoveFolder
};

// Slash and backslash both end a folder, and the last of either kind decides: a\b/c.x splits into
// a\b/ and c.x. The extension follows the last dot after that point, so archive.tar.gz becomes
// archive.tar.obj. A trailing dot gives an empty extension but is still removed or replaced.
const PathCase kPathCases[] = {
    {L"C:\\models\\part.sldprt", L"sldprt", L"C:\\models\\part.obj", L"C:\\models\\part",
     L"C:\\models\\", L"part.sldprt"},
    {L"/home/u/models/part.sldprt", L"sldprt", L"/home/u/models/part.obj", L"/home/u/models/part",
     L"/home/u/models/", L"part.sldprt"},
    {L"a\\b/c.x", L"x", L"a\\b/c.obj", L"a\\b/c", L"a\\b/", L"c.x"},
    {L"part", L"", L"part.obj", L"part", L"", L"part"},
    {L"part.", L"", L"part.obj", L"part", L"", L"part."},
    {L"archive.tar.gz", L"gz", L"archive.tar.obj", L"archive.tar", L"", L"archive.tar.gz"},
    // A dot in a folder name is not an extension.
    {L"/data/v1.2/model", L"", L"/data/v1.2/model.obj", L"/data/v1.2/model", L"/data/v1.2/",
     L"model"},
    {L"C:\\my.dir\\model", L"", L"C:\\my.dir\\model.obj", L"C:\\my.dir\\model", L"C:\\my.dir\\",
     L"model"},
    {L"out/", L"", L"out/.obj", L"out/", L"out/", L""},
    {L"", L"", L".obj", L"", L"", L""},
};

TEST(QuorinString, PathOperations)
{
    for (const PathCase& c : kPathCases)
    {
        SCOPED_TRACE(testing::Message() << "path " << CQuorinString(c.path).ToNarrow());
        CQuorinString path(c.path);
        EXPECT_EQ(path.GetExtension(), CQuorinString(c.extension));
        EXPECT_EQ(path.GetFolder(), CQuorinString(c.folder));

        // The changing operations work in place, so each gets its own copy.
        CQuorinString changed = path;
        changed.SetExtension(CQuorinString(L"obj"));
        EXPECT_EQ(changed, CQuorinString(c.withObj));

        CQuorinString stripped = path;
        stripped.RemoveExtension();
        EXPECT_EQ(stripped, CQuorinString(c.withoutExtension));

        CQuorinString name = path;
        name.RemoveFolder();
        EXPECT_EQ(name, CQuorinString(c.fileName));
    }
}

TEST(QuorinString, ConstructionFromNumbersAndNullPointers)
{
    EXPECT_EQ(CQuorinString(-12), CQuorinString(L"-12"));
    EXPECT_EQ(CQuorinString(0), CQuorinString(L"0"));
    EXPECT_EQ(CQuorinString(2147483647), CQuorinString(L"2147483647"));
    // Written as a subtraction because 2147483648 does not fit an int, and its negation would have
    // a wider type.
    EXPECT_EQ(CQuorinString(-2147483647 - 1), CQuorinString(L"-2147483648"));
    EXPECT_TRUE(CQuorinString(nullptr).IsEmpty());
    // The casts pick the narrow and the wide constructor; the bare nullptr above must also compile
    // without ambiguity.
    EXPECT_TRUE(CQuorinString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_TRUE(CQuorinString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

TEST(QuorinString, NarrowTextIsUtf8AndRoundTrips)
{
    CQuorinString text(L"Gr\u00fc\u00dfe \u6a21\u578b \U0001F600");
    // The literal is split because a hex escape takes in as many hex digits as follow, and the
    // letter e is one.
    EXPECT_STREQ(text.ToNarrow(), "Gr\xc3\xbc\xc3\x9f"
                                  "e \xe6\xa8\xa1\xe5\x9e\x8b \xf0\x9f\x98\x80");
    EXPECT_EQ(CQuorinString(text.ToNarrow()), text);

    // A file name from the command line that is not valid UTF-8 survives the round trip.
    const char* invalid = "bad\xff\xfe.sldprt";
    CQuorinString fromArgument(invalid);
    EXPECT_STREQ(fromArgument.ToNarrow(), invalid);
    EXPECT_EQ(fromArgument.GetExtension(), CQuorinString(L"sldprt"));

    EXPECT_STREQ(CQuorinString().ToNarrow(), "");
}

TEST(QuorinString, CopiesDoNotShareTheNarrowCache)
{
    CQuorinString a(L"first");
    // This pointer must stay valid and keep its text while the copy is changed and converted.
    const char* narrowA = a.ToNarrow();
    CQuorinString b = a;
    b = b + L'!';
    EXPECT_STREQ(b.ToNarrow(), "first!");
    EXPECT_STREQ(narrowA, "first");

    // Assigning through a reference makes this a self-assignment, which must keep the text.
    CQuorinString& self = a;
    a = self;
    EXPECT_EQ(a, CQuorinString(L"first"));
}

TEST(QuorinString, Concatenation)
{
    EXPECT_EQ(CQuorinString(L"Material") + CQuorinString(L"::") + CQuorinString(3),
              CQuorinString(L"Material::3"));
    EXPECT_EQ(CQuorinString(L"ab") + L'c', CQuorinString(L"abc"));
}

TEST(QuorinString, OrderingIsByCodeUnitWithoutCaseFolding)
{
    struct Case
    {
        const wchar_t* smaller;
        const wchar_t* larger;
    };
    // A prefix sorts first, and Z (0x5A) comes before a (0x61). The last pair holds for either
    // width of wchar_t: as a surrogate pair the larger text starts with 0xD83D, still above
    // 0x4E00.
    const Case cases[] = {
        {L"", L"a"},      {L"abc", L"abcd"},        {L"Z", L"a"},
        {L"abc", L"abd"}, {L"a\u00e9", L"a\u4e00"}, {L"\u4e00", L"\U0001F600"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(CQuorinString(c.smaller) < CQuorinString(c.larger))
            << CQuorinString(c.smaller).ToNarrow();
        EXPECT_FALSE(CQuorinString(c.larger) < CQuorinString(c.smaller));
    }
    // Equal strings are not less than each other, as sorted containers require.
    EXPECT_FALSE(CQuorinString() < CQuorinString());
    EXPECT_FALSE(CQuorinString(L"abc") < CQuorinString(L"abc"));
    EXPECT_FALSE(CQuorinString(L"abc") == CQuorinString(L"ABC"));
}

} // namespace
