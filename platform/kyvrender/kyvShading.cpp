/*
 * Copies the ray's position, or the shader's displaced point computed from it, into result.
 */
#include "platform/kyvrender/kyvShading.h"

void kyv_call_shader(double* result, kyvRay& ray, kyvShader* shader)
{
    kyvVector p(ray.position[0], ray.position[1], ray.position[2]);
    if (shader && shader->displace)
        p = shader->displace(ray);
    result[0] = p.x;
    result[1] = p.y;
    result[2] = p.z;
}
