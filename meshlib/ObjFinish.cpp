// The OBJ reader's steps after the last line: normals for triangles without, placement
// into the renderer's target box, and generated texture coordinates.
#include "meshlib/ObjBuild.h"
#include "platform/kyvrender/kyvMatrix.h"
#include "platform/kyvrender/kyvMessages.h"
#include "platform/kyvrender/kyvObjParm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kyvgeo
{

namespace
{
// Completes a gathered mesh by changing the shared ObjBuild in place. Missing normals are made
// from the triangle's plane, one matrix then moves positions and normals, and texture pairs are
// projected from the result. The order matters: placement also turns the normals just added, and
// the projection reads placed positions. Indices are used without range checks, so the parser's
// checks and one index entry per corner are preconditions. A failed array growth sets
// out_of_memory and returns early.
kyvVectorf face_normal(const ObjBuild& b, int t)
{
    const int* tri = &b.triangles[3 * static_cast<size_t>(t)];
    const kyvVectorf& v0 = b.positions[tri[0]];
    return (b.positions[tri[1]] - v0).cross(b.positions[tri[2]] - v0);
}
} // namespace

// Needs three normal_idx entries per triangle. One missing corner replaces all three: they share a
// new plane normal, so the triangle is shaded flat.
void fill_missing_normals(ObjBuild& b)
{
    const int nt = b.triangle_count();
    for (int t = 0; t < nt; ++t)
    {
        int* n = &b.normal_idx[3 * static_cast<size_t>(t)];
        if (n[0] != kNoNormalIndex && n[1] != kNoNormalIndex && n[2] != kNoNormalIndex)
            continue;
        if (n[0] != kNoNormalIndex)
            kyv_warning("Missing index for only one vertex of the triangle??\n");
        kyvVectorf normal = face_normal(b, t);
        const float length = normal.length();
        // The cross product's length is twice the triangle's area, so this catches areas below
        // 0.000005 before the division.
        if (length < 1e-5f)
        {
            // The corners still need an entry to point to; a zero normal says "none".
            kyv_warning("Cannot compute normal for triangle %d\n", t);
            normal = kyvVectorf(0, 0, 0);
        }
        else
            normal /= length;
        const int index = static_cast<int>(b.normals.size());
        if (!b.normals.push(normal))
        {
            b.out_of_memory = true;
            return;
        }
        n[0] = n[1] = n[2] = index;
    }
}

// Applies the caller's matrix as given, or builds one that fits the object to the box and stores
// it in parm.matrix.
void place_object(ObjBuild& b, kyvObj_parm& parm)
{
    const size_t nv = b.positions.size();
    kyvMatrix m;
    if (parm.use_matrix)
        m = parm.matrix;
    else
    {
        kyvVectorf lo = nv ? b.positions[0] : kyvVectorf();
        kyvVectorf hi = lo;
        for (size_t i = 1; i < nv; ++i)
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], b.positions[i][k]);
                hi[k] = std::max(hi[k], b.positions[i][k]);
            }
        kyv_sprint("Object size <%g,%g,%g> <%g,%g,%g>\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
        // A flat object has no extent to fit along its flat axis; the other axes decide.
        double s = HUGE_VAL;
        // One factor for all axes keeps the proportions: extents 2, 4 and 1 in a 10 by 10 by 10
        // box give 5, 2.5 and 10, so s becomes 2.5.
        for (int k = 0; k < 3; ++k)
            if (hi[k] > lo[k])
                s = std::min(s, double(parm.box_max[k] - parm.box_min[k]) / double(hi[k] - lo[k]));
        if (s == HUGE_VAL)
            s = 1;
        const double cx = -0.5 * (double(lo.x) + hi.x), cy = -0.5 * (double(lo.y) + hi.y),
                     cz = -0.5 * (double(lo.z) + hi.z);
        const double rx = parm.rotation[0], ry = parm.rotation[1], rz = parm.rotation[2];
        m.make_identity();
        m.translate(cx, cy, cz);
        m.rotate_deg(rx, ry, rz);
        m.scale(s, s, s);
        // Measured after rotation and scaling, since turning the object changes which vertex is
        // lowest; the last translation then brings that vertex to y = 0.
        double lowest = HUGE_VAL;
        for (size_t i = 0; i < nv; ++i)
        {
            const kyvVectorf& p = b.positions[i];
            lowest = std::min(lowest, m.transform_pos(kyvVector(p.x, p.y, p.z)).y);
        }
        if (nv == 0)
            lowest = 0;
        const double tx = 0.5 * (double(parm.box_min[0]) + parm.box_max[0]), ty = -lowest,
                     tz = 0.5 * (double(parm.box_min[2]) + parm.box_max[2]);
        m.translate(tx, ty, tz);
        parm.matrix = m;
    }
    for (size_t i = 0; i < nv; ++i)
        b.positions[i] = m.transform_pos(b.positions[i]);
    // A caller's matrix may scale unevenly, and normals moved like positions would then tilt off
    // their surfaces; hence the inverse.
    kyvMatrix inverse = m;
    inverse.invert();
    for (size_t i = 0; i < b.normals.size(); ++i)
    {
        kyvVectorf n = inverse.transform_normal(b.normals[i]);
        const float length = n.length();
        b.normals[i] = length > 0 ? n / length : n;
    }
}

void generate_texture_coordinates(ObjBuild& b)
{
    const int nt = b.triangle_count();
    const size_t corners = 3 * static_cast<size_t>(nt);
    if (!b.has_uv_idx)
    {
        if (!b.uv_idx.resize(corners, kNoTextureIndex))
        {
            b.out_of_memory = true;
            return;
        }
        b.has_uv_idx = true;
    }
    // Summed over corners, so a vertex used by six triangles weighs six times. At least one
    // triangle is required, or the division below is by zero.
    double sum[3] = {0, 0, 0};
    for (size_t c = 0; c < corners; ++c)
        for (int k = 0; k < 3; ++k)
            sum[k] += b.positions[b.triangles[c]][k];
    const kyvVectorf centroid(float(sum[0] / corners), float(sum[1] / corners),
                              float(sum[2] / corners));
    // The pair made for each vertex, or -1. The first triangle that needs one fixes the projection
    // for later triangles sharing that vertex.
    std::vector<int> vertex_pair(b.positions.size(), -1);
    for (int t = 0; t < nt; ++t)
    {
        int* uv = &b.uv_idx[3 * static_cast<size_t>(t)];
        if (uv[0] != kNoTextureIndex && uv[1] != kNoTextureIndex && uv[2] != kNoTextureIndex)
            continue;
        const kyvVectorf triangle_normal = face_normal(b, t);
        for (int c = 0; c < 3; ++c)
        {
            if (uv[c] != kNoTextureIndex)
                continue;
            const int v = b.triangles[3 * static_cast<size_t>(t) + c];
            if (vertex_pair[v] < 0)
            {
                // Requires fill_missing_normals to have run: a corner still marked kNoNormalIndex
                // would index normals with -1.
                const kyvVectorf n = b.has_normal_idx
                                         ? b.normals[b.normal_idx[3 * static_cast<size_t>(t) + c]]
                                         : triangle_normal;
                const kyvVectorf p = b.positions[v] - centroid;
                const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
                float u, w;
                // The largest normal component picks the projection plane: (0.9, 0.1, 0.2) gives u
                // = -p.z and w = -p.y. Ties go to the later axis, so a zero normal takes the z
                // branch.
                if (ax > ay && ax > az)
                {
                    u = n.x > 0 ? -p.z : p.z;
                    w = -p.y;
                }
                else if (ay > az)
                {
                    u = n.y > 0 ? -p.x : p.x;
                    w = -p.z;
                }
                else
                {
                    u = n.z > 0 ? p.x : -p.x;
                    w = -p.y;
                }
                vertex_pair[v] = static_cast<int>(b.uvs.size() / 2);
                if (!b.uvs.push(u) || !b.uvs.push(w))
                {
                    b.out_of_memory = true;
                    return;
                }
            }
            uv[c] = vertex_pair[v];
        }
    }
    b.partly_textured = false;
    kyv_info("Computed UV coordinates for mesh with partial texturing\n");
}

} // namespace kyvgeo
