// View buckets, component data, window layouts, layers and line fonts at both sides of
// every version gate; the line-font completion against its category table.
#include "readers/solidworks/records/moViewerComponentData.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/records/uiLayerMgr.h"
#include "readers/solidworks/records/uiLineFontMgr.h"
#include "readers/solidworks/records/uiUserModelEnv.h"
#include "readers/solidworks/records/uiViewBucket.h"
#include "readers/solidworks/tests/support/SwViewWriters.h"

#include "platform/mfc/tests/ArchiveFailure.h"

#include <string>

namespace
{

using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using swrecords::test::EndWithMarker;
using swrecords::test::ExpectEveryTruncationFails;
using swrecords::test::ReadObjectThenMarker;
using swrecords::test::ReadThenMarker;
using swrecords::test::RecordTest;

using ViewBucketTest = RecordTest;
using ComponentDataTest = RecordTest;
using UserModelEnvTest = RecordTest;
using LayerTest = RecordTest;
using LineFontTest = RecordTest;

// Fills the gated fields with values that differ from what a skipped field leaves behind: flags is
// 6 against a default of 1, and the second placement and visual properties are present against
// null. A reader that misses a gate therefore shows up in the expectations. The version is needed
// here because the nested objects are written for it as well.
swtest::ViewBucketDesc FullViewBucket(std::uint32_t version)
{
    swtest::ViewBucketDesc d;
    d.bucket.valueJ = 4;
    d.placement = swtest::TransformDesc{};
    d.placement->translation = {1, 2, 3};
    d.secondPlacement = swtest::TransformDesc{};
    d.secondPlacement->scale = 2.0;
    d.valueWA = 7;
    d.valuesWBToWF = {8, 9, 10, 11, 12};
    d.flags = 6;
    // The children are writers that run later, when the bucket itself is written, so the version
    // is captured by value. The second entry is an empty writer and stands for a null child in the
    // stream, which the reader must step over without storing it.
    d.children = {[version](swtest::StreamBuilder& s)
                  {
                      s.NewObject("uiViewBucket_c");
                      swtest::WriteViewBucket(s, swtest::ViewBucketDesc{}, version);
                  },
                  {}};
    d.triples = {{1, 2, 3}, {4, 5, 6}};
    d.visualProperties = swtest::VisualPropertiesObject({}, version);
    return d;
}

// Writes the bucket as a tagged object and puts the marker behind it. The marker is what catches a
// reader that takes too few or too many bytes even when the fields it did read look right.
swtest::StreamBuilder ViewBucketStream(const swtest::ViewBucketDesc& d, std::uint32_t version)
{
    swtest::StreamBuilder s;
    s.NewObject("uiViewBucket_c");
    swtest::WriteViewBucket(s, d, version);
    EndWithMarker(s);
    return s;
}

TEST_F(ViewBucketTest, FieldsAtEachVersionGate)
{
    // Rows come in pairs, the last version before a gate and the first one at it. The 2626/2627
    // and 2649/2650 pairs expect the same columns on both sides, so there only the marker after
    // the record can reveal a reader that gets out of step.
    const struct
    {
        std::uint32_t version;
        bool secondPlacement;
        std::int32_t flags; // 6 read as 6, or as flag bit 0 set on the default 1
        bool visualProperties;
    } rows[] = {
        {915, false, 1, false}, {916, false, 6, false}, {1289, false, 6, false},
        {1290, true, 6, false}, {2626, true, 6, false}, {2627, true, 6, false},
        {2649, true, 6, false}, {2650, true, 6, false}, {3216, true, 6, false},
        {3217, true, 6, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        // The same version goes to the writer and to the reader. If they differed, the two sides
        // would disagree on which fields are present.
        ReadObjectThenMarker<uiViewBucket_c>(
            ViewBucketStream(FullViewBucket(row.version), row.version), row.version,
            [&](const uiViewBucket_c& b)
            {
                EXPECT_EQ(b.m_bucket.m_valueJ, 4);
                ASSERT_NE(b.m_placement, nullptr);
                EXPECT_EQ(b.m_placement->m_translation, (suVector3{1, 2, 3}));
                // Presence is checked by comparison first and the scale only when the pointer is
                // set, because below 1290 null is the correct result.
                EXPECT_EQ(b.m_secondPlacement != nullptr, row.secondPlacement);
                if (b.m_secondPlacement)
                {
                    EXPECT_EQ(b.m_secondPlacement->m_scale, 2.0);
                }
                EXPECT_EQ(b.m_valueWA, 7);
                EXPECT_EQ(b.m_valuesWBToWF, (std::array<std::int32_t, 5>{8, 9, 10, 11, 12}));
                EXPECT_EQ(b.m_flags, row.flags);
                ASSERT_EQ(b.m_children.size(), 1u); // the null child is not kept
                EXPECT_EQ(b.m_children[0]->m_flags, 1);
                EXPECT_EQ(b.m_visualProperties != nullptr, row.visualProperties);
            });
    }
}

// At 915 the stream holds an int of which only zero or nonzero counts. With a default of 1, a
// stored 0 clears the bit and gives 0, while 1 and 6 both give 1. Storing the int as it stands
// would wrongly give 6 in the last case.
TEST_F(ViewBucketTest, OldFlagIntSetsOrClearsBitZeroOnly)
{
    for (const std::int32_t flags : {0, 1, 6})
    {
        SCOPED_TRACE(flags);
        swtest::ViewBucketDesc d;
        d.flags = flags;
        ReadObjectThenMarker<uiViewBucket_c>(ViewBucketStream(d, 915), 915,
                                             [&](const uiViewBucket_c& b)
                                             { EXPECT_EQ(b.m_flags, flags ? 1 : 0); });
    }
}

// The foreign object is a complete line-font configuration, so the failure must come from the
// check of the class and not from damaged data. At 4100 the visual properties are past their gate
// of 3217, so that slot really is read.
TEST_F(ViewBucketTest, ChildOrVisualPropertiesOfAnotherClassFailWithBadClass)
{
    swtest::ViewBucketDesc child;
    child.children = {[](swtest::StreamBuilder& s)
                      {
                          s.NewObject("uiLFConfig_c");
                          swtest::WriteLineFontConfig(s, {}, 4100);
                      }};
    swtest::ViewBucketDesc visual;
    visual.visualProperties = [](swtest::StreamBuilder& s)
    {
        s.NewObject("uiLFConfig_c");
        swtest::WriteLineFontConfig(s, {}, 4100);
    };
    for (const auto* d : {&child, &visual})
    {
        // The bytes are copied into a named vector because the stream builder is a temporary that
        // is gone at the end of this statement, while the archive still reads the data afterwards.
        const std::vector<std::uint8_t> data = ViewBucketStream(*d, 4100).Data();
        mfc::CArchive ar(data, suSerialClasses());
        EXPECT_EQ(ArchiveFailureOf([&] { mfc::ReadObjectOf<uiViewBucket_c>(ar); }),
                  CArchiveException::badClass);
    }
}

// The stream is built here without the marker. With one, a cut inside the marker would leave a
// whole record in front of it, the read would succeed and the test would fail for no reason. The
// two versions differ in layout: 2649 has no visual properties, 4100 has them.
TEST_F(ViewBucketTest, TruncationAtEveryOffsetFailsCleanly)
{
    for (const std::uint32_t version : {2649u, 4100u})
    {
        SCOPED_TRACE(version);
        swtest::StreamBuilder s;
        s.NewObject("uiViewBucket_c");
        swtest::WriteViewBucket(s, FullViewBucket(version), version);
        ExpectEveryTruncationFails(
            s.Data(), version, [](mfc::CArchive& ar) { mfc::ReadObjectOf<uiViewBucket_c>(ar); });
    }
}

// Values are picked to differ from those that the gate table expects of an absent field, such as
// flagCF 5 against 1 and visible 0 against 1. A new gated field needs a value chosen the same way,
// or its row would prove nothing.
swtest::ComponentDataDesc FullComponentData(std::uint32_t version)
{
    swtest::ComponentDataDesc d;
    d.name = u"bracket-1";
    d.transform.translation = {10, 20, 30};
    d.transform.scale = 3.0;
    d.box.value = 5.0;
    swtest::VisualPropertiesDesc blue;
    blue.colour = 0x0000FF;
    d.visualProperties = swtest::VisualPropertiesObject(blue, version);
    d.valueCS1 = u"cs1";
    d.flagCF = 5;
    d.valueCV = 102;
    d.time = 1234567;
    d.valueCS2 = u"cs2";
    d.valueCS3 = u"cs3";
    d.valueCW = 13;
    d.values = {1, 2, 3};
    // Must not be 6 here: a record of kind 6 carries no CX and CY, so the rows from 2725 on could
    // not check them.
    d.kindCK = 3;
    d.valueCX = 14;
    d.valueCY = 15;
    d.valueCD = 2.5;
    d.visible = 0;
    d.valuesCZ = {21, 22, 23, 24, 25};
    return d;
}

// Each record is written with all fields set and each row says what should survive at that
// version. For example, valueCW is written as 13 but is expected to be 0 at 1896 and 13 at 1897.
TEST_F(ComponentDataTest, FieldsAtEachVersionGate)
{
    const struct
    {
        std::uint32_t version;
        // Below 2131 flagCF is expected to be 1, although a new record holds 0, as the copy test
        // shows. Reading an old stream therefore must not leave the field untouched.
        std::int32_t flagCF, valueCW;
        std::size_t values;
        std::int32_t kindCK, valueCX;
        double valueCD;
        std::int32_t visible;
        // The five values arrive in three steps: the first two at 3551, the next two at 3555 and
        // the last at 3602. Those not yet in the stream stay 0.
        std::array<std::int32_t, 5> cz;
    } rows[] = {
        {1896, 1, 0, 0, 6, 0, 0, 1, {}},
        {1897, 1, 13, 0, 6, 0, 0, 1, {}},
        {2130, 1, 13, 0, 6, 0, 0, 1, {}},
        {2131, 5, 13, 0, 6, 0, 0, 1, {}},
        {2148, 5, 13, 0, 6, 0, 0, 1, {}},
        {2149, 5, 13, 3, 6, 0, 0, 1, {}},
        {2724, 5, 13, 3, 6, 0, 0, 1, {}},
        {2725, 5, 13, 3, 3, 14, 0, 1, {}},
        {2970, 5, 13, 3, 3, 14, 0, 1, {}},
        {2971, 5, 13, 3, 3, 14, 2.5, 1, {}},
        {3530, 5, 13, 3, 3, 14, 2.5, 1, {}},
        {3531, 5, 13, 3, 3, 14, 2.5, 0, {}},
        {3550, 5, 13, 3, 3, 14, 2.5, 0, {}},
        {3551, 5, 13, 3, 3, 14, 2.5, 0, {21, 22, 0, 0, 0}},
        {3554, 5, 13, 3, 3, 14, 2.5, 0, {21, 22, 0, 0, 0}},
        {3555, 5, 13, 3, 3, 14, 2.5, 0, {21, 22, 23, 24, 0}},
        {3601, 5, 13, 3, 3, 14, 2.5, 0, {21, 22, 23, 24, 0}},
        {3602, 5, 13, 3, 3, 14, 2.5, 0, {21, 22, 23, 24, 25}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        swtest::StreamBuilder s;
        s.NewObject("moViewerComponentData_c");
        swtest::WriteComponentData(s, FullComponentData(row.version), row.version);
        EndWithMarker(s);
        ReadObjectThenMarker<moViewerComponentData_c>(
            s, row.version,
            [&](const moViewerComponentData_c& c)
            {
                EXPECT_EQ(c.m_name, L"bracket-1");
                EXPECT_EQ(c.m_transform.m_translation, (suVector3{10, 20, 30}));
                EXPECT_EQ(c.m_box.m_value, 5.0);
                ASSERT_NE(c.GetVisualProperties(), nullptr);
                EXPECT_EQ(c.GetVisualProperties()->m_colour, 0x0000FF);
                EXPECT_EQ(c.m_valueCS1, L"cs1");
                EXPECT_EQ(c.m_flagCF, row.flagCF);
                EXPECT_EQ(c.m_valueCV, 102);
                EXPECT_EQ(c.m_time, 1234567);
                EXPECT_EQ(c.m_valueCS3, L"cs3");
                EXPECT_EQ(c.m_valueCW, row.valueCW);
                EXPECT_EQ(c.m_values.size(), row.values);
                EXPECT_EQ(c.m_kindCK, row.kindCK);
                EXPECT_EQ(c.m_valueCX, row.valueCX);
                // valueCY shares the gate of valueCX and so has no column of its own. A nonzero CX
                // means that both were read and CY is 15; otherwise CY keeps its default, which is
                // 1 and not 0.
                EXPECT_EQ(c.m_valueCY, row.valueCX ? 15 : 1);
                EXPECT_EQ(c.m_valueCD, row.valueCD);
                EXPECT_EQ(c.m_visible, row.visible);
                // The second visibility field must follow the first at all versions, including
                // those below 3531 where both are 1.
                EXPECT_EQ(c.m_visibleCopy, row.visible);
                EXPECT_EQ((std::array<std::int32_t, 5>{c.m_valueCZ1, c.m_valueCZ2, c.m_valueCZ3,
                                                       c.m_valueCZ4, c.m_valueCZ5}),
                          row.cz);
            });
    }
}

// 2725 is the first version that can hold CX and CY, but kind 6 leaves them out. The description
// still sets them to 14 and 15, so the defaults 0 and 1 show that they were not read, and the
// marker shows that no bytes were taken for them.
TEST_F(ComponentDataTest, KindSixReadsNoCXAndCY)
{
    swtest::ComponentDataDesc d = FullComponentData(2725);
    d.kindCK = 6;
    swtest::StreamBuilder s;
    // Written without a class tag, since the record is read by calling Serialize directly rather
    // than through the archive's object reading.
    swtest::WriteComponentData(s, d, 2725);
    EndWithMarker(s);
    ReadThenMarker(s, 2725,
                   [](mfc::CArchive& ar)
                   {
                       moViewerComponentData_c c;
                       c.Serialize(ar);
                       EXPECT_EQ(c.m_kindCK, 6);
                       EXPECT_EQ(c.m_valueCX, 0);
                       EXPECT_EQ(c.m_valueCY, 1);
                   });
}

// The source is read at 4100, where all gates in the table above are open, so its fields differ
// from the defaults. That makes it visible which ones a copy takes over and which it does not.
TEST_F(ComponentDataTest, CopiesTakeTheListedFieldsAndOwnTheirVisualProperties)
{
    swtest::StreamBuilder s;
    swtest::WriteComponentData(s, FullComponentData(4100), 4100);
    EndWithMarker(s);
    ReadThenMarker(s, 4100,
                   [](mfc::CArchive& ar)
                   {
                       moViewerComponentData_c source;
                       source.Serialize(ar);
                       source.m_transform.m_scale = 1e20; // damaged: a copy clamps it
                       const moViewerComponentData_c copy(source);
                       EXPECT_EQ(copy.m_name, L"bracket-1");
                       // The out-of-range scale comes back as 1.0, neither the 1e20 set above nor
                       // the 3.0 that the stream held.
                       EXPECT_EQ(copy.m_transform.m_scale, 1.0);
                       EXPECT_EQ(copy.m_box.m_value, 5.0);
                       ASSERT_NE(copy.GetVisualProperties(), nullptr);
                       // A different pointer with the same colour shows a deep copy. Sharing the
                       // object would tie the lifetime of one record's properties to the other.
                       EXPECT_NE(copy.GetVisualProperties(), source.GetVisualProperties());
                       EXPECT_EQ(copy.GetVisualProperties()->m_colour, 0x0000FF);
                       EXPECT_EQ(copy.m_valueCS1, L"cs1");
                       EXPECT_EQ(copy.m_valueCV, 102);
                       EXPECT_EQ(copy.m_time, 1234567);
                       EXPECT_EQ(copy.m_valueCS2, L"cs2");
                       EXPECT_EQ(copy.m_valueCS3, L"cs3");
                       EXPECT_EQ(copy.m_valueCD, 2.5);
                       // The rest keeps the defaults of a new record.
                       EXPECT_EQ(copy.m_flagCF, 0);
                       // The source holds 0 here, so 1 proves that visibility is not copied. The
                       // same goes for valueCW, 13 in the source, and for the three entries of
                       // values.
                       EXPECT_EQ(copy.m_visible, 1);
                       EXPECT_EQ(copy.m_valueCW, 0);
                       EXPECT_TRUE(copy.m_values.empty());

                       // Assignment differs from the copy constructor in the fields that it does
                       // not take over: the target keeps its own instead of going back to
                       // defaults. The 9 is neither the source's 13 nor the default 0, so it can
                       // only be the target's earlier value.
                       moViewerComponentData_c target;
                       target.m_visible = 0;
                       target.m_valueCW = 9;
                       target = source;
                       EXPECT_EQ(target.m_name, L"bracket-1");
                       EXPECT_EQ(target.m_visible, 0);
                       EXPECT_EQ(target.m_valueCW, 9);
                       EXPECT_NE(target.GetVisualProperties(), source.GetVisualProperties());
                   });
}

TEST_F(UserModelEnvTest, LayoutsAndValuesAtEachVersionGate)
{
    // Makes a layout whose panes can be told apart: pane i is moved by i along x and has valuePA
    // 10 + i. Pane 1 must then read back as {1, 0, 0} and 11, which also checks the order of the
    // panes.
    auto layout = [](std::uint16_t columns, double pc)
    {
        swtest::SplitterDesc d;
        d.columns = columns;
        // The last header value is 0xFFFF and must be read back unchanged, unlike a pane's
        // valuePB, where the same number becomes 0.
        d.headerValues = {1, 2, 3, 4, 5, 0xFFFF};
        for (std::uint16_t i = 0; i < columns; ++i)
        {
            swtest::PaneDesc pane;
            pane.placementA.translation = {double(i), 0, 0};
            pane.valuePA = static_cast<std::int16_t>(10 + i);
            pane.valuePB = i == 0 ? 0xFFFF : 7;
            pane.valuePC = pc;
            pane.valuePD = u"pd";
            d.panes.push_back(pane);
        }
        return d;
    };
    swtest::UserModelEnvDesc d;
    d.valueUE = u"ue";
    d.layout1 = layout(2, 0.5);
    d.valueUA = 3;
    d.valueUB = 4;
    d.layout2 = layout(1, 1.5);
    d.valueUC = 5;
    d.valueUD = 6;
    d.valueUF = 7;
    const struct
    {
        std::uint32_t version;
        // Each column says whether a field is in the stream at that version. The columns ab and cd
        // each stand for two fields that share one gate.
        bool pc, ab, pb, layout2, cd, pd, f;
    } rows[] = {
        {437, false, false, false, false, false, false, false},
        {438, true, false, false, false, false, false, false},
        {903, true, false, false, false, false, false, false},
        {904, true, true, false, false, false, false, false},
        {1116, true, true, false, false, false, false, false},
        {1117, true, true, true, false, false, false, false},
        {1300, true, true, true, false, false, false, false},
        {1301, true, true, true, true, false, false, false},
        {2277, true, true, true, true, false, false, false},
        {2278, true, true, true, true, true, false, false},
        {3034, true, true, true, true, true, false, false},
        {3035, true, true, true, true, true, true, false},
        {3925, true, true, true, true, true, true, false},
        {3926, true, true, true, true, true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        swtest::StreamBuilder s;
        swtest::WriteUserModelEnv(s, d, row.version);
        EndWithMarker(s);
        ReadThenMarker(
            s, row.version,
            [&](mfc::CArchive& ar)
            {
                uiUserModelEnv_c env;
                env.Serialize(ar);
                EXPECT_EQ(env.m_valueUE, L"ue");
                const uiSplitterInfo_c& l1 = env.m_layout1;
                EXPECT_EQ(l1.m_rows, 1);
                EXPECT_EQ(l1.m_columns, 2);
                EXPECT_EQ(l1.m_headerValues[5], 0xFFFF);
                ASSERT_EQ(l1.m_panes.size(), 2u);
                EXPECT_EQ(l1.m_panes[1].m_placementA->m_translation, (suVector3{1, 0, 0}));
                EXPECT_EQ(l1.m_panes[1].m_valuePA, 11);
                // Three outcomes are kept apart: -1 when the version has no such field, 0 when the
                // stream holds 0xFFFF, and the stored number otherwise, here 7 in pane 1.
                EXPECT_EQ(l1.m_panes[0].m_valuePB, row.pb ? 0 : -1); // 0xFFFF reads 0
                EXPECT_EQ(l1.m_panes[1].m_valuePB, row.pb ? 7 : -1);
                EXPECT_EQ(l1.m_panes[0].m_valuePC, row.pc ? 0.5 : -1.0);
                EXPECT_EQ(l1.m_panes[0].m_valuePD, row.pd ? L"pd" : L"");
                // Absent values do not share one default: UA and UB stay at -1, while UC, UD and
                // UF below stay at 0.
                EXPECT_EQ(env.m_valueUA, row.ab ? 3 : -1);
                EXPECT_EQ(env.m_valueUB, row.ab ? 4 : -1);
                // Below 1301 there is no second layout in the stream and its pane list must stay
                // empty, not get a placeholder pane.
                EXPECT_EQ(env.m_layout2.m_panes.size(), row.layout2 ? 1u : 0u);
                EXPECT_EQ(env.m_valueUC, row.cd ? 5 : 0);
                EXPECT_EQ(env.m_valueUD, row.cd ? 6 : 0);
                EXPECT_EQ(env.m_valueUF, row.f ? 7 : 0);
            });
    }
}

TEST_F(UserModelEnvTest, EveryPaneOfALargeSplitWindowIsRead)
{
    // Three by two panes: more than four, all read so that what follows stays in step.
    swtest::SplitterDesc d;
    // The six panes pushed below must match 3 times 2. Each carries its index in valuePA, so
    // finding 5 in the last one shows that none was skipped or read out of order.
    d.rows = 3;
    d.columns = 2;
    for (int i = 0; i < 6; ++i)
    {
        swtest::PaneDesc pane;
        pane.valuePA = static_cast<std::int16_t>(i);
        d.panes.push_back(pane);
    }
    swtest::StreamBuilder s;
    // Here the splitter is an object of its own with a class tag, while the environment test reads
    // its layouts as members of the environment.
    s.NewObject("uiSplitterInfo_c");
    swtest::WriteSplitter(s, d, 4100);
    EndWithMarker(s);
    ReadObjectThenMarker<uiSplitterInfo_c>(s, 4100,
                                           [](const uiSplitterInfo_c& info)
                                           {
                                               ASSERT_EQ(info.m_panes.size(), 6u);
                                               EXPECT_EQ(info.m_panes[5].m_valuePA, 5);
                                           });
}

TEST_F(UserModelEnvTest, TruncationAtEveryOffsetFailsCleanly)
{
    swtest::UserModelEnvDesc d;
    // One pane in each layout makes the cuts fall inside pane data of both, as well as in the
    // values around them.
    d.layout1.panes.resize(1);
    d.layout2.panes.resize(1);
    swtest::StreamBuilder s;
    swtest::WriteUserModelEnv(s, d, 4100);
    ExpectEveryTruncationFails(s.Data(), 4100,
                               [](mfc::CArchive& ar) { uiUserModelEnv_c().Serialize(ar); });
}

// Key 1 occurs twice in both lists, so a reader that inserts only when the key is new would keep
// "Format" and 10 instead of "Title" and 11. The key -3 checks that keys are read as signed.
TEST_F(LayerTest, BothMapsAndARepeatedKeyKeepsTheSecondValue)
{
    swtest::LayerMgrDesc d;
    d.names = {{1, u"Format"}, {2, u"Notes"}, {1, u"Title"}};
    d.values = {{1, 10}, {-3, 30}, {1, 11}};
    swtest::StreamBuilder s;
    s.NewObject("uiLayerMgr_c");
    swtest::WriteLayerMgr(s, d);
    EndWithMarker(s);
    ReadObjectThenMarker<uiLayerMgr_c>(
        s, 4100,
        [](const uiLayerMgr_c& layers)
        {
            EXPECT_EQ(layers.m_layerNames,
                      (std::map<std::int32_t, std::wstring>{{1, L"Title"}, {2, L"Notes"}}));
            EXPECT_EQ(layers.m_layerValues,
                      (std::map<std::int32_t, std::int32_t>{{-3, 30}, {1, 11}}));
        });
    // Drops the four bytes of the marker. Otherwise a cut within them would leave the record
    // complete and the read would not fail.
    const std::vector<std::uint8_t> record(s.Data().begin(), s.Data().end() - 4);
    ExpectEveryTruncationFails(record, 4100, [](mfc::CArchive& ar) { ar.ReadObject(); });
}

uiLineFontMgr_c* ReadLineFonts(mfc::CArchive& ar)
{
    return mfc::ReadObjectOf<uiLineFontMgr_c>(ar);
}

// A pair without a configuration is written as a null one. The reader may add entries to those
// given here, depending on the version, so a test that counts entries has to choose its version
// with care.
swtest::StreamBuilder LineFontStream(const std::vector<swtest::LineFontPairDesc>& pairs,
                                     std::uint32_t version)
{
    swtest::StreamBuilder s;
    s.NewObject("uiLineFontMgr_c");
    swtest::WriteLineFontMgr(s, pairs, version);
    EndWithMarker(s);
    return s;
}

// uiFindLineCategory returns an index into uiLineCategories, so the position of a row is part of
// what callers rely on: inserting a row in the middle would shift the numbers behind it. It gives
// -1 for an unknown name, which has to be ruled out before indexing.
TEST_F(LineFontTest, CategoryTableOrderIsFixed)
{
    EXPECT_EQ(uiFindLineCategory(L"TanHidden"), 11);
    EXPECT_EQ(uiLineCategories[11].m_defaultLineFont, L"PHANTOM");
    EXPECT_EQ(uiFindLineCategory(L"Visible"), 0);
    EXPECT_EQ(uiFindLineCategory(L"*User Center"), 18);
    EXPECT_EQ(uiLineCategories[18].m_defaultLineFont, L"CENTER");
    EXPECT_EQ(uiFindLineCategory(L"hidden"), -1); // names compare exactly
}

TEST_F(LineFontTest, ConfigurationsAtEachVersionGate)
{
    // The description holds both forms of the width, and the version decides which one is stored:
    // 3 below 4100, or the pair 4 and 0.25 from there on. Their different numbers show which was
    // read.
    const swtest::LineFontConfigDesc config{u"DASHED", 3, 4, 0.25f, 5};
    for (const std::uint32_t version : {3230u, 3231u, 4099u, 4100u})
    {
        SCOPED_TRACE(version);
        ReadObjectThenMarker<uiLineFontMgr_c>(
            LineFontStream({{u"Visible", config}}, version), version,
            [&](const uiLineFontMgr_c& m)
            {
                ASSERT_EQ(m.GetCount(), 1u);
                const uiLFConfig_c* c = m.Lookup(L"Visible");
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->m_lineFontName, L"DASHED");
                EXPECT_EQ(c->m_width, version >= 4100 ? 0 : 3);
                // The two forms exclude each other: the one that the stream does not hold must
                // keep its default and is not derived from the other.
                EXPECT_EQ(c->m_widthPair,
                          version >= 4100 ? (suWidthPair{4, 0.25f}) : suWidthPair{});
                EXPECT_EQ(c->m_valueLW, version >= 3231 ? 5 : 0);
            });
    }
}

// An empty font name is replaced only if the key is a known category: "Hidden" gets HIDDEN and its
// width goes from 4 to 0. "Mine" has no row in the table and keeps both its empty name and its 4,
// and "Sketch" keeps the font it names. Version 3000 lies past the last completion limit, 2020, so
// the count of 3 comes from the stream alone.
TEST_F(LineFontTest, EmptyNamesTakeTheirCategoryDefault)
{
    ReadObjectThenMarker<uiLineFontMgr_c>(
        LineFontStream({{u"Hidden", swtest::LineFontConfigDesc{u"", 4}},
                        {u"Mine", swtest::LineFontConfigDesc{u"", 4}},
                        {u"Sketch", swtest::LineFontConfigDesc{u"DOTTED", 4}},
                        {u"Section", std::nullopt}},
                       3000),
        3000,
        [](const uiLineFontMgr_c& m)
        {
            EXPECT_EQ(m.GetCount(), 3u); // the null configuration is not entered
            EXPECT_EQ(m.Lookup(L"Hidden")->m_lineFontName, L"HIDDEN");
            EXPECT_EQ(m.Lookup(L"Hidden")->m_width, 0);
            EXPECT_EQ(m.Lookup(L"Mine")->m_lineFontName, L"");
            EXPECT_EQ(m.Lookup(L"Mine")->m_width, 4);
            EXPECT_EQ(m.Lookup(L"Sketch")->m_lineFontName, L"DOTTED");
            EXPECT_EQ(m.Lookup(L"Section"), nullptr);
        });
}

// The streams hold no entries, so a category that is found can only come from the completion. Each
// row is tried on both sides of its limit: "Centerlines" is there at 196 and gone at 197.
TEST_F(LineFontTest, CompletionByVersion)
{
    const struct
    {
        const wchar_t* category;
        std::uint32_t firstWithout; // the version from which the row enters nothing
    } rows[] = {
        {L"Centerlines", 197}, {L"Crosshatch", 204}, {L"CosmeticThread", 922},
        {L"TanHidden", 1298},  {L"ViewArrow", 1298}, {L"Explodelines", 1903},
        {L"BreakLines", 2020},
    };
    for (const auto& row : rows)
        for (const std::uint32_t version : {row.firstWithout - 1, row.firstWithout})
        {
            // The trace shows the length of the category name and not its text, so "Centerlines"
            // at 196 reads "11 196".
            SCOPED_TRACE(testing::Message() << std::wstring(row.category).size() << " " << version);
            ReadObjectThenMarker<uiLineFontMgr_c>(
                LineFontStream({}, version), version,
                [&](const uiLineFontMgr_c& m)
                { EXPECT_EQ(m.Lookup(row.category) != nullptr, version < row.firstWithout); });
        }
}

// 196 is below the smallest limit, 197, so all seven rows apply, and with the one entry from the
// stream the count is 8. At 2020, the largest limit, none applies and an empty manager stays
// empty.
TEST_F(LineFontTest, Version196GetsAllSevenRows)
{
    ReadObjectThenMarker<uiLineFontMgr_c>(
        LineFontStream({{u"Visible", swtest::LineFontConfigDesc{u"CONTINUOUS"}}}, 196), 196,
        [](const uiLineFontMgr_c& m)
        {
            EXPECT_EQ(m.GetCount(), 8u);
            // These are the results when the stream has neither "TanVisible" nor "Section". With
            // those present, "TanHidden" and "BreakLines" take over their settings instead, as the
            // next test shows. "ViewArrow" is the one row with a width other than 0.
            const struct
            {
                const wchar_t* category;
                const wchar_t* font;
                std::int32_t width;
            } expected[] = {
                {L"Centerlines", L"CENTER", 0},         {L"Crosshatch", L"CONTINUOUS", 0},
                {L"CosmeticThread", L"DUMMYTHREAD", 0}, {L"TanHidden", L"PHANTOM", 0},
                {L"ViewArrow", L"HIDDEN", 1},           {L"Explodelines", L"PHANTOM", 0},
                {L"BreakLines", L"HIDDEN", 0},
            };
            for (const auto& e : expected)
            {
                const uiLFConfig_c* c = m.Lookup(e.category);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->m_lineFontName, e.font);
                EXPECT_EQ(c->m_width, e.width);
                EXPECT_EQ(c->m_valueLW, 0);
            }
        });
    ReadObjectThenMarker<uiLineFontMgr_c>(LineFontStream({}, 2020), 2020,
                                          [](const uiLineFontMgr_c& m)
                                          { EXPECT_EQ(m.GetCount(), 0u); });
}

// Version 1000 is below the limits of both "TanHidden", 1298, and "BreakLines", 2020, so both are
// added. They take font and width from "TanVisible" and "Section" and not the PHANTOM and HIDDEN
// used when those are absent.
TEST_F(LineFontTest, CopiesFromTanVisibleAndSection)
{
    ReadObjectThenMarker<uiLineFontMgr_c>(
        LineFontStream({{u"TanVisible", swtest::LineFontConfigDesc{u"DOTS", 3, 0, 0, 0}},
                        {u"Section", swtest::LineFontConfigDesc{u"CHAIN", 2, 0, 0, 0}}},
                       1000),
        1000,
        [](const uiLineFontMgr_c& m)
        {
            EXPECT_EQ(m.Lookup(L"TanHidden")->m_lineFontName, L"DOTS");
            EXPECT_EQ(m.Lookup(L"TanHidden")->m_width, 3);
            EXPECT_EQ(m.Lookup(L"BreakLines")->m_lineFontName, L"CHAIN");
            EXPECT_EQ(m.Lookup(L"BreakLines")->m_width, 2);
            // The added entry must have a configuration of its own, so that a later change to one
            // category does not alter the other.
            EXPECT_NE(m.Lookup(L"BreakLines"), m.Lookup(L"Section"));
        });
}

TEST_F(LineFontTest, ExplodelinesOnlyWithThirteenEntriesOrFewer)
{
    // At 1902 the rows above enter nothing, so the count is what the stream holds.
    for (const std::size_t held : {13u, 14u})
    {
        SCOPED_TRACE(held);
        std::vector<swtest::LineFontPairDesc> pairs;
        // The names run from "Ca" to "Cm" or "Cn". They are all different, so none replaces
        // another and the number of entries equals held.
        for (std::size_t i = 0; i < held; ++i)
            pairs.push_back(
                {u"C" + std::u16string(1, char16_t(u'a' + i)), swtest::LineFontConfigDesc{u"X"}});
        ReadObjectThenMarker<uiLineFontMgr_c>(LineFontStream(pairs, 1902), 1902,
                                              [&](const uiLineFontMgr_c& m)
                                              {
                                                  EXPECT_EQ(m.Lookup(L"Explodelines") != nullptr,
                                                            held <= 13);
                                                  // "BreakLines" has no such limit on the count and is
                                                  // added in both cases, which shows that the
                                                  // fourteenth entry holds back "Explodelines" alone.
                                                  EXPECT_NE(m.Lookup(L"BreakLines"), nullptr);
                                              });
    }
}

// The second pair has a null configuration, so the cuts also fall around a null object and not
// only inside a full one. No marker is written, for the reason given at the view bucket test.
TEST_F(LineFontTest, TruncationAtEveryOffsetFailsCleanly)
{
    swtest::StreamBuilder s;
    s.NewObject("uiLineFontMgr_c");
    swtest::WriteLineFontMgr(s, {{u"Visible", swtest::LineFontConfigDesc{}}, {u"Hidden", {}}},
                             4100);
    ExpectEveryTruncationFails(s.Data(), 4100, [](mfc::CArchive& ar) { ReadLineFonts(ar); });
}

} // namespace
