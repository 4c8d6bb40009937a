/*
 * Reads the appearance of an object in a layout that depends on the file version, and a separate
 * appearance block that has no version gates of its own. Serialize reads what the version contains
 * and corrects the colours of old files before it goes on to the later fields. Both readers hand
 * the stream to an embedded material partway through, so the place of that call among the other
 * reads is fixed.
 */
#include "readers/solidworks/records/moVisualProperties.h"

#include "readers/solidworks/archive/suArchiveContext.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(moVisualProperties_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kColourVersion = 145;
constexpr std::uint32_t kSecondColourVersion = 173;
constexpr std::uint32_t kColourCleanupBelow = 174;
constexpr std::uint32_t kValueVAVersion = 212;
constexpr std::uint32_t kFirstStringVersion = 2860;
constexpr std::uint32_t kValueVEVersion = 2900;
constexpr std::uint32_t kSecondStringVersion = 2902;
constexpr std::uint32_t kValueVFVersion = 3506;
constexpr std::uint32_t kValueVGVersion = 3669;
} // namespace

void moVisualProperties_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    if (v >= kColourVersion)
        m_colour = suReadInt32(ar);
    if (v >= kValueVAVersion)
        m_valueVA = suReadInt32(ar);
    // The order is the stream's, not that of the version numbers: versions 173 to 211 hold this
    // colour with no VA before it.
    if (v >= kSecondColourVersion)
        m_secondColour = suReadInt32(ar);
    m_material.Read(ar);
    // Below 174 the second colour ends up grey, even if version 173 has just read another. A main
    // colour of 0xC0C0C0 becomes 0; this includes a new record below 145, where no colour is read
    // and the default still stands.
    if (v < kColourCleanupBelow)
    {
        m_secondColour = kDefaultGrey;
        if (m_colour == kDefaultGrey)
            m_colour = 0;
    }
    if (v >= kFirstStringVersion)
    {
        m_valueVS1 = suReadString(ar);
        m_valueVD = suReadInt32(ar);
    }
    if (v >= kValueVEVersion)
        m_valueVE = suReadInt32(ar);
    if (v >= kSecondStringVersion)
        m_valueVS2 = suReadString(ar);
    if (v >= kValueVFVersion)
        m_valueVF = suReadInt32(ar);
    if (v >= kValueVGVersion)
        m_valueVG = suReadInt32(ar);
}

// Fields not assigned here, such as VC and the strings, have their defaults in the new record.
std::unique_ptr<moVisualProperties_c> moVisualProperties_c::Copy() const
{
    auto copy = std::make_unique<moVisualProperties_c>();
    copy->m_colour = m_colour;
    copy->m_valueVA = m_valueVA;
    copy->m_secondColour = m_secondColour;
    copy->m_valueVB = m_valueVB;
    copy->m_material = m_material.MakeCopy();
    return copy;
}

namespace
{
constexpr std::uint64_t kIntBytes = 4;
constexpr std::uint64_t kEntryBytes = 16;
} // namespace

void uoAppearanceData::Read(mfc::CArchive& ar)
{
    m_kind = suReadByte(ar);
    for (float& value : m_floats)
        value = suReadFloat(ar);
    m_name = suReadString(ar);
    m_byte = suReadByte(ar);
    m_value = suReadInt32(ar);
    const std::int32_t n = suReadInt32(ar);
    if (n > 0)
    {
        ar.EnsureAvailable(static_cast<std::uint64_t>(n), kIntBytes);
        m_ints.reserve(m_ints.size() + static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            m_ints.push_back(suReadInt32(ar));
    }
    m_texture.Read(ar);
    m_material.Read(ar);
    const std::int32_t m = suReadInt32(ar);
    if (m > 0)
    {
        // An entry is four ints, so 10 entries need 160 bytes left before the reserve.
        ar.EnsureAvailable(static_cast<std::uint64_t>(m), kEntryBytes);
        m_entries.reserve(m_entries.size() + static_cast<std::size_t>(m));
        for (std::int32_t i = 0; i < m; ++i)
        {
            std::array<std::int32_t, 4> entry{};
            for (std::int32_t& value : entry)
                value = suReadInt32(ar);
            m_entries.push_back(entry);
        }
    }
}
