/*
 * Reads a counted list of tagged values, where the kind read first decides which read follows.
 */
#include "readers/solidworks/records/moUserProperty.h"

namespace
{
// Smallest stream form of one value: its kind.
constexpr std::uint64_t kMinValueBytes = 4;
} // namespace

void moUserProperty_c::ReadUserProperties(mfc::CArchive& ar)
{
    const std::int32_t n = suReadInt32(ar);
    if (n <= 0)
        return;
    // Runs before the reserve, so that a count of 1000 needs at least 4000 bytes left before
    // memory is set aside for it.
    ar.EnsureAvailable(static_cast<std::uint64_t>(n), kMinValueBytes);
    m_userProperties.reserve(m_userProperties.size() + static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
    {
        moUserPropertyValue value;
        value.m_kind = suReadInt32(ar);
        switch (value.m_kind)
        {
        case moUserPropertyValue::kFloat:
            value.m_float = suReadFloat(ar);
            break;
        case moUserPropertyValue::kInt:
            value.m_int = suReadInt32(ar);
            break;
        case moUserPropertyValue::kString:
            value.m_string = suReadString(ar);
            break;
        // Such a value is still appended, and the next kind starts right after this one.
        default:
            break;
        }
        m_userProperties.push_back(std::move(value));
    }
}
