/*
 * Reads one bucket field by field in stream order, with the file version deciding which fields are
 * present. The 2D flag comes early and sets the shared reading state, which the polyline reader
 * then consults for the lists and groups that follow. Blocks with no member to hold them are still
 * read and discarded, so the next reader starts at the right byte.
 */
#include "readers/solidworks/records/gcBucket.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/records/gcReadingState.h"

#include "platform/mfc/Collections.h"

namespace
{

// A threshold is the first version whose stream holds the field. kMapReplacesGroupsVersion works
// both ways: below it the polyline groups are read, from it on the map.
constexpr std::uint32_t kTwoDFlagVersion = 1181;
constexpr std::uint32_t kList2Version = 1858;
constexpr std::uint32_t kLists9And10Version = 1876;
constexpr std::uint32_t kList11Version = 2033;
constexpr std::uint32_t kMapReplacesGroupsVersion = 2650;
constexpr std::uint32_t kDisplayList1Version = 596;
constexpr std::uint32_t kDisplayList2Version = 1216;
constexpr std::uint32_t kKeyVersion = 1236;
constexpr std::uint32_t kDroppedPolylinesVersion = 2771;

constexpr int kDroppedPolylineBlocks = 4;
// Smallest stream form of one dropped entry: an object tag and the polyline count.
constexpr std::uint64_t kMinDroppedEntryBytes = 6;

// Objects read here belong to the archive (a later back-reference may reach them); only
// the polylines are read and let go.
void ReadDroppedPolylines(mfc::CArchive& ar)
{
    for (int block = 0; block < kDroppedPolylineBlocks; ++block)
    {
        const std::int32_t g = suReadInt32(ar);
        // An empty block skips only itself; the blocks after it still bring their own counts.
        if (g < 1)
            continue;
        ar.EnsureAvailable(static_cast<std::uint64_t>(g), kMinDroppedEntryBytes);
        for (std::int32_t i = 0; i < g; ++i)
        {
            suReadObject(ar);
            const std::int32_t m = suReadInt32(ar);
            if (m < 1)
                continue;
            ar.EnsureAvailable(static_cast<std::uint64_t>(m), gcPolylineData::kMinStreamBytes);
            for (std::int32_t j = 0; j < m; ++j)
                gcPolylineData().Read(ar);
        }
    }
}

} // namespace

void gcBucket_c::Read(mfc::CArchive& ar)
{
    // Must stand before the 2D mode is changed below, since it saves the state on construction and
    // puts it back on any exit, exceptions included. The staging buffer is not part of what it
    // restores.
    const gcReadingStateGuard restore;
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);

    m_viewDirection = suReadVector(ar);
    m_valueJ = suReadInt32(ar);
    m_valueK = suReadInt32(ar);
    m_factor = suReadDouble(ar);
    m_valueL = suReadInt32(ar);
    // Without the flag, the mode set by an enclosing reader stays in force for the lists below.
    if (v >= kTwoDFlagVersion)
    {
        m_twoDFlag = suReadInt32(ar);
        // Has to be set before the first list: ten points take 80 bytes in 2D mode and 120
        // otherwise, so a wrong mode would shift everything read afterwards.
        gcCurrentReadingState().m_twoDMode = m_twoDFlag != 0;
        if (m_twoDFlag != 0)
        {
            // Kept with the bucket; points stay in the current plane transform.
            if (!m_planeTransform)
                m_planeTransform = std::make_unique<mgTransformData>();
            m_planeTransform->Read(ar);
        }
    }

    gcReadPolylineList(ar, m_polylineLists[0]);
    if (v >= kList2Version)
        gcReadPolylineList(ar, m_polylineLists[1]);
    // Slots go by position, not by how many lists were read: version 1500 fills slots 0 and 2 to 7
    // and leaves slot 1 empty.
    for (std::size_t list = 2; list <= 7; ++list)
        gcReadPolylineList(ar, m_polylineLists[list]);
    if (v >= kLists9And10Version)
    {
        gcReadPolylineList(ar, m_polylineLists[8]);
        gcReadPolylineList(ar, m_polylineLists[9]);
    }
    if (v >= kList11Version)
        gcReadPolylineList(ar, m_polylineLists[10]);

    if (v < kMapReplacesGroupsVersion)
    {
        const std::int32_t n = suReadInt32(ar);
        if (n > 0)
        {
            ar.EnsureAvailable(static_cast<std::uint64_t>(n), gcPolylineGroupData::kMinStreamBytes);
            m_polylineGroups.reserve(m_polylineGroups.size() + static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i)
            {
                m_polylineGroups.emplace_back();
                m_polylineGroups.back().Read(ar);
            }
        }
    }
    if (v >= kDisplayList1Version)
        m_displayList1.Serialize(ar);
    if (v >= kDisplayList2Version)
        m_displayList2.Serialize(ar);
    // The version test comes first so that older streams lose no int here. The int is only tested
    // for its sign: 1 and 5 both enter key 1.
    if (v >= kKeyVersion && suReadInt32(ar) > 0)
        m_keyMap.emplace(1, nullptr);
    // A temporary map takes the entries off the stream and is dropped at once.
    if (v >= kMapReplacesGroupsVersion)
        mfc::CMapWordToString().Serialize(ar);
    if (v >= kDroppedPolylinesVersion)
        ReadDroppedPolylines(ar);
}
