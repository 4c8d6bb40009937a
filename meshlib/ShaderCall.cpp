/*
 * Loads one surface point into the caller's ray, which stays changed, and narrows the shader's
 * double result to float.
 */
#include "meshlib/ShaderCall.h"

namespace kyvgeo
{
kyvVectorf shade_surface_point(kyvRay& ray, kyvShader* shader, float u, float v,
                               const kyvVectorf& position, const kyvVectorf& normal)
{
    kyvVector n(normal.x, normal.y, normal.z);
    const double length = n.length();
    // A normal of length zero goes to the shader as it is instead of being divided into NaN.
    if (length > 0)
        n /= length;
    ray.uv[0] = u;
    ray.uv[1] = v;
    ray.position[0] = position.x;
    ray.position[1] = position.y;
    ray.position[2] = position.z;
    ray.normal[0] = n.x;
    ray.normal[1] = n.y;
    ray.normal[2] = n.z;
    double result[3];
    kyv_call_shader(result, ray, shader);
    return kyvVectorf(static_cast<float>(result[0]), static_cast<float>(result[1]),
                      static_cast<float>(result[2]));
}
} // namespace kyvgeo
