// Display items of every type at both sides of their version gates, the skipping rules of
// the size field, and display lists carved from blocks.
#include "readers/solidworks/records/uoDisplayItem.h"
#include "readers/solidworks/archive/suObArray.h"
#include "readers/solidworks/records/gcBucket.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/records/uiLFConfig.h"
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

#include "platform/mfc/tests/ArchiveFailure.h"

namespace
{

using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using swrecords::test::EndWithMarker;
using swrecords::test::ExpectEveryTruncationFails;
using swrecords::test::ReadThenMarker;
using swrecords::test::ReadWritten;
using swrecords::test::RecordTest;

using DisplayItemTest = RecordTest;

// Fills each list to the largest count that a row of the version table expects: five points, seven
// ints (type 9 at 3238), five doubles, two strings and one width pair. The values in a list all
// differ, so a field read from the wrong place shows up in the comparison. Raising a count in the
// table means adding values here too, since the test indexes these lists by the row's counts.
swtest::DisplayItemDesc FullItem(std::int32_t type)
{
    swtest::DisplayItemDesc d;
    d.type = type;
    d.points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    d.ints = {101, 102, 103, 104, 105, 106, 107};
    d.doubles = {0.5, 1.5, 2.5, 3.5, 4.5};
    d.strings = {u"ab", u"cd"};
    d.widthPairs = {{3, 0.25f}};
    d.transform = swtest::TransformDesc{};
    d.transform->translation = {7, 8, 9};
    // Bits 0 and 2 are both set, so the two readings of type 4 can be told apart: the older int
    // form gives 1 and the byte form gives 5.
    d.flags = 5;
    // There are two values because the first string has two characters. Type 18 before 2796 takes
    // the count from the string, so the two have to agree.
    d.characterValues = {0xA1, 0xA2};
    return d;
}

// The same version goes to the writer and to the reader, so an item comes back whole only if both
// apply the same gates.
uoDisplayItem_c ReadItem(const swtest::DisplayItemDesc& desc, std::uint32_t version)
{
    return ReadWritten<uoDisplayItem_c>(version, [&](swtest::StreamBuilder& s)
                                        { swtest::WriteDisplayItem(s, desc, version); });
}

// A gate is tested by a pair of neighbouring versions. Type 7, for example, holds two ints and two
// doubles at 1834 but three ints and four doubles at 1835. Types with a single row have no gate
// under test.
TEST_F(DisplayItemTest, EveryTypeAtEachVersionGate)
{
    // What each item holds, written out per row: points, ints, doubles, strings, width
    // pairs, transform, per-character values, flags.
    const struct
    {
        std::int32_t type;
        std::uint32_t version;
        std::size_t points, ints, doubles, strings, widths;
        bool transform;
        std::size_t values;
        std::uint32_t flags;
    } rows[] = {
        {1, 4100, 1, 2, 0, 0, 0, false, 0, 0},
        {2, 4100, 4, 1, 0, 0, 0, false, 0, 0},
        {3, 4100, 5, 0, 2, 0, 0, false, 0, 0},
        {4, 3064, 2, 0, 0, 0, 0, false, 0, 1}, // an int: not 0 sets bit 0
        {4, 3065, 2, 0, 0, 0, 0, false, 0, 5}, // a byte of flags
        {5, 4100, 5, 0, 0, 0, 0, false, 0, 0},
        {6, 4100, 5, 1, 0, 0, 0, false, 0, 0},
        {7, 1834, 1, 2, 2, 1, 0, false, 0, 0},
        {7, 1835, 1, 3, 4, 1, 0, false, 0, 0},
        {7, 2563, 1, 3, 4, 1, 0, false, 0, 0},
        {7, 2564, 1, 3, 4, 1, 0, false, 2, 0},
        {15, 4100, 1, 3, 4, 1, 0, false, 2, 0},
        {8, 1325, 1, 0, 0, 1, 0, true, 0, 0},
        {8, 1326, 1, 0, 1, 1, 0, true, 0, 0},
        {9, 3237, 0, 6, 0, 0, 0, false, 0, 0},
        {9, 3238, 0, 7, 0, 0, 0, false, 0, 0},
        {9, 4099, 0, 7, 0, 0, 0, false, 0, 0},
        {9, 4100, 0, 6, 0, 0, 1, false, 0, 0},
        {10, 1326, 0, 2, 3, 1, 0, false, 0, 0},
        {10, 1327, 0, 2, 4, 1, 0, false, 0, 0},
        {10, 2015, 0, 2, 4, 1, 0, false, 0, 0},
        {10, 2016, 0, 2, 5, 1, 0, false, 0, 0},
        {14, 4100, 0, 2, 5, 1, 0, false, 0, 0},
        {11, 4100, 0, 0, 0, 1, 0, false, 0, 0},
        {23, 4100, 0, 0, 0, 1, 0, false, 0, 0},
        {12, 3159, 0, 2, 0, 1, 0, false, 0, 0}, // the string at every version
        {12, 3160, 0, 3, 0, 1, 0, false, 0, 0},
        {12, 3237, 0, 3, 0, 1, 0, false, 0, 0},
        {12, 3238, 0, 4, 0, 1, 0, false, 0, 0},
        {12, 4099, 0, 4, 0, 1, 0, false, 0, 0},
        {12, 4100, 0, 3, 0, 1, 1, false, 0, 0},
        {13, 3160, 5, 0, 1, 0, 0, false, 0, 0}, // the last double at every version
        {13, 3161, 5, 0, 2, 0, 0, false, 0, 0},
        {16, 4100, 0, 0, 0, 0, 0, false, 0, 0},
        {17, 4100, 0, 0, 0, 0, 0, false, 0, 0},
        {20, 4100, 0, 0, 0, 0, 0, false, 0, 0},
        {21, 4100, 0, 0, 0, 0, 0, false, 0, 0},
        {22, 4100, 0, 0, 0, 0, 0, false, 0, 0},
        {27, 4100, 0, 0, 0, 0, 0, false, 0, 0},
        {18, 2795, 1, 0, 1, 1, 0, false, 2, 1}, // count from the string
        {18, 2796, 1, 0, 1, 1, 0, false, 2, 1}, // count read
        {18, 2932, 1, 0, 1, 1, 0, false, 2, 1},
        {18, 2933, 1, 0, 1, 1, 0, true, 2, 5},
        {19, 3005, 1, 0, 2, 2, 0, false, 0, 0},
        {19, 3006, 1, 0, 2, 2, 0, true, 0, 0},
        {24, 4100, 1, 3, 0, 0, 0, false, 0, 0},
        {25, 4100, 0, 1, 0, 0, 0, false, 0, 0},
        {26, 4100, 0, 1, 0, 0, 0, false, 0, 0},
        {28, 4100, 3, 1, 0, 0, 0, false, 0, 0},
        {100, 4100, 2, 1, 0, 0, 0, false, 0, 0},
        {101, 4100, 4, 1, 0, 0, 0, false, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " at " << row.version);
        const swtest::DisplayItemDesc desc = FullItem(row.type);
        const uoDisplayItem_c item = ReadItem(desc, row.version);
        EXPECT_EQ(item.m_type, row.type);
        // The counts are asserted, not just expected, because the loops below index the item's
        // lists by the row's counts and would run past the end of a short list.
        ASSERT_EQ(item.m_points.size(), row.points);
        ASSERT_EQ(item.m_ints.size(), row.ints);
        ASSERT_EQ(item.m_doubles.size(), row.doubles);
        ASSERT_EQ(item.m_strings.size(), row.strings);
        ASSERT_EQ(item.m_widthPairs.size(), row.widths);
        EXPECT_EQ(item.m_transform.has_value(), row.transform);
        EXPECT_EQ(item.m_characterValues.size(), row.values);
        EXPECT_EQ(item.m_flags, row.flags);
        // Values come in stream order.
        for (std::size_t i = 0; i < row.points; ++i)
            EXPECT_EQ(item.m_points[i],
                      (suPoint3{desc.points[i].x, desc.points[i].y, desc.points[i].z}));
        // The item has to hold the leading ints of the description without a gap. Type 9 at 3238
        // holds 101 to 107, and at 4100 it holds 101 to 106 and gains a width pair.
        for (std::size_t i = 0; i < row.ints; ++i)
            EXPECT_EQ(item.m_ints[i], desc.ints[i]);
        for (std::size_t i = 0; i < row.doubles; ++i)
            EXPECT_EQ(item.m_doubles[i], desc.doubles[i]);
        if (row.strings)
        {
            // Checking the last string covers both cases: with one string it is the first of the
            // description, with two (type 19) it is the second.
            EXPECT_EQ(item.m_strings.back(), row.strings == 1 ? L"ab" : L"cd");
        }
        if (row.widths)
        {
            EXPECT_EQ(item.m_widthPairs[0], (suWidthPair{3, 0.25f}));
        }
        if (row.transform)
        {
            EXPECT_EQ(item.m_transform->m_translation, (suPoint3{7, 8, 9}));
        }
        if (row.values)
        {
            EXPECT_EQ(item.m_characterValues, (std::vector<std::uint32_t>{0xA1, 0xA2}));
        }
    }
}

TEST_F(DisplayItemTest, SizeFieldOnlySkipsTypesNotInTheTable)
{
    const struct
    {
        std::int32_t type;
        std::int32_t size;
        // Bytes written after the header. The size field counts the eight header bytes as well, so
        // the first type 50 row has 24 - 8 = 16 bytes to skip.
        std::size_t payload;
        std::size_t consumed;
    } rows[] = {
        {16, 24, 0, 8},                     // nothing after the header, whatever the size says
        {27, 1000, 0, 8}, {50, 24, 16, 24}, // not in the table: skipped by its size
        {50, 8, 0, 8},    {50, 4, 0, 8},    // below the header: nothing to skip
        {50, -20, 0, 8},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " size " << row.size);
        swtest::DisplayItemDesc desc;
        desc.type = row.type;
        desc.size = row.size;
        desc.rawPayload.assign(row.payload, 0xAB);
        swtest::StreamBuilder s;
        swtest::WriteDisplayItem(s, desc, 4100);
        // Pins what the writer produces, so that the row really has the layout it claims: 8 + 16 =
        // 24 bytes for type 50 with a payload, and 8 for the others, even where the size says
        // 1000.
        ASSERT_EQ(s.Size(), row.consumed);
        EndWithMarker(s);
        const uoDisplayItem_c item = ReadItem(desc, 4100);
        // The size is kept as stored, without clamping, even when it is -20 or smaller than the
        // header.
        EXPECT_EQ(item.m_size, row.size);
    }
    // A size past the data fails.
    swtest::StreamBuilder s;
    // The size comes first, then the type. Type 50 is not in the table, so the reader has to skip
    // about two gigabytes with only 16 bytes left, and that must end as an ordinary end of file.
    s.Int32(0x7FFFFFFF).Int32(50).Repeat(0, 16);
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    uoDisplayItem_c item;
    EXPECT_EQ(ArchiveFailureOf([&] { item.Read(ar); }), CArchiveException::endOfFile);
}

TEST_F(DisplayItemTest, CharacterCountsAreStoredUnits)
{
    // Type 18 before 2796 counts up to the first null; a character above U+FFFF is stored
    // as two units and counts two.
    swtest::DisplayItemDesc text = FullItem(18);
    text.strings = {u"a\U0001F600\0b"};
    // Built with an explicit length because the plain literal above stops at its null. The five
    // units are the a, two for the character above U+FFFF, the null and the b.
    text.strings[0] = std::u16string(u"a\U0001F600\0b", 5);
    // Three values, since the units before the null are 1 + 2 = 3. The b after the null has none.
    text.characterValues = {1, 2, 3};
    text.transform.reset();
    const uoDisplayItem_c item = ReadItem(text, 2795);
    EXPECT_EQ(item.m_characterValues, (std::vector<std::uint32_t>{1, 2, 3}));
    // The null and the b stay in the string although they add nothing to the count: a, the joined
    // pair, null and b make four.
    EXPECT_EQ(item.m_strings[0].size(), 4u); // the pair is one wchar_t here

    swtest::DisplayItemDesc note = FullItem(7);
    note.strings = {u"\U0001F600x"};
    note.characterValues = {7, 8, 9};
    // Type 7 at 2564 also counts stored units: two for the first character and one for the x make
    // three, where counting wide characters would give two.
    EXPECT_EQ(ReadItem(note, 2564).m_characterValues.size(), 3u);

    // From 2796 the count is read; a negative one announces nothing.
    text.characterValues.clear();
    // Written in place of the real count, with no values behind it. Taken as unsigned, -3 would
    // ask for 4294967293 values.
    text.characterCount = -3;
    EXPECT_TRUE(ReadItem(text, 2796).m_characterValues.empty());
}

// One item object reads two records in a row. Type 8 fills the points, the string and the
// transform, and type 25 stores a single int, so whatever is left of the first record after the
// second read is a stale value.
TEST_F(DisplayItemTest, ReadingAgainReplacesThePayload)
{
    swtest::StreamBuilder s;
    swtest::WriteDisplayItem(s, FullItem(8), 4100);
    swtest::WriteDisplayItem(s, FullItem(25), 4100);
    EndWithMarker(s);
    uoDisplayItem_c item;
    ReadThenMarker(s, 4100,
                   [&](mfc::CArchive& ar)
                   {
                       item.Read(ar);
                       item.Read(ar);
                   });
    EXPECT_EQ(item.m_type, 25);
    EXPECT_TRUE(item.m_points.empty());
    EXPECT_TRUE(item.m_strings.empty());
    EXPECT_FALSE(item.m_transform);
    EXPECT_EQ(item.m_ints, (std::vector<std::int32_t>{101}));
}

TEST_F(DisplayItemTest, PointCountsBeyondTheDataFail)
{
    for (const std::int32_t type : {5, 6})
    {
        swtest::StreamBuilder s;
        // Type 6 stores one int ahead of its point count and type 5 stores the count straight
        // away, so both paths to the count are covered.
        s.Int32(8).Int32(type);
        if (type == 6)
            s.Int32(0);
        // The product that wraps to 8 would seem to fit in the 48 bytes that follow, though they
        // hold only two points. The check on the count therefore has to work without 32-bit
        // overflow.
        s.Int32(0x0AAAAAAB).Repeat(0, 48); // x 24 wraps to 8 in 32 bits
        const std::vector<std::uint8_t> data = s.Data();
        mfc::CArchive ar(data, suSerialClasses());
        uoDisplayItem_c item;
        EXPECT_EQ(ArchiveFailureOf([&] { item.Read(ar); }), CArchiveException::endOfFile);
        // A refused count may leave neither a sized list nor a few points read from the zeros.
        EXPECT_TRUE(item.m_points.empty());
    }
}

TEST_F(DisplayItemTest, ListsCarveNodesFromBlocks)
{
    std::vector<swtest::DisplayItemDesc> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(FullItem(i % 2 ? 1 : 11));
    swtest::StreamBuilder s;
    swtest::WriteDisplayList(s, items, 4100);
    EndWithMarker(s);

    // The three lists read the same bytes. The block size decides only how the nodes are laid out
    // in memory, so the contents have to match.
    uoDisplayList big(gcBucket_c::kD1BlockBytes);
    uoDisplayList small(gcBucket_c::kD2BlockBytes);
    uoDisplayList tiny(16); // every node is larger than a block
    for (uoDisplayList* list : {&big, &small, &tiny})
        ReadThenMarker(s, 4100, [&](mfc::CArchive& ar) { list->Serialize(ar); });
    for (const uoDisplayList* list : {&big, &small, &tiny})
    {
        ASSERT_EQ(list->GetCount(), 40u);
        int i = 0;
        // Repeats the alternation of the writing loop, in which even positions hold type 11. A
        // list that reversed its 40 nodes would start with type 1 and fail.
        for (const uoDisplayItem_c& item : *list)
            EXPECT_EQ(item.m_type, i++ % 2 ? 1 : 11);
    }
    EXPECT_EQ(big.GetBlockCount(), 1u);
    EXPECT_GT(small.GetBlockCount(), 1u);
    // A node larger than the block size gets a block of twice its size, which the next
    // node of the same size shares.
    EXPECT_EQ(tiny.GetBlockCount(), 20u);

    // Counts in the 32-bit form, and counts the data cannot hold.
    swtest::StreamBuilder huge;
    // 65536 does not fit the 16-bit form of a count. At eight header bytes an item, the 64 bytes
    // have room for eight items at most, and the list must still be empty after the failure.
    huge.Count(0x10000).Repeat(0, 64);
    const std::vector<std::uint8_t> data = huge.Data();
    mfc::CArchive ar(data, suSerialClasses());
    uoDisplayList list(500);
    EXPECT_EQ(ArchiveFailureOf([&] { list.Serialize(ar); }), CArchiveException::endOfFile);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(DisplayItemTest, TruncatedListsOfEveryTypeFailCleanly)
{
    std::vector<swtest::DisplayItemDesc> items;
    for (const std::int32_t type : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 100, 101})
        items.push_back(FullItem(type));
    swtest::DisplayItemDesc unknown;
    unknown.type = 77;
    // Type 77 is not in the table, so a cut inside these 12 bytes has to be noticed by the skip
    // itself and not by a field read.
    unknown.rawPayload.assign(12, 0x5A);
    items.push_back(unknown);
    swtest::StreamBuilder s;
    swtest::WriteDisplayList(s, items, 4100);
    const std::vector<std::uint8_t>& full = s.Data();
    ExpectEveryTruncationFails(full, 4100,
                               [&](mfc::CArchive& ar)
                               {
                                   // Each cut gets a new list, which is destroyed while the
                                   // failure passes through and takes the nodes read so far with
                                   // it.
                                   uoDisplayList list(gcBucket_c::kD2BlockBytes);
                                   list.Serialize(ar);
                               });
}

// An element the code makes, counting its deletions.
class CountedList : public mfc::CObject
{
public:
    explicit CountedList(int& deleted) : m_deleted(deleted) {}
    ~CountedList() override { ++m_deleted; }

private:
    // Belongs to the test and has to outlive the element, whose destructor writes to it.
    int& m_deleted;
};

TEST_F(DisplayItemTest, DeleteAllFreesOnlyWhatTheCodeMade)
{
    swtest::StreamBuilder s;
    const std::uint32_t index = s.NewObject("uiLFConfig_c");
    s.String(u"Kept").Int16(1).Float(2).Int16(3);
    // The second object in the stream is only a reference to the first, so reading it depends on
    // the first object still being alive.
    s.BackReference(index);
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    const suArchiveRegistration registration(ar, 4100);

    int deleted = 0;
    suObArray array;
    mfc::CObject* fromArchive = ar.ReadObject();
    // Add leaves the object with the archive, while AddOwned below hands the array something it
    // must delete. DeleteAll has to tell the two apart.
    array.Add(fromArchive);
    array.AddOwned(std::make_unique<CountedList>(deleted));
    array.AddOwned(std::make_unique<uoDisplayList>(500));
    EXPECT_EQ(array.GetSize(), 3u);
    array.DeleteAll();
    EXPECT_EQ(array.GetSize(), 0u);
    // Exactly one deletion: 0 would be a leak and 2 a double delete.
    EXPECT_EQ(deleted, 1);
    // The archive's object is alive for a later back-reference.
    EXPECT_EQ(ar.ReadObject(), fromArchive);
    EXPECT_EQ(static_cast<uiLFConfig_c*>(fromArchive)->m_lineFontName, L"Kept");
}

} // namespace
