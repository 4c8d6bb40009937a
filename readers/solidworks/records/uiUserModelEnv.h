#pragma once
// The window layout of a model: a split window with a placement pair per pane, stored in
// every part and assembly header.
#include "readers/solidworks/records/mgTransformData.h"

#include "platform/mfc/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class uiSplitterInfo_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uiSplitterInfo_c)
public:
    struct Pane
    {
        std::unique_ptr<mgTransformData> m_placementA;
        std::unique_ptr<mgTransformData> m_placementB;
        std::int32_t m_valuePA = -1;
        std::int32_t m_valuePB = -1;
        double m_valuePC = -1.0;
        std::wstring m_valuePD;
    };

    // Eight unsigned int16 header values, then rows x columns panes row by row. Every
    // pane the stream holds is read and kept, also beyond four, so the stream stays in step.
    void Serialize(mfc::CArchive& ar) override;

    std::uint16_t m_rows = 1;
    std::uint16_t m_columns = 1;
    std::array<std::uint16_t, 6> m_headerValues{};
    std::vector<Pane> m_panes;
};

class uiUserModelEnv_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uiUserModelEnv_c)
public:
    // Reads both layouts in place (they carry no class tag here).
    void Serialize(mfc::CArchive& ar) override;

    std::wstring m_valueUE;
    uiSplitterInfo_c m_layout1;
    uiSplitterInfo_c m_layout2;
    std::int32_t m_valueUA = -1;
    std::int32_t m_valueUB = -1;
    std::int32_t m_valueUC = 0;
    std::int32_t m_valueUD = 0;
    std::int32_t m_valueUF = 0;
};
