#pragma once
// Component-property records: a holder naming a property record, and the property record
// with its line fonts and a settings block that is read to keep the stream in step.
#include "readers/solidworks/records/uiLFConfig.h"

#include "platform/mfc/Collections.h"
#include "platform/mfc/Object.h"

#include <array>
#include <cstdint>
#include <string>

// The settings block that follows the line fonts; sketch-bitmap records carry the same block.
// Nothing uses its values, so they are named by where they stand.
struct moComponentPropertySettings
{
    std::array<std::int16_t, 2> leadingShorts{};
    std::uint8_t byte = 0;
    std::int32_t word = 0;
    std::array<std::int16_t, 2> trailingShorts{};
    std::uint32_t extension = 0; // from kComponentPropertyExtensionVersion on
};

// The file version from which the settings block ends with a 32-bit value.
inline constexpr std::uint32_t kComponentPropertyExtensionVersion = 4100;

// int16, int16, byte, int32, int16, then from version 4100 an int16 and a 32-bit value,
// before it an int16.
moComponentPropertySettings moReadComponentPropertySettings(mfc::CArchive& ar,
                                                            std::uint32_t version);

class moComponentProperty : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moComponentProperty)
public:
    static constexpr int kLineFontCount = 15;

    // Line fonts the stream holds at a file version (older files know fewer categories).
    static int LineFontCountAt(std::uint32_t version);

    void Serialize(mfc::CArchive& ar) override;

    std::array<uiLFConfig_c, kLineFontCount> m_lineFonts;
    int m_lineFontsRead = 0;
    bool m_hasSettings = false;
    moComponentPropertySettings m_settings;
};

class moComponentPropertyHolder : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moComponentPropertyHolder)
public:
    void Serialize(mfc::CArchive& ar) override;

    mfc::CObject* m_reference = nullptr; // any class, stored from version 2606
    std::wstring m_name;
    moComponentProperty* m_property = nullptr;
    mfc::CDWordArray m_values;
};
