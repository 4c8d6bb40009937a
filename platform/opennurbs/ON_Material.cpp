/*
 * Default material: grey diffuse, black ambient and emission, white remaining colours.
 */
#include "platform/opennurbs/ON_Material.h"

ON_Material::ON_Material()
    : m_ambient(0, 0, 0), m_diffuse(128, 128, 128), m_emission(0, 0, 0), m_specular(255, 255, 255),
      m_reflection(255, 255, 255), m_transparent(255, 255, 255)
{
}
