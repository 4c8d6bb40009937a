#pragma once
// What an object record stores beside its geometry: identity, layer, material and display.
#include "platform/opennurbs/ON_Core.h"

#include <string>
#include <vector>

class ON_3dmObjectAttributes
{
public:
    // The stored mode byte taken modulo 16; values beyond the known modes read as normal.
    ON::object_mode Mode() const;
    ON::object_material_source MaterialSource() const;
    ON::object_color_source ColorSource() const;

    ON_UUID m_uuid;
    std::wstring m_name;
    std::wstring m_url;
    int m_layer_index = 0;
    int m_linetype_index = -1;
    int m_material_index = -1;
    ON_Color m_color;
    ON_Color m_plot_color;
    double m_plot_weight_mm = 0.0;
    int m_wire_density = 1;
    bool m_bVisible = true;
    std::vector<int> m_group;
    // Stored bytes, interpreted by the accessors above.
    unsigned char m_mode = 0;
    unsigned char m_color_source = 0;
    unsigned char m_material_source = 0;
    unsigned char m_linetype_source = 0;
    unsigned char m_plot_color_source = 0;
    unsigned char m_plot_weight_source = 0;
};
