#pragma once
// Render materials and the textures they name.
#include "platform/opennurbs/ON_Object.h"

#include <string>
#include <vector>

class ON_Texture : public ON_Object
{
public:
    enum TYPE : int
    {
        no_texture_type = 0,
        bitmap_texture = 1,
        bump_texture = 2,
        transparency_texture = 3,
        emap_texture = 86,
    };

    ON_UUID m_texture_id;
    int m_mapping_channel_id = 0;
    std::wstring m_filename;
    bool m_bOn = true;
    // As stored; types beyond the known ones are kept so callers can skip them by value.
    int m_type = bitmap_texture;
    int m_mode = 0;
};

class ON_Material : public ON_Object
{
public:
    // The material used when an object resolves to none.
    ON_Material();

    const std::wstring& Name() const { return m_material_name; }

    ON_UUID m_material_id;
    int m_material_index = -1;
    std::wstring m_material_name;
    ON_Color m_ambient;
    ON_Color m_diffuse;
    ON_Color m_emission;
    ON_Color m_specular;
    ON_Color m_reflection;
    ON_Color m_transparent;
    double m_index_of_refraction = 1.0;
    double m_reflectivity = 0.0;
    double m_shine = 0.0;
    double m_transparency = 0.0;
    std::vector<ON_Texture> m_textures;
};
