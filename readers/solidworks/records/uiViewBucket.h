#pragma once
// A view bucket: one view's display-list bucket with its placements and child views.
// Drawings read them to stay in step; nothing of them becomes scene content.
#include "readers/solidworks/records/gcBucket.h"
#include "readers/solidworks/records/mgTransformData.h"
#include "readers/solidworks/records/moVisualProperties.h"

#include "platform/mfc/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class uiViewBucket_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uiViewBucket_c)
public:
    static constexpr std::uint32_t kFlagBit0 = 1;

    void Serialize(mfc::CArchive& ar) override;

    gcBucket_c m_bucket;
    std::unique_ptr<mgTransformData> m_placement;
    std::unique_ptr<mgTransformData> m_secondPlacement;
    std::int32_t m_valueWA = 0;
    std::array<std::int32_t, 5> m_valuesWBToWF{0, 0, 2, 0, 0};
    std::int32_t m_flags = 1;
    // Child views and visual properties belong to the archive.
    std::vector<uiViewBucket_c*> m_children;
    moVisualProperties_c* m_visualProperties = nullptr;
};
