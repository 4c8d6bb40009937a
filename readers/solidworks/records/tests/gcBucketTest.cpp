// Buckets at both sides of every version gate, the reading state they keep and restore,
// truncation at every offset, and objects they drop.
#include "readers/solidworks/records/gcBucket.h"
#include "readers/solidworks/records/gcReadingState.h"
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
using swrecords::test::RecordTest;

using BucketTest = RecordTest;

// A polyline that tells which list it was written to by its value B.
swtest::PolylineDesc Tagged(std::int32_t tag)
{
    // The single point has three different coordinates, so the tests can tell a point read in
    // space, (1, 2, 3), from one read in a plane, where the third coordinate comes from the
    // transform in force.
    swtest::PolylineDesc p;
    p.valueB = tag;
    p.points = {{1, 2, 3}};
    p.style = swtest::LineStyleDesc{u"SOLID"};
    p.kind = 1;
    p.kindData.assign(8, 0x11);
    return p;
}

// Builds a bucket with something in each polyline list, so that a list read into the wrong place
// or skipped shows up by its tag or its size. List i holds tag 100 + i. The writer takes the
// version, so the same description serves old and new layouts.
swtest::BucketDesc FullBucket()
{
    swtest::BucketDesc b;
    // Direction, factor and L differ from the values of a new bucket, which are (0, 0, 1), 1 and
    // 25, so a field that was not read cannot pass.
    b.viewDirection = {0, 1, 0};
    b.valueJ = 2;
    b.valueK = 3;
    b.factor = 0.5;
    b.valueL = 40;
    for (std::size_t i = 0; i < b.lists.size(); ++i)
        b.lists[i] = {Tagged(static_cast<std::int32_t>(100 + i))};
    b.lists[6].push_back(Tagged(106)); // one list of two
    swtest::PolylineGroupDesc group;
    group.polylines = {Tagged(200)};
    b.groups = {group, group};
    swtest::DisplayItemDesc text;
    text.type = 11;
    text.strings = {u"note"};
    swtest::DisplayItemDesc line;
    line.type = 100;
    line.points = {{0, 0, 0}, {1, 1, 1}};
    line.ints = {9};
    // The two display lists have different lengths, 2 and 1, so exchanging them would fail the
    // counts.
    b.displayList1 = {text, line};
    b.displayList2 = {line};
    b.keyValue = 1;
    // Both entries use the key 7, so a repeated key must not upset the reading of what follows.
    b.wordStrings = {{7, u"seven"}, {7, u"again"}};
    // The blocks cover one entry, no entry, and two entries of which the first is empty.
    b.dropped[0] = {swtest::DroppedEntryDesc{{}, {Tagged(300)}}};
    b.dropped[3] = {swtest::DroppedEntryDesc{{}, {}}, swtest::DroppedEntryDesc{{}, {Tagged(301)}}};
    return b;
}

// Reads the same bucket on both sides of each gate, for example 595 and 596 for the first display
// list. A gate that is off by one makes the reader take too many or too few bytes, which the field
// checks or the end marker then report. The dropped blocks leave nothing to compare in the bucket,
// so for them the marker is the only check.
TEST_F(BucketTest, FieldsAtEachVersionGate)
{
    const struct
    {
        std::uint32_t version;
        bool twoDFlag, list2, lists9And10, list11, groups, d1, d2, key;
    } rows[] = {
        {595, false, false, false, false, true, false, false, false},
        {596, false, false, false, false, true, true, false, false},
        {1180, false, false, false, false, true, true, false, false},
        {1181, true, false, false, false, true, true, false, false},
        {1215, true, false, false, false, true, true, false, false},
        {1216, true, false, false, false, true, true, true, false},
        {1235, true, false, false, false, true, true, true, false},
        {1236, true, false, false, false, true, true, true, true},
        {1857, true, false, false, false, true, true, true, true},
        {1858, true, true, false, false, true, true, true, true},
        {1875, true, true, false, false, true, true, true, true},
        {1876, true, true, true, false, true, true, true, true},
        {2032, true, true, true, false, true, true, true, true},
        {2033, true, true, true, true, true, true, true, true},
        {2649, true, true, true, true, true, true, true, true},
        {2650, true, true, true, true, false, true, true, true}, // the map instead
        {2770, true, true, true, true, false, true, true, true},
        {2771, true, true, true, true, false, true, true, true}, // dropped blocks
        {4100, true, true, true, true, false, true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        swtest::BucketDesc desc = FullBucket();
        // With the flag at 0 no version gives the bucket a plane transform, which the last check
        // of the loop relies on.
        desc.twoDFlag = 0;
        swtest::StreamBuilder s;
        swtest::WriteBucket(s, desc, row.version);
        EndWithMarker(s);
        gcBucket_c bucket;
        ReadThenMarker(s, row.version, [&](mfc::CArchive& ar) { bucket.Read(ar); });

        EXPECT_EQ(bucket.m_viewDirection, (suPoint3{0, 1, 0}));
        EXPECT_EQ(bucket.m_valueJ, 2);
        EXPECT_EQ(bucket.m_valueK, 3);
        EXPECT_EQ(bucket.m_factor, 0.5);
        EXPECT_EQ(bucket.m_valueL, 40);
        const auto& lists = bucket.m_polylineLists;
        // Indexes start at 0, so list2 is index 1, lists 9 and 10 are indexes 8 and 9, and list11
        // is index 10.
        const bool present[11] = {true,
                                  row.list2,
                                  true,
                                  true,
                                  true,
                                  true,
                                  true,
                                  true,
                                  row.lists9And10,
                                  row.lists9And10,
                                  row.list11};
        for (std::size_t i = 0; i < lists.size(); ++i)
        {
            // The size must be right before element 0 is used below; index 6 is the list that was
            // given two polylines.
            ASSERT_EQ(lists[i].size(), present[i] ? (i == 6 ? 2u : 1u) : 0u) << "list " << i;
            if (present[i])
            {
                EXPECT_EQ(lists[i][0].m_valueB, static_cast<std::int32_t>(100 + i));
            }
        }
        ASSERT_EQ(bucket.m_polylineGroups.size(), row.groups ? 2u : 0u);
        if (row.groups)
        {
            // Looking at the second group shows that reading went on correctly after the first.
            EXPECT_EQ(bucket.m_polylineGroups[1].m_polylines.at(0).m_valueB, 200);
        }
        EXPECT_EQ(bucket.m_displayList1.GetCount(), row.d1 ? 2u : 0u);
        EXPECT_EQ(bucket.m_displayList2.GetCount(), row.d2 ? 1u : 0u);
        EXPECT_EQ(bucket.m_keyMap.count(1), row.key ? 1u : 0u);
        EXPECT_FALSE(bucket.m_planeTransform);
    }
}

// The key value is in the stream whatever its sign, so the marker check also proves that 0 and -1
// are consumed although they add no entry to the map.
TEST_F(BucketTest, KeyIsEnteredOnlyForAPositiveValue)
{
    for (const std::int32_t value : {0, -1, 2})
    {
        swtest::BucketDesc desc;
        desc.keyValue = value;
        swtest::StreamBuilder s;
        swtest::WriteBucket(s, desc, 4100);
        EndWithMarker(s);
        gcBucket_c bucket;
        ReadThenMarker(s, 4100, [&](mfc::CArchive& ar) { bucket.Read(ar); });
        EXPECT_EQ(bucket.m_keyMap.size(), value > 0 ? 1u : 0u);
    }
    // A bucket that has read nothing shows the defaults.
    const gcBucket_c fresh;
    EXPECT_EQ(fresh.m_viewDirection, (suPoint3{0, 0, 1}));
    EXPECT_EQ(fresh.m_factor, 1.0);
    EXPECT_EQ(fresh.m_valueL, 25);
}

// The translation of 5 along z would turn the point into (1, 2, 5) if the bucket applied its own
// transform while reading; the expected z is 0. The mode must be off again once the read is over.
TEST_F(BucketTest, TwoDBucketKeepsItsPlaneTransformAndRestoresTheState)
{
    swtest::BucketDesc desc = FullBucket();
    desc.twoDFlag = 1;
    desc.planeTransform.translation = {0, 0, 5};
    swtest::StreamBuilder s;
    swtest::WriteBucket(s, desc, 4100);
    EndWithMarker(s);
    gcBucket_c bucket;
    ReadThenMarker(s, 4100, [&](mfc::CArchive& ar) { bucket.Read(ar); });
    ASSERT_TRUE(bucket.m_planeTransform);
    EXPECT_EQ(bucket.m_planeTransform->m_translation, (suPoint3{0, 0, 5}));
    // Points are (u, v, 0): the bucket's transform is kept, not made current.
    EXPECT_EQ(bucket.m_polylineLists[0][0].m_points.at(0), (suPoint3{1, 2, 0}));
    EXPECT_FALSE(gcCurrentReadingState().m_twoDMode);
}

// Version 1180 is the last without a 2D flag in the bucket, so the mode and the transform come
// from the shared reading state. The stored (1, 2) moves by (0, 0, 7) to (1, 2, 7); a z of 3 would
// mean that the point was read in space. The mode set by the caller must survive the read.
TEST_F(BucketTest, OldBucketsReadInTheModeAroundThem)
{
    gcReadingState& state = gcCurrentReadingState();
    state.m_twoDMode = true;
    state.m_planeTransform.m_translation = {0, 0, 7};
    swtest::StreamBuilder s;
    swtest::WriteBucket(s, FullBucket(), 1180, true);
    EndWithMarker(s);
    gcBucket_c bucket;
    ReadThenMarker(s, 1180, [&](mfc::CArchive& ar) { bucket.Read(ar); });
    EXPECT_EQ(bucket.m_polylineLists[0][0].m_points.at(0), (suPoint3{1, 2, 7}));
    EXPECT_TRUE(state.m_twoDMode);
}

TEST_F(BucketTest, TruncationAtEveryOffsetFailsAndRestoresTheState)
{
    // Version 2649 is the last with polyline groups; 4100 has the map and the dropped blocks
    // instead, so the two cover both layouts.
    for (const std::uint32_t version : {2649u, 4100u})
    {
        swtest::BucketDesc desc = FullBucket();
        // The flag makes the bucket change the reading state, without which there would be nothing
        // to restore after a failure.
        desc.twoDFlag = 1;
        swtest::StreamBuilder s;
        swtest::WriteBucket(s, desc, version);
        // No marker is written here: the bytes end with the bucket, so each cut falls inside it
        // and must fail.
        const std::vector<std::uint8_t>& full = s.Data();

        gcReadingState& state = gcCurrentReadingState();
        ExpectEveryTruncationFails(
            full, version,
            [&](mfc::CArchive& ar)
            {
                // The state is set again for each cut, so a failure to restore it is reported at
                // the cut that caused it and does not carry over to the next. The translation (1,
                // 1, 1) differs from the default, which makes a state that was merely cleared
                // visible too.
                state.m_twoDMode = false;
                state.m_planeTransform = mgTransformData();
                state.m_planeTransform.m_translation = {1, 1, 1};
                gcBucket_c().Read(ar);
            },
            [&](std::size_t)
            {
                ASSERT_FALSE(state.m_twoDMode);
                ASSERT_EQ(state.m_planeTransform.m_translation, (suPoint3{1, 1, 1}));
            });
    }
}

// An object read inside a dropped block is not kept by the bucket, yet later parts of the stream
// may refer to it by its index. The archive must therefore still hold it after the bucket has been
// read.
TEST_F(BucketTest, DroppedObjectsStayWithTheArchive)
{
    swtest::StreamBuilder s;
    std::uint32_t index = 0;
    swtest::BucketDesc desc;
    desc.dropped[1] = {swtest::DroppedEntryDesc{[&](swtest::StreamBuilder& b)
                                                {
                                                    // The index is known only when WriteBucket runs this
                                                    // function, so the back reference has to be written
                                                    // after that call.
                                                    index = b.NewObject("uiLFConfig_c");
                                                    b.String(u"Dropped").Int16(1).Float(2).Int16(3);
                                                },
                                                {Tagged(5)}}};
    swtest::WriteBucket(s, desc, 4100);
    s.BackReference(index);
    EndWithMarker(s);
    ReadThenMarker(s, 4100,
                   [&](mfc::CArchive& ar)
                   {
                       gcBucket_c bucket;
                       bucket.Read(ar);
                       // Resolves to the object from the dropped block; it is examined in here
                       // because the archive that owns it ends with ReadThenMarker.
                       const auto* config = mfc::ReadObjectOf<uiLFConfig_c>(ar);
                       ASSERT_NE(config, nullptr);
                       EXPECT_EQ(config->m_lineFontName, L"Dropped");
                   });
}

// Huge counts with few bytes behind them must end in endOfFile, and no group may have been added
// by then.
TEST_F(BucketTest, CountsBeyondTheDataFail)
{
    swtest::StreamBuilder head;
    // The fields up to the 2D flag, which is 0, followed by eleven empty polyline lists; both
    // streams share this beginning.
    head.Point({0, 0, 1}).Int32(0).Int32(0).Double(1).Int32(25).Int32(0);
    for (int list = 0; list < 11; ++list)
        head.Int32(0);
    // Display lists, key, map, then the first dropped block with a huge g.
    swtest::StreamBuilder dropped = head;
    dropped.Count(0).Count(0).Int32(0).Count(0).Int32(0x7FFFFFFF).Repeat(0, 64);
    swtest::StreamBuilder groups = head; // at 2600 the groups come before the display lists
    // The count is 268435456 groups, far more than the bytes that follow can hold.
    groups.Int32(0x10000000).Repeat(0, 64);
    const struct
    {
        const swtest::StreamBuilder* stream;
        std::uint32_t version;
    } cases[] = {{&dropped, 2771}, {&groups, 2600}};
    for (const auto& c : cases)
    {
        const std::vector<std::uint8_t> data = c.stream->Data();
        mfc::CArchive ar(data, suSerialClasses());
        const suArchiveRegistration registration(ar, c.version);
        gcBucket_c bucket;
        EXPECT_EQ(ArchiveFailureOf([&] { bucket.Read(ar); }), CArchiveException::endOfFile);
        EXPECT_TRUE(bucket.m_polylineGroups.empty());
    }
}

// Buckets are read in place through Read, so their name in an object header is refused as a bad
// class.
TEST_F(BucketTest, IsNotACreatableClass)
{
    swtest::StreamBuilder s;
    s.NewObject("gcBucket_c");
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(); }), CArchiveException::badClass);
}

TEST_F(BucketTest, ProcessResetClearsTheReadingState)
{
    // The reference is taken before the reset and used after it, so the reset has to clear this
    // same object and not put another in its place.
    gcReadingState& state = gcCurrentReadingState();
    state.m_twoDMode = true;
    state.m_planeTransform.m_scale = 3;
    // Gives the state a buffer of its own, so that the null check at the end shows that the reset
    // released it.
    state.m_stagingBuffer.reset(suDynArrayAlloc(4, 300, 1, 4));
    quorin::ResetProcessState();
    EXPECT_FALSE(state.m_twoDMode);
    EXPECT_EQ(state.m_planeTransform.m_scale, 1.0);
    EXPECT_EQ(state.m_stagingBuffer.get(), nullptr);
}

} // namespace
