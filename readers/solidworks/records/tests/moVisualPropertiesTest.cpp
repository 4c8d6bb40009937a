// Visual properties with their material, texture placement, extra data and user
// properties at both sides of every version gate; the copy; appearances.
#include "readers/solidworks/records/moVisualProperties.h"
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
using swrecords::test::ReadWritten;
using swrecords::test::RecordTest;

using VisualPropertiesTest = RecordTest;

// Writes visual properties, with a material nested in them, and appearances, and checks what the
// reader keeps. FullMaterial and FullVisualProperties fill the descriptions; tests drop or replace
// single parts, and VisualPropertiesStream adds the class name and the marker. Two rules run
// through the version tables: a field the file does not store keeps its default, and a main colour
// that is still the default grey is cleared before 174. The copy and the getters are tested on a
// record read from such a stream, while the appearance is read as an embedded record without a
// class name.
swtest::MaterialDesc FullMaterial()
{
    swtest::MaterialDesc m;
    m.name = u"Brushed Steel";
    m.valueMS2 = u"ms2";
    // In the order F0 to F5: the diffuse factor is the second, 0.8, and the specular factor the
    // third, 0.7.
    m.factors = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4};
    m.texture = swtest::TextureDesc{};
    // Places 0 and 1 come back as the U and V scale, 20 and 30, and place 12 as the angle in
    // degrees, 45.
    m.texture->values = {20, 30, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 45};
    m.texture->path = u"C:\\maps/wood.png";
    m.texture->valueTI = 6;
    m.texture->valueTJ = 7;
    m.texture->valueT16 = 1.25;
    m.texture->valueT17 = 2.5;
    m.valuesMI = {11, 12, 13, 14, 15};
    m.valueMS3 = u"ms3";
    m.valueMI6 = 16;
    m.extraData = swtest::ExtraDataDesc{};
    m.extraData->text = u"extra";
    m.extraData->value3 = 17;
    // Kind 0 has its value in the float, kind 1 in the int and kind 2 in the string; the other
    // places of each entry are fillers.
    m.userProperties = {{0, 1.5f, 0, u""}, {1, 0, 42, u""}, {2, 0, 0, u"note"}};
    return m;
}

swtest::VisualPropertiesDesc FullVisualProperties()
{
    swtest::VisualPropertiesDesc d;
    d.colour = 0x123456;
    d.valueVA = 7;
    d.secondColour = 0x654321;
    d.material = FullMaterial();
    d.valueVS1 = u"one";
    d.valueVD = 8;
    d.valueVE = 9;
    d.valueVS2 = u"two";
    d.valueVF = 10;
    d.valueVG = 11;
    return d;
}

swtest::StreamBuilder VisualPropertiesStream(const swtest::VisualPropertiesDesc& d,
                                             std::uint32_t version)
{
    swtest::StreamBuilder s;
    s.NewObject("moVisualProperties_c");
    swtest::WriteVisualProperties(s, d, version);
    EndWithMarker(s);
    return s;
}

TEST_F(VisualPropertiesTest, FieldsAtEachVersionGate)
{
    constexpr std::int32_t grey = 0xC0C0C0;
    const struct
    {
        std::uint32_t version;
        std::int32_t colour, valueVA, secondColour;
        // vs1 stands for two fields, VS1 and VD, which both begin at 2860; ve begins at 2900, vs2
        // at 2902, vf at 3506 and vg at 3669.
        bool vs1, ve, vs2, vf, vg;
    } rows[] = {
        {144, 0, 0, grey, false, false, false, false, false}, // the default grey is cleared
        {145, 0x123456, 0, grey, false, false, false, false, false},
        {172, 0x123456, 0, grey, false, false, false, false, false},
        {173, 0x123456, 0, grey, false, false, false, false, false}, // read, then reset
        {174, 0x123456, 0, 0x654321, false, false, false, false, false},
        {211, 0x123456, 0, 0x654321, false, false, false, false, false},
        {212, 0x123456, 7, 0x654321, false, false, false, false, false},
        {2859, 0x123456, 7, 0x654321, false, false, false, false, false},
        {2860, 0x123456, 7, 0x654321, true, false, false, false, false},
        {2899, 0x123456, 7, 0x654321, true, false, false, false, false},
        {2900, 0x123456, 7, 0x654321, true, true, false, false, false},
        {2901, 0x123456, 7, 0x654321, true, true, false, false, false},
        {2902, 0x123456, 7, 0x654321, true, true, true, false, false},
        {3505, 0x123456, 7, 0x654321, true, true, true, false, false},
        {3506, 0x123456, 7, 0x654321, true, true, true, true, false},
        {3668, 0x123456, 7, 0x654321, true, true, true, true, false},
        {3669, 0x123456, 7, 0x654321, true, true, true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        ReadObjectThenMarker<moVisualProperties_c>(
            VisualPropertiesStream(FullVisualProperties(), row.version), row.version,
            [&](const moVisualProperties_c& p)
            {
                // At 144 the colour is not taken from the file; the member still has its default
                // grey when the clearing comes, so 0 is expected and not 0xC0C0C0.
                EXPECT_EQ(p.m_colour, row.colour);
                EXPECT_EQ(p.m_valueVA, row.valueVA);
                // At 173 the value is in the file and must be read past, yet the record ends with
                // grey; 0x654321 survives from 174 on.
                EXPECT_EQ(p.m_secondColour, row.secondColour);
                EXPECT_EQ(p.m_material.m_name, L"Brushed Steel");
                EXPECT_EQ(p.m_valueVS1, row.vs1 ? L"one" : L"");
                EXPECT_EQ(p.m_valueVD, row.vs1 ? 8 : 0);
                EXPECT_EQ(p.m_valueVE, row.ve ? 9 : 0);
                EXPECT_EQ(p.m_valueVS2, row.vs2 ? L"two" : L"");
                EXPECT_EQ(p.m_valueVF, row.vf ? 10 : 0);
                EXPECT_EQ(p.m_valueVG, row.vg ? 11 : 0);
                EXPECT_EQ(p.m_material.m_userProperties.size(), 3u);
            });
    }
}

TEST_F(VisualPropertiesTest, GreyIsClearedOnlyBefore174)
{
    for (const std::uint32_t version : {173u, 174u})
    {
        swtest::VisualPropertiesDesc d = FullVisualProperties();
        // The grey now comes from the file and not from the default, and is cleared all the same:
        // at 173 the reader makes no difference between a stored grey and a missing colour.
        d.colour = 0xC0C0C0;
        ReadObjectThenMarker<moVisualProperties_c>(
            VisualPropertiesStream(d, version), version,
            [&](const moVisualProperties_c& p)
            { EXPECT_EQ(p.m_colour, version == 173 ? 0 : 0xC0C0C0); });
    }
}

TEST_F(VisualPropertiesTest, MaterialAtEachVersionGate)
{
    const struct
    {
        std::uint32_t version;
        // texture begins at 2360, ints at 2389, ms3 at 2566, mi6 at 3508 and extra at 3870.
        bool texture, ints, ms3, mi6, extra;
    } rows[] = {
        {2359, false, false, false, false, false}, {2360, true, false, false, false, false},
        {2388, true, false, false, false, false},  {2389, true, true, false, false, false},
        {2565, true, true, false, false, false},   {2566, true, true, true, false, false},
        {3507, true, true, true, false, false},    {3508, true, true, true, true, false},
        {3869, true, true, true, true, false},     {3870, true, true, true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        ReadObjectThenMarker<moVisualProperties_c>(
            VisualPropertiesStream(FullVisualProperties(), row.version), row.version,
            [&](const moVisualProperties_c& p)
            {
                const uoMaterialProperties& m = p.m_material;
                EXPECT_EQ(m.m_valueMS2, L"ms2");
                EXPECT_EQ(m.m_factorF5, 0.4);
                // Compares presence with presence, so an unexpected texture fails as well as a
                // missing one; the null test below then only skips rows without a texture.
                ASSERT_EQ(m.m_texture != nullptr, row.texture);
                if (m.m_texture)
                {
                    EXPECT_EQ(m.m_texture->m_values[12], 45);
                    EXPECT_EQ(m.m_texture->m_textureFilePath, L"C:\\maps/wood.png");
                    EXPECT_EQ(m.m_texture->m_valueTI, 6);
                    EXPECT_EQ(m.m_texture->m_valueTJ, 7);
                    // T16 and T17 belong to the texture but begin at 3870 along with the extra
                    // data, so from 2360 to 3869 a texture is there and both are 0.
                    EXPECT_EQ(m.m_texture->m_valueT16, row.extra ? 1.25 : 0);
                    EXPECT_EQ(m.m_texture->m_valueT17, row.extra ? 2.5 : 0);
                }
                // Places 0 and 4 default to 1. The defaults are not all alike: place 1 has 0, as
                // the copy test shows.
                EXPECT_EQ(m.m_valuesMI[0], row.ints ? 11 : 1);
                EXPECT_EQ(m.m_valuesMI[4], row.ints ? 15 : 1);
                EXPECT_EQ(m.m_valueMS3, row.ms3 ? L"ms3" : L"");
                EXPECT_EQ(m.m_valueMI6, row.mi6 ? 16 : 0);
                ASSERT_EQ(m.m_extraData != nullptr, row.extra);
                if (m.m_extraData)
                {
                    EXPECT_EQ(m.m_extraData->m_text, L"extra");
                    EXPECT_EQ(m.m_extraData->m_value3, 17);
                    EXPECT_EQ(m.m_extraData->m_floats[9], 1.0f);
                }
            });
    }
}

TEST_F(VisualPropertiesTest, FlagsOfZeroMeanNoTextureOrExtraData)
{
    swtest::VisualPropertiesDesc d = FullVisualProperties();
    // An empty optional makes the writer store a flag of 0, and the rest of the record must still
    // be read to its end.
    d.material.texture.reset();
    d.material.extraData.reset();
    ReadObjectThenMarker<moVisualProperties_c>(VisualPropertiesStream(d, 4100), 4100,
                                               [&](const moVisualProperties_c& p)
                                               {
                                                   EXPECT_FALSE(p.m_material.m_texture);
                                                   EXPECT_FALSE(p.m_material.m_extraData);
                                                   EXPECT_EQ(p.GetTexture(), nullptr);
                                               });
}

TEST_F(VisualPropertiesTest, UserPropertiesOfUnknownKindsHaveNoValue)
{
    swtest::VisualPropertiesDesc d = FullVisualProperties();
    // Kinds 5 and -1 carry no value in the file. The string entry between them proves it: had the
    // reader taken bytes for kind 5, "after" would not come out whole.
    d.material.userProperties = {{5, 0, 0, u""}, {2, 0, 0, u"after"}, {-1, 0, 0, u""}};
    ReadObjectThenMarker<moVisualProperties_c>(VisualPropertiesStream(d, 4100), 4100,
                                               [&](const moVisualProperties_c& p)
                                               {
                                                   const auto& values =
                                                       p.m_material.m_userProperties;
                                                   ASSERT_EQ(values.size(), 3u);
                                                   // An unknown kind is kept as read and is not an
                                                   // error.
                                                   EXPECT_EQ(values[0].m_kind, 5);
                                                   EXPECT_EQ(values[1].m_string, L"after");
                                                   EXPECT_EQ(values[2].m_kind, -1);
                                               });
    ReadObjectThenMarker<moVisualProperties_c>(
        VisualPropertiesStream(FullVisualProperties(), 4100), 4100,
        [&](const moVisualProperties_c& p)
        {
            const auto& values = p.m_material.m_userProperties;
            // Each kind fills its own member, so a caller has to look at m_kind before choosing
            // one.
            EXPECT_EQ(values[0].m_float, 1.5f);
            EXPECT_EQ(values[1].m_int, 42);
            EXPECT_EQ(values[2].m_string, L"note");
        });
}

TEST_F(VisualPropertiesTest, WhatTheMaterialBuilderTakes)
{
    ReadObjectThenMarker<moVisualProperties_c>(
        VisualPropertiesStream(FullVisualProperties(), 4100), 4100,
        [&](const moVisualProperties_c& p)
        {
            EXPECT_EQ(p.GetPackedColour(), 0x123456);
            EXPECT_EQ(p.GetMaterialName(), L"Brushed Steel");
            EXPECT_EQ(p.GetDiffuseFactor(), 0.8);
            EXPECT_EQ(p.GetSpecularFactor(), 0.7);
            ASSERT_NE(p.GetTexture(), nullptr);
            EXPECT_EQ(p.GetTexture()->m_textureFilePath, L"C:\\maps/wood.png");
            EXPECT_EQ(p.GetTexture()->GetAngleDegrees(), 45);
            EXPECT_EQ(p.GetTexture()->GetScaleU(), 20);
            EXPECT_EQ(p.GetTexture()->GetScaleV(), 30);
        });
}

TEST_F(VisualPropertiesTest, CopyKeepsColoursFactorsAndUserPropertiesOnly)
{
    ReadObjectThenMarker<moVisualProperties_c>(
        VisualPropertiesStream(FullVisualProperties(), 4100), 4100,
        [&](moVisualProperties_c& p)
        {
            // Set by hand, because the description gives no value for VB or VC, and the copy could
            // not be told from a fresh record by them.
            p.m_valueVB = 5;
            p.m_valueVC = 6;
            const std::unique_ptr<moVisualProperties_c> copy = p.Copy();
            EXPECT_EQ(copy->m_colour, 0x123456);
            EXPECT_EQ(copy->m_valueVA, 7);
            EXPECT_EQ(copy->m_secondColour, 0x654321);
            EXPECT_EQ(copy->m_valueVB, 5);
            // VC is left behind although VB next to it is copied: the source has 6, the copy 0.
            EXPECT_EQ(copy->m_valueVC, 0);
            EXPECT_EQ(copy->m_valueVS1, L"");
            const uoMaterialProperties& m = copy->m_material;
            EXPECT_EQ(m.m_name, L"Brushed Steel");
            EXPECT_EQ(m.m_valueMS2, L"ms2");
            EXPECT_EQ(m.m_factorF0, 0.9);
            EXPECT_EQ(m.m_factorF5, 0.4);
            EXPECT_EQ(m.m_userProperties, p.m_material.m_userProperties);
            EXPECT_FALSE(m.m_texture);
            EXPECT_FALSE(m.m_extraData);
            EXPECT_EQ(m.m_valueMS3, L"");
            // The defaults again, not the source's 11 to 15.
            EXPECT_EQ(m.m_valuesMI, (std::array<std::int32_t, 5>{1, 0, 1, 1, 1}));
            EXPECT_EQ(m.m_valueMI6, 0);
        });
}

TEST_F(VisualPropertiesTest, TruncationAtEveryOffsetFailsCleanly)
{
    const swtest::StreamBuilder s = VisualPropertiesStream(FullVisualProperties(), 4100);
    const std::vector<std::uint8_t> full(s.Data().begin(), s.Data().end() - 4); // no marker
    // 4100 lies past every gate in the tables above, so the cuts also fall into the texture, the
    // extra data and the user properties.
    ExpectEveryTruncationFails(full, 4100, [](mfc::CArchive& ar) { ar.ReadObject(); });
}

TEST_F(VisualPropertiesTest, AppearanceReadsItsListsAndEmbeddedRecords)
{
    swtest::AppearanceDesc d;
    d.kind = 3;
    d.floats[3] = 0.5f;
    d.name = u"Chrome";
    d.byte = 9;
    d.value = -4;
    d.ints = {1, 2, 3};
    d.texture.path = u"chrome.jpg";
    d.material = FullMaterial();
    // Entries are groups of four ints; 8 is the last of the second group and so shows that both
    // were read in step.
    d.entries = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const uoAppearanceData a = ReadWritten<uoAppearanceData>(
        4100, [&](swtest::StreamBuilder& s) { swtest::WriteAppearance(s, d, 4100); });
    EXPECT_EQ(a.m_kind, 3);
    EXPECT_EQ(a.m_floats[3], 0.5f);
    EXPECT_EQ(a.m_name, L"Chrome");
    EXPECT_EQ(a.m_byte, 9);
    EXPECT_EQ(a.m_value, -4);
    EXPECT_EQ(a.m_ints, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(a.m_texture.m_textureFilePath, L"chrome.jpg");
    EXPECT_EQ(a.m_material.m_name, L"Brushed Steel");
    ASSERT_EQ(a.m_entries.size(), 2u);
    EXPECT_EQ(a.m_entries[1][3], 8);

    const uoAppearanceData fresh;
    // A fresh appearance has kind 2, so the 3 above can only come from the stream.
    EXPECT_EQ(fresh.m_kind, 2);
    EXPECT_EQ(fresh.m_floats[9], 1.0f);
}

TEST_F(VisualPropertiesTest, CountsBeyondTheDataFail)
{
    // An appearance's int list, its four-int entries, and user properties.
    swtest::StreamBuilder ints;
    // By hand: kind 2, ten floats in 40 bytes, an empty name, the byte, the value and then the
    // count. 0x40000000 ints of 4 bytes make 2^32 bytes, which is 0 in 32 bits, so a size check
    // done in 32 bits would let the count through.
    ints.Byte(2).Repeat(0, 40).Byte(0).Byte(0).Int32(0).Int32(0x40000000).Repeat(0, 32);
    swtest::StreamBuilder entries;
    swtest::AppearanceDesc empty;
    swtest::WriteAppearance(entries, empty, 4100);
    // An empty appearance ends with its entry count in four bytes, which is cut off to make room
    // for a false count.
    const std::vector<std::uint8_t> body(entries.Data().begin(), entries.Data().end() - 4);
    swtest::StreamBuilder entriesCut;
    // 0x10000000 entries of 16 bytes again make 2^32 bytes; the 32 bytes that follow hold two.
    entriesCut.Bytes(body).Int32(0x10000000).Repeat(0, 32);
    for (const auto* s : {&ints, &entriesCut})
    {
        const std::vector<std::uint8_t> data = s->Data();
        mfc::CArchive ar(data, suSerialClasses());
        const suArchiveRegistration registration(ar, 4100);
        uoAppearanceData a;
        EXPECT_EQ(ArchiveFailureOf([&] { a.Read(ar); }), CArchiveException::endOfFile);
        // A count that fails must not leave a list sized or partly filled.
        EXPECT_TRUE(a.m_ints.empty());
        EXPECT_TRUE(a.m_entries.empty());
    }
    swtest::StreamBuilder properties;
    // 2147483647 properties are announced and 16 bytes follow.
    properties.Int32(0x7FFFFFFF).Repeat(0, 16);
    const std::vector<std::uint8_t> data = properties.Data();
    mfc::CArchive ar(data, suSerialClasses());
    moUserProperty_c holder;
    // No version is registered for this archive, so the list is read without one.
    EXPECT_EQ(ArchiveFailureOf([&] { holder.ReadUserProperties(ar); }),
              CArchiveException::endOfFile);
    EXPECT_TRUE(holder.m_userProperties.empty());
}

} // namespace
