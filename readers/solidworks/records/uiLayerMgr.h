#pragma once
// A drawing's layers: names and values by layer number. Read to stay in step.
#include "platform/mfc/Object.h"

#include <cstdint>
#include <map>
#include <string>

class uiLayerMgr_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uiLayerMgr_c)
public:
    // The names map, then the values map, each a count and its pairs; a later pair with a
    // key already present replaces its value.
    void Serialize(mfc::CArchive& ar) override;

    std::map<std::int32_t, std::wstring> m_layerNames;
    std::map<std::int32_t, std::int32_t> m_layerValues;
};
