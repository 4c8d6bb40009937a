// Ray queries on the tree: the front-to-back walk in double and in single precision and the
// triangle tests at the leaves.
#include "meshlib/triangle_bsp.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr std::uintptr_t kTagMask = 3;
constexpr std::uintptr_t kLeafTag = 3;
constexpr int kStackSize = 64; // deeper than the deepest tree (60 levels)
constexpr double kMinDistance = 1e-5;
constexpr double kParallel = 1e-8; // times |e1| |e2|: a scale-free test for parallel rays

template <typename Real> struct WalkEntry
{
    const kyvBSP_node* node;
    Real entry, exit;
};

// Clips [0, limit] against the box; false when the ray misses it. A zero direction component
// never divides: the ray is then inside that slab or misses.
template <typename Real>
bool clip_to_box(const double* box_min, const double* box_max, const Real* origin,
                 const Real* direction, const Real* inverse, Real& entry, Real& exit)
{
    for (int a = 0; a < 3; ++a)
    {
        if (direction[a] == 0)
        {
            if (origin[a] < Real(box_min[a]) || origin[a] > Real(box_max[a]))
                return false;
            continue;
        }
        Real t0 = (Real(box_min[a]) - origin[a]) * inverse[a];
        Real t1 = (Real(box_max[a]) - origin[a]) * inverse[a];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > entry)
            entry = t0;
        if (t1 < exit)
            exit = t1;
    }
    return entry <= exit;
}

const bsp_leaf* leaf_of(const kyvBSP_node* node)
{
    return reinterpret_cast<const bsp_leaf*>(node->word & ~kTagMask);
}

const kyvBSP_node* children_of(const kyvBSP_node* node)
{
    return reinterpret_cast<const kyvBSP_node*>(node->word & ~kTagMask);
}

// Möller-Trumbore in double over the corners p0, p1, p2 of triangle t: true, with the ray's
// distance, barycentrics and triangle set, on a hit nearer than the ray's distance. The
// parallel test comes last: each test only rejects, so their order changes no answer, and most
// triangles fail the cheaper ones first.
bool hit_double(kyvRay& ray, const kyvVector& origin, const kyvVector& dir, const kyvVectorf& p0,
                const kyvVectorf& p1, const kyvVectorf& p2, int t)
{
    const kyvVector v0(p0.x, p0.y, p0.z);
    const kyvVector e1 = kyvVector(p1.x, p1.y, p1.z) - v0;
    const kyvVector e2 = kyvVector(p2.x, p2.y, p2.z) - v0;
    const kyvVector p = dir.cross(e2);
    const double det = e1.dot(p);
    // A zero or NaN determinant makes u, v and the distance NaN, which every test rejects.
    const double inv = 1 / det;
    const kyvVector s = origin - v0;
    const double u = s.dot(p) * inv;
    if (u < 0 || u > 1)
        return false;
    const kyvVector q = s.cross(e1);
    const double v = dir.dot(q) * inv;
    if (v < 0 || u + v > 1)
        return false;
    const double distance = e2.dot(q) * inv;
    if (!(distance > kMinDistance && distance < ray.distance))
        return false;
    // Written so that a degenerate triangle (det 0, threshold 0) and NaN are misses too.
    if (!(std::fabs(det) > kParallel * std::sqrt(e1.length2() * e2.length2())))
        return false;
    ray.distance = distance;
    ray.hit_u = float(u);
    ray.hit_v = float(v);
    ray.hit_triangle = t;
    return true;
}

// Single precision with one division, for an accepted hit only: the inside test compares the
// unscaled barycentric numerators with the determinant, whose sign it takes into account.
bool hit_float(kyvRay& ray, const float* origin, const float* direction, float min_distance,
               float& best, const kyvVectorf& v0, const kyvVectorf& p1, const kyvVectorf& p2, int t)
{
    const kyvVectorf e1 = p1 - v0;
    const kyvVectorf e2 = p2 - v0;
    const kyvVectorf n = e2.cross(e1); // the geometric normal
    const kyvVectorf dir(direction[0], direction[1], direction[2]);
    const kyvVectorf s = kyvVectorf(origin[0], origin[1], origin[2]) - v0;
    // det = e1 . (dir x e2) = dir . (e2 x e1) = dir . n
    const float det = dir.dot(n);
    const float sign = det > 0 ? 1.0f : -1.0f;
    const float scale = det * sign;
    const kyvVectorf p = dir.cross(e2);
    const float u = s.dot(p) * sign;
    if (u < 0 || u > scale)
        return false;
    const kyvVectorf q = s.cross(e1);
    const float v = dir.dot(q) * sign;
    if (v < 0 || u + v > scale)
        return false;
    const float along = e2.dot(q) * sign;
    if (!(along > min_distance * scale && along < best * scale))
        return false;
    // Last, as in the double test: it only rejects.
    if (!(std::fabs(det) > float(kParallel) * std::sqrt(e1.length2() * e2.length2())))
        return false;
    const float inv = 1 / scale;
    const float distance = along * inv;
    if (!(distance > min_distance && distance < best))
        return false;
    best = distance;
    ray.hit_u = u * inv;
    ray.hit_v = v * inv;
    ray.hit_triangle = t;
    ray.geometric_normal[0] = n.x;
    ray.geometric_normal[1] = n.y;
    ray.geometric_normal[2] = n.z;
    return true;
}

// The walk shared by both precisions. `test` tests one leaf triangle (true on a nearer hit);
// `nearest` gives the nearest hit distance so far.
template <typename Real, typename Test, typename Nearest>
bool walk(kyvRay& ray, const kyvBSP_node* root, const Real* origin, const Real* direction,
          const Real* inverse, const Real* plane_offset, Real entry, Real exit, Test test,
          Nearest nearest)
{
    const bool any_hit = ray.kind == 16;
    WalkEntry<Real> stack[kStackSize];
    int depth = 0;
    const kyvBSP_node* node = root;
    bool found = false;
    for (;;)
    {
        while ((node->word & kTagMask) != kLeafTag)
        {
            const int axis = int(node->word & kTagMask);
            const kyvBSP_node* children = children_of(node);
            if (direction[axis] == 0)
            {
                // Parallel to the plane: only the side holding the origin is ever entered.
                node = origin[axis] < Real(node->split) ? &children[0] : &children[1];
                continue;
            }
            const Real d = Real(node->split) * inverse[axis] + plane_offset[axis];
            const bool lower_first = direction[axis] >= 0;
            const kyvBSP_node* near_child = lower_first ? &children[0] : &children[1];
            const kyvBSP_node* far_child = lower_first ? &children[1] : &children[0];
            if (d > exit)
                node = near_child;
            else if (d < entry)
                node = far_child;
            else
            {
                // The far side is walked later, if at all: start fetching what it points to.
                __builtin_prefetch(children_of(far_child));
                stack[depth++] = {far_child, d, exit};
                node = near_child;
                exit = d;
            }
        }
        const bsp_leaf* leaf = leaf_of(node);
        const bsp_leaf_triangle* items = leaf->items();
        const int count = leaf->count;
        for (int i = 0; i < count; ++i)
        {
            ++ray.tests;
            if (test(items[i]))
            {
                if (any_hit)
                    return true;
                found = true;
            }
        }
        // A hit within this leaf's reach is the nearest: every later leaf lies behind it.
        if (found && nearest() <= exit)
            return true;
        for (;;)
        {
            if (depth == 0)
                return found;
            const WalkEntry<Real>& next = stack[--depth];
            if (found && next.entry > nearest())
                return true;
            node = next.node;
            entry = next.entry;
            exit = next.exit;
            break;
        }
    }
}
} // namespace

bool triangle_bsp::intersect(kyvRay& ray) const
{
    if (!root)
        return false;
    double inverse[3], offset[3];
    for (int a = 0; a < 3; ++a)
    {
        inverse[a] = ray.direction[a] == 0 ? 0 : 1 / ray.direction[a];
        offset[a] = -ray.origin[a] * inverse[a];
    }
    double entry = 0, exit = ray.distance;
    if (!clip_to_box(box_min, box_max, ray.origin, ray.direction, inverse, entry, exit))
        return false;
    const kyvVector origin(ray.origin[0], ray.origin[1], ray.origin[2]);
    const kyvVector dir(ray.direction[0], ray.direction[1], ray.direction[2]);
    return walk<double>(
        ray, root, ray.origin, ray.direction, inverse, offset, entry, exit,
        [&](const bsp_leaf_triangle& c)
        { return hit_double(ray, origin, dir, c.corner[0], c.corner[1], c.corner[2], c.triangle); },
        [&] { return ray.distance; });
}

bool triangle_bsp::intersect_float(kyvRay& ray) const
{
    if (!root)
        return false;
    float origin[3], direction[3], inverse[3], offset[3];
    for (int a = 0; a < 3; ++a)
    {
        origin[a] = float(ray.origin[a]);
        direction[a] = float(ray.direction[a]);
        inverse[a] = direction[a] == 0 ? 0 : 1 / direction[a];
        offset[a] = -origin[a] * inverse[a];
    }
    float best = float(ray.distance);
    float entry = 0, exit = best;
    if (!clip_to_box(box_min, box_max, origin, direction, inverse, entry, exit))
        return false;
    const bool hit = walk<float>(
        ray, root, origin, direction, inverse, offset, entry, exit,
        [&](const bsp_leaf_triangle& c)
        {
            return hit_float(ray, origin, direction, float(kMinDistance), best, c.corner[0],
                             c.corner[1], c.corner[2], c.triangle);
        },
        [&] { return best; });
    if (hit)
        ray.distance = best;
    return hit;
}

bool triangle_bsp::intersect_triangle(kyvRay& ray, int t) const
{
    const int* c = triangles + 3 * t;
    return hit_double(ray, kyvVector(ray.origin[0], ray.origin[1], ray.origin[2]),
                      kyvVector(ray.direction[0], ray.direction[1], ray.direction[2]),
                      vertices[c[0]], vertices[c[1]], vertices[c[2]], t);
}

bool triangle_bsp::intersect_triangle_float2(kyvRay& ray, int t, const float* origin,
                                             const float* direction, float min_distance,
                                             float& best) const
{
    const int* c = triangles + 3 * t;
    return hit_float(ray, origin, direction, min_distance, best, vertices[c[0]], vertices[c[1]],
                     vertices[c[2]], t);
}

// Plain single-precision Möller-Trumbore against the ray's own distance.
bool triangle_bsp::intersect_triangle_float(kyvRay& ray, int t) const
{
    const float origin[3] = {float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])};
    const float direction[3] = {float(ray.direction[0]), float(ray.direction[1]),
                                float(ray.direction[2])};
    float best = float(ray.distance);
    if (!intersect_triangle_float2(ray, t, origin, direction, float(kMinDistance), best))
        return false;
    ray.distance = best;
    return true;
}

// The plane test of precomputed records: the distance to the plane, then the inside test in the
// projection onto the record's two axes.
bool triangle_bsp::intersect_triangle_v0_float(kyvRay& ray, int t) const
{
    if (!triangle_records)
        return false;
    const bsp_triangle_record& r = triangle_records[t];
    const float o[3] = {float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])};
    const float d[3] = {float(ray.direction[0]), float(ray.direction[1]), float(ray.direction[2])};
    const float denom = r.normal[0] * d[0] + r.normal[1] * d[1] + r.normal[2] * d[2];
    if (denom == 0)
        return false;
    const float distance =
        -(r.normal[0] * o[0] + r.normal[1] * o[1] + r.normal[2] * o[2] + r.offset) / denom;
    if (!(distance > float(kMinDistance) && distance < float(ray.distance)))
        return false;
    const float pu = o[r.axis_u] + distance * d[r.axis_u];
    const float pv = o[r.axis_v] + distance * d[r.axis_v];
    const kyvVectorf& a = vertices[r.vertex[0]];
    const kyvVectorf& b = vertices[r.vertex[1]];
    const kyvVectorf& c = vertices[r.vertex[2]];
    const float bu = b[r.axis_u] - a[r.axis_u], bv = b[r.axis_v] - a[r.axis_v];
    const float cu = c[r.axis_u] - a[r.axis_u], cv = c[r.axis_v] - a[r.axis_v];
    const float qu = pu - a[r.axis_u], qv = pv - a[r.axis_v];
    const float area = bu * cv - bv * cu;
    if (area == 0)
        return false;
    const float u = (qu * cv - qv * cu) / area;
    const float v = (bu * qv - bv * qu) / area;
    if (u < 0 || v < 0 || u + v > 1)
        return false;
    ray.distance = distance;
    ray.hit_u = u;
    ray.hit_v = v;
    ray.hit_triangle = t;
    return true;
}

bool triangle_bsp::intersect_triangle_short(kyvRay&, int) const
{
    return false;
}

void triangle_bsp::compute_hit_info(kyvRay&) const {}
