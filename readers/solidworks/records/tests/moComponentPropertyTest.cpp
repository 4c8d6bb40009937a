// Component-property records and their line fonts across the file versions that change
// their layout, each threshold at N - 1 and N.
#include "readers/solidworks/records/moComponentProperty.h"
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suSerialClasses.h"

#include "platform/mfc/tests/ArchiveFailure.h"
#include "platform/mfc/tests/ByteStream.h"

#include <gtest/gtest.h>

namespace
{

using mfc::CArchive;
using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using mfc::test::ByteStream;

// Builds byte streams by hand and reads them back through the archive, so that each layout is
// pinned by literal bytes and not by a writer. A layout row says what AppendProperty puts in the
// stream; the same row then gives the values expected in the object read. The version reaches the
// records through suArchiveRegistration, which therefore has to exist before the first read. Where
// this marker ends the stream, reading it back intact proves that the record took neither too few
// nor too many bytes.
constexpr std::uint32_t kEndMarker = 0xCAFEBABE;

// What the stream holds at one version, written out per row rather than derived.
struct PropertyLayout
{
    std::uint32_t version;
    int lineFonts;
    bool widthPair; // line fonts carry int16 + float, else an int16 width
    bool valueLW;   // line fonts carry an int16 value LW
    bool settings;
    bool longSettings; // settings end with int16 + 32-bit value, else int16
    bool trailingByte;
};

void AppendProperty(ByteStream& s, const PropertyLayout& layout)
{
    for (int i = 0; i < layout.lineFonts; ++i)
    {
        // One length byte and then the characters, so font 0 is named "Fa" and font 14 "Fo"; a
        // distinct name per font shows whether the last slot was filled from the right bytes.
        s({0x02, 'F', 'a' + i});
        if (layout.widthPair)
            s.u16(static_cast<std::uint32_t>(i)).u32(0x3FC00000); // 1.5f
        else
            s.u16(0xFFFE); // -2
        if (layout.valueLW)
            s.u16(0xFFFD); // -3
    }
    if (layout.settings)
    {
        // The values differ from field to field, so that a shift by one field shows. 0xFFFF has to
        // come back as -1 in leadingShorts[1], and the block takes 13 bytes, or 17 with the long
        // ending.
        s.u16(1).u16(0xFFFF)({3}).u32(4).u16(5).u16(6);
        if (layout.longSettings)
            s.u32(7);
    }
    if (layout.trailingByte)
        s({0xEE});
}

TEST(ComponentProperty, LayoutAtEachVersionThreshold)
{
    const PropertyLayout layouts[] = {
        {708, 9, false, false, false, false, false},
        {709, 10, false, false, false, false, false},
        {921, 10, false, false, false, false, false},
        {922, 11, false, false, false, false, false},
        {1000, 11, false, false, false, false, false},
        {1170, 11, false, false, false, false, false},
        {1171, 11, false, false, true, false, false},
        {1297, 11, false, false, true, false, false},
        {1298, 13, false, false, true, false, false},
        {1302, 13, false, false, true, false, false},
        {1303, 13, false, false, true, false, true},
        {1901, 13, false, false, true, false, true},
        {1902, 14, false, false, true, false, true},
        {2019, 14, false, false, true, false, true},
        {2020, 15, false, false, true, false, true},
        {3230, 15, false, false, true, false, true},
        {3231, 15, false, true, true, false, true},
        {4099, 15, false, true, true, false, true},
        {4100, 15, true, true, true, true, true},
    };
    for (const PropertyLayout& layout : layouts)
    {
        SCOPED_TRACE(layout.version);
        ByteStream s;
        AppendProperty(s, layout);
        s.u32(kEndMarker);
        CArchive ar(s.data(), suSerialClasses());
        const suArchiveRegistration registration(ar, layout.version);
        moComponentProperty property;
        property.Serialize(ar);
        EXPECT_EQ(ar.ReadValue<std::uint32_t>(), kEndMarker);

        // Asserted, not just expected: the next statement indexes with this count less one.
        ASSERT_EQ(property.m_lineFontsRead, layout.lineFonts);
        const uiLFConfig_c& last =
            property.m_lineFonts[static_cast<std::size_t>(layout.lineFonts - 1)];
        EXPECT_EQ(last.m_lineFontName, std::wstring(L"F") + wchar_t(L'a' + layout.lineFonts - 1));
        // The two width forms exclude each other, and the member of the form not stored keeps its
        // zero.
        EXPECT_EQ(last.m_width, layout.widthPair ? 0 : -2);
        EXPECT_EQ(last.m_widthPair.code, layout.widthPair ? layout.lineFonts - 1 : 0);
        EXPECT_EQ(last.m_widthPair.width, layout.widthPair ? 1.5f : 0.0f);
        EXPECT_EQ(last.m_valueLW, layout.valueLW ? -3 : 0);
        // A font the version does not store keeps its default name: at 708 fonts 0 to 8 are read
        // and slot 9 still says "Visible". With kLineFontCount fonts read there is no slot left to
        // look at.
        if (layout.lineFonts < moComponentProperty::kLineFontCount)
        {
            EXPECT_EQ(
                property.m_lineFonts[static_cast<std::size_t>(layout.lineFonts)].m_lineFontName,
                L"Visible");
        }

        EXPECT_EQ(property.m_hasSettings, layout.settings);
        EXPECT_EQ(property.m_settings.leadingShorts[1], layout.settings ? -1 : 0);
        EXPECT_EQ(property.m_settings.trailingShorts[1], layout.settings ? 6 : 0);
        EXPECT_EQ(property.m_settings.extension, layout.longSettings ? 7u : 0u);
    }
}

TEST(ComponentPropertyHolder, LayoutAtEachVersionThreshold)
{
    // The holder is read as an object (class slot 1, object slot 2); where a reference of
    // any class is stored it is a back-reference to the holder itself. The property is
    // null; the values are an int32 before 2139 and a DWORD array from it on.
    struct Case
    {
        std::uint32_t version;
        bool nameFirst, reference, nameAfterReference, valueArray;
        std::int32_t singleValue;
        std::vector<std::uint32_t> values;
    };
    // A single value of -1 stands for no values and gives an empty list, where 5 gives a list of
    // one. At 2606 the reference takes the place of the name, which comes back behind it at 2711.
    const Case cases[] = {
        {2138, true, false, false, false, 5, {5}},   {2138, true, false, false, false, -1, {}},
        {2139, true, false, false, true, 0, {8, 9}}, {2605, true, false, false, true, 0, {8, 9}},
        {2606, false, true, false, true, 0, {8, 9}}, {2710, false, true, false, true, 0, {8, 9}},
        {2711, false, true, true, true, 0, {8, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ByteStream s;
        s.newClass("moComponentPropertyHolder", 1);
        if (c.nameFirst)
            s({0x02, 'n', 'm'});
        // Object slot 2 as a 16-bit tag, which is the holder now being read, so the archive has to
        // enter an object in its slot before reading the object's fields.
        if (c.reference)
            s({0x02, 0x00});
        if (c.nameAfterReference)
            s({0x02, 'n', 'm'});
        s({0x00, 0x00});
        // Here the same two bytes are a 16-bit count of 2 and no longer a reference.
        if (c.valueArray)
            s({0x02, 0x00}).u32(8).u32(9);
        else
            s.u32(static_cast<std::uint32_t>(c.singleValue));
        s.u32(kEndMarker);

        CArchive ar(s.data(), suSerialClasses());
        const suArchiveRegistration registration(ar, c.version);
        auto* holder = mfc::ReadObjectOf<moComponentPropertyHolder>(ar);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(ar.ReadValue<std::uint32_t>(), kEndMarker);
        EXPECT_EQ(holder->m_name, c.nameFirst || c.nameAfterReference ? L"nm" : L"");
        EXPECT_EQ(holder->m_reference, c.reference ? holder : nullptr);
        EXPECT_EQ(holder->m_property, nullptr);
        EXPECT_EQ(holder->m_values.Values(), c.values);
    }
}

TEST(ComponentPropertyHolder, PropertyMustBeAPropertyRecord)
{
    const PropertyLayout current = {4100, 15, true, true, true, true, true};
    ByteStream good;
    good.newClass("moComponentPropertyHolder", 1)({0x00, 0x00, 0x01, 'h'})
        .newClass("moComponentProperty", 1);
    AppendProperty(good, current);
    // A count of 1 and the value 0xFFFFFFFF, which the array form keeps as a value, although the
    // same bits as a single value before 2139 mean none.
    good({0x01, 0x00}).u32(0xFFFFFFFF);
    {
        CArchive ar(good.data(), suSerialClasses());
        const suArchiveRegistration registration(ar, 4100);
        auto* holder = mfc::ReadObjectOf<moComponentPropertyHolder>(ar);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(holder->m_property, nullptr);
        EXPECT_EQ(holder->m_property->m_lineFonts[14].m_lineFontName, L"Fo");
        EXPECT_EQ(holder->m_values.Values(), (std::vector<std::uint32_t>{0xFFFFFFFF}));
        // No marker here: the record must end exactly with the stream.
        EXPECT_EQ(ar.GetBytesLeft(), 0u);
    }
    // The property slot refers back to the holder: a record of the wrong class.
    const auto bad =
        ByteStream().newClass("moComponentPropertyHolder", 1)({0x00, 0x00, 0x01, 'h', 0x02, 0x00});
    CArchive ar(bad.data(), suSerialClasses());
    const suArchiveRegistration registration(ar, 4100);
    // The stream ends right behind the tag, so the class has to be checked before the rest of the
    // holder is read, or the cause would be endOfFile.
    EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(); }), CArchiveException::badClass);
}

TEST(ComponentPropertyHolder, TruncationAtEveryOffsetFailsWithEndOfFile)
{
    ByteStream full;
    full.newClass("moComponentPropertyHolder", 1)({0x00, 0x00, 0x01, 'h'})
        .newClass("moComponentProperty", 1);
    AppendProperty(full, {4100, 15, true, true, true, true, true});
    full({0x01, 0x00}).u32(1);
    // The full length is left out, as it reads without failure. Cut 0 is an empty stream, and the
    // other cuts fall inside class names, tags, strings and numbers.
    for (std::size_t cut = 0; cut < full.size(); ++cut)
    {
        const std::vector<std::uint8_t> part(
            full.data().begin(), full.data().begin() + static_cast<std::ptrdiff_t>(cut));
        CArchive ar(part, suSerialClasses());
        const suArchiveRegistration registration(ar, 4100);
        EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(); }), CArchiveException::endOfFile)
            << "cut at " << cut;
    }
}

} // namespace
