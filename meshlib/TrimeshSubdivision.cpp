// Loop subdivision, the Loop edge point, and fans over convex polygons.
#include "meshlib/LoopRules.h"
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshTopology.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <vector>

using namespace kyvgeo;

namespace
{
// Whether code names an edge of a neighbour that runs back over edge e of t; reports the
// mismatches the way the subdivision always has.
bool neighbour_matches(const kyvTrimesh& m, int t, int e, int code)
{
    // The code is split into triangle and edge without a range check, so callers must pass one
    // that is not negative.
    const int h = code >> 2, eh = code & 3;
    const int* tt = m.triangles + 3 * t;
    const int* ht = m.triangles + 3 * h;
    const int a = tt[e], b = tt[next_corner(e)];
    // Two triangles with the same winding run along their shared edge in opposite directions: if t
    // goes from 4 to 7, the neighbour has to go from 7 to 4. Running the same way means one of
    // them is flipped, which is reported and counts as no match.
    if (ht[eh] == b && ht[next_corner(eh)] == a)
        return true;
    if (ht[eh] == a && ht[next_corner(eh)] == b)
        kyv_warning("Wrong opposit triangle! Probably flipped orientation?\n");
    else if (ht[eh] != b)
    {
        kyv_warning("Wrong edge1 found (%d) (%d - %d,%d) [%d,%d]\n", h, t, a, b, ht[eh],
                    ht[next_corner(eh)]);
        kyv_warning("My edge = %d, Neighbor edge = %d, ve = %d,%d, nbe = %d,%d,%d\n", e, eh, a, b,
                    ht[0], ht[1], ht[2]);
    }
    else
        kyv_warning("Wrong edge2 found (%d) (%d - %d,%d) [%d,%d]\n", h, t, a, b, ht[eh],
                    ht[next_corner(eh)]);
    return false;
}

// (3a + 3b + c + d) / 8 inside the mesh, (3a + 3b + 2c) / 8 at a border.
kyvVectorf loop_edge_point(const kyvVectorf* p, int a, int b, int c, int d)
{
    kyvVectorf sum = (p[a] + p[b]) * 3.0f + p[c];
    // At a border c stands in for the missing d, so the weights still add up to 8.
    sum += d >= 0 ? p[d] : p[c];
    return sum * 0.125f;
}
} // namespace

// Splits every triangle into four. The new arrays are all built beside the old ones, and the mesh
// is switched over only when every allocation has worked, so running out of memory leaves its
// geometry as it was. The order inside matters too: edge points must be numbered before the
// triangles and the other per-vertex arrays can be made.
void kyvTrimesh::subdivide_loop()
{
    kyv_note("Computing one level of loop subdivision\n");
    build_neighbor_array();
    if (!neighbors)
        return;
    const int nv = number_of_vertices, nt = number_of_triangles;
    kyv_note("Subdividing %d triangles into %d triangles\n", nt, 4 * nt);
    // Keeps index products such as 12 * t within int. The sums are made in 64 bits because the
    // counts being tested could themselves overflow.
    if (static_cast<long long>(nv) + 3LL * nt > INT_MAX / 12 || 4LL * nt > INT_MAX / 12)
    {
        kyv_error("Subdivided mesh would be too large\n");
        return;
    }
    // The worst case, in which no edge is shared and each triangle brings three new points. The
    // number really used is count, at the end of the edge loop.
    const size_t vertex_room = static_cast<size_t>(nv) + 3 * static_cast<size_t>(nt);
    // Texture coordinates come either one set per vertex or through uv_idx. The two kinds are
    // extended by different code below, and at most one of them applies.
    const bool vertex_uvs = uv_tex && uv_dim > 0 && !uv_idx;

    // Edge points: one per shared edge, numbered after the old vertices; `source` keeps
    // the two ends of each so every per-vertex array can be extended alike.
    std::vector<int> edge_point(3 * static_cast<size_t>(nt));
    // Entry i belongs to vertex nv + i, so both lists must grow exactly when count does.
    std::vector<int> end_a, end_b;
    end_a.reserve(vertex_room - nv);
    end_b.reserve(vertex_room - nv);
    KyvBuffer<kyvVectorf> positions = kyv_array<kyvVectorf>(vertex_room);
    if (!positions)
    {
        kyv_error("Out of memory subdividing\n");
        return;
    }
    std::copy(vertices, vertices + nv, positions.get());
    int count = nv;
    for (int t = 0; t < nt; ++t)
    {
        const int* tt = triangles + 3 * t;
        for (int e = 0; e < 3; ++e)
        {
            const int a = tt[e], b = tt[next_corner(e)], c = tt[previous_corner(e)];
            const int code = neighbors[3 * t + e];
            const bool matches =
                code >= 0 && (code >> 2) != t && neighbour_matches(*this, t, e, code);
            // The edge already has a point only if the neighbour was handled earlier and its own
            // code leads back here. For t = 5, e = 1 and code 8, the neighbour is triangle 2, edge
            // 0, and neighbors[6] must be 21. Where the link is one-sided, the triangle makes a
            // point of its own.
            if (matches && (code >> 2) < t && neighbors[3 * (code >> 2) + (code & 3)] == 4 * t + e)
            {
                const int point = edge_point[3 * (code >> 2) + (code & 3)];
                if (point == a || point == b || point == c)
                    kyv_warning("Wrong vertex from triangle neighbor!\n");
                edge_point[3 * t + e] = point;
                continue;
            }
            // The neighbour's corner opposite the shared edge, or -1 to ask for the border rule. A
            // neighbour with a higher number lands here as well; it picks up this point when its
            // turn comes.
            const int d = matches ? triangles[3 * (code >> 2) + previous_corner(code & 3)] : -1;
            positions[count] = loop_edge_point(vertices, a, b, c, d);
            end_a.push_back(a);
            end_b.push_back(b);
            edge_point[3 * t + e] = count++;
        }
    }

    // Vertex points: the lowest-numbered triangle at a vertex moves it by the Loop rule.
    move_loop_vertices(*this, vertices, positions.get(), RingWalkVoice::first);

    // Every per-vertex array grows by the edge points, each the mean of its edge's ends.
    const size_t new_vertices = static_cast<size_t>(count);
    // Copies the old entries and appends one per edge point, width values each, returning false if
    // memory runs out. If edge point 0 lies between vertices 1 and 3, entry nv is the mean of
    // entries 1 and 3. These are plain means; the Loop weights apply to positions alone.
    auto extend = [&](const auto* old, int width, auto& out)
    {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(old)>>;
        out = kyv_array<T>(new_vertices * width);
        if (!out)
            return false;
        std::copy(old, old + static_cast<size_t>(nv) * width, out.get());
        for (size_t i = 0; i < end_a.size(); ++i)
            for (int k = 0; k < width; ++k)
                out[(nv + i) * width + k] = (old[static_cast<size_t>(end_a[i]) * width + k] +
                                             old[static_cast<size_t>(end_b[i]) * width + k]) *
                                            0.5f;
        return true;
    };
    KyvBuffer<kyvVectorf> colours, motion;
    KyvBuffer<float> uvs;
    // An array the mesh does not have counts as done, and the first failed allocation skips the
    // rest.
    bool ok = (!vcolors || extend(vcolors, 1, colours)) && (!mvec || extend(mvec, 1, motion)) &&
              (!vertex_uvs || extend(uv_tex, uv_dim, uvs));

    // Indexed texture coordinates get one new entry per triangle edge (a seam may run along it).
    KyvBuffer<float> indexed_uvs;
    KyvBuffer<int> new_uv_idx;
    const bool indexed = uv_idx && uv_tex && uv_dim > 0;
    if (ok && indexed)
    {
        // Room for the old coordinates and three new ones per triangle, two floats each. Edges
        // with a missing coordinate use none, so uv_count may end up lower.
        indexed_uvs = kyv_array<float>(
            2 * (static_cast<size_t>(number_of_uvs) + 3 * static_cast<size_t>(nt)));
        new_uv_idx = kyv_array<int>(12 * static_cast<size_t>(nt));
        ok = indexed_uvs && new_uv_idx;
    }
    KyvBuffer<int> new_triangles = kyv_array<int>(12 * static_cast<size_t>(nt));
    KyvBuffer<unsigned short> materials;
    KyvBuffer<int> groups;
    ok = ok && new_triangles;
    if (ok && triangle_mat)
        ok = (materials = kyv_array<unsigned short>(4 * static_cast<size_t>(nt))) != nullptr;
    if (ok && triangle_smoothing_group)
        ok = (groups = kyv_array<int>(4 * static_cast<size_t>(nt))) != nullptr;
    // None of the mesh's arrays has been replaced yet, so returning here keeps the old triangles
    // and everything that goes with them.
    if (!ok)
    {
        kyv_error("Out of memory subdividing\n");
        return;
    }

    if (indexed)
        std::copy(uv_tex, uv_tex + 2 * static_cast<size_t>(number_of_uvs), indexed_uvs.get());
    int uv_count = number_of_uvs;
    for (int t = 0; t < nt; ++t)
    {
        const int v[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
        const int p[3] = {edge_point[3 * t], edge_point[3 * t + 1], edge_point[3 * t + 2]};
        // p[0] lies between v[0] and v[1], p[1] between v[1] and v[2], p[2] between v[2] and v[0].
        // The first child is the middle one, the others each keep one old corner, and all four
        // wind like the parent. The children of t are triangles 4t to 4t + 3, which is how
        // materials and groups find their places.
        const int children[4][3] = {
            {p[0], p[1], p[2]}, {v[0], p[0], p[2]}, {v[1], p[1], p[0]}, {v[2], p[2], p[1]}};
        std::copy(&children[0][0], &children[0][0] + 12,
                  new_triangles.get() + 12 * static_cast<size_t>(t));
        for (int c = 0; c < 4; ++c)
        {
            if (materials)
                materials[4 * t + c] = triangle_mat[t];
            if (groups)
                groups[4 * t + c] = triangle_smoothing_group[t];
        }
        if (!indexed)
            continue;
        const int* corner_uv = uv_idx + 3 * t;
        int q[3];
        for (int e = 0; e < 3; ++e)
        {
            const int x = corner_uv[e], y = corner_uv[next_corner(e)];
            // A corner index outside the table must not be used to read uv_tex.
            if (x < 0 || y < 0 || x >= number_of_uvs || y >= number_of_uvs)
            {
                q[e] = INT_MIN; // a corner without coordinates leaves the new corner without too
                continue;
            }
            indexed_uvs[2 * uv_count] = (uv_tex[2 * x] + uv_tex[2 * y]) * 0.5f;
            indexed_uvs[2 * uv_count + 1] = (uv_tex[2 * x + 1] + uv_tex[2 * y + 1]) * 0.5f;
            q[e] = uv_count++;
        }
        const int u[3] = {corner_uv[0], corner_uv[1], corner_uv[2]};
        // Must list the corners in the same order as children above, or the texture would turn
        // within the triangles.
        const int uv_children[12] = {q[0], q[1], q[2], u[0], q[0], q[2],
                                     u[1], q[1], q[0], u[2], q[2], q[1]};
        std::copy(uv_children, uv_children + 12, new_uv_idx.get() + 12 * static_cast<size_t>(t));
    }

    // Nothing from here on can run out of memory. The old triangles and coordinates have been read
    // for the last time, so they can go.
    replace(vertices, positions);
    replace(triangles, new_triangles);
    if (vcolors)
        replace(vcolors, colours);
    if (mvec)
        replace(mvec, motion);
    if (vertex_uvs)
    {
        replace(uv_tex, uvs);
        // Counts pairs of floats: 10 vertices with uv_dim 2 give 10. A mesh that kept this count
        // at zero keeps it so.
        if (number_of_uvs)
            number_of_uvs = count * uv_dim / 2;
    }
    if (indexed)
    {
        replace(uv_tex, indexed_uvs);
        replace(uv_idx, new_uv_idx);
        number_of_uvs = uv_count;
    }
    else
        release(uv_idx); // texture index triangles without coordinates name nothing
    if (triangle_mat)
        replace(triangle_mat, materials);
    if (triangle_smoothing_group)
        replace(triangle_smoothing_group, groups);
    // Normals no longer fit the moved surface; neighbours and triangle normals name old triangles.
    release(vnormals);
    release(normal_idx);
    number_of_normals = 0;
    release(triangle_normals);
    release(displaced);
    release(neighbors);
    // The counts change last, since the steps above still work from the old sizes; the positions
    // array may be longer than count.
    number_of_vertices = count;
    number_of_triangles = 4 * nt;
}

// Computes the new vertex for a single edge: the Loop point from the positions passed in and, if
// asked for, the mean of the ends' texture coordinates. Both output arrays belong to the caller
// and must reach as far as new_vertex. The mesh itself is only read.
void kyvTrimesh::split_edge_loop(int t, int e, int neighbor_code, int new_vertex,
                                 const kyvVectorf* positions, kyvVectorf* out_positions,
                                 float* out_uv)
{
    const int* tt = triangles + 3 * t;
    const int a = tt[e], b = tt[next_corner(e)], c = tt[previous_corner(e)];
    if (out_uv && uv_tex && uv_dim > 0)
        for (int k = 0; k < uv_dim; ++k)
            out_uv[static_cast<size_t>(new_vertex) * uv_dim + k] =
                (uv_tex[static_cast<size_t>(a) * uv_dim + k] +
                 uv_tex[static_cast<size_t>(b) * uv_dim + k]) *
                0.5f;
    int d = -1;
    if (neighbor_code >= 0)
    {
        // An edge is expected to be split from the lower-numbered of its two triangles. A call
        // from the other side is reported, and the point is still computed.
        if ((neighbor_code >> 2) < t)
            kyv_error("Should not be processing this edge since %d < %d!\n", neighbor_code >> 2, t);
        if (neighbour_matches(*this, t, e, neighbor_code))
            d = triangles[3 * (neighbor_code >> 2) + previous_corner(neighbor_code & 3)];
        else
            d = c; // a neighbour that does not fit counts as a border
    }
    out_positions[new_vertex] = loop_edge_point(positions, a, b, c, d);
}

void kyvTrimesh::tessellate_polygon(const kyvVectorf*, int) {}

// Replaces the whole mesh with a fan around the first point. Five points give (0,1,2), (0,2,3) and
// (0,3,4). The fan covers the polygon properly only if it is convex, which is up to the caller, as
// nothing here tests it.
void kyvTrimesh::tessellate_convex_polygon(const kyvVectorf* points, int count)
{
    const int triangle_count = count > 2 ? count - 2 : 0;
    KyvBuffer<kyvVectorf> new_vertices =
        kyv_array<kyvVectorf>(count > 0 ? static_cast<size_t>(count) : 0);
    KyvBuffer<int> new_triangles = kyv_array<int>(3 * static_cast<size_t>(triangle_count));
    if (!new_vertices || !new_triangles)
    {
        kyv_error("Out of memory tessellating a polygon\n");
        return;
    }
    // The lower bound of 0 keeps a negative count from forming a range that ends before it starts.
    std::copy(points, points + std::max(count, 0), new_vertices.get());
    for (int i = 2; i < count; ++i)
    {
        new_triangles[3 * (i - 2)] = 0;
        new_triangles[3 * (i - 2) + 1] = i - 1;
        new_triangles[3 * (i - 2) + 2] = i;
    }
    // The mesh becomes the fan alone: no array of the old mesh would fit it.
    kyvTrimesh fan;
    // Filled as a separate mesh, so the old one stays whole until both arrays exist.
    fan.vertices = new_vertices.release();
    fan.triangles = new_triangles.release();
    fan.number_of_vertices = std::max(count, 0);
    fan.number_of_triangles = triangle_count;
    *this = std::move(fan);
}

// Replaces the mesh with one fan per polygon, all sharing one vertex array. indices holds the
// corners of the polygons one after another, sizes[p] of them for polygon p. The input is checked
// in full before anything is allocated, so a bad polygon leaves the mesh as it was.
void kyvTrimesh::tessellate_convex_polygons(const int* sizes, int polygon_count, const int* indices,
                                            int index_count, const kyvVectorf* points)
{
    long long triangle_count = 0, used = 0;
    int highest = -1;
    for (int p = 0; p < polygon_count; ++p)
    {
        if (sizes[p] < 0)
        {
            kyv_error("Polygon %d has %d corners\n", p, sizes[p]);
            return;
        }
        // Sizes 4 and 3 give 2 + 1 = 3 triangles and use 7 indices. A polygon with fewer than
        // three corners adds no triangle, but its indices still count as used.
        triangle_count += std::max(sizes[p] - 2, 0);
        used += sizes[p];
    }
    // Has to come before the loop over the indices, which would otherwise read past index_count.
    if (used > index_count || triangle_count > INT_MAX / 12)
    {
        kyv_error("Polygons need %lld indices but %d are given\n", used, index_count);
        return;
    }
    for (long long i = 0; i < used; ++i)
    {
        if (indices[i] < 0)
        {
            kyv_error("Polygon index %d is negative\n", indices[i]);
            return;
        }
        highest = std::max(highest, indices[i]);
    }
    // Points are copied up to the highest index named, including any no polygon uses, so the
    // indices need no renumbering. points must hold at least this many entries; its length is not
    // passed in.
    const int vertex_count = highest + 1;
    KyvBuffer<kyvVectorf> new_vertices = kyv_array<kyvVectorf>(static_cast<size_t>(vertex_count));
    KyvBuffer<int> new_triangles = kyv_array<int>(3 * static_cast<size_t>(triangle_count));
    if (!new_vertices || !new_triangles)
    {
        kyv_error("Out of memory tessellating polygons\n");
        return;
    }
    std::copy(points, points + vertex_count, new_vertices.get());
    int* out = new_triangles.get();
    const int* polygon = indices;
    for (int p = 0; p < polygon_count; ++p)
    {
        for (int j = 0; j + 2 < sizes[p]; ++j)
        {
            *out++ = polygon[0];
            *out++ = polygon[j + 1];
            *out++ = polygon[j + 2];
        }
        // Moves on by the full size even when no triangle was made, so the next polygon starts at
        // its own first index.
        polygon += sizes[p];
    }
    kyvTrimesh fans;
    fans.vertices = new_vertices.release();
    fans.triangles = new_triangles.release();
    fans.number_of_vertices = vertex_count;
    fans.number_of_triangles = static_cast<int>(triangle_count);
    *this = std::move(fans);
}
