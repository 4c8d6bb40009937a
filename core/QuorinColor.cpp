/*
 * Blends colours and streams them, with Write and Read keeping the same component order so that a
 * written colour reads back.
 */
#include "core/QuorinColor.h"

#include "core/QuorinArchive.h"

#include <type_traits>

static_assert(sizeof(CQuorinColor) == 4 * sizeof(double) && std::is_standard_layout_v<CQuorinColor>,
              "colour properties hand out the colour as four consecutive doubles");

// t is not clamped: from 0.2 to 0.6, 0.5 gives 0.4 and 2 gives 1.0.
CQuorinColor CQuorinColor::Interpolate(const CQuorinColor& other, double t) const
{
    return CQuorinColor(m_red + (other.m_red - m_red) * t, m_green + (other.m_green - m_green) * t,
                        m_blue + (other.m_blue - m_blue) * t,
                        m_alpha + (other.m_alpha - m_alpha) * t);
}

bool CQuorinColor::Write(CQuorinArchive& archive) const
{
    return archive.WriteDouble(m_red) && archive.WriteDouble(m_green) &&
           archive.WriteDouble(m_blue) && archive.WriteDouble(m_alpha);
}

bool CQuorinColor::Read(CQuorinArchive& archive)
{
    // A read failing at blue leaves red and green already replaced.
    return archive.ReadDouble(m_red) && archive.ReadDouble(m_green) && archive.ReadDouble(m_blue) &&
           archive.ReadDouble(m_alpha);
}
