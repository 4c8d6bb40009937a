#pragma once
// The appearance of a part, body, face or component: a packed colour (0x00BBGGRR, red in
// the low byte) and a material, plus values kept to stay in step with the stream.
#include "readers/solidworks/records/uoMaterialProperties.h"

#include "platform/mfc/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class moVisualProperties_c : public mfc::CObject
{
    MFC_DECLARE_SERIAL(moVisualProperties_c)
public:
    static constexpr std::int32_t kDefaultGrey = 0xC0C0C0;

    void Serialize(mfc::CArchive& ar) override;

    // A new record owned by the caller: the colours, values VA and VB and the material's
    // copy (no texture, no extra data).
    std::unique_ptr<moVisualProperties_c> Copy() const;

    // What the material builder takes.
    std::int32_t GetPackedColour() const { return m_colour; }
    const std::wstring& GetMaterialName() const { return m_material.m_name; }
    double GetDiffuseFactor() const { return m_material.m_diffuseFactor; }
    double GetSpecularFactor() const { return m_material.m_specularFactor; }
    // None when the material has no texture placement.
    const uoMaterialTextureProperties* GetTexture() const { return m_material.m_texture.get(); }

    std::int32_t m_colour = kDefaultGrey;
    std::int32_t m_valueVA = 0;
    std::int32_t m_secondColour = kDefaultGrey;
    uoMaterialProperties m_material;
    std::int32_t m_valueVB = 0;
    std::int32_t m_valueVC = 0;
    std::wstring m_valueVS1;
    std::int32_t m_valueVD = 0;
    std::int32_t m_valueVE = 0;
    std::wstring m_valueVS2;
    std::int32_t m_valueVF = 0;
    std::int32_t m_valueVG = 0;
};

// The material block of part, body and tessellation records of newer files.
class uoAppearanceData
{
public:
    void Read(mfc::CArchive& ar);

    std::uint8_t m_kind = 2;
    std::array<float, 10> m_floats{1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::wstring m_name;
    std::uint8_t m_byte = 0;
    std::int32_t m_value = 0;
    std::vector<std::int32_t> m_ints;
    uoMaterialTextureProperties m_texture;
    uoMaterialProperties m_material;
    std::vector<std::array<std::int32_t, 4>> m_entries;
};
