/*
 * Reads component-property records whose layout depends on the file version. A holder reads its
 * name or reference, then the property record, then its values; the property record reads its line
 * fonts and then the settings block. No field is found by a stored offset, so each version test
 * and the order of reads must match the stream, or everything after it is misread.
 */
#include "readers/solidworks/records/moComponentProperty.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suArchiveRead.h"

using mfc::CObject;

namespace
{

// File versions from which the records hold more.
constexpr std::uint32_t kSettingsVersion = 1171;
constexpr std::uint32_t kTrailingByteVersion = 1303;
constexpr std::uint32_t kHolderValueArrayVersion = 2139;
constexpr std::uint32_t kHolderReferenceVersion = 2606;
constexpr std::uint32_t kHolderNameAfterReferenceVersion = 2711;

// Older files know fewer line categories: below each version, the count before it.
struct LineFontThreshold
{
    std::uint32_t firstVersionWithMore;
    int count;
};
// Must stay in ascending version order, because the first entry above the file's version decides.
// Version 1000 passes 709 and 922, stops at 1298 and gets 11 fonts; from 2020 on none matches and
// the full 15 apply.
constexpr LineFontThreshold kLineFontThresholds[] = {
    {709, 9}, {922, 10}, {1298, 11}, {1902, 13}, {2020, 14}};

} // namespace

MFC_IMPLEMENT_SERIAL(moComponentProperty, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moComponentPropertyHolder, CObject, mfc::VERSIONABLE_SCHEMA | 1)

moComponentPropertySettings moReadComponentPropertySettings(mfc::CArchive& ar,
                                                            std::uint32_t version)
{
    moComponentPropertySettings settings;
    settings.leadingShorts[0] = suReadInt16(ar);
    settings.leadingShorts[1] = suReadInt16(ar);
    settings.byte = suReadByte(ar);
    settings.word = suReadInt32(ar);
    settings.trailingShorts[0] = suReadInt16(ar);
    settings.trailingShorts[1] = suReadInt16(ar);
    if (version >= kComponentPropertyExtensionVersion)
        settings.extension = ar.ReadValue<std::uint32_t>();
    return settings;
}

int moComponentProperty::LineFontCountAt(std::uint32_t version)
{
    for (const LineFontThreshold& threshold : kLineFontThresholds)
        if (version < threshold.firstVersionWithMore)
            return threshold.count;
    return kLineFontCount;
}

void moComponentProperty::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    const int count = LineFontCountAt(v);
    for (int i = 0; i < count; ++i)
    {
        m_lineFonts[static_cast<std::size_t>(i)].Serialize(ar);
        // Updated after each font, so if a read throws, the count covers only the fonts read
        // completely.
        m_lineFontsRead = i + 1;
    }
    if (v >= kSettingsVersion)
    {
        m_settings = moReadComponentPropertySettings(ar, v);
        m_hasSettings = true;
    }
    // The value is dropped, but the byte must be consumed.
    if (v >= kTrailingByteVersion)
        suReadByte(ar);
}

void moComponentPropertyHolder::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    // Files before 2606 hold only the name, those from 2606 to 2710 only the reference, and later
    // ones the reference followed by the name.
    if (v < kHolderReferenceVersion)
    {
        m_name = suReadString(ar);
    }
    else
    {
        m_reference = ar.ReadObject();
        if (v >= kHolderNameAfterReferenceVersion)
            m_name = suReadString(ar);
    }
    m_property = mfc::ReadObjectOf<moComponentProperty>(ar);
    if (v >= kHolderValueArrayVersion)
    {
        m_values.Serialize(ar);
    }
    else
    {
        // Older files hold a single value instead of an array; a negative one means there is none,
        // and nothing is added.
        const std::int32_t value = suReadInt32(ar);
        if (value >= 0)
            m_values.Add(static_cast<std::uint32_t>(value));
    }
}
