/*
 * Turns stored attribute bytes into enum values, replacing unknown ones with a default so that
 * callers can switch on the result.
 */
#include "platform/opennurbs/ON_3dmObjectAttributes.h"

ON::object_mode ON_3dmObjectAttributes::Mode() const
{
    // Only the low four bits count: a stored 18 is read as mode 2.
    const int mode = m_mode % 16;
    return mode <= ON::idef_object ? static_cast<ON::object_mode>(mode) : ON::normal_object;
}

ON::object_material_source ON_3dmObjectAttributes::MaterialSource() const
{
    switch (m_material_source)
    {
    case ON::material_from_object:
        return ON::material_from_object;
    case ON::material_from_parent:
        return ON::material_from_parent;
    default:
        return ON::material_from_layer;
    }
}

ON::object_color_source ON_3dmObjectAttributes::ColorSource() const
{
    // The byte is unsigned, so checking the upper bound is enough.
    return m_color_source <= ON::color_from_parent
               ? static_cast<ON::object_color_source>(m_color_source)
               : ON::color_from_layer;
}
