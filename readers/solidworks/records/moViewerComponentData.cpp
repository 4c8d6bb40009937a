/*
 * Fills a component record by three routes: from the stream, from a legacy header, or by copying
 * another record. Serialize reads the fields in a fixed order and lets the file version decide
 * which are present, so one misplaced read shifts everything after it. Whichever route is taken,
 * m_visualProperties is the pointer that callers see. When not null it aims at an object of the
 * archive or at the copy held by m_ownedVisualProperties, so the two must change together.
 */
#include "readers/solidworks/records/moViewerComponentData.h"

#include "readers/solidworks/archive/suArchiveContext.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(moViewerComponentData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kFlagCFKeptVersion = 2131;
constexpr std::uint32_t kValueCWVersion = 1897;
constexpr std::uint32_t kValueListVersion = 2149;
constexpr std::uint32_t kKindCKVersion = 2725;
constexpr std::uint32_t kValueCDVersion = 2971;
constexpr std::uint32_t kVisibleVersion = 3531;
constexpr std::uint32_t kCZ1Version = 3551;
constexpr std::uint32_t kCZ3Version = 3555;
constexpr std::uint32_t kCZ5Version = 3602;
constexpr std::int32_t kKindWithoutCXCY = 6;
constexpr std::uint64_t kIntBytes = 4;
} // namespace

void uoLegacyComponentHeader::Read(mfc::CArchive& ar)
{
    m_name = suReadString(ar);
    m_transform.Read(ar);
    m_box.Read(ar);
    m_visualProperties = mfc::ReadObjectOf<moVisualProperties_c>(ar);
}

moViewerComponentData_c::moViewerComponentData_c(const uoLegacyComponentHeader& header)
{
    SetFromLegacyHeader(header);
}

void moViewerComponentData_c::SetFromLegacyHeader(const uoLegacyComponentHeader& header)
{
    m_name = header.m_name;
    m_transform = header.m_transform;
    m_box = header.m_box;
    // The plain pointer may aim at this copy, so it is set anew directly after the release.
    m_ownedVisualProperties.reset();
    m_visualProperties = header.m_visualProperties;
    m_valueCV = 101;
    m_time = 0;
    m_valueCW = 0;
    m_kindCK = kKindWithoutCXCY;
    m_valueCX = 0;
    m_valueCY = 1;
    m_visible = 1;
}

moViewerComponentData_c::moViewerComponentData_c(const moViewerComponentData_c& source) : CObject()
{
    CopyFrom(source);
}

moViewerComponentData_c& moViewerComponentData_c::operator=(const moViewerComponentData_c& source)
{
    // Without this test, self-assignment would trade an object read from the archive for an owned
    // copy, which lacks the texture.
    if (this != &source)
        CopyFrom(source);
    return *this;
}

void moViewerComponentData_c::CopyFrom(const moViewerComponentData_c& source)
{
    m_name = source.m_name;
    m_transform = source.m_transform;
    m_box = source.m_box;
    // The copy lets the target outlive the archive that owns the source's object; a null source
    // leaves both pointers null.
    m_ownedVisualProperties =
        source.m_visualProperties ? source.m_visualProperties->Copy() : nullptr;
    m_visualProperties = m_ownedVisualProperties.get();
    m_valueCS1 = source.m_valueCS1;
    m_valueCV = source.m_valueCV;
    m_time = source.m_time;
    m_valueCS2 = source.m_valueCS2;
    m_valueCS3 = source.m_valueCS3;
    m_valueCD = source.m_valueCD;
}

void moViewerComponentData_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_name = suReadString(ar);
    m_transform.Read(ar);
    m_box.Read(ar);
    m_ownedVisualProperties.reset();
    m_visualProperties = mfc::ReadObjectOf<moVisualProperties_c>(ar);
    m_valueCS1 = suReadString(ar);
    m_flagCF = suReadInt32(ar);
    // A stored 5 becomes 1 at version 2130 and stays 5 at version 2131.
    if (v < kFlagCFKeptVersion && m_flagCF != 0)
        m_flagCF = 1;
    m_valueCV = suReadInt32(ar);
    m_time = suReadTime(ar);
    m_valueCS2 = suReadString(ar);
    m_valueCS3 = suReadString(ar);
    if (v >= kValueCWVersion)
        m_valueCW = suReadInt32(ar);
    if (v >= kValueListVersion)
    {
        const std::int32_t n = suReadInt32(ar);
        if (n > 0)
        {
            // Checked before the reserve: a count of 1000 needs 4000 bytes left.
            ar.EnsureAvailable(static_cast<std::uint64_t>(n), kIntBytes);
            m_values.reserve(m_values.size() + static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i)
                m_values.push_back(static_cast<std::uint32_t>(suReadInt32(ar)));
        }
    }
    if (v >= kKindCKVersion)
    {
        m_kindCK = suReadInt32(ar);
        // Kind 6 has no CX and CY in the stream, so reading them would consume the fields that
        // follow.
        if (m_kindCK != kKindWithoutCXCY)
        {
            m_valueCX = suReadInt32(ar);
            m_valueCY = suReadInt32(ar);
        }
    }
    // The other gated fields keep their value when the file lacks them; CD is set to 0 instead.
    m_valueCD = v >= kValueCDVersion ? suReadDouble(ar) : 0;
    if (v >= kVisibleVersion)
    {
        m_visible = suReadInt32(ar);
        // One stored int sets both fields; there is no second one to read.
        m_visibleCopy = m_visible;
    }
    if (v >= kCZ1Version)
    {
        m_valueCZ1 = suReadInt32(ar);
        m_valueCZ2 = suReadInt32(ar);
    }
    if (v >= kCZ3Version)
    {
        m_valueCZ3 = suReadInt32(ar);
        m_valueCZ4 = suReadInt32(ar);
    }
    if (v >= kCZ5Version)
        m_valueCZ5 = suReadInt32(ar);
}
