// Polylines, their styles and polyline groups at both sides of every version gate, with
// the staging of coordinates and the count checks.
#include "readers/solidworks/records/gcPolylineData.h"
#include "readers/solidworks/records/gcReadingState.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

#include "platform/mfc/tests/ArchiveFailure.h"

namespace
{

using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using swrecords::test::EndWithMarker;
using swrecords::test::ReadThenMarker;
using swrecords::test::ReadWritten;
using swrecords::test::RecordTest;

using PolylineTest = RecordTest;

// The gated fields hold distinct values that differ from their defaults. A field that its version
// skips therefore shows -1 or 0, and a read that slipped by one field shows a neighbour's number,
// such as 22 where 21 is due.
swtest::PolylineDesc FullPolyline()
{
    swtest::PolylineDesc p;
    p.valueA = 11;
    p.valueB = 12;
    p.valueC = 13;
    // These coordinates are exact in a float, so the tests can compare them for equality after the
    // trip through the stream.
    p.points = {{1, 2, 3}, {-4.5, 5.25, 6}};
    // In order: font name, width 3, the width pair 2 and 0.5, value H 7 and the visibility.
    p.style = swtest::LineStyleDesc{u"DASHED", 3, 2, 0.5f, 7, 0};
    p.kind = 2;
    p.kindData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    p.valueD = 21;
    p.valueE = 22;
    p.valueF = 23;
    p.valueG = 24;
    return p;
}

// One version number drives both the writing and the reading. The twoD argument reaches the writer
// alone; the reader takes its mode from gcCurrentReadingState(), so a caller that passes true must
// also set m_twoDMode.
gcPolylineData ReadPolyline(const swtest::PolylineDesc& desc, std::uint32_t version,
                            bool twoD = false)
{
    return ReadWritten<gcPolylineData>(version, [&](swtest::StreamBuilder& s)
                                       { swtest::WritePolyline(s, desc, version, twoD); });
}

// The rows come in pairs on both sides of a gate: 760 and 761 for the style, 915 and 916 for the
// kind, 1645 and 1646 for value A, 2078 and 2079 for D, 2101 and 2102 for E, 2748 and 2749 for F,
// 2770 and 2771 for G. A new gate needs two rows and a column.
TEST_F(PolylineTest, FieldsAtEachVersionGate)
{
    // What a polyline holds at each version, written out per row.
    const struct
    {
        std::uint32_t version;
        bool valueAKept, style, kind, d, e, f, g;
    } rows[] = {
        {760, false, false, false, false, false, false, false},
        {761, false, true, false, false, false, false, false},
        {915, false, true, false, false, false, false, false},
        {916, false, true, true, false, false, false, false},
        {1645, false, true, true, false, false, false, false},
        {1646, true, true, true, false, false, false, false},
        {2078, true, true, true, false, false, false, false},
        {2079, true, true, true, true, false, false, false},
        {2101, true, true, true, true, false, false, false},
        {2102, true, true, true, true, true, false, false},
        {2748, true, true, true, true, true, false, false},
        {2749, true, true, true, true, true, true, false},
        {2770, true, true, true, true, true, true, false},
        {2771, true, true, true, true, true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        const gcPolylineData p = ReadPolyline(FullPolyline(), row.version);
        // Value A leads the record, yet it is kept from a later version than the style or the
        // kind. At 1645 the member ends as -1, at 1646 as 11.
        EXPECT_EQ(p.m_valueA, row.valueAKept ? 11 : -1);
        EXPECT_EQ(p.m_valueB, 12);
        EXPECT_EQ(p.m_valueC, 13);
        ASSERT_EQ(p.m_points.size(), 2u);
        EXPECT_EQ(p.m_points[1], (suPoint3{-4.5, 5.25, 6}));
        EXPECT_EQ(p.m_style.has_value(), row.style);
        EXPECT_EQ(p.m_kind, row.kind ? 2 : 0);
        EXPECT_EQ(p.m_kindData.size(), row.kind ? 16u : 0u);
        EXPECT_EQ(p.m_valueD, row.d ? 21 : 0);
        EXPECT_EQ(p.m_valueE, row.e ? 22 : 0);
        EXPECT_EQ(p.m_valueF, row.f ? 23 : 0);
        // A missing value G shows as -1, unlike D, E and F, which show as 0.
        EXPECT_EQ(p.m_valueG, row.g ? 24 : -1);
    }
}

// Kinds 1 and 3 are the ends of the range that carries data; 0, 4 and -1 lie just outside or below
// it. The kind itself is kept in every case, so a kind of 4 with an empty m_kindData is a valid
// result. Kind 2 is covered by FullPolyline in the other tests.
TEST_F(PolylineTest, KindDataOnlyForKindsOneToThree)
{
    for (const std::int32_t kind : {0, 1, 3, 4, -1})
    {
        swtest::PolylineDesc desc = FullPolyline();
        desc.kind = kind;
        const gcPolylineData p = ReadPolyline(desc, 4100);
        EXPECT_EQ(p.m_kind, kind);
        EXPECT_EQ(p.m_kindData.size(), kind >= 1 && kind <= 3 ? 16u : 0u) << kind;
        if (!p.m_kindData.empty())
        {
            // The last of the 16 entries is checked because it is right only if the whole block
            // was read in step.
            EXPECT_EQ(p.m_kindData[15], 16);
        }
    }
}

TEST_F(PolylineTest, StyleAtEachVersionGate)
{
    // The visibility has three sources. At 2550 it is 1 whatever the name. From 2551 to 2687 it
    // follows from the name: "BLANK" gives 0 and others give 1, with case counting, so "Blank"
    // gives 1. From 2688 it is the stored number. Separately, at 4100 the width pair takes the
    // place of the single width, which then stays at -1.
    const struct
    {
        std::uint32_t version;
        const char16_t* name;
        std::int32_t width;
        suWidthPair pair;
        std::int32_t visibility;
    } rows[] = {
        {2550, u"BLANK", 3, {}, 1}, // no visibility stored: visible
        {2551, u"BLANK", 3, {}, 0}, {2551, u"SOLID", 3, {}, 1}, {2600, u"BLANK", 3, {}, 0},
        {2687, u"Blank", 3, {}, 1}, {2688, u"BLANK", 3, {}, 5}, // the int read
        {2700, u"SOLID", 3, {}, 5}, {4099, u"SOLID", 3, {}, 5}, {4100, u"SOLID", -1, {2, 0.5f}, 5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        swtest::PolylineDesc desc = FullPolyline();
        // The stored visibility 5 is neither 0 nor 1, so a number taken from the stream cannot be
        // confused with one derived from the name.
        desc.style = swtest::LineStyleDesc{row.name, 3, 2, 0.5f, 7, 5};
        const gcPolylineData p = ReadPolyline(desc, row.version);
        ASSERT_TRUE(p.m_style);
        // The names in the table are all five characters long, which the fixed end of this range
        // relies on; a name of another length would need a different end.
        EXPECT_EQ(p.m_style->m_lineFontName, std::wstring(row.name, row.name + 5));
        EXPECT_EQ(p.m_style->m_width, row.width);
        EXPECT_EQ(p.m_style->m_widthPair, row.pair);
        EXPECT_EQ(p.m_style->m_valueH, 7);
        EXPECT_EQ(p.m_style->m_visibility, row.visibility);
    }
}

TEST_F(PolylineTest, PolylineWithoutPointsEndsAfterItsCount)
{
    // Even at 2771 the next field after a zero count is the next polyline's value A.
    for (const std::int32_t count : {0, -5})
    {
        swtest::StreamBuilder s;
        swtest::PolylineDesc empty = FullPolyline();
        empty.points.clear();
        // The explicit count replaces the one that the point list would give, as no list can have
        // -5 entries. Zero and negative counts must behave alike.
        empty.pointCount = count;
        swtest::WritePolylineList(s, {empty, FullPolyline()}, 2771, false);
        EndWithMarker(s);
        std::vector<gcPolylineData> list;
        // If the reader went on to the style or the later fields of the empty polyline, it would
        // use up bytes of the second one, and list[1] would not start with 11.
        ReadThenMarker(s, 2771, [&](mfc::CArchive& ar) { gcReadPolylineList(ar, list); });
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(list[0].m_points.empty());
        // The description does have a style, but the style comes after the points and is dropped
        // together with them.
        EXPECT_FALSE(list[0].m_style);
        EXPECT_EQ(list[0].m_valueG, -1);
        EXPECT_EQ(list[1].m_valueA, 11);
        EXPECT_EQ(list[1].m_valueG, 24);
    }
}

TEST_F(PolylineTest, TwoDModeReadsTwoFloatsAPointThroughThePlaneTransform)
{
    // The mode and the plane transform belong to the shared reading state, not to the polyline,
    // and must be set before the read. Two floats are stored for each point, so the z of 3 in (1,
    // 2, 3) is lost and comes back as 0.
    gcCurrentReadingState().m_twoDMode = true;
    const gcPolylineData flat = ReadPolyline(FullPolyline(), 4100, true);
    ASSERT_EQ(flat.m_points.size(), 2u);
    EXPECT_EQ(flat.m_points[0], (suPoint3{1, 2, 0}));
    EXPECT_EQ(flat.m_points[1], (suPoint3{-4.5, 5.25, 0}));

    // The transform moves the flat point (-4.5, 5.25, 0) by 10 along z. It is applied during the
    // read, so the polyline read earlier stays as it was.
    gcCurrentReadingState().m_planeTransform.m_translation = {0, 0, 10};
    const gcPolylineData moved = ReadPolyline(FullPolyline(), 4100, true);
    EXPECT_EQ(moved.m_points[1], (suPoint3{-4.5, 5.25, 10}));
}

// Neither 0.1 nor 1e30 is exact in a float. The expected values go through float as well, because
// comparing with the double 0.1 would fail.
TEST_F(PolylineTest, CoordinatesAreWidenedFromFloats)
{
    swtest::PolylineDesc desc = FullPolyline();
    desc.points = {{0.1, 1e30, -0.0}};
    const gcPolylineData p = ReadPolyline(desc, 4100);
    EXPECT_EQ(p.m_points[0].x, static_cast<double>(0.1f));
    EXPECT_EQ(p.m_points[0].y, static_cast<double>(1e30f));
}

TEST_F(PolylineTest, CountsBeyondTheDataFailBeforeAnyAllocation)
{
    // 3 x 0x55555556 is 2 in 32 bits: a small staging buffer that the read would overrun.
    const std::int32_t counts[] = {0x55555556, 0x7FFFFFFF, 3};
    for (const std::int32_t n : counts)
    {
        swtest::StreamBuilder s;
        // Values A, B and C, then the count. A point takes 12 bytes, so the 30 bytes hold two
        // points and a half; the count of 3 needs 36 and must fail just like the huge ones.
        s.Int32(1).Int32(2).Int32(3).Int32(n).Repeat(0, 30);
        const std::vector<std::uint8_t> data = s.Data();
        mfc::CArchive ar(data, suSerialClasses());
        // Gives the archive the version 4100 that the gates in Read depend on, so it has to exist
        // before the read starts.
        const suArchiveRegistration registration(ar, 4100);
        gcPolylineData p;
        EXPECT_EQ(ArchiveFailureOf([&] { p.Read(ar); }), CArchiveException::endOfFile) << n;
        EXPECT_TRUE(p.m_points.empty());
    }
    // Kind data and list counts likewise.
    swtest::StreamBuilder kind;
    kind.Int32(1); // one polyline of one point, kind 1 with 0x20000000 entries
    kind.Int32(1).Int32(2).Int32(3).Int32(1).Repeat(0, 12).Byte(0).Int32(1).Int32(0x20000000);
    swtest::StreamBuilder list;
    // The 64 zero bytes would make four empty polylines of four ints each, far fewer than the
    // count claims.
    list.Int32(0x40000000).Repeat(0, 64);
    // Both streams start with a list count, so one call to gcReadPolylineList serves both.
    for (const auto* s : {&kind, &list})
    {
        const std::vector<std::uint8_t> data = s->Data();
        mfc::CArchive ar(data, suSerialClasses());
        const suArchiveRegistration registration(ar, 4100);
        std::vector<gcPolylineData> polylines;
        EXPECT_EQ(ArchiveFailureOf([&] { gcReadPolylineList(ar, polylines); }),
                  CArchiveException::endOfFile);
    }
}

// Coordinates pass through a buffer held by the shared reading state. It is sized in coordinates:
// 200 points need 600. The later 10 points need 30, so the same buffer must serve again, and
// resetting the state releases it.
TEST_F(PolylineTest, StagingBufferGrowsAndIsReused)
{
    swtest::PolylineDesc desc = FullPolyline();
    desc.points.assign(200, {1, 2, 3});
    // The result is dropped on purpose; what counts is the buffer that the read leaves in the
    // state.
    ReadPolyline(desc, 4100);
    const void* buffer = gcCurrentReadingState().m_stagingBuffer.get();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(suDynArrayCapacity(buffer), 600); // one grow step of 300 rounded up
    desc.points.resize(10);
    const gcPolylineData small = ReadPolyline(desc, 4100);
    EXPECT_EQ(gcCurrentReadingState().m_stagingBuffer.get(), buffer);
    EXPECT_EQ(small.m_points.size(), 10u);
    // The reset ends the buffer's life, so the pointer saved above must not be used after this
    // call.
    gcResetReadingState();
    EXPECT_EQ(gcCurrentReadingState().m_stagingBuffer.get(), nullptr);
}

// The four versions lie on both sides of the two ends of the range. The expected members are the
// same for each, since the extra int appears in none of them.
TEST_F(PolylineTest, GroupsCarryAnExtraIntFrom1860To1866)
{
    for (const std::uint32_t version : {1859u, 1860u, 1866u, 1867u})
    {
        SCOPED_TRACE(version);
        swtest::PolylineGroupDesc desc;
        desc.values = {1, 2, 3, 4, 5};
        desc.extra = 99;
        desc.polylines = {FullPolyline(), FullPolyline()};
        swtest::StreamBuilder s;
        swtest::WritePolylineGroup(s, desc, version, false);
        EndWithMarker(s);
        gcPolylineGroupData group;
        ReadThenMarker(s, version, [&](mfc::CArchive& ar) { group.Read(ar); });
        EXPECT_EQ(group.m_values[0], 1);
        EXPECT_EQ(group.m_values[4], 5);
        ASSERT_EQ(group.m_polylines.size(), 2u);
        // A value from the second polyline shows whether the extra int was skipped where present
        // and not expected where absent; being one int off would spoil it.
        EXPECT_EQ(group.m_polylines[1].m_valueC, 13);
        EXPECT_EQ(group.m_polylines[1].m_kindData.size(), 16u);
    }
    const gcPolylineGroupData fresh;
    // The values are a plain array, so they are copied into a vector to be compared in one go.
    // These are the defaults of a group that has not been read.
    EXPECT_EQ(std::vector<std::int32_t>(fresh.m_values, fresh.m_values + 5),
              (std::vector<std::int32_t>{-1, 6, -1, 1, 0}));
}

} // namespace
