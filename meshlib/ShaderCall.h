#pragma once
// Hands one surface point to the renderer's displacement shader.
#include "platform/kyvrender/kyvShading.h"

namespace kyvgeo
{
// Fills the ray's texture coordinates, position and unit normal (as doubles), calls the shader
// and returns the displaced position it writes.
kyvVectorf shade_surface_point(kyvRay& ray, kyvShader* shader, float u, float v,
                               const kyvVectorf& position, const kyvVectorf& normal);
} // namespace kyvgeo
