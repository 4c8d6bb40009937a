// Vertex-triangle lists, the neighbour array, the walks around a vertex and the check.
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshTopology.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <utility>

using namespace kyvgeo;

namespace kyvgeo
{

// A counting sort: the triangles at v end up in list[start[v]] up to, but not including,
// list[start[v + 1]]. For triangles (0,1,2) and (0,2,3), start becomes 0, 2, 3, 5, 6 and vertex 2
// owns slots 3 and 4.
VertexTriangles::VertexTriangles(const kyvTrimesh& mesh)
    : start(static_cast<size_t>(mesh.number_of_vertices) + 1, 0),
      list(3 * static_cast<size_t>(mesh.number_of_triangles))
{
    const int corners = 3 * mesh.number_of_triangles;
    // Counts go one slot high, so that the running sum below turns them into start offsets.
    for (int c = 0; c < corners; ++c)
        ++start[mesh.triangles[c] + 1];
    for (int v = 0; v < mesh.number_of_vertices; ++v)
        start[v + 1] += start[v];
    // A separate cursor per vertex leaves start intact. Corners are visited in order, so each
    // vertex's triangles are listed in ascending order, which build_neighbor_array relies on.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int c = 0; c < corners; ++c)
        list[fill[mesh.triangles[c]]++] = c / 3;
}

// Collects (triangle, corner) pairs around the vertex at `corner` of t, beginning with t itself.
// It goes forward until it returns to t or meets a border, and only in the second case goes
// backward from t. The pairs of an open fan are therefore not in order around the vertex. The
// neighbour array must exist. On a mismatch `found` holds the vertex met instead, and the fan is
// only partly filled.
FanEnd walk_vertex_fan(const kyvTrimesh& mesh, int t, int corner,
                       std::vector<std::pair<int, int>>& fan, int& found)
{
    const int* tri = mesh.triangles;
    const int* nb = mesh.neighbors;
    const int w = tri[3 * t + corner];
    const int limit = mesh.number_of_triangles + 1;
    fan.assign(1, {t, corner});
    found = w;
    // Forward: across the edge that starts at w; w sits one corner after the shared edge.
    for (int cur = t, k = corner;;)
    {
        int code = nb[3 * cur + k];
        if (code < 0)
            break;
        // Neighbours run a shared edge in opposite directions, so the edge that starts at w here
        // ends at w in f. The vertex is checked rather than assumed, because neighbour codes need
        // not be mutual.
        int f = code >> 2, kf = next_corner(code & 3);
        if (tri[3 * f + kf] != w)
        {
            found = tri[3 * f + kf];
            return FanEnd::mismatch;
        }
        if (f == t)
            return FanEnd::closed;
        // A fan cannot hold more entries than there are triangles, so reaching the limit means the
        // walk is circling without passing t.
        if (static_cast<int>(fan.size()) >= limit)
            return FanEnd::runaway;
        fan.emplace_back(f, kf);
        cur = f;
        k = kf;
    }
    // Backward from t: across the edge that ends at w; w sits at the shared edge's start.
    for (int cur = t, k = corner;;)
    {
        int code = nb[3 * cur + previous_corner(k)];
        if (code < 0)
            return FanEnd::open;
        int g = code >> 2, kg = code & 3;
        if (tri[3 * g + kg] != w)
        {
            found = tri[3 * g + kg];
            return FanEnd::mismatch;
        }
        // The forward walk ended at a border, so arriving at t from this side contradicts it and
        // is reported as a runaway.
        if (g == t || static_cast<int>(fan.size()) >= limit)
            return FanEnd::runaway;
        fan.emplace_back(g, kg);
        cur = g;
        k = kg;
    }
}

// Lists the vertices around the one at `corner` of t. The walk stops with flag = 1 on meeting a
// triangle numbered below t, so a caller going through the triangles in order can take each vertex
// from its lowest triangle only. The ring is then incomplete. The flag is never cleared here, so
// the caller must do that. False means the neighbours and triangles disagree.
bool walk_neighbor_vertices(const kyvTrimesh& mesh, int t, int corner, std::vector<int>& out,
                            int max, int& flag, RingWalkVoice voice)
{
    const int* tri = mesh.triangles;
    const int* nb = mesh.neighbors;
    const int w = tri[3 * t + corner];
    // Without a positive max, the bound is one more than the n + 1 vertices that an open fan of
    // all n triangles can have, so a circling walk still ends.
    const size_t cap =
        max > 0 ? static_cast<size_t>(max) : static_cast<size_t>(mesh.number_of_triangles) + 2;
    out.clear();
    out.push_back(tri[3 * t + next_corner(corner)]);
    out.push_back(tri[3 * t + previous_corner(corner)]);
    auto full = [&]()
    {
        if (out.size() < cap)
            return false;
        if (voice == RingWalkVoice::first)
            kyv_warning("Got %d neighbor vertices!!\n", static_cast<int>(out.size()));
        else
            kyv_warning("Internal meshing error! Got %d neighbor vertices!!\n",
                        static_cast<int>(out.size()));
        return true;
    };
    // Forward over the edge that ends at w, so that the ring continues from out[1].
    for (int cur = t, k = corner;;)
    {
        int code = nb[3 * cur + previous_corner(k)];
        if (code < 0)
            break;
        int f = code >> 2, kf = code & 3;
        // Reaching t itself means the ring is closed; a lower number means the vertex belongs to
        // an earlier triangle.
        if (f <= t)
        {
            if (f < t)
                flag = 1;
            return true;
        }
        if (tri[3 * f + kf] != w)
        {
            if (voice == RingWalkVoice::first)
                kyv_warning("In neighbor expecting %d got %d (%d,%d) <%d - %d,%d,%d>\n", w,
                            tri[3 * f + kf], f, kf, f, tri[3 * f], tri[3 * f + 1], tri[3 * f + 2]);
            else
                kyv_warning("In neighbor expecting vertex %d got %d (internal error!)\n", w,
                            tri[3 * f + kf]);
            return false;
        }
        // The last triangle of a closed ring leads back to the first vertex listed.
        const int far = tri[3 * f + previous_corner(kf)];
        if (far != out.front())
        {
            if (full())
                return true;
            out.push_back(far);
        }
        cur = f;
        k = kf;
    }
    // A border: backward over the edge that starts at w.
    for (int cur = t, k = corner;;)
    {
        int code = nb[3 * cur + k];
        if (code < 0)
            return true;
        int g = code >> 2, kg = next_corner(code & 3);
        if (g <= t)
        {
            if (g < t)
                flag = 1;
            return true;
        }
        if (tri[3 * g + kg] != w)
        {
            kyv_warning("In neighbor expecting %d got %d\n", w, tri[3 * g + kg]);
            return false;
        }
        if (full())
            return true;
        // These vertices continue outward from out[0] but are appended at the end. On a border the
        // list therefore runs from out[0] to one end, then from beside out[0] to the other.
        out.push_back(tri[3 * g + next_corner(kg)]);
        cur = g;
        k = kg;
    }
}

} // namespace kyvgeo

// Hands the caller three blocks: the counts, the pointers, and the single list array that all
// pointers lead into. The entries of lists are not separate allocations. Both outputs are null on
// failure.
void kyvTrimesh::build_vertex_triangle_list(int*& counts, int**& lists) const
{
    kyv_vnote("Building vertex-triangle list\n");
    VertexTriangles vt(*this);
    KyvBuffer<int> count_array = kyv_array<int>(static_cast<size_t>(number_of_vertices));
    KyvBuffer<int*> pointer_array = kyv_array<int*>(static_cast<size_t>(number_of_vertices));
    KyvBuffer<int> list_array = kyv_array<int>(vt.list.size());
    counts = nullptr;
    lists = nullptr;
    if (!count_array || !pointer_array || !list_array)
    {
        kyv_error("Out of memory building the vertex-triangle list\n");
        return;
    }
    std::copy(vt.list.begin(), vt.list.end(), list_array.get());
    for (int v = 0; v < number_of_vertices; ++v)
    {
        count_array[v] = vt.start[v + 1] - vt.start[v];
        pointer_array[v] = list_array.get() + vt.start[v];
    }
    // The list array is reached through the first vertex's pointer, which always marks its start.
    counts = count_array.release();
    lists = pointer_array.release();
    // Without vertices there is no first pointer to reach the list through, so list_array keeps
    // the block.
    if (number_of_vertices > 0)
        list_array.release();
}

// Stores for each triangle edge the code 4 * f + l of the triangle across it, where l is the
// corner of f that holds the edge's end vertex b; f = 7 with l = 2 gives 30, and -1 marks a
// border. An existing array is kept as it is, so it has to be released first when triangles are
// renumbered.
void kyvTrimesh::build_neighbor_array()
{
    if (neighbors)
        return;
    KyvBuffer<int> codes = kyv_array<int>(3 * static_cast<size_t>(number_of_triangles));
    if (!codes)
    {
        kyv_error("Out of memory building the neighbor array\n");
        return;
    }
    VertexTriangles vt(*this);
    for (int i = 0; i < number_of_triangles; ++i)
    {
        const int* ti = triangles + 3 * i;
        for (int e = 0; e < 3; ++e)
        {
            const int a = ti[e], b = ti[next_corner(e)];
            int code = -1;
            // The triangles holding both a and b, in ascending order, are the same whether
            // taken from a's list or from b's; searching the shorter list keeps a vertex of
            // high valence from costing the square of its valence.
            const int a_count = vt.start[a + 1] - vt.start[a];
            const bool by_b = a_count > 32 && vt.start[b + 1] - vt.start[b] < a_count;
            const int first = by_b ? vt.start[b] : vt.start[a],
                      end = by_b ? vt.start[b + 1] : vt.start[a + 1];
            // Where triangles 0, 1 and 2 share one edge, 0 and 1 both end up pointing at 2 while 2
            // points at 1. Neighbours are mutual only on edges with at most two triangles, which
            // is why the walks compare vertices at each step.
            for (int at = first; at < end; ++at)
            {
                const int f = vt.list[at];
                if (f == i)
                    continue;
                const int* tf = triangles + 3 * f;
                // The list of b also holds triangles without a. Taken from a's list, the
                // candidates are filtered by the search for b below.
                if (by_b && tf[0] != a && tf[1] != a && tf[2] != a)
                    continue;
                for (int l = 0; l < 3; ++l)
                {
                    if (tf[l] != b)
                        continue;
                    code = 4 * f + l; // the last match wins
                    // A triangle reached here holds both a and b, so the warning appears only when
                    // a equals b, that is, when triangle i repeats a vertex.
                    if (tf[next_corner(l)] != a && tf[previous_corner(l)] != a)
                    {
                        kyv_warning("Current triangle #%d (v: %d %d %d)\n", i, ti[0], ti[1], ti[2]);
                        kyv_warning("Edge = <%d,%d>[%d,%d] tfound = <%d,%d,%d> [%d]\n", a, b, e,
                                    next_corner(e), tf[0], tf[1], tf[2], f);
                    }
                }
            }
            codes[3 * i + e] = code;
        }
    }
    neighbors = codes.release();
}

// Writes codes for the triangles around a vertex, t first, and returns how many. The low bits of
// the first entry and of those from the backward walk give the vertex's own corner; in entries
// from the forward walk the vertex sits one corner later. Callers must try both, as collapse_edge
// does. A mismatch ends the walk with the entries found so far.
int kyvTrimesh::locate_triangle_vertex_neighbors(int t, int corner, int* out, int max)
{
    if (max <= 0)
        return 0;
    const int w = triangles[3 * t + corner];
    int count = 0;
    out[count++] = 4 * t + corner;
    auto full = [&]()
    {
        if (count < max)
            return false;
        kyv_warning("Got %d neighbor vertices!!\n", count);
        return true;
    };
    for (int cur = t, k = corner;;)
    {
        int code = neighbors[3 * cur + k];
        if (code < 0)
            break;
        int f = code >> 2, kf = next_corner(code & 3);
        if (triangles[3 * f + kf] != w)
        {
            kyv_warning("Locate vertex neighbors (t=%d,v=%d,nt=%d): Expecting %d got %d (%d,%d) "
                        "<%d - %d,%d,%d>\n",
                        t, w, f, w, triangles[3 * f + kf], f, kf, f, triangles[3 * f],
                        triangles[3 * f + 1], triangles[3 * f + 2]);
            return count;
        }
        if (f == t || full())
            return count;
        out[count++] = code;
        cur = f;
        k = kf;
    }
    // Reached only when the forward walk met a border. A closed ring has already returned.
    for (int cur = t, k = corner;;)
    {
        int code = neighbors[3 * cur + previous_corner(k)];
        if (code < 0)
            return count;
        int g = code >> 2, kg = code & 3;
        if (triangles[3 * g + kg] != w)
        {
            kyv_warning("Locate vertex neighbors2 (t=%d,v=%d,nt=%d): Expecting %d got %d (%d,%d) "
                        "<%d - %d,%d,%d>\n",
                        t, w, g, w, triangles[3 * g + kg], g, kg, g, triangles[3 * g],
                        triangles[3 * g + 1], triangles[3 * g + 2]);
            return count;
        }
        if (g == t || full())
            return count;
        out[count++] = code;
        cur = g;
        k = kg;
    }
}

namespace
{
int copy_ring(const std::vector<int>& ring, int* out, int max)
{
    // The walk stores two vertices before it first tests its bound, so with max = 1 the ring is
    // longer than the caller's array and must be cut here.
    int n = std::min(static_cast<int>(ring.size()), max);
    std::copy(ring.begin(), ring.begin() + n, out);
    return n;
}
} // namespace

// The result of the walk is not passed on. After a mismatch the caller gets the vertices gathered
// so far, and the warning is the only sign.
int kyvTrimesh::locate_neighbor_vertices(int t, int corner, int* out, int max, int& flag)
{
    std::vector<int> ring;
    walk_neighbor_vertices(*this, t, corner, ring, max, flag, RingWalkVoice::first);
    return copy_ring(ring, out, max);
}

// Gives the same ring as locate_neighbor_vertices; only the wording of the warnings differs.
int kyvTrimesh::locate_neighbor_vertices2(int t, int corner, int* out, int max, int& flag)
{
    std::vector<int> ring;
    walk_neighbor_vertices(*this, t, corner, ring, max, flag, RingWalkVoice::second);
    return copy_ring(ring, out, max);
}

// Only reports and changes nothing. It needs the neighbour array to have been built beforehand,
// since a const method cannot build it.
void kyvTrimesh::check() const
{
    if (!neighbors)
    {
        kyv_error("Need neighbors to check mesh consistency\n");
        return;
    }
    for (int t = 0; t < number_of_triangles; ++t)
    {
        const int* v = triangles + 3 * t;
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            kyv_warning("Ack! Triangle %d has vertices %d %d %d\n", t, v[0], v[1], v[2]);
        for (int e = 0; e < 3; ++e)
        {
            const int code = neighbors[3 * t + e];
            if (code < 0)
                continue;
            const int f = code >> 2, ef = code & 3;
            const int* w = triangles + 3 * f;
            // The edge must run in opposite directions in the two triangles. This catches both a
            // wrong neighbour code and a pair with clashing windings.
            if (v[e] != w[next_corner(ef)] || v[next_corner(e)] != w[ef])
            {
                kyv_warning("Incosistent edge orientation or assignment!\n");
                kyv_warning("Triangle %d edge %d = %d %d, neighbor %d edge %d = %d %d\n", t, e,
                            v[e], v[next_corner(e)], f, ef, w[ef], w[next_corner(ef)]);
            }
            // Neighbours with the same third corner lie on the same three vertices, folded flat
            // onto each other.
            if (v[previous_corner(e)] == w[previous_corner(ef)])
                kyv_warning("Triangles %d and %d are collapsed!\n", t, f);
        }
    }
}
