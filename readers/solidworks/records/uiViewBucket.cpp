/*
 * Reads one view's bucket, its optional placements, a run of integers and its flags, then its
 * child buckets as archive objects. Children are of the same class, so a tree of views is read by
 * recursion through the archive. The file version decides whether the second placement, the
 * triples and the visual properties are in the stream.
 */
#include "readers/solidworks/records/uiViewBucket.h"

#include "readers/solidworks/archive/suArchiveContext.h"

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(uiViewBucket_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kSecondPlacementVersion = 1290;
constexpr std::uint32_t kFlagsVersion = 916;
constexpr std::uint32_t kTriplesFirstVersion = 2627;
constexpr std::uint32_t kTriplesLastVersion = 2649;
constexpr std::uint32_t kVisualPropertiesVersion = 3217;
constexpr std::uint64_t kObjectTagBytes = 2;
constexpr std::uint64_t kTripleBytes = 12;

// A presence int and, when it is set, a transform that fills the placement (made new
// when there is none yet).
void ReadOptionalPlacement(mfc::CArchive& ar, std::unique_ptr<mgTransformData>& placement)
{
    if (suReadInt32(ar) == 0)
        return;
    if (!placement)
        placement = std::make_unique<mgTransformData>();
    placement->Read(ar);
}
} // namespace

void uiViewBucket_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_bucket.Read(ar);
    ReadOptionalPlacement(ar, m_placement);
    if (v >= kSecondPlacementVersion)
        ReadOptionalPlacement(ar, m_secondPlacement);
    m_valueWA = suReadInt32(ar);
    for (std::int32_t& value : m_valuesWBToWF)
        value = suReadInt32(ar);
    const std::int32_t flags = suReadInt32(ar);
    // Before version 916 the integer only switches bit 0: with m_flags at its initial 1, a stored
    // 0 clears the bit and a stored 5 leaves 1, not 5.
    if (v >= kFlagsVersion)
        m_flags = flags;
    else if (flags != 0)
        m_flags |= kFlagBit0;
    else
        m_flags &= ~kFlagBit0;

    const std::int32_t n = suReadInt32(ar);
    if (n > 0)
    {
        // Each child takes at least an object tag, also a null one, which is counted in n but not
        // kept.
        ar.EnsureAvailable(static_cast<std::uint64_t>(n), kObjectTagBytes);
        for (std::int32_t i = 0; i < n; ++i)
            if (auto* child = mfc::ReadObjectOf<uiViewBucket_c>(ar))
                m_children.push_back(child);
    }
    if (v >= kTriplesFirstVersion && v <= kTriplesLastVersion)
    {
        const std::int32_t m = suReadInt32(ar);
        if (m > 0)
        {
            // The triples are stepped over without being kept; a count of 3 skips 36 bytes.
            ar.EnsureAvailable(static_cast<std::uint64_t>(m), kTripleBytes);
            ar.Skip(static_cast<std::size_t>(m) * kTripleBytes);
        }
    }
    if (v >= kVisualPropertiesVersion)
        m_visualProperties = mfc::ReadObjectOf<moVisualProperties_c>(ar);
}
