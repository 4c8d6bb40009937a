#pragma once
// The line font of one line category: a line-font name, a width and one more value.
#include "readers/solidworks/archive/suArchiveRead.h"

#include "platform/mfc/Object.h"

#include <cstdint>
#include <string>

class uiLFConfig_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(uiLFConfig_c)
public:
    uiLFConfig_c() = default;
    uiLFConfig_c(std::wstring lineFontName, std::int32_t width, std::int32_t valueLW)
        : m_lineFontName(std::move(lineFontName)), m_width(width), m_valueLW(valueLW)
    {
    }

    // String name; from version 4100 a width pair, before it an int16 width; from
    // version 3231 an int16 value LW.
    void Serialize(mfc::CArchive& ar) override;

    std::wstring m_lineFontName = L"Visible";
    std::int32_t m_width = 0;
    suWidthPair m_widthPair; // read from version 4100 on
    std::int32_t m_valueLW = 0;
};
