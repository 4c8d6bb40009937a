/*
 * Reads a model's window layout: a string, one split layout, then further values and a second
 * layout that depend on the file version. The environment calls Serialize directly on its two
 * layout members, and each layout takes the version from the archive itself before reading its
 * header and panes. Members whose part the version lacks keep their initial values. The order of
 * the reads is the stream layout, so none of them can be moved.
 */
#include "readers/solidworks/records/uiUserModelEnv.h"

#include "readers/solidworks/archive/suArchiveContext.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(uiSplitterInfo_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uiUserModelEnv_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kValuePBVersion = 1117;
constexpr std::uint32_t kValuePCVersion = 438;
constexpr std::uint32_t kValuePDVersion = 3035;
constexpr std::uint16_t kNoValuePB = 0xFFFF;
// Smallest stream form of a pane: two transforms without rotation and value PA.
constexpr std::uint64_t kMinPaneBytes = 2 * 34 + 2;

constexpr std::uint32_t kValuesUAUBVersion = 904;
constexpr std::uint32_t kLayout2Version = 1301;
constexpr std::uint32_t kValuesUCUDVersion = 2278;
constexpr std::uint32_t kValueUFVersion = 3926;

std::unique_ptr<mgTransformData> ReadNewTransform(mfc::CArchive& ar)
{
    auto transform = std::make_unique<mgTransformData>();
    transform->Read(ar);
    return transform;
}
} // namespace

void uiSplitterInfo_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_rows = static_cast<std::uint16_t>(suReadInt16(ar));
    m_columns = static_cast<std::uint16_t>(suReadInt16(ar));
    for (std::uint16_t& value : m_headerValues)
        value = static_cast<std::uint16_t>(suReadInt16(ar));
    // Each factor can reach 65535, so the product is formed in 64 bits; plain int multiplication
    // could overflow.
    const std::uint64_t paneCount = std::uint64_t{m_rows} * m_columns;
    if (paneCount == 0)
        return;
    // The check comes before memory is reserved: a 2 x 3 layout needs at least 6 * 70 = 420 bytes.
    ar.EnsureAvailable(paneCount, kMinPaneBytes);
    m_panes.reserve(m_panes.size() + paneCount);
    for (std::uint64_t i = 0; i < paneCount; ++i)
    {
        Pane pane;
        pane.m_placementA = ReadNewTransform(ar);
        pane.m_placementB = ReadNewTransform(ar);
        pane.m_valuePA = suReadInt16(ar);
        if (v >= kValuePBVersion)
        {
            // A stored 0xFFFF becomes 0, while a pane from before version 1117 keeps -1. Other
            // values keep their sign, so 0xFFFE gives -2.
            const auto pb = static_cast<std::uint16_t>(suReadInt16(ar));
            pane.m_valuePB = pb == kNoValuePB ? 0 : static_cast<std::int16_t>(pb);
        }
        if (v >= kValuePCVersion)
            pane.m_valuePC = suReadDouble(ar);
        if (v >= kValuePDVersion)
            pane.m_valuePD = suReadString(ar);
        m_panes.push_back(std::move(pane));
    }
}

void uiUserModelEnv_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_valueUE = suReadString(ar);
    m_layout1.Serialize(ar);
    if (v >= kValuesUAUBVersion)
    {
        m_valueUA = suReadInt32(ar);
        m_valueUB = suReadInt32(ar);
    }
    if (v >= kLayout2Version)
        m_layout2.Serialize(ar);
    if (v >= kValuesUCUDVersion)
    {
        m_valueUC = suReadInt32(ar);
        m_valueUD = suReadInt32(ar);
    }
    if (v >= kValueUFVersion)
        m_valueUF = suReadInt32(ar);
}
