#pragma once
#include "platform/opennurbs/ON_Object.h"

#include <string>

class ON_Layer : public ON_Object
{
public:
    bool IsVisible() const { return m_bVisible; }
    bool IsLocked() const { return m_bLocked; }
    // As stored, fourth byte included.
    ON_Color Color() const { return m_color; }

    // After reading: the table position. As read: the index the record stored.
    int m_layer_index = -1;
    int m_material_index = -1;
    int m_linetype_index = -1;
    ON_Color m_color;
    std::wstring m_name;
    ON_UUID m_layer_id;
    ON_UUID m_parent_layer_id;
    bool m_bVisible = true;
    bool m_bLocked = false;
};
