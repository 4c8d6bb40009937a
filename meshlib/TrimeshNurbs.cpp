// NURBS patches become meshes: a regular grid, a grid clipped by trimming loops, a two-triangle
// base mesh, and a displaced and welded grid. Texture coordinates are the surface parameters.
#include "meshlib/MeshArrays.h"
#include "meshlib/NurbsSurface.h"
#include "meshlib/ShaderCall.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

using namespace kyvgeo;

namespace
{
constexpr int kTrimRows = 512;
constexpr int kCurveSamples = 32; // intervals per trimming curve
constexpr int kClosingSample = 31;
constexpr size_t kArenaBlock = 32768;
// Ray flags raised while the shader displaces the patch, and those cleared afterwards.
constexpr unsigned kDisplacingFlags = 0x94;
// The masks differ in bit 0x80, which stays raised in the ray afterwards.
constexpr unsigned kDisplacingFlagsCleared = 0x14;

bool refuse(const nurbs_data& data)
{
    if (const char* fault = nurbs_record_fault(data))
    {
        kyv_warning("Refusing NURBS surface: %s\n", fault);
        return true;
    }
    return false;
}

// The arrays a tessellation hands to the mesh.
struct PatchArrays
{
    KyvBuffer<kyvVectorf> vertices, normals;
    KyvBuffer<int> triangles;
    KyvBuffer<float> uvs;

    // Rooms count vertices and triangles, hence three indices per triangle and two coordinates per
    // vertex. Without normals the buffer stays null, and install then records zero normals.
    bool allocate(size_t vertex_room, size_t triangle_room, bool with_normals)
    {
        vertices = kyv_array<kyvVectorf>(vertex_room);
        triangles = kyv_array<int>(3 * triangle_room);
        uvs = kyv_array<float>(2 * vertex_room);
        if (with_normals)
            normals = kyv_array<kyvVectorf>(vertex_room);
        return vertices && triangles && uvs && (!with_normals || normals);
    }
};

// Replaces the mesh by the patch; everything else the old mesh held no longer fits.
void install(kyvTrimesh& mesh, PatchArrays& arrays, int vertex_count, int triangle_count)
{
    kyvTrimesh patch;
    patch.vertices = arrays.vertices.release();
    patch.triangles = arrays.triangles.release();
    patch.uv_tex = arrays.uvs.release();
    patch.vnormals = arrays.normals.release();
    patch.uv_dim = 2;
    patch.number_of_vertices = vertex_count;
    patch.number_of_triangles = triangle_count;
    patch.number_of_uvs = vertex_count;
    patch.number_of_normals = patch.vnormals ? vertex_count : 0;
    // Names, materials and objects are swapped into the patch first because the assignment below
    // replaces the mesh as a whole.
    for (int i = 0; i < 256; ++i)
        std::swap(patch.material_names[i], mesh.material_names[i]);
    std::swap(patch.obj_materials, mesh.obj_materials);
    std::swap(patch.obj_objects, mesh.obj_objects);
    mesh = std::move(patch);
}

// Crossings of the trimming curves with the rows of the unit square, from an arena of
// fixed blocks, each row's list kept sorted by u.
class CrossingRows
{
public:
    struct Crossing
    {
        float u;
        int direction;
        Crossing* next;
    };

    CrossingRows() : m_rows(kTrimRows, nullptr) {}
    CrossingRows(const CrossingRows&) = delete;
    CrossingRows& operator=(const CrossingRows&) = delete;

    static int row_of(float v)
    {
        // The 512 rows cover v from 0 to 1: 0.5 falls in row 256, and 1 would give 512 and is
        // pulled back to 511. v must not be not-a-number, which passes both comparisons and
        // reaches the cast; collect_crossings drops such samples.
        const float r = std::floor(kTrimRows * v);
        return r < 0 ? 0 : (r >= kTrimRows ? kTrimRows - 1 : static_cast<int>(r));
    }

    void insert(int row, float u, int direction)
    {
        // `place` is the link to change rather than a node, so the head of the row needs no
        // special case. An equal u goes in front of the one already there.
        Crossing** place = &m_rows[row];
        while (*place && (*place)->u < u)
            place = &(*place)->next;
        if (!std::isfinite(u))
        {
            kyv_error("PVTE = %p, te->u = %g, vte->u = %g\n", static_cast<void*>(*place), u,
                      *place ? (*place)->u : 0.0f);
            return;
        }
        Crossing* c = allocate();
        *c = {u, direction, *place};
        *place = c;
    }

    const Crossing* row(int r) const { return m_rows[r]; }

private:
    Crossing* allocate()
    {
        constexpr size_t per_block = kArenaBlock / sizeof(Crossing);
        // The empty test is needed because m_used starts at 0, which looks like a fresh block.
        // Growing m_blocks moves the pointers to the blocks, not the crossings, so the row links
        // stay valid.
        if (m_blocks.empty() || m_used == per_block)
        {
            m_blocks.emplace_back(new Crossing[per_block]);
            m_used = 0;
        }
        return &m_blocks.back()[m_used++];
    }

    std::vector<Crossing*> m_rows;
    std::vector<std::unique_ptr<Crossing[]>> m_blocks;
    size_t m_used = 0;
};

void collect_crossings(const nurbs_trim& trim, CrossingRows& rows)
{
    // These run on through all loops because the trim arrays are flat: a curve's data starts where
    // that of the one before it ended.
    size_t curve = 0, knot = 0, point = 0;
    for (int loop = 0; loop < trim.loop_count; ++loop)
    {
        bool started = false;
        float first_u = 0, first_v = 0, last_u = 0, last_v = 0;
        int first_row = -1, first_direction = 0, previous_direction = 0;
        const int curves = trim.loop_curve_counts[loop];
        for (int ci = 0; ci < curves; ++ci, ++curve)
        {
            const int order = trim.curve_orders[curve];
            const int points = trim.curve_point_counts[curve];
            TrimCurve shape(order, trim.curve_knots + knot, points, trim.curve_uw + point,
                            trim.curve_vw + point, trim.curve_w + point);
            // Advanced before the curve can be skipped, so the next one still reads its own data.
            // A curve of order 4 with 7 points takes 11 knots.
            knot += static_cast<size_t>(points) + order;
            point += static_cast<size_t>(points);
            const float start = trim.curve_starts[curve], end = trim.curve_ends[curve];
            if (!(end > start))
                continue;
            const bool last_curve = ci == curves - 1;
            for (int k = 0; k <= kCurveSamples; ++k)
            {
                // 0.03125 is one over kCurveSamples, so the two must change together; the min
                // stops rounding from stepping past the end.
                const float t = std::min(start + k * (end - start) * 0.03125f, end);
                float u, v;
                shape.evaluate(t, u, v);
                if (std::isnan(u) || std::isnan(v))
                    continue;
                // Pinning this sample to the loop's first point closes the loop even when the
                // curve's end misses it slightly, which could leave a row with an unpaired
                // crossing.
                if (started && last_curve && k == kClosingSample)
                {
                    u = first_u;
                    v = first_v;
                }
                if (!started)
                {
                    started = true;
                    first_u = last_u = u;
                    first_v = last_v = v;
                    first_row = CrossingRows::row_of(v);
                    continue;
                }
                const int from = CrossingRows::row_of(last_v), to = CrossingRows::row_of(v);
                if (from == to)
                {
                    last_u = u;
                    last_v = v;
                    continue;
                }
                const int direction = to < from ? -1 : 1;
                if (!first_direction)
                    first_direction = direction;
                // With u going from 0.2 in row 10 to 0.5 in row 13, step is 0.1 and the rows get
                // 0.2, 0.3, 0.4, 0.5. A following climb from 13 to 15 starts at 14. If the curve
                // turns back instead, row 13 is entered again, which keeps its crossings in pairs.
                const int low = std::min(from, to), high = std::max(from, to);
                const float low_u = to < from ? u : last_u, high_u = to < from ? last_u : u;
                int first = low, last = high;
                // A row shared with the segment before, in the same direction, is crossed once.
                if (direction == previous_direction)
                    (direction > 0 ? first : last) += direction > 0 ? 1 : -1;
                // The loop's first segment has already entered the row it started in, so a closing
                // segment going the same way leaves its end row out.
                const bool closes = last_curve && (k == kClosingSample || to == first_row);
                if (closes && direction == first_direction)
                    (direction > 0 ? last : first) += direction > 0 ? -1 : 1;
                const float step = (high_u - low_u) / static_cast<float>(high - low);
                for (int r = first; r <= last; ++r)
                    rows.insert(r, r == high ? high_u : low_u + step * (r - low), direction);
                previous_direction = direction;
                last_u = u;
                last_v = v;
            }
        }
    }
}

// span ties together the vertices between one pair of crossings. span_start and span_end are the
// raw crossings, while u has been clamped to the surface.
struct RowVertex
{
    int index;
    float u;
    int span;
    float span_start, span_end;
};

bool spans_overlap(const RowVertex& a, const RowVertex& b)
{
    // Spans that merely touch, such as 0.1 to 0.4 and 0.4 to 0.9, do not overlap, so no triangles
    // join them.
    return !(a.span_end <= b.span_start || b.span_end <= a.span_start);
}
} // namespace

void kyvTrimesh::tessellate_nurbs(const nurbs_data& data)
{
    if (refuse(data))
        return;
    NurbsSurface surface(data);
    const int su = data.usegments, sv = data.vsegments, r = su + 1;
    const int expected_vertices = (su + 1) * (sv + 1), expected_triangles = 2 * su * sv;
    kyv_vnote("Tessellating NURBS surface with %d control points into %d triangles\n",
              data.nu * data.nv, expected_triangles);
    PatchArrays arrays;
    if (!arrays.allocate(static_cast<size_t>(expected_vertices),
                         static_cast<size_t>(expected_triangles), true))
    {
        kyv_error("Out of memory tessellating a NURBS surface\n");
        return;
    }
    int vertex_count = 0, triangle_count = 0;
    for (int i = 0; i <= sv; ++i)
    {
        // Multiplying a rounded step may end just past v1, so the last row is held to it.
        const float v = std::min(surface.v0 + (surface.v1 - surface.v0) / sv * i, surface.v1);
        for (int j = 0; j <= su; ++j)
        {
            const float u = std::min(surface.u0 + (surface.u1 - surface.u0) / su * j, surface.u1);
            surface.evaluate(u, v, arrays.vertices[vertex_count], arrays.normals[vertex_count]);
            arrays.uvs[2 * vertex_count] = u;
            arrays.uvs[2 * vertex_count + 1] = v;
            ++vertex_count;
        }
    }
    for (int i = 0; i < sv; ++i)
        for (int j = 0; j < su; ++j)
        {
            // Vertices were written row by row, so a + r lies one row above a. With su = 2 the
            // stride is 3, and the cell i = 1, j = 0 gives triangles 3, 4, 7 and 3, 7, 6.
            const int a = i * r + j;
            int* t = arrays.triangles.get() + 6 * static_cast<size_t>(triangle_count / 2);
            t[0] = a;
            t[1] = a + 1;
            t[2] = a + r + 1;
            t[3] = a;
            t[4] = a + r + 1;
            t[5] = a + r;
            triangle_count += 2;
        }
    if (vertex_count != expected_vertices)
        kyv_warning("Created %d vertices, expected %d\n", vertex_count, expected_vertices);
    if (triangle_count != expected_triangles)
        kyv_warning("Created %d triangles, expected %d\n", triangle_count, expected_triangles);
    install(*this, arrays, vertex_count, triangle_count);
}

// Takes just the patch's corners, so any curvature inside is lost, and the mesh gets no normals.
void kyvTrimesh::tessellate_nurbs_basemesh(const nurbs_data& data)
{
    if (refuse(data))
        return;
    NurbsSurface surface(data);
    PatchArrays arrays;
    if (!arrays.allocate(4, 2, false))
    {
        kyv_error("Out of memory tessellating a NURBS surface\n");
        return;
    }
    const float corners[4][2] = {{surface.u0, surface.v0},
                                 {surface.u0, surface.v1},
                                 {surface.u1, surface.v1},
                                 {surface.u1, surface.v0}};
    for (int k = 0; k < 4; ++k)
    {
        arrays.vertices[k] = surface.evaluate_directly(corners[k][0], corners[k][1]);
        arrays.uvs[2 * k] = corners[k][0];
        arrays.uvs[2 * k + 1] = corners[k][1];
    }
    const int triangles[6] = {0, 1, 2, 2, 3, 0};
    std::copy(triangles, triangles + 6, arrays.triangles.get());
    install(*this, arrays, 4, 2);
}

// Sweeps the grid row by row: a row's crossings are paired into spans inside the trim, the spans
// get vertices, and the row is stitched to the one below. When room runs out, the triangles made
// so far are still installed.
void kyvTrimesh::tessellate_trimmed_nurbs(const nurbs_data& data)
{
    if (refuse(data))
        return;
    NurbsSurface surface(data);
    CrossingRows rows;
    collect_crossings(data.trim, rows);

    kyv_vnote("Tessellating trimmed NURBS surface with %d control points\n", data.nu * data.nv);
    const int su = data.usegments, sv = data.vsegments;
    const int vertex_room = 2 * (su + 1) * (sv + 1), triangle_room = 4 * su * sv;
    PatchArrays arrays;
    if (!arrays.allocate(static_cast<size_t>(vertex_room), static_cast<size_t>(triangle_room),
                         true))
    {
        kyv_error("Out of memory tessellating a NURBS surface\n");
        return;
    }
    const float du = (surface.u1 - surface.u0) / su;
    int vertex_count = 0, triangle_count = 0, span_count = 0;
    bool vertices_full = false;
    std::vector<RowVertex> previous, current;
    auto add_triangle = [&](int a, int b, int c)
    {
        if (triangle_count >= triangle_room)
            return false;
        int* t = arrays.triangles.get() + 3 * static_cast<size_t>(triangle_count++);
        t[0] = a;
        t[1] = b;
        t[2] = c;
        return true;
    };

    for (int h = 0; h <= sv; ++h)
    {
        const float v = std::min(surface.v0 + h * (surface.v1 - surface.v0) / sv, surface.v1);
        current.clear();
        const CrossingRows::Crossing* c = rows.row(CrossingRows::row_of(v));
        bool row_ok = true;
        while (c && row_ok)
        {
            // Sorted crossings alternate between entering and leaving, so they are taken in pairs:
            // 0.2, 0.5, 0.7 give the spans 0.2 to 0.5 and 0.7 to 1.
            const float a = c->u;
            const float b = c->next ? c->next->u : 1.0f;
            c = c->next ? c->next->next : nullptr;
            const int span = span_count++;
            const int c1 = static_cast<int>(std::floor(a * su));
            int c2 = static_cast<int>(std::floor(b * su));
            // A span within one column still needs two vertices, unless it is extremely narrow.
            // With su = 10, 0.32 to 0.38 gives columns 3 and 3, the second raised to 4, and
            // vertices at both ends.
            if (c1 == c2 && b - a > 1e-5f)
                ++c2;
            // Happens when a lone crossing lies beyond 1: 1.3 with ten segments gives columns 13
            // and 10. The rest of the row is given up.
            if (c2 < c1)
            {
                kyv_warning("u1 = %d, u2 = %d\n", c1, c2);
                row_ok = false;
                break;
            }
            float u = a;
            for (int col = c1; col <= c2; ++col)
            {
                if (vertex_count >= vertex_room)
                {
                    if (!vertices_full)
                        kyv_error("max vertices reached\n");
                    vertices_full = true;
                    break;
                }
                // Inner vertices step by du from a rather than sitting on grid lines; on a unit
                // range, 0.25 to 0.62 with ten segments gives 0.25, 0.35, 0.45, 0.55, 0.62.
                u = col == c1 ? a : (col == c2 ? b : u + du);
                const float cu = std::clamp(u, surface.u0, surface.u1);
                const float cv = std::clamp(v, surface.v0, surface.v1);
                surface.evaluate(cu, cv, arrays.vertices[vertex_count],
                                 arrays.normals[vertex_count]);
                arrays.uvs[2 * vertex_count] = cu;
                arrays.uvs[2 * vertex_count + 1] = cv;
                current.push_back({vertex_count, cu, span, a, b});
                ++vertex_count;
            }
        }

        // Join this row to the one below, span by span.
        const std::vector<RowVertex>& P = previous;
        const std::vector<RowVertex>& C = current;
        // i walks the row below and j this row. Whichever lags in u moves on, or both do, and an
        // edge is used only between vertices of one span, so gaps stay open.
        size_t i = 0, j = 0;
        bool room = h > 0;
        while (room && i < P.size() && j < C.size())
        {
            const bool next_p = i + 1 < P.size(), next_c = j + 1 < C.size();
            const bool same_p = next_p && P[i + 1].span == P[i].span;
            const bool same_c = next_c && C[j + 1].span == C[j].span;
            if (!spans_overlap(P[i], C[j]))
            {
                if (C[j].span_start <= P[i].span_end)
                    ++j;
                else
                    ++i;
            }
            else if (next_p && next_c && !(C[j + 1].u < P[i].u) && !(P[i + 1].u < C[j].u))
            {
                // The two edges lie abreast, as 0.2 to 0.4 below and 0.25 to 0.45 here, and form a
                // quad of two triangles. Where one row's span ends, a single triangle is left.
                if (same_p && same_c)
                    room = add_triangle(P[i].index, P[i + 1].index, C[j + 1].index) &&
                           add_triangle(P[i].index, C[j + 1].index, C[j].index);
                else if (same_p)
                    room = add_triangle(P[i].index, P[i + 1].index, C[j].index);
                else if (same_c)
                    room = add_triangle(P[i].index, C[j + 1].index, C[j].index);
                ++i;
                ++j;
            }
            else if (!next_p || C[j].u <= P[i].u)
            {
                if (same_c)
                    room = add_triangle(P[i].index, C[j + 1].index, C[j].index);
                ++j;
            }
            else
            {
                if (same_p)
                    room = add_triangle(P[i].index, P[i + 1].index, C[j].index);
                ++i;
            }
        }
        // One row has run out; the remaining edges of the other are joined to the last vertex
        // reached in it, which j > 0 shows to exist.
        if (room && j > 0)
            for (; i + 1 < P.size(); ++i)
                if (spans_overlap(P[i], C[j - 1]) && P[i + 1].span == P[i].span)
                    room = room && add_triangle(P[i].index, P[i + 1].index, C[j - 1].index);
        if (room && i > 0)
            for (; j + 1 < C.size(); ++j)
                if (spans_overlap(P[i - 1], C[j]) && C[j + 1].span == C[j].span)
                    room = room && add_triangle(P[i - 1].index, C[j + 1].index, C[j].index);
        if (!room && h > 0)
            kyv_error("max triangles reached\n");
        previous.swap(current);
    }
    install(*this, arrays, vertex_count, triangle_count);
}

void kyvTrimesh::tessellate_nurbs_adaptive(const nurbs_data& data, kyvRay* ray, kyvShader* shader)
{
    if (refuse(data))
        return;
    if (data.trim.loop_count > 0)
        tessellate_trimmed_nurbs(data);
    else
        tessellate_nurbs(data);
    if (!shader)
        return;
    kyv_note("Displacement mapping\n");
    kyvRay local;
    // Works on the caller's ray when there is one, so the flag changes below reach it.
    kyvRay& r = ray ? *ray : local;
    r.flags |= kDisplacingFlags;
    // Each vertex is shaded with the normal of the undisplaced patch; the normals are not updated
    // until all vertices have moved.
    for (int k = 0; k < number_of_vertices; ++k)
        vertices[k] = shade_surface_point(r, shader, uv_tex[2 * k], uv_tex[2 * k + 1], vertices[k],
                                          vnormals ? vnormals[k] : kyvVectorf(0, 0, 1));
    r.flags &= ~kDisplacingFlagsCleared;
    // Welding comes before the normals, so triangles that meet at a merged vertex contribute to
    // one sum. The normals from the tessellation no longer fit the displaced shape.
    remove_duplicate_vertices(10000, 1e-5f);
    compute_vertex_normals_area_weighted();
}
