// Binary records from bytes written out by hand: both header sizes, every property code,
// raw and zlib arrays, missing nested null records, a zero end offset; then truncation and
// corruption of those bytes and of real files.
#include "platform/fbxsdk/FbxBinaryParser.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace
{

using Bytes = std::vector<std::uint8_t>;

void Add(Bytes& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}
void Add(Bytes& out, const char* text)
{
    while (*text)
        out.push_back(static_cast<std::uint8_t>(*text++));
}
void AddU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void AddU64(Bytes& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void AddHeader(Bytes& out, std::uint32_t version)
{
    Add(out, "Kaydara FBX Binary  ");
    Add(out, {0x00, 0x1A, 0x00});
    AddU32(out, version);
}

// Version 7400, 13-byte record headers. Offsets worked out by hand:
//   27  "Rec": header and name 16 bytes, 16 properties from 43 to 218 (175 bytes)
//   218 "Par": no properties, ends at 255 without a nested null record
//   234   "Kid": I 7, ends at 255
//   255 "Zed": end offset 0, S "x", ends at 277
//   277 null record (13 zeros), then a footer the reader does not need
Bytes Golden7400()
{
    Bytes out;
    AddHeader(out, 7400);
    AddU32(out, 218);
    AddU32(out, 16);
    AddU32(out, 175);
    Add(out, {3});
    Add(out, "Rec");
    Add(out, {'Y', 0xFE, 0xFF});                                     // -2
    Add(out, {'C', 'T'});                                            // 84
    Add(out, {'Z', 0x07});                                           // 7
    Add(out, {'B', 0x01});                                           // 1
    Add(out, {'I', 0xFB, 0xFF, 0xFF, 0xFF});                         // -5
    Add(out, {'L', 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}); // 0x1122334455667788
    Add(out, {'F', 0x00, 0x00, 0xC0, 0x3F});                         // 1.5f
    Add(out, {'D', 0, 0, 0, 0, 0, 0, 0x02, 0xC0});                   // -2.25
    Add(out, {'S', 4, 0, 0, 0, 'a', 0x00, 0x01, 'b'});               // "a\0\1b"
    Add(out, {'R', 2, 0, 0, 0, 0xAA, 0xBB});
    Add(out,
        {'i', 2, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}); // {1, -1}
    // One double (1.0) in a zlib stream made of one stored deflate block; Adler-32 of the
    // eight bytes 00 00 00 00 00 00 F0 3F is a = 1 + 0xF0 + 0x3F = 0x130, b = 6 + 241 + 304
    // = 0x227.
    Add(out, {'d',  1,    0,    0,    0, 1, 0, 0, 0, 19, 0,    0,    0,    0x78, 0x01, 0x01,
              0x08, 0x00, 0xF7, 0xFF, 0, 0, 0, 0, 0, 0,  0xF0, 0x3F, 0x02, 0x27, 0x01, 0x30});
    Add(out, {'b', 3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 1});
    Add(out, {'l', 1, 0,    0,    0,    0,    0,    0,    0,    8,   0,
              0,   0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});          // -2
    Add(out, {'f', 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF}); // -1.0f
    Add(out, {'c', 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'A', 'B'});
    AddU32(out, 255);
    AddU32(out, 0);
    AddU32(out, 0);
    Add(out, {3});
    Add(out, "Par");
    AddU32(out, 255);
    AddU32(out, 1);
    AddU32(out, 5);
    Add(out, {3});
    Add(out, "Kid");
    Add(out, {'I', 7, 0, 0, 0});
    AddU32(out, 0);
    AddU32(out, 1);
    AddU32(out, 6);
    Add(out, {3});
    Add(out, "Zed");
    Add(out, {'S', 1, 0, 0, 0, 'x'});
    out.insert(out.end(), 13, 0);
    Add(out, {0xFA, 0xBC, 0xAB, 0x09, 0xD0, 0xC8, 0xD4, 0x66});
    return out;
}

// Version 7500, 25-byte record headers:
//   27  "Top": I 1, header and name 28 bytes, properties to 60
//   60    "Sub": D 0.5, ends at 97
//   97    nested null record (25 zeros), "Top" ends at 122
//   122 top-level null record
Bytes Golden7500()
{
    Bytes out;
    AddHeader(out, 7500);
    AddU64(out, 122);
    AddU64(out, 1);
    AddU64(out, 5);
    Add(out, {3});
    Add(out, "Top");
    Add(out, {'I', 1, 0, 0, 0});
    AddU64(out, 97);
    AddU64(out, 1);
    AddU64(out, 9);
    Add(out, {3});
    Add(out, "Sub");
    Add(out, {'D', 0, 0, 0, 0, 0, 0, 0xE0, 0x3F});
    out.insert(out.end(), 25, 0);
    out.insert(out.end(), 25, 0);
    return out;
}

TEST(FbxBinaryTest, ThirteenByteHeadersAndEveryPropertyCode)
{
    const Bytes bytes = Golden7400();
    ASSERT_EQ(bytes.size(), 290u + 8u);
    fbxsdk::File file;
    fbxsdk::ParseBinary(bytes.data(), bytes.size(), file);
    EXPECT_TRUE(file.binary);
    EXPECT_EQ(file.version, 7400);
    ASSERT_EQ(file.root.children.size(), 3u);

    const fbxsdk::Record& rec = file.root.children[0];
    EXPECT_EQ(rec.name, "Rec");
    EXPECT_EQ(rec.offset, 27u);
    ASSERT_EQ(rec.values.size(), 16u);
    const auto& v = rec.values;
    EXPECT_EQ(v[0].type, 'Y');
    EXPECT_EQ(v[0].integer, -2);
    EXPECT_EQ(v[1].type, 'C');
    EXPECT_EQ(v[1].integer, 84);
    EXPECT_EQ(v[2].integer, 7);
    EXPECT_EQ(v[3].integer, 1);
    EXPECT_EQ(v[4].integer, -5);
    EXPECT_EQ(v[5].integer, 0x1122334455667788LL);
    EXPECT_EQ(v[6].type, 'F');
    EXPECT_EQ(v[6].real, 1.5);
    EXPECT_EQ(v[7].real, -2.25);
    EXPECT_EQ(v[8].text, std::string("a\0\1b", 4));
    EXPECT_EQ(v[9].type, 'R');
    EXPECT_EQ(v[9].text, "\xAA\xBB");
    EXPECT_EQ(v[10].Ints(), (std::vector<std::int64_t>{1, -1}));
    EXPECT_EQ(v[11].type, 'd');
    EXPECT_EQ(v[11].Reals(), std::vector<double>{1.0});
    EXPECT_EQ(v[12].Bytes(), (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(v[13].Ints(), std::vector<std::int64_t>{-2});
    EXPECT_EQ(v[14].Reals(), std::vector<double>{-1.0});
    EXPECT_EQ(v[15].Bytes(), (std::vector<std::uint8_t>{'A', 'B'}));

    const fbxsdk::Record& par = file.root.children[1];
    EXPECT_EQ(par.name, "Par");
    ASSERT_EQ(par.children.size(), 1u);
    EXPECT_EQ(par.children[0].name, "Kid");
    EXPECT_EQ(par.children[0].GetInt(), 7);
    const fbxsdk::Record& zed = file.root.children[2];
    EXPECT_EQ(zed.name, "Zed");
    EXPECT_EQ(zed.GetString(), "x");
    EXPECT_TRUE(zed.children.empty());
}

TEST(FbxBinaryTest, TwentyFiveByteHeadersWithNestedNullRecord)
{
    const Bytes bytes = Golden7500();
    fbxsdk::File file;
    fbxsdk::ParseBinary(bytes.data(), bytes.size(), file);
    EXPECT_EQ(file.version, 7500);
    ASSERT_EQ(file.root.children.size(), 1u);
    const fbxsdk::Record& top = file.root.children[0];
    EXPECT_EQ(top.GetInt(), 1);
    ASSERT_EQ(top.children.size(), 1u);
    EXPECT_EQ(top.children[0].name, "Sub");
    EXPECT_EQ(top.children[0].GetDouble(), 0.5);
}

TEST(FbxBinaryTest, EmptyArraysReadAsEmpty)
{
    // Version 7500: "E" at 27 (25-byte header, name 1 byte), an empty raw 'd' array and an
    // empty raw 'i' array (13 bytes each) from 53 to 79, then the top-level null record.
    Bytes out;
    AddHeader(out, 7500);
    AddU64(out, 79);
    AddU64(out, 2);
    AddU64(out, 26);
    Add(out, {1, 'E'});
    Add(out, {'d', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Add(out, {'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    out.insert(out.end(), 25, 0);
    fbxsdk::File file;
    fbxsdk::ParseBinary(out.data(), out.size(), file);
    ASSERT_EQ(file.root.children.size(), 1u);
    const auto& values = file.root.children[0].values;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].type, 'd');
    EXPECT_TRUE(values[0].Reals().empty());
    EXPECT_EQ(values[1].type, 'i');
    EXPECT_TRUE(values[1].Ints().empty());
}

TEST(FbxBinaryTest, DamagedStructuresAreRejectedWithTheirOffset)
{
    struct Damage
    {
        const char* title;
        std::size_t at;
        std::uint8_t value;
        std::uint64_t reportedAt;
    };
    const Damage damages[] = {
        {"unknown property code", 43, 'Q', 43},
        {"property list length one too long", 35, 176, 43},
        // 88 properties cannot fit in 175 bytes at two bytes each.
        {"property count beyond half its bytes", 31, 88, 27},
        {"array encoding 2", 43 + 53 + 5, 2, 96},
        {"raw array length disagrees", 43 + 53 + 9, 9, 96},
        {"inflated size disagrees", 43 + 53 + 21 + 1, 2, 117},
        {"end offset past the file", 221, 0x7F, 218},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.title);
        Bytes bytes = Golden7400();
        bytes[damage.at] = damage.value;
        fbxsdk::File file;
        try
        {
            fbxsdk::ParseBinary(bytes.data(), bytes.size(), file);
            ADD_FAILURE() << "accepted";
        }
        catch (const fbxsdk::FormatError& error)
        {
            EXPECT_EQ(error.GetOffset(), damage.reportedAt) << error.what();
        }
    }
}

// One top-level record "A" (13-byte headers) holding the given array properties, each a type
// code, an element count, encoding 1 and its zlib stream, then the null record.
Bytes CompressedArrays(const std::vector<std::pair<char, std::pair<std::uint32_t, Bytes>>>& arrays)
{
    Bytes properties;
    for (const auto& [type, array] : arrays)
    {
        const auto& [count, stream] = array;
        properties.push_back(static_cast<std::uint8_t>(type));
        AddU32(properties, count);
        AddU32(properties, 1);
        AddU32(properties, static_cast<std::uint32_t>(stream.size()));
        properties.insert(properties.end(), stream.begin(), stream.end());
    }
    Bytes out;
    AddHeader(out, 7400);
    AddU32(out, static_cast<std::uint32_t>(27 + 14 + properties.size()));
    AddU32(out, static_cast<std::uint32_t>(arrays.size()));
    AddU32(out, static_cast<std::uint32_t>(properties.size()));
    Add(out, {1, 'A'});
    out.insert(out.end(), properties.begin(), properties.end());
    out.insert(out.end(), 13, 0);
    return out;
}

// A zlib stream of `count` zero bytes but a 1 at `oneAt` (below 2^20), run-length coded as
// the highest ratio deflate allows, fed a mebibyte at a time.
Bytes ZlibZeros(std::uint32_t count, std::uint32_t oneAt)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    Bytes chunk(1u << 20, 0), stream(1u << 20), out;
    chunk[oneAt] = 1;
    std::uint32_t left = count;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH)
    {
        const std::uint32_t take = std::min<std::uint32_t>(left, 1u << 20);
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = chunk.data();
        z.avail_in = take;
        do
        {
            z.next_out = stream.data();
            z.avail_out = static_cast<uInt>(stream.size());
            deflate(&z, flush);
            out.insert(out.end(), stream.data(), z.next_out);
        } while (z.avail_out == 0);
        chunk[oneAt] = 0;
    }
    deflateEnd(&z);
    return out;
}

// Boolean and byte arrays keep one byte an element: 2^27 booleans from a stream of about
// 130 KB take 128 MiB, not the gigabyte of 8-byte integers. Every array counts against the
// expansion budget at 8 bytes an element before anything is allocated, so a second such
// array claiming a little more is refused where it starts, its stream never inflated.
TEST(FbxBinaryTest, ByteArraysKeepOneByteAnElementAndArraysStayWithinTheBudget)
{
    constexpr std::uint32_t kBooleans = 1u << 27;
    const Bytes stream = ZlibZeros(kBooleans, 12345);
    EXPECT_LT(stream.size(), 200u * 1024u);
    {
        const Bytes file = CompressedArrays({{'b', {kBooleans, stream}}});
        fbxsdk::File parsed;
        fbxsdk::ParseBinary(file.data(), file.size(), parsed);
        const fbxsdk::Value& value = parsed.root.children.at(0).values.at(0);
        EXPECT_EQ(value.ArraySize(), kBooleans);
        EXPECT_EQ(value.Bytes().capacity(), kBooleans);
        EXPECT_TRUE(value.Ints().empty());
        EXPECT_EQ(value.Bytes()[12345], 1);
    }
    // 2^27 + 2^27 + 1 elements of 8 bytes pass 2 GiB.
    const Bytes file =
        CompressedArrays({{'b', {kBooleans, stream}}, {'c', {kBooleans + 1, {0x78}}}});
    fbxsdk::File parsed;
    try
    {
        fbxsdk::ParseBinary(file.data(), file.size(), parsed);
        ADD_FAILURE() << "accepted";
    }
    catch (const fbxsdk::FormatError& error)
    {
        EXPECT_EQ(error.GetOffset(), 27u + 14u + 13u + stream.size());
        EXPECT_NE(std::string(error.what()).find("decode to more than 2048 MiB"),
                  std::string::npos);
    }
}

TEST(FbxBinaryTest, NestingIsLimited)
{
    // 100 records, each the only child of the one before (13-byte headers, name "N").
    const int depth = 100;
    Bytes out;
    AddHeader(out, 7400);
    const std::size_t recordSize = 14;
    const std::size_t end = 27 + depth * recordSize;
    for (int i = 0; i < depth; ++i)
    {
        AddU32(out, static_cast<std::uint32_t>(end));
        AddU32(out, 0);
        AddU32(out, 0);
        Add(out, {1, 'N'});
    }
    out.insert(out.end(), 13, 0);
    fbxsdk::File file;
    EXPECT_THROW(fbxsdk::ParseBinary(out.data(), out.size(), file), fbxsdk::FormatError);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Parsing must end in a record tree or a FormatError, never anything else (the sanitizer
// build catches reads out of bounds).
void ParseOrFail(const Bytes& bytes, bool& parsed)
{
    fbxsdk::File file;
    try
    {
        fbxsdk::ParseBinary(bytes.data(), bytes.size(), file);
        parsed = true;
    }
    catch (const fbxsdk::FormatError&)
    {
        parsed = false;
    }
}

TEST(FbxBinaryTest, TruncationAtEveryOffsetFails)
{
    for (const Bytes& whole : {Golden7400(), Golden7500()})
    {
        // Everything up to the end of the top-level null record is needed.
        const std::size_t needed = whole.size() == Golden7400().size() ? 290 : 147;
        for (std::size_t size = 0; size < needed; ++size)
        {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            bool parsed = true;
            ParseOrFail(cut, parsed);
            EXPECT_FALSE(parsed) << "cut at " << size;
        }
    }
}

TEST(FbxBinaryTest, EveryOneByteCorruptionEndsCleanly)
{
    for (const Bytes& whole : {Golden7400(), Golden7500()})
    {
        std::size_t rejected = 0, tried = 0;
        for (std::size_t at = 0; at < whole.size(); ++at)
            for (std::uint8_t flip : {0x01, 0x80, 0xFF})
            {
                Bytes bytes = whole;
                bytes[at] ^= flip;
                bool parsed = false;
                ParseOrFail(bytes, parsed);
                rejected += parsed ? 0 : 1;
                ++tried;
            }
        // Most bytes are lengths, offsets and codes whose change the checks see; values and
        // the footer may change freely.
        EXPECT_GT(rejected, tried / 2);
    }
}

TEST(FbxBinaryTest, RealFilesTruncatedOrCorruptedGiveAnEmptySceneOrAWholeOne)
{
    for (const char* name : {"blender/nodes_mZ_Y.fbx", "assimp/two_materials_binary.fbx"})
    {
        SCOPED_TRACE(name);
        const Bytes whole = ReadFile(fbxtest::DataPath(name));
        ASSERT_GT(whole.size(), 1000u);
        // Every 97th offset keeps the test quick while hitting every kind of field.
        for (std::size_t size = 27; size < whole.size(); size += 97)
        {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            fbxtest::LoadedScene loaded(cut);
            ASSERT_TRUE(loaded.initialized);
            if (!loaded.ok)
            {
                EXPECT_EQ(loaded.scene->GetRootNode()->GetChildCount(), 0) << "cut at " << size;
            }
        }
        for (std::size_t at = 27; at < whole.size(); at += 89)
        {
            Bytes bytes = whole;
            bytes[at] ^= 0xFF;
            fbxtest::LoadedScene loaded(bytes);
            if (!loaded.ok)
            {
                EXPECT_EQ(loaded.scene->GetRootNode()->GetChildCount(), 0) << "flip at " << at;
            }
        }
    }
}

TEST(FbxBinaryTest, TwinFilesOfAssimpGiveTheSameTree)
{
    fbxtest::LoadedScene ascii(fbxtest::DataPath("assimp/two_materials_ascii.fbx"));
    fbxtest::LoadedScene binary(fbxtest::DataPath("assimp/two_materials_binary.fbx"));
    ASSERT_TRUE(ascii.ok) << ascii.error;
    ASSERT_TRUE(binary.ok) << binary.error;
    for (fbxtest::LoadedScene* loaded : {&ascii, &binary})
    {
        // assimp writes a Null model "shapes" without a NodeAttribute, holding two meshes.
        KFbxNode* root = loaded->scene->GetRootNode();
        ASSERT_EQ(root->GetChildCount(), 1);
        KFbxNode* group = root->GetChild(0);
        EXPECT_STREQ(group->GetName(), "shapes");
        ASSERT_NE(group->GetNodeAttribute(), nullptr);
        EXPECT_EQ(group->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eNULL);
        ASSERT_EQ(group->GetChildCount(), 2);
        EXPECT_STREQ(group->GetChild(0)->GetName(), "shapes");
        EXPECT_STREQ(group->GetChild(1)->GetName(), "blue");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(group->GetChild(i)->GetNodeAttribute()->GetAttributeType(),
                      KFbxNodeAttribute::eMESH);
    }
}

} // namespace
