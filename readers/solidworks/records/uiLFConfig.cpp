/*
 * Reads one line-font record in stream order; the archive's file version decides which of the two
 * width members is filled and whether the last value is present.
 */
#include "readers/solidworks/records/uiLFConfig.h"

#include "readers/solidworks/archive/suArchiveContext.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(uiLFConfig_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

void uiLFConfig_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_lineFontName = suReadString(ar);
    if (v >= suWidthPairVersion)
        m_widthPair = suReadWidthPair(ar);
    else
        m_width = suReadInt16(ar);
    m_valueLW = v >= 3231 ? suReadInt16(ar) : 0;
}
