// Lights of every kind at both sides of every version gate, the legacy geometry of each
// kind, kind tests by the registered bases, and line styles.
#include "readers/solidworks/records/moLight.h"
#include "readers/solidworks/records/moLineStyle.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/tests/support/SwAppearanceWriters.h"

#include "platform/mfc/tests/ArchiveFailure.h"

namespace
{

using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using swrecords::test::EndWithMarker;
using swrecords::test::ExpectEveryTruncationFails;
using swrecords::test::ReadObjectThenMarker;
using swrecords::test::ReadThenMarker;
using swrecords::test::RecordTest;
using swtest::LightKind;

using LightTest = RecordTest;

// Writes lights and line styles with the swtest writers, reads them back through the archive and
// compares the fields. FullLight fills one description with values for both the legacy geometry
// (a, b, c, g1 to g3) and the current one, and LightStream puts it behind its class name. Writer
// and reader have to be given the same version, or they would disagree about the layout. A field
// the version does not store must come back with its default, not with the description's value.
// The line style tests also cover lists, back-references and counts that are too large.
swtest::LightDesc FullLight(LightKind kind)
{
    swtest::LightDesc d;
    d.kind = kind;
    d.valueLA = 0.5;
    d.valueLD = 1.5;
    d.valueLE = 2.5;
    d.colour = 0x00FF00;
    d.valueLI = 3;
    d.valueLJ = 4;
    d.valueLK = 5;
    d.valueLL = 6;
    d.name = u"Lamp";
    d.valueLM = 7;
    d.valueLN = 8;
    d.userProperties = {{1, 0, 99, u""}};
    // The legacy layout stores these instead of the current geometry. With a = 2 and g1 = {1, 2,
    // 3} the spot light's position becomes {2, 4, 6}, which cannot be mistaken for the {10, 20,
    // 30} set below.
    d.a = 2;
    d.b = 0.5;
    d.c = 0.25;
    d.g1 = {1, 2, 3};
    d.g2 = {0, 0, -1};
    d.g3 = {0, 1, 0};
    d.direction = {0, 0, -1};
    d.position = {10, 20, 30};
    d.aimPoint = {10, 20, 0};
    d.valueSA = 0.75;
    d.valueSB = 0.125;
    d.vectorLV = {0, 0, 1};
    d.multiplierLC = 3;
    return d;
}

// Class name, record and then the four-byte marker; a test that cuts the stream has to take the
// marker off again.
swtest::StreamBuilder LightStream(const swtest::LightDesc& d, std::uint32_t version)
{
    swtest::StreamBuilder s;
    s.NewObject(swtest::LightClassName(d.kind));
    swtest::WriteLight(s, d, version);
    EndWithMarker(s);
    return s;
}

TEST_F(LightTest, SpotLightAtEachVersionGate)
{
    const struct
    {
        std::uint32_t version;
        // legacy holds before 1064; the others turn true where the field enters the file: name at
        // 381, sb at 1087, ll at 1106, lm at 3265 and ln at 3330. ll comes before sb in the rows
        // although its gate is the later one.
        bool legacy, name, ll, sb, lm, ln;
    } rows[] = {
        {380, true, false, false, false, false, false},
        {381, true, true, false, false, false, false},
        {1030, true, true, false, false, false, false}, // a second string, dropped
        {1031, true, true, false, false, false, false},
        {1050, true, true, false, false, false, false},
        {1063, true, true, false, false, false, false},
        {1064, false, true, false, false, false, false},
        {1086, false, true, false, false, false, false},
        {1087, false, true, false, true, false, false},
        {1105, false, true, false, true, false, false},
        {1106, false, true, true, true, false, false},
        {1107, false, true, true, true, false, false},
        {1108, false, true, true, true, false, false}, // the second string again
        {3264, false, true, true, true, false, false},
        {3265, false, true, true, true, true, false},
        {3329, false, true, true, true, true, false},
        {3330, false, true, true, true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        ReadObjectThenMarker<moSpotLight_c>(
            LightStream(FullLight(LightKind::Spot), row.version), row.version,
            [&](const moSpotLight_c& light)
            {
                EXPECT_EQ(light.m_valueLA, 0.5);
                EXPECT_EQ(light.m_valueLD, 1.5);
                EXPECT_EQ(light.m_valueLE, 2.5);
                EXPECT_EQ(light.m_colour, 0x00FF00);
                EXPECT_EQ(light.m_valueLI, 3);
                // Not taken from a legacy record, so the default 0 stays.
                EXPECT_EQ(light.m_valueLJ, row.legacy ? 0 : 4);
                // The description holds 5, but the spot light ends up with 0 in every row.
                EXPECT_EQ(light.m_valueLK, 0);
                // The default here is 1, not 0, so reading a record from before 1106 must leave
                // the member alone.
                EXPECT_EQ(light.m_valueLL, row.ll ? 6 : 1);
                EXPECT_EQ(light.m_name, row.name ? L"Lamp" : L"UnNamed");
                EXPECT_EQ(light.m_valueLM, row.lm ? 7 : 0);
                EXPECT_EQ(light.m_valueLN, row.ln ? 8 : 0);
                // Asserted because the next line takes element 0. The property is of kind 1, whose
                // value is the int, 99.
                ASSERT_EQ(light.m_userProperties.size(), 1u);
                EXPECT_EQ(light.m_userProperties[0].m_int, 99);
                if (row.legacy)
                {
                    // LC = a, SA = b, SB = c, LV = g3, position a x g1, aim a x g2 + position.
                    EXPECT_EQ(light.m_multiplierLC, 2);
                    // b and c arrive here whatever row.sb says: the legacy layout has its own
                    // source for SB, 0.25, and the gate at 1087 concerns the current layout only.
                    EXPECT_EQ(light.m_valueSA, 0.5);
                    EXPECT_EQ(light.m_valueSB, 0.25);
                    EXPECT_EQ(light.m_vectorLV, (suVector3{0, 1, 0}));
                    EXPECT_EQ(light.m_position, (suPoint3{2, 4, 6}));
                    // a x g2 = {0, 0, -2}, added to the position {2, 4, 6}, gives {2, 4, 4}. The
                    // aim point depends on the position, so the position has to be known first.
                    EXPECT_EQ(light.m_aimPoint, (suPoint3{2, 4, 4}));
                }
                else
                {
                    EXPECT_EQ(light.m_position, (suPoint3{10, 20, 30}));
                    EXPECT_EQ(light.m_aimPoint, (suPoint3{10, 20, 0}));
                    EXPECT_EQ(light.m_valueSA, 0.75);
                    // From 1064 to 1086 the current layout has no SB, and the value is 0 although
                    // the legacy versions gave 0.25.
                    EXPECT_EQ(light.m_valueSB, row.sb ? 0.125 : 0);
                    EXPECT_EQ(light.m_vectorLV, (suVector3{0, 0, 1}));
                    EXPECT_EQ(light.m_multiplierLC, 3);
                }
            });
    }
}

TEST_F(LightTest, EveryKindOnBothSidesOfTheLegacyLayout)
{
    for (const std::uint32_t version : {1063u, 1064u})
    {
        SCOPED_TRACE(version);
        const bool legacy = version < 1064;
        ReadObjectThenMarker<moDirectionLight_c>(
            LightStream(FullLight(LightKind::Direction), version), version,
            [&](const moDirectionLight_c& light) {
                // g1 is the direction as stored, without the factor a that scales it for a spot
                // light's position.
                EXPECT_EQ(light.m_direction, (legacy ? suVector3{1, 2, 3} : suVector3{0, 0, -1}));
            });
        ReadObjectThenMarker<moPointLight_c>(
            LightStream(FullLight(LightKind::Point), version), version,
            [&](const moPointLight_c& light) {
                // A legacy point light gets no position from g1 or a and stays at the default
                // point.
                EXPECT_EQ(light.m_position, (legacy ? suPoint3{} : suPoint3{10, 20, 30}));
            });
        ReadObjectThenMarker<moEyeLight_c>(LightStream(FullLight(LightKind::Eye), version), version,
                                           [&](const moEyeLight_c& light)
                                           {
                                               // For the current layout only the length of the
                                               // record is tested, through the marker that follows
                                               // it.
                                               if (!legacy)
                                                   return;
                                               EXPECT_EQ(light.m_pointE1, (suPoint3{1, 2, 3}));
                                               EXPECT_EQ(light.m_pointE2, (suPoint3{0, 0, -1}));
                                               EXPECT_EQ(light.m_valueEA, 2);
                                               EXPECT_EQ(light.m_valueEB, 0.5);
                                               EXPECT_EQ(light.m_valueEC, 0.25);
                                           });
        ReadObjectThenMarker<moAmbientLight_c>(
            LightStream(FullLight(LightKind::Ambient), version), version,
            [&](const moAmbientLight_c& light) { EXPECT_EQ(light.m_name, L"Lamp"); });
        ReadObjectThenMarker<moLight_c>(LightStream(FullLight(LightKind::Base), version), version,
                                        [&](const moLight_c& light)
                                        {
                                            // The common record keeps nothing of the legacy
                                            // geometry.
                                            EXPECT_EQ(light.m_vectorLV, (suVector3{1, 0, 0}));
                                            // Neither a = 2 nor multiplierLC = 3 may reach a plain
                                            // light, before or after the change of layout.
                                            EXPECT_EQ(light.m_multiplierLC, 0);
                                        });
    }
}

TEST_F(LightTest, KindTestsFollowTheRegisteredBases)
{
    EXPECT_EQ(moLight_c::GetThisClass()->m_pBaseClass, &mfc::CObject::classCObject);
    const moSpotLight_c spot;
    EXPECT_TRUE(spot.IsKindOf(MFC_RUNTIME_CLASS(moLight_c)));
    EXPECT_TRUE(spot.IsKindOf(&mfc::CObject::classCObject));
    // Siblings under moLight_c are not kinds of each other.
    EXPECT_FALSE(spot.IsKindOf(MFC_RUNTIME_CLASS(moPointLight_c)));
    // A spot light where a light is asked for is accepted.
    ReadObjectThenMarker<moLight_c>(
        LightStream(FullLight(LightKind::Spot), 4100), 4100,
        [](const moLight_c& light)
        { EXPECT_NE(dynamic_cast<const moSpotLight_c*>(&light), nullptr); });
    const moLight_c fresh;
    EXPECT_EQ(fresh.m_name, L"UnNamed");
    EXPECT_EQ(fresh.m_colour, 0xFFFFFF);
}

TEST_F(LightTest, TruncatedLegacyLightFailsCleanly)
{
    // 1063 is the last version with the legacy layout, so the cuts run through its geometry too.
    const swtest::StreamBuilder s = LightStream(FullLight(LightKind::Spot), 1063);
    // Without the marker: a cut inside it would leave the light whole, and the read would not
    // fail.
    const std::vector<std::uint8_t> full(s.Data().begin(), s.Data().end() - 4);
    ExpectEveryTruncationFails(full, 1063, [](mfc::CArchive& ar) { ar.ReadObject(); });
}

using LineStyleTest = RecordTest;

TEST_F(LineStyleTest, DashesThenFlag)
{
    // The empty list tests a count of zero; the negative length must come back with its sign.
    for (const std::vector<double>& dashes : {std::vector<double>{}, {1.5, -0.5, 0.25}})
    {
        swtest::StreamBuilder s;
        s.NewObject("moLineStyle_c");
        swtest::WriteLineStyleRecord(s, {u"DASHED", u"Dashed line", dashes, 7});
        EndWithMarker(s);
        ReadObjectThenMarker<moLineStyle_c>(s, 4100,
                                            [&](const moLineStyle_c& style)
                                            {
                                                EXPECT_EQ(style.m_name, L"DASHED");
                                                EXPECT_EQ(style.m_description, L"Dashed line");
                                                EXPECT_EQ(style.m_dashLengths, dashes);
                                                // The flag lies behind the dashes, so 7 comes out
                                                // only if the reader went past exactly as many
                                                // doubles as were written.
                                                EXPECT_EQ(style.m_flag, 7);
                                            });
    }
}

TEST_F(LineStyleTest, ListSkipsNullsAndLetsGoWithoutFreeing)
{
    swtest::StreamBuilder s;
    // The count takes in the null, so three entries give a list of two.
    s.Int32(3);
    const std::uint32_t first = s.NewObject("moLineStyle_c");
    swtest::WriteLineStyleRecord(s, {u"A", u"", {}, 0});
    s.Null();
    s.NewObject("moLineStyle_c");
    swtest::WriteLineStyleRecord(s, {u"B", u"", {2.0}, 1});
    s.Int32(1).BackReference(first); // a second list that reaches the first style again
    EndWithMarker(s);
    ReadThenMarker(s, 4100,
                   [](mfc::CArchive& ar)
                   {
                       std::vector<moLineStyle_c*> list;
                       moReadLineStyleList(ar, list);
                       ASSERT_EQ(list.size(), 2u);
                       EXPECT_EQ(list[1]->m_name, L"B");
                       // Taken before the second call empties the list, to show that the
                       // back-reference yields the same object and not a new one.
                       moLineStyle_c* a = list[0];
                       moReadLineStyleList(ar, list); // emptied first, the style stays alive
                       ASSERT_EQ(list.size(), 1u);
                       EXPECT_EQ(list[0], a);
                       EXPECT_EQ(list[0]->m_name, L"A");
                   });
}

TEST_F(LineStyleTest, ListFailures)
{
    // Another class where a style belongs.
    swtest::StreamBuilder wrong;
    wrong.Int32(1);
    wrong.NewObject("moLight_c");
    swtest::WriteLight(wrong, swtest::LightDesc{}, 4100);
    // Counts the data cannot hold.
    swtest::StreamBuilder huge;
    // Even as two-byte null tags, 8 bytes hold just 4 of the 2147483647 entries.
    huge.Int32(0x7FFFFFFF).Repeat(0, 8);
    swtest::StreamBuilder dashes;
    dashes.Int32(1);
    dashes.NewObject("moLineStyle_c");
    // 0xFFFF counts as 65535 doubles here, not as a mark for a longer count to follow: with a
    // count of 0 from the next bytes the read would succeed. The 64 bytes hold 8 doubles.
    dashes.String(u"X").String(u"").UInt16(0xFFFF).Repeat(0, 64);
    const struct
    {
        const swtest::StreamBuilder* stream;
        CArchiveException::Cause cause;
    } cases[] = {{&wrong, CArchiveException::badClass},
                 {&huge, CArchiveException::endOfFile},
                 {&dashes, CArchiveException::endOfFile}};
    for (const auto& c : cases)
    {
        const std::vector<std::uint8_t> data = c.stream->Data();
        mfc::CArchive ar(data, suSerialClasses());
        const suArchiveRegistration registration(ar, 4100);
        std::vector<moLineStyle_c*> list;
        EXPECT_EQ(ArchiveFailureOf([&] { moReadLineStyleList(ar, list); }), c.cause);
    }
}

} // namespace
