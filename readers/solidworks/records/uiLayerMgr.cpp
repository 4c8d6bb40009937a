/*
 * Fills two maps keyed by layer number from two counted runs of pairs, the second run starting
 * right where the first ends.
 */
#include "readers/solidworks/records/uiLayerMgr.h"

#include "readers/solidworks/archive/suArchiveRead.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(uiLayerMgr_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint64_t kNamePairMinBytes = 5; // key and a 1-byte string length
constexpr std::uint64_t kValuePairBytes = 8;
} // namespace

void uiLayerMgr_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t names = suReadCount(ar);
    // Names vary in length, so the check uses the smallest pair: 10 names need at least 50 bytes.
    ar.EnsureAvailable(names, kNamePairMinBytes);
    for (std::uint32_t i = 0; i < names; ++i)
    {
        const std::int32_t key = suReadInt32(ar);
        m_layerNames[key] = suReadString(ar);
    }
    const std::uint32_t values = suReadCount(ar);
    ar.EnsureAvailable(values, kValuePairBytes);
    for (std::uint32_t i = 0; i < values; ++i)
    {
        const std::int32_t key = suReadInt32(ar);
        m_layerValues[key] = suReadInt32(ar);
    }
}
