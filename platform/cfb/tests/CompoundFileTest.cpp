// The fixtures were written by libgsf and by the npm package cfb; the expected listings come
// from olecfinfo (see tests/data/make_fixtures.sh).
#include "platform/cfb/CompoundFile.h"

#include "support/ByteReader.h"
#include "support/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Listing = std::set<std::pair<std::string, std::uint64_t>>; // path, size

using support::test::data_path;
using support::test::read_file;

// Content every fixture stream was filled with.
std::uint8_t pattern(std::uint64_t size, std::uint64_t i)
{
    // i * 131 alone repeats every 256 bytes, so all 512-byte blocks would look alike; i >> 9 adds
    // the block number and exposes swapped sectors. Size 700 at byte 600 gives 78600 + 4900 + 1 =
    // 83501, whose low byte is 45.
    return static_cast<std::uint8_t>((i * 131 + size * 7 + (i >> 9)) & 0xFF);
}

std::string toUtf8(const std::u16string& name)
{
    std::string out;
    for (char16_t c : name)
    {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            // The shift binds tighter than the bitwise or: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80
            // | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// olecfinfo's item list: two spaces of indent a level, "name (N bytes)", bytes beyond ASCII
// written as \xHH. The root line is left out.
Listing readReferenceListing(const std::string& path)
{
    Listing listing;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> parents;
    while (std::getline(in, line))
    {
        // The last " (" is taken, so a name that itself contains " (" stays whole.
        const std::size_t open = line.rfind(" (");
        if (line.rfind("  ", 0) != 0 || open == std::string::npos)
            continue;
        const std::size_t indent = line.find_first_not_of(' ');
        // The first level below the root is indented by two spaces: indent 2 gives depth 0, indent
        // 4 gives depth 1.
        const std::size_t depth = indent / 2 - 1;
        std::string name;
        for (std::size_t i = indent; i < open; ++i)
        {
            if (line.compare(i, 2, "\\x") == 0)
            {
                // Two hex digits become one raw byte. Adding 3 here and 1 in the loop header steps
                // over all four characters of \xHH.
                name += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                i += 3;
            }
            else
                name += line[i];
        }
        // Drops the previous item and anything deeper, leaving just the ancestors of this line.
        // The name is pushed below in case the next line is its child.
        parents.resize(depth);
        std::string full;
        for (const std::string& p : parents)
            full += p + "/";
        full += name;
        // stoull stops at the first character that is not a digit, so the text after the number
        // needs no trimming.
        listing.insert({full, std::stoull(line.substr(open + 2))});
        parents.push_back(name);
    }
    return listing;
}

// Lists a storage recursively and checks the content of every pattern-filled stream.
void walk(const cfb::Storage& storage, const std::string& prefix, Listing& listing, int& badStreams)
{
    for (const cfb::Element& element : storage.Elements())
    {
        const std::string path = prefix + toUtf8(element.name);
        listing.insert({path, element.size});
        if (element.type == cfb::ElementType::Storage)
        {
            auto child = storage.OpenStorage(element.name);
            // A failed ASSERT leaves only this call of walk; the callers further up carry on with
            // their own elements.
            ASSERT_TRUE(child.has_value()) << path;
            walk(*child, path + "/", listing, badStreams);
            continue;
        }
        auto stream = storage.OpenStream(element.name);
        ASSERT_TRUE(stream.has_value()) << path;
        EXPECT_EQ(stream->Length(), element.size);
        if (element.name[0] == u'\x01') // the npm writer's own marker stream
            continue;
        const std::vector<std::uint8_t> bytes = stream->ReadAll();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != pattern(bytes.size(), i))
            {
                // A stream counts once, at its first wrong byte, so the total is a number of
                // streams and not of bytes.
                ++badStreams;
                break;
            }
    }
}

struct FixtureCase
{
    const char* file;
    std::uint32_t sectorSize;
};

// GoogleTest finds this by argument-dependent lookup and prints the fixture's name instead of the
// raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* out)
{
    *out << c.file;
}

class CompoundFileFixtures : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(CompoundFileFixtures, ListingMatchesOlecfinfoAndStreamsReadBack)
{
    const std::string file = GetParam().file;
    ASSERT_TRUE(cfb::CompoundFile::IsCompoundFile(data_path(file + ".cfb")));
    const cfb::CompoundFile cf = cfb::CompoundFile::Open(data_path(file + ".cfb"));
    EXPECT_EQ(cf.SectorSize(), GetParam().sectorSize);
    Listing ours;
    int badStreams = 0;
    walk(cf.Root(), "", ours, badStreams);
    EXPECT_EQ(badStreams, 0);
    const Listing reference = readReferenceListing(data_path(file + ".olecfinfo.txt"));
    // A listing file that is missing yields an empty set, which would equal an empty result of our
    // own; this keeps such a comparison from passing.
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(ours, reference);
}

INSTANTIATE_TEST_SUITE_P(ThirdPartyWriters, CompoundFileFixtures,
                         ::testing::Values(FixtureCase{"gsf_nested", 512},
                                           FixtureCase{"gsf_4k", 4096},
                                           FixtureCase{"npm_many", 512},
                                           FixtureCase{"npm_small", 512}),
                         [](const auto& info) { return std::string(info.param.file); });

TEST(CompoundFile, ElementsComeInSiblingTreeOrderAndStopAtTheLimit)
{
    const cfb::CompoundFile cf = cfb::CompoundFile::Open(data_path("gsf_nested.cfb"));
    // The tree orders names by length, then by upper-cased code units.
    std::vector<std::u16string> names;
    for (const cfb::Element& e : cf.Root().Elements())
        names.push_back(e.name);
    // "large" and "small" have five letters and "Contents" has eight, so length puts them first
    // although C sorts before L and S.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"large", u"small", u"Contents"}));
    EXPECT_EQ(cf.Root().Elements(2).size(), 2u);
    EXPECT_TRUE(cf.Root().Elements(0).empty());
}

TEST(CompoundFile, NamesMatchWithoutRegardToCaseAndKind)
{
    const cfb::CompoundFile cf = cfb::CompoundFile::Open(data_path("npm_many.cfb"));
    const cfb::Storage root = cf.Root();
    EXPECT_TRUE(root.OpenStream(u"mixedcase").has_value());
    EXPECT_TRUE(root.OpenStream(u"MIXEDCASE").has_value());
    EXPECT_TRUE(root.OpenStream(u"RÉSUMÉ").has_value());
    EXPECT_TRUE(root.OpenStorage(u"store").has_value());
    EXPECT_FALSE(root.OpenStream(u"Store").has_value()); // a storage is no stream
    EXPECT_FALSE(root.OpenStorage(u"MixedCase").has_value());
    EXPECT_FALSE(root.OpenStream(u"MixedCas").has_value());
    EXPECT_FALSE(root.OpenStream(u"Child").has_value()); // lives one level down
    EXPECT_TRUE(cfb::NamesEqual(u"__ZLB", u"__Zlb"));
    EXPECT_FALSE(cfb::NamesEqual(u"abc", u"abd"));
}

// A piece of 37 bytes divides neither 64 nor 512, so reads regularly straddle sector ends: the
// second one covers bytes 37 to 73 and crosses the mini sector limit at 64.
TEST(CompoundFile, ReadsInPiecesAcrossSectorsAndSeeks)
{
    const cfb::CompoundFile cf = cfb::CompoundFile::Open(data_path("gsf_nested.cfb"));
    for (const char16_t* name : {u"large", u"small"})
    {
        auto stream = cf.Root().OpenStream(name);
        ASSERT_TRUE(stream.has_value());
        const std::uint64_t size = stream->Length();
        std::vector<std::uint8_t> all;
        std::uint8_t piece[37];
        std::size_t got;
        while ((got = stream->Read(piece, sizeof piece)) > 0)
            all.insert(all.end(), piece, piece + got);
        ASSERT_EQ(all.size(), size);
        for (std::size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], pattern(size, i)) << i;
        stream->Seek(size - 3);
        EXPECT_EQ(stream->Read(piece, sizeof piece), 3u);
        EXPECT_EQ(piece[2], pattern(size, size - 1));
        // Seek accepts a position past the end; it is Read that notices and returns 0.
        stream->Seek(size + 10);
        EXPECT_EQ(stream->Read(piece, sizeof piece), 0u);
    }
}

// The same three paths go through both entry points: the signature test must answer false without
// throwing, while Open must raise cfb::Error.
TEST(CompoundFile, OtherFilesAreNotCompoundFiles)
{
    EXPECT_FALSE(cfb::CompoundFile::IsCompoundFile(data_path("npm_small.olecfinfo.txt")));
    EXPECT_FALSE(cfb::CompoundFile::IsCompoundFile(data_path("no-such-file.cfb")));
    EXPECT_FALSE(cfb::CompoundFile::IsCompoundFile(TEST_DATA_DIR)); // a folder
    EXPECT_THROW(cfb::CompoundFile::Open(data_path("npm_small.olecfinfo.txt")), cfb::Error);
    EXPECT_THROW(cfb::CompoundFile::Open(data_path("no-such-file.cfb")), cfb::Error);
    EXPECT_THROW(cfb::CompoundFile::Open(TEST_DATA_DIR), cfb::Error);
}

// Opens and walks a damaged file. It may fail with cfb::Error only; when it succeeds and
// `contentsMustHold` is set, every stream must still read back its pattern.
void expectCleanOutcome(std::vector<std::uint8_t> bytes, bool contentsMustHold,
                        const std::string& what)
{
    // Only cfb::Error is caught; any other exception escapes and GoogleTest reports a failure. The
    // checks inside walk count in both modes, and contentsMustHold governs the pattern mismatches
    // alone.
    try
    {
        const cfb::CompoundFile cf = cfb::CompoundFile::FromBytes(std::move(bytes));
        Listing listing;
        int badStreams = 0;
        walk(cf.Root(), "", listing, badStreams);
        if (contentsMustHold)
        {
            EXPECT_EQ(badStreams, 0) << what;
        }
    }
    catch (const cfb::Error&)
    {
    }
}

// Each strict prefix is tried, starting with the empty input. The size check first makes sure that
// the fixture reaches well beyond its header.
TEST(CompoundFile, TruncationAtEveryOffsetFailsCleanlyOrReadsTrueData)
{
    const std::vector<std::uint8_t> bytes = read_file(data_path("npm_small.cfb"));
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t length = 0; length < bytes.size(); ++length)
        expectCleanOutcome({bytes.begin(), bytes.begin() + length}, true,
                           "length " + std::to_string(length));
}

TEST(CompoundFile, CorruptionAtEveryOffsetFailsCleanly)
{
    const std::vector<std::uint8_t> bytes = read_file(data_path("npm_small.cfb"));
    // One byte is damaged per run. The masks flip all bits, the highest or the lowest, which gives
    // both wild numbers and ones that are off by one.
    for (std::uint8_t mask : {0xFF, 0x80, 0x01})
        for (std::size_t at = 0; at < bytes.size(); ++at)
        {
            std::vector<std::uint8_t> damaged = bytes;
            damaged[at] ^= mask;
            expectCleanOutcome(std::move(damaged), false, "offset " + std::to_string(at));
        }
}

// Targeted damage that must be detected rather than followed.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    // Asking at() for the last of the four bytes checks the whole range before anything is
    // written; stepping back 3 then gives the first.
    support::store_u32_le(&b.at(at + 3) - 3, v);
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return support::ByteReader(b).u32_at(at);
}

std::size_t entryOffset(const std::vector<std::uint8_t>& b, const std::u16string& name)
{
    // Header offset 48 holds the first directory sector, and the added 1 skips the header. The
    // scan then moves through the file in 128-byte entries without following the chain. The zero
    // byte demanded after the name keeps "One" from matching a longer name that begins with it.
    const std::size_t dirStart = (get32(b, 48) + 1) * 512;
    for (std::size_t at = dirStart; at + 128 <= b.size(); at += 128)
        if (std::memcmp(&b[at], name.data(), name.size() * 2) == 0 && b[at + name.size() * 2] == 0)
            return at;
    ADD_FAILURE() << "entry not found";
    return 0;
}

std::uint32_t entryIndex(const std::vector<std::uint8_t>& b, const std::u16string& name)
{
    // An entry 256 bytes after the directory start has index 2. This holds as long as the
    // directory sectors before it lie one after another in the file.
    return static_cast<std::uint32_t>((entryOffset(b, name) - (get32(b, 48) + 1) * 512) / 128);
}

TEST(CompoundFile, InconsistentStructuresRaiseErrors)
{
    const std::vector<std::uint8_t> good = read_file(data_path("npm_small.cfb"));
    // Header offset 76 lists the first FAT sector, so fatAt + 4 * n is the FAT entry of sector n,
    // for the sectors that this first FAT sector covers.
    const std::size_t fatAt = (get32(good, 76) + 1) * 512;
    const std::uint32_t firstDir = get32(good, 48);
    struct Damage
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // Inside an entry, offset 68 is the left sibling, 76 the child, 116 the start sector and 120
    // the low half of the size. The looping chain comes from making the first directory sector its
    // own successor. The size 4000 stays below the usual cutoff of 4096, so the stream is still
    // looked up in the mini stream.
    const Damage cases[] = {
        {"FAT sector count beyond the file", 44, 0x00FFFFFF},
        {"directory start out of range", 48, 0xFFFFFF00},
        {"directory chain loops", fatAt + 4 * firstDir, firstDir},
        {"FAT sector listed out of range", 76, 0x7FFFFFF0},
        {"root child is the root", entryOffset(good, u"Root Entry") + 76, 0},
        {"root child out of range", entryOffset(good, u"Root Entry") + 76, 5000},
        {"sibling loops to itself", entryOffset(good, u"One") + 68, entryIndex(good, u"One")},
        {"mini stream larger than the file", entryOffset(good, u"Root Entry") + 120, 0x7FFFFFFF},
        {"stream larger than the file", entryOffset(good, u"Two") + 120, 0x7FFFFFFF},
        {"mini stream shorter than its stream", entryOffset(good, u"One") + 120, 4000},
        {"stream chain starts out of range", entryOffset(good, u"Two") + 116, 0x00FFFFFF},
    };
    for (const Damage& d : cases)
    {
        std::vector<std::uint8_t> bytes = good;
        put32(bytes, d.at, d.value);
        // The walk belongs inside the statement, because a stream's size and chain are checked in
        // OpenStream and such damage can pass FromBytes unnoticed.
        EXPECT_THROW(
            {
                const cfb::CompoundFile cf = cfb::CompoundFile::FromBytes(std::move(bytes));
                Listing listing;
                int bad = 0;
                walk(cf.Root(), "", listing, bad);
            },
            cfb::Error)
            << d.what;
    }
}

TEST(CompoundFile, StorageThatContainsItselfIsRefused)
{
    std::vector<std::uint8_t> bytes = read_file(data_path("npm_small.cfb"));
    // Make "Dir" list itself as its only child.
    put32(bytes, entryOffset(bytes, u"Dir") + 76, entryIndex(bytes, u"Dir"));
    const cfb::CompoundFile cf = cfb::CompoundFile::FromBytes(std::move(bytes));
    auto dir = cf.Root().OpenStorage(u"Dir");
    ASSERT_TRUE(dir.has_value());
    // The first open succeeds and puts Dir on the path. The sibling walk keeps its record of seen
    // entries for one level only, so it is the path check in OpenStorage that catches the second
    // open.
    EXPECT_THROW(dir->OpenStorage(u"Dir"), cfb::Error);
}

} // namespace
