// Vertex normals: plain, area weighted (with and without fixing), split by angle, weighted
// and split by angle through normal indices, and per smoothing group.
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshTopology.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kyvgeo;

namespace
{
// The product is left unscaled: its length is twice the triangle's area, which is what weights the
// sums built from it. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1), so swapping the operands
// would turn the normals round.
kyvVectorf geometric_normal(const kyvTrimesh& m, int t)
{
    const int* tri = m.triangles + 3 * t;
    const kyvVectorf& v0 = m.vertices[tri[0]];
    return (m.vertices[tri[2]] - v0).cross(m.vertices[tri[1]] - v0);
}

// A sum of normals scaled to unit length; a vertex that no triangle reached (a zero sum)
// points up instead of becoming not-a-number.
kyvVectorf unit_or_up(kyvVectorf sum)
{
    float length = sum.length();
    // The negated test also catches a not-a-number length; the second one catches a length that
    // overflowed to infinity.
    if (!(length > 0) || !std::isfinite(length))
        return kyvVectorf(0, 0, 1);
    return sum / length;
}

// The cluster pools give the first cluster of vertex v the slot v and append the rest, so
// they need a slot per vertex plus one per corner.
size_t cluster_pool_size(const kyvTrimesh& m)
{
    return static_cast<size_t>(m.number_of_vertices) +
           3 * static_cast<size_t>(m.number_of_triangles);
}

// Sums each triangle's normal into its three vertices; null when memory runs out.
template <typename TriangleNormal>
KyvBuffer<kyvVectorf> sum_into_vertices(const kyvTrimesh& m, TriangleNormal normal_of)
{
    KyvBuffer<kyvVectorf> normals =
        kyv_zeroed_array<kyvVectorf>(static_cast<size_t>(m.number_of_vertices));
    if (!normals)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return normals;
    }
    for (int t = 0; t < m.number_of_triangles; ++t)
    {
        kyvVectorf n;
        if (!normal_of(t, n))
            continue;
        // The corners are read after normal_of has run, so a callback that changes the triangle's
        // indices has its normal summed into the new ones.
        const int* tri = m.triangles + 3 * t;
        normals[tri[0]] += n;
        normals[tri[1]] += n;
        normals[tri[2]] += n;
    }
    return normals;
}

// Scales every sum to unit length; one that cannot be scaled points up, with `bad` as warning.
void normalise_or_up(kyvVectorf* normals, int count, const char* bad)
{
    for (int v = 0; v < count; ++v)
    {
        kyvVectorf n = normals[v];
        n.normalize();
        if (n.has_nan() || !std::isfinite(n.x + n.y + n.z))
        {
            kyv_warning(bad, n.x, n.y, n.z, v);
            n = kyvVectorf(0, 0, 1);
        }
        normals[v] = n;
    }
}

// Links are indices rather than pointers, so they stay valid when the vector that holds the
// clusters grows. The sum stays unscaled while triangles join and is made unit length at the end.
struct NormalCluster
{
    kyvVectorf sum;
    int output = -1;   // output vertex or normal index; -1 while unused
    int triangle = -1; // the triangle that opened it
    int mask = 0;      // smoothing groups joined to it
    int next = -1;     // next cluster of the same vertex
};
} // namespace

// The start shared by the variants: old normals go, and smoothing groups take over.
// Returns false when the smoothing-group variant is to run instead.
static bool start_normals(kyvTrimesh& m)
{
    // normal_idx goes together with vnormals because it numbers them. An index without normals is
    // left alone here, which is why compute_vertex_normals_aw looks for one again.
    if (m.vnormals)
    {
        kyv_warning("Overwriting previous normals\n");
        release(m.vnormals);
        release(m.normal_idx);
        m.number_of_normals = 0;
    }
    return m.triangle_smoothing_group == nullptr;
}

// The end shared by the area-weighted variants: the sums become unit normals, one per vertex.
static void finish_area_weighted_normals(kyvTrimesh& m, KyvBuffer<kyvVectorf>& normals,
                                         const char* bad)
{
    normalise_or_up(normals.get(), m.number_of_vertices, bad);
    m.vnormals = normals.release();
    m.number_of_normals = m.number_of_vertices;
}

// The per-vertex sums of the plain and area-weighted variants: every triangle's normal (as
// `normal_of` gives it), made unit length first when `unit`. Null when memory runs out.
template <class NormalOf>
static KyvBuffer<kyvVectorf> sum_triangle_normals(kyvTrimesh& m, NormalOf normal_of, bool unit)
{
    kyv_note("Computing vertex normals for %d vertices\n", m.number_of_vertices);
    return sum_into_vertices(m,
                             [&](int t, kyvVectorf& n)
                             {
                                 normal_of(t, n);
                                 // A zero normal is skipped since it has no length to divide by,
                                 // and it adds nothing to the sums anyway. With `unit` off, the
                                 // length that normal_of gave acts as the triangle's weight.
                                 if (unit && (n.x != 0 || n.y != 0 || n.z != 0))
                                     n.normalize();
                                 return true;
                             });
}

// Triangles count alike here whatever their size. When memory runs out the mesh is left with no
// normals, as start_normals has already released the old ones.
void kyvTrimesh::compute_vertex_normals()
{
    if (!start_normals(*this))
        return compute_vertex_normals_for_smoothing_groups();
    KyvBuffer<kyvVectorf> normals = sum_triangle_normals(
        *this, [this](int t, kyvVectorf& n) { compute_triangle_normal(t, n); }, true);
    if (!normals)
        return;
    for (int v = 0; v < number_of_vertices; ++v)
        normals[v] = unit_or_up(normals[v]);
    vnormals = normals.release();
}

void kyvTrimesh::compute_vertex_normals_area_weighted()
{
    if (!start_normals(*this))
        return compute_vertex_normals_for_smoothing_groups();
    KyvBuffer<kyvVectorf> normals = sum_triangle_normals(
        *this, [this](int t, kyvVectorf& n) { compute_triangle_normal(t, n); }, false);
    if (!normals)
        return;
    finish_area_weighted_normals(*this, normals,
                                 "BAD normal <%g,%g<%g> generated for vertex %d (using 0,0,1)\n");
}

// Degenerate triangles are collapsed while the normals are summed, and triangles without
// neighbours are skipped there and removed afterwards. The removal must come last, because the
// loops before it use the old triangle numbers.
void kyvTrimesh::compute_vertex_normals_area_weighted_and_fix()
{
    if (!start_normals(*this))
        return compute_vertex_normals_for_smoothing_groups();
    build_neighbor_array();
    if (!neighbors)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return;
    }
    // The lambda looks at the live neighbour array, so the clean-up below also finds triangles
    // that lost their neighbours during the summing.
    auto isolated = [this](int t)
    { return neighbors[3 * t] < 0 && neighbors[3 * t + 1] < 0 && neighbors[3 * t + 2] < 0; };
    KyvBuffer<kyvVectorf> normals = sum_into_vertices(
        *this,
        [&](int t, kyvVectorf& n)
        {
            if (isolated(t))
                return false;
            const int* tri = triangles + 3 * t;
            n = geometric_normal(*this, t);
            if (n.length2() < 1e-15f)
            {
                const kyvVectorf &v0 = vertices[tri[0]], &v1 = vertices[tri[1]],
                                 &v2 = vertices[tri[2]];
                // a, b and c are the squared lengths of edges v0-v1, v0-v2 and v1-v2, and the
                // shortest picks the argument: b gives 0, a gives 1, c gives 2. With a = 9, b = 4,
                // c = 1 the first test fails on b < c and the second on a < c, so 2 is passed.
                float a = (v1 - v0).length2(), b = (v2 - v0).length2(), c = (v2 - v1).length2();
                collapse_edge(t, (a > b && b < c) ? 0 : (a < c ? 1 : 2));
            }
            if (n.has_nan())
            {
                kyv_warning("BAD normal <%f,%f,%f> for triangle %d (%d,%d,%d)!!\n", n.x, n.y, n.z,
                            t, tri[0], tri[1], tri[2]);
                return false;
            }
            return true;
        });
    if (!normals)
        return;
    finish_area_weighted_normals(*this, normals,
                                 "BAD normal <%g,%g,%g> generated for vertex %d (using 0,0,1)\n");

    // Isolated triangles (collapsed ones included) give way to the last triangle that is
    // not isolated, which carries all of its per-triangle data along.
    std::vector<int> order(static_cast<size_t>(number_of_triangles));
    // order[i] names the old triangle that ends up in place i.
    for (int t = 0; t < number_of_triangles; ++t)
        order[t] = t;
    int count = number_of_triangles;
    // From here on the last entry in use is a triangle to keep, so it can fill a hole. With 1 and
    // 4 of five triangles isolated, count drops to 4, triangle 3 moves into place 1, and order
    // begins 0, 3, 2 with count 3.
    while (count > 0 && isolated(order[count - 1]))
        --count;
    for (int m = 0; m < count; ++m)
    {
        if (!isolated(order[m]))
            continue;
        const int l = order[count - 1];
        kyv_note("Copying triangle %d to %d\n", l, m);
        order[m] = l;
        --count;
        // The slot just filled holds a kept triangle, so trimming stops at m + 1 and restores the
        // rule that the last entry is not isolated.
        while (count > m + 1 && isolated(order[count - 1]))
            --count;
    }
    if (!remap_triangle_arrays(*this, order.data(), count))
        kyv_error("Out of memory removing isolated triangles\n");
    // The array is laid out by the old triangle numbers.
    release(neighbors);
}

void kyvTrimesh::split_expanded_vertices(int* map, int count, bool update_triangles)
{
    kyv_vnote("Expanding vertices\n");
    for (int i = 0; i < count; ++i)
        if (map[i] < 0)
            kyv_warning("Unused vertex removed\n");
    // map gives the source vertex for each new one, negative for none. The old count is kept
    // because the remap changes number_of_vertices, which compute_vertex_normals also reads to see
    // whether this call succeeded.
    const int old_count = number_of_vertices;
    if (!remap_vertex_arrays(*this, map, count))
    {
        kyv_error("Out of memory expanding vertices\n");
        return;
    }
    if (update_triangles)
    {
        kyv_vnote("Updating triangles\n");
        for (int c = 0; c < 3 * number_of_triangles; ++c)
        {
            int v = triangles[c];
            triangles[c] = v >= 0 && v < old_count && v < count ? map[v] : v;
        }
    }
}

// Splits vertices where a triangle's normal lies more than eps degrees from the sums so far. Each
// corner joins the first cluster of its vertex that is close enough, or opens a new one that
// becomes a new vertex. The sums shift as triangles join, so the result depends on triangle order.
void kyvTrimesh::compute_vertex_normals(float eps)
{
    if (!start_normals(*this))
        return compute_vertex_normals_for_smoothing_groups();
    // eps is in degrees, and 60 gives a threshold of 0.5.
    const float threshold = std::cos(eps * 0.01745329201994278f);
    kyv_note("Computing vertex normals (eps = %f)\n", eps);
    kyv_vnote("Computing triangle normals\n");
    std::vector<NormalCluster> pool(cluster_pool_size(*this));
    std::vector<int> map(pool.size(), -1);
    // The corners' new vertices are kept aside until the vertex arrays have grown to match,
    // so that running out of memory leaves the triangles naming vertices that exist.
    std::vector<int> split_corners(triangles,
                                   triangles + 3 * static_cast<size_t>(number_of_triangles));
    int used = number_of_vertices;
    for (int t = 0; t < number_of_triangles; ++t)
    {
        const int* tri = triangles + 3 * t;
        int* split_tri = split_corners.data() + 3 * static_cast<size_t>(t);
        kyvVectorf n = geometric_normal(*this, t);
        float length2 = n.length2();
        if (length2 < 1e-20f)
        {
            const kyvVectorf &a = vertices[tri[0]], &b = vertices[tri[1]], &c = vertices[tri[2]];
            kyv_warning("Parallel triangle edges (%g)??\n", length2);
            kyv_warning("<%g %g %g> <%g %g %g> <%g %g %g>\n", a.x, a.y, a.z, b.x, b.y, b.z, c.x,
                        c.y, c.z);
        }
        n.normalize();
        if (n.has_nan())
        {
            kyv_warning("BAD normal <%f,%f,%f>!!\n", n.x, n.y, n.z);
            n = kyvVectorf();
        }
        for (int k = 0; k < 3; ++k)
        {
            const int v = tri[k];
            NormalCluster* cluster = &pool[v];
            if (cluster->output < 0)
            {
                *cluster = {n, v, t, 0, -1};
                map[v] = v;
                continue;
            }
            for (;;)
            {
                const float length = cluster->sum.length();
                // n has unit length, so this compares the cosine of the angle without dividing. At
                // a threshold of 0.5, a sum (0,0,2) and n = (0,0.6,0.8) give 1.6 > 1, and the
                // triangle joins.
                if (cluster->sum.dot(n) > threshold * length)
                {
                    cluster->sum += n;
                    split_tri[k] = cluster->output;
                    break;
                }
                if (cluster->next < 0)
                {
                    if (used >= static_cast<int>(pool.size()))
                    {
                        kyv_warning("Exceeding number of vertices\n");
                        return;
                    }
                    cluster->next = used;
                    pool[used] = {n, used, t, 0, -1};
                    map[used] = v;
                    split_tri[k] = used++;
                    break;
                }
                cluster = &pool[cluster->next];
            }
        }
    }
    kyv_vnote("Got %d vertex normals (for %d vertices)\n", used, number_of_vertices);
    // Allocated before the vertices are split, so that a failure here leaves the mesh unsplit.
    KyvBuffer<kyvVectorf> normals = kyv_array<kyvVectorf>(static_cast<size_t>(used));
    if (!normals)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return;
    }
    split_expanded_vertices(map.data(), used, false);
    if (number_of_vertices != used)
        return; // out of memory, reported
    std::copy(split_corners.begin(), split_corners.end(), triangles);
    for (int i = 0; i < used; ++i)
        normals[i] = unit_or_up(pool[i].sum);
    vnormals = normals.release();
    release(triangle_smoothing_group);
    // Triangles on either side of a split edge no longer share its vertices.
    release(neighbors);
}

// Unlike the variant above, this one takes its angle in radians and leaves the vertices unsplit:
// corners get their own normal through normal_idx. Triangle normals keep their length, so larger
// triangles pull the clusters harder.
void kyvTrimesh::compute_vertex_normals_aw(float angle)
{
    if (angle >= 3.1415925635897f)
    {
        compute_vertex_normals_area_weighted();
        return;
    }
    if (!start_normals(*this))
        return compute_vertex_normals_for_smoothing_groups();
    if (normal_idx)
    {
        kyv_warning("Overwriting previous normal index\n");
        release(normal_idx);
        number_of_normals = 0;
    }
    const float threshold = std::cos(angle);
    const size_t corners = 3 * static_cast<size_t>(number_of_triangles);
    // Holds each corner's position in its vertex's chain at first, and the final normal number
    // once all the clusters are counted.
    KyvBuffer<int> indices = kyv_array<int>(corners);
    if (!indices)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return;
    }
    // First clusters live at their vertex; more clusters are chained behind in order of opening.
    std::vector<NormalCluster> clusters(static_cast<size_t>(number_of_vertices));
    std::vector<int> extra_count(static_cast<size_t>(number_of_vertices), 0);
    bool split = false;
    for (int t = 0; t < number_of_triangles; ++t)
    {
        const int* tri = triangles + 3 * t;
        const kyvVectorf n = geometric_normal(*this, t);
        const float n_length = n.length();
        for (int k = 0; k < 3; ++k)
        {
            int index = tri[k], position = 0;
            for (;;)
            {
                NormalCluster& cluster = clusters[index];
                // Neither vector is unit length, so both lengths scale the threshold: with lengths
                // 2 and 3 and a threshold of 0.5 the dot product must exceed 3. A zero sum also
                // covers a cluster not yet used.
                const float s_length = cluster.sum.length();
                // A zero-area triangle has no direction to disagree with: it joins the first
                // cluster.
                if (s_length == 0 || n_length == 0 ||
                    cluster.sum.dot(n) > s_length * n_length * threshold)
                {
                    cluster.sum += n;
                    break;
                }
                if (cluster.next < 0)
                {
                    // The link is set before push_back, which may move the clusters and leave the
                    // reference dangling.
                    cluster.next = static_cast<int>(clusters.size());
                    clusters.push_back({n, -1, t, 0, -1});
                    ++extra_count[tri[k]];
                    split = true;
                    ++position;
                    break;
                }
                index = cluster.next;
                ++position;
            }
            indices[3 * t + k] = position;
        }
    }
    // Normal numbers: vertex v's first cluster is v, the others follow vertex by vertex.
    const int nv = number_of_vertices;
    // Running totals: with three vertices and extra counts 0, 2, 1 this becomes 3, 3, 5, 6, so
    // vertex 1 owns normals 3 and 4, vertex 2 owns 5, and the total is 6.
    std::vector<int> first_extra(static_cast<size_t>(nv) + 1, nv);
    for (int v = 0; v < nv; ++v)
        first_extra[v + 1] = first_extra[v] + extra_count[v];
    const int total = first_extra[nv];
    KyvBuffer<kyvVectorf> normals = kyv_array<kyvVectorf>(static_cast<size_t>(total));
    if (!normals)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return;
    }
    for (int v = 0; v < nv; ++v)
    {
        int number = v, slot = first_extra[v];
        for (int index = v; index >= 0; index = clusters[index].next)
        {
            normals[number] = unit_or_up(clusters[index].sum);
            number = slot++;
        }
    }
    vnormals = normals.release();
    if (!split)
    {
        number_of_normals = 0;
        return;
    }
    for (size_t c = 0; c < corners; ++c)
    {
        const int v = triangles[c], position = indices[c];
        // A position beyond the chain would name another vertex's normal, so such a corner falls
        // back to the first cluster. Otherwise position 2 at vertex 1 in the example above becomes
        // 3 + 2 - 1 = 4.
        if (position > extra_count[v])
        {
            kyv_warning("Inconsistency while computing normals (internal error!)\n");
            indices[c] = v;
        }
        else
            indices[c] = position == 0 ? v : first_extra[v] + position - 1;
    }
    normal_idx = indices.release();
    number_of_normals = total;
}

// Works in two passes: the first sums normals into clusters whose groups overlap, the second looks
// up the cluster for each corner once the masks are final. The vertices stay unsplit. Giving up
// early keeps the smoothing groups, but the old normals are gone by then.
void kyvTrimesh::compute_vertex_normals_for_smoothing_groups()
{
    if (!triangle_smoothing_group)
    {
        compute_vertex_normals();
        return;
    }
    release(vnormals);
    release(normal_idx);
    kyv_note("Computing smooth normals for %d triangles\n", number_of_triangles);
    std::vector<NormalCluster> pool(cluster_pool_size(*this));
    const size_t corners = 3 * static_cast<size_t>(number_of_triangles);
    KyvBuffer<int> indices = kyv_array<int>(corners);
    if (!indices)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return;
    }
    std::fill(indices.get(), indices.get() + corners, -1);
    // `used` doubles as the stop signal: -1 ends both loops when the pool is full.
    int used = number_of_vertices, degenerate = 0;
    std::vector<char> is_degenerate(static_cast<size_t>(number_of_triangles), 0);
    for (int t = 0; t < number_of_triangles && used >= 0; ++t)
    {
        const int* tri = triangles + 3 * t;
        const int g = triangle_smoothing_group[t];
        kyvVectorf n = geometric_normal(*this, t);
        // Measured before normalize, which would hide how small the triangle was. Degenerate
        // triangles join no cluster and their corners keep -1 in the index.
        const float length2 = n.length2();
        n.normalize();
        if (length2 < 1e-20f || n.has_nan())
        {
            const kyvVectorf &a = vertices[tri[0]], &b = vertices[tri[1]], &c = vertices[tri[2]];
            kyv_vnote("Triangle %d is degenerate with vertices <%g %g %g> <%g %g %g> <%g %g %g>\n",
                      t, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
            is_degenerate[t] = 1;
            ++degenerate;
            continue;
        }
        for (int k = 0; k < 3 && used >= 0; ++k)
        {
            const int v = tri[k];
            NormalCluster* cluster = &pool[v];
            if (cluster->output < 0)
            {
                *cluster = {n, v, t, g, -1};
                continue;
            }
            for (;;)
            {
                // Joining widens the mask: a cluster of group 1 that takes a triangle with bits 3
                // then accepts one with bit 2 as well. Group 0 shares no bits, so such a triangle
                // gets clusters of its own and looks flat.
                if (cluster->mask & g)
                {
                    cluster->sum += n;
                    cluster->mask |= g;
                    break;
                }
                if (cluster->next < 0)
                {
                    if (used >= static_cast<int>(pool.size()))
                    {
                        kyv_warning("Exceeding number of vertices\n");
                        used = -1;
                        break;
                    }
                    cluster->next = used;
                    pool[used] = {n, used, t, g, -1};
                    ++used;
                    break;
                }
                cluster = &pool[cluster->next];
            }
        }
    }
    if (used < 0)
        return;
    if (degenerate)
        kyv_warning("Triangle mesh has %d degenerate triangles\n", degenerate);
    kyv_vnote("Got %d vertex normals (for %d vertices)\n", used, number_of_vertices);
    for (int t = 0; t < number_of_triangles; ++t)
    {
        if (is_degenerate[t])
            continue;
        const int g = triangle_smoothing_group[t];
        for (int k = 0; k < 3; ++k)
        {
            int found = -1;
            for (int index = triangles[3 * t + k]; index >= 0 && found < 0;
                 index = pool[index].next)
            {
                const NormalCluster& cluster = pool[index];
                // A triangle in group 0 is recognised by having opened the cluster itself. For the
                // others the first cluster in the chain that shares a bit is taken.
                if (g ? (cluster.mask & g) != 0 : cluster.triangle == t && cluster.mask == 0)
                    found = cluster.output;
            }
            if (found < 0)
                kyv_error("Failed computing vertex normals for group (%d)?\n", g);
            indices[3 * t + k] = found;
        }
    }
    KyvBuffer<kyvVectorf> normals = kyv_array<kyvVectorf>(static_cast<size_t>(used));
    if (!normals)
    {
        kyv_error("Out of memory computing vertex normals\n");
        return;
    }
    for (int i = 0; i < used; ++i)
        normals[i] = unit_or_up(pool[i].sum);
    vnormals = normals.release();
    normal_idx = indices.release();
    number_of_normals = used;
    // The groups are now expressed by normal_idx; with them gone, a later call to another variant
    // runs that variant instead of being sent back here.
    release(triangle_smoothing_group);
}
