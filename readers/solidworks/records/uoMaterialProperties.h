#pragma once
// The material of visual properties and appearances, with its optional texture placement
// and extra block. Embedded records: their owners read them directly.
#include "readers/solidworks/records/moUserProperty.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct uoMaterialTextureProperties
{
    // T1 and T2 scale U and V; T13 is the rotation angle in degrees.
    std::array<double, 13> m_values{1.0, 1.0};
    std::wstring m_textureFilePath;
    std::int16_t m_valueTI = 0;
    std::int32_t m_valueTJ = 1;
    double m_valueT16 = 0; // from version 3870
    double m_valueT17 = 0;

    double GetScaleU() const { return m_values[0]; }
    double GetScaleV() const { return m_values[1]; }
    double GetAngleDegrees() const { return m_values[12]; }

    void Read(mfc::CArchive& ar);
};

struct uoMaterialExtraData
{
    std::int32_t m_value1 = 0;
    std::int32_t m_value2 = 0;
    std::wstring m_text;
    std::uint8_t m_byte = 2;
    std::int32_t m_value3 = 255;
    std::array<float, 10> m_floats{1, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void Read(mfc::CArchive& ar);
};

class uoMaterialProperties : public moUserProperty_c
{
public:
    uoMaterialProperties() = default;
    // What a copy of visual properties keeps: the name, the second string, the six
    // factors and the user properties; everything else has its defaults.
    uoMaterialProperties MakeCopy() const;

    void Read(mfc::CArchive& ar);

    std::wstring m_name;
    std::wstring m_valueMS2;
    std::wstring m_valueMS3; // from version 2566
    double m_factorF0 = 1.0;
    double m_diffuseFactor = 1.0;
    double m_specularFactor = 1.0;
    double m_factorF3 = 0.3125;
    double m_factorF4 = 0;
    double m_factorF5 = 0;
    std::array<std::int32_t, 5> m_valuesMI{1, 0, 1, 1, 1}; // from version 2389
    std::int32_t m_valueMI6 = 0;                           // from version 3508
    std::unique_ptr<uoMaterialTextureProperties> m_texture;
    std::unique_ptr<uoMaterialExtraData> m_extraData;
};
