/*
 * Reads line-style records and a drawing's list of them, checking each stored count against the
 * archive before reserving or reading by it.
 */
#include "readers/solidworks/records/moLineStyle.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(moLineStyle_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint64_t kDashBytes = 8;
constexpr std::uint64_t kObjectTagBytes = 2;
} // namespace

void moLineStyle_c::Serialize(mfc::CArchive& ar)
{
    m_name = suReadString(ar);
    m_description = suReadString(ar);
    // Read as signed but meant as unsigned: a stored -1 stands for 65535 dashes.
    const auto n = static_cast<std::uint16_t>(suReadInt16(ar));
    ar.EnsureAvailable(n, kDashBytes);
    m_dashLengths.reserve(m_dashLengths.size() + n);
    for (std::uint16_t i = 0; i < n; ++i)
        m_dashLengths.push_back(suReadDouble(ar));
    m_flag = suReadByte(ar);
}

void moReadLineStyleList(mfc::CArchive& ar, std::vector<moLineStyle_c*>& list)
{
    list.clear();
    const std::int32_t n = suReadInt32(ar);
    if (n <= 0)
        return;
    // Counts two bytes per object, the least an object tag takes in an MFC archive.
    ar.EnsureAvailable(static_cast<std::uint64_t>(n), kObjectTagBytes);
    for (std::int32_t i = 0; i < n; ++i)
        if (auto* style = mfc::ReadObjectOf<moLineStyle_c>(ar))
            list.push_back(style);
}
