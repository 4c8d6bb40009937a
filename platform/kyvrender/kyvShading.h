#pragma once
// Rays, shaders and exact surfaces as the mesh library passes them around.
#include "platform/kyvrender/kyvExport.h"
#include "platform/kyvrender/kyvVector.h"

#include <functional>

struct kyvScene;
struct kyvRay;

// A displacement shader: given the ray's surface point (position, normal, texture
// coordinates) it yields the displaced position.
struct kyvShader
{
    std::function<kyvVector(const kyvRay&)> displace;
};

struct kyvRay
{
    const kyvScene* scene = nullptr;
    double origin[3] = {0, 0, 0};
    double direction[3] = {0, 0, 1}; // unit length
    double distance = 1e30;          // on entry the largest accepted, on a hit the hit's
    int kind = 0;                    // 16 asks for any hit
    int tests = 0;                   // triangle tests made
    int hit_triangle = -1;
    float hit_u = 0, hit_v = 0;            // weights of the hit triangle's second and third vertex
    float geometric_normal[3] = {0, 0, 0}; // unnormalised, from the single-precision test
    // Surface point handed to a shader.
    double position[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    double uv[2] = {0, 0};
    unsigned flags = 0;
};

// An exact surface over (u, v); the tessellator places new vertices on it.
class kyvUV_geometry
{
public:
    virtual kyvVector evaluate(double u, double v) const = 0;
    virtual ~kyvUV_geometry() = default;
};

// Evaluates the shader for the ray's surface point; writes three doubles to result.
// Without a shader (or an empty one) the position is returned unchanged.
KYVRENDER_API void kyv_call_shader(double* result, kyvRay& ray, kyvShader* shader);
