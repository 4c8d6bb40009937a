#pragma once
// A display-list bucket: the graphics of one view (polyline lists, older polyline groups
// and two display lists). Buckets are read inside view buckets; no reader turns their
// content into scene content, but every field is read so the stream stays in step.
#include "readers/solidworks/records/gcPolylineData.h"
#include "readers/solidworks/records/mgTransformData.h"
#include "readers/solidworks/records/suDynList.h"
#include "readers/solidworks/records/uoDisplayItem.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

using uoDisplayList = suDynList<uoDisplayItem_c, uoDisplayItem_c>;

class gcBucket_c
{
public:
    static constexpr std::size_t kPolylineListCount = 11;
    static constexpr std::size_t kD1BlockBytes = 50000;
    static constexpr std::size_t kD2BlockBytes = 500;

    gcBucket_c() : m_displayList1(kD1BlockBytes), m_displayList2(kD2BlockBytes) {}

    // Fills a freshly made bucket. The 2D mode and plane transform of the reading state
    // are what they were before, however the read ends.
    void Read(mfc::CArchive& ar);

    suVector3 m_viewDirection{0, 0, 1};
    std::int32_t m_valueJ = 0;
    std::int32_t m_valueK = 0;
    double m_factor = 1.0;
    std::int32_t m_valueL = 25;
    std::int32_t m_twoDFlag = 0;
    std::unique_ptr<mgTransformData> m_planeTransform;
    std::array<std::vector<gcPolylineData>, kPolylineListCount> m_polylineLists;
    std::vector<gcPolylineGroupData> m_polylineGroups;
    uoDisplayList m_displayList1;
    uoDisplayList m_displayList2;
    // Keys without values; the stream only ever enters key 1.
    std::map<std::uint16_t, const void*> m_keyMap;
};
