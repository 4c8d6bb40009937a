// Topological edits over the neighbour array: vertex classes, edge collapses, edge flips,
// short-edge removal and the flipping of folded edges.
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshTopology.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace kyvgeo;

namespace
{
// The vertices around a fan (each triangle's two other corners), sorted, without repeats;
// sorted so that tests against a vertex of high valence stay cheap.
std::vector<int> fan_vertices(const kyvTrimesh& m, const std::vector<std::pair<int, int>>& fan)
{
    // A closed fan of n triangles pushes 2n entries but has only n distinct vertices: six
    // triangles push 12 and keep 6. An open fan of n triangles keeps n + 1. The centre vertex is
    // not pushed, only the corners on either side of it.
    std::vector<int> ring;
    ring.reserve(2 * fan.size());
    for (auto [f, k] : fan)
    {
        ring.push_back(m.triangles[3 * f + next_corner(k)]);
        ring.push_back(m.triangles[3 * f + previous_corner(k)]);
    }
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    return ring;
}

// Walks the fan of the vertex at corner `corner` of t for a collapse; false, with the
// reason, when the walk does not follow the mesh (or, with `must_close`, meets a border).
bool collapse_fan(const kyvTrimesh& m, int t, int corner, bool must_close,
                  std::vector<std::pair<int, int>>& fan, bool& closed)
{
    const int v = m.triangles[3 * t + corner];
    int found = v;
    const FanEnd end = walk_vertex_fan(m, t, corner, fan, found);
    // Set before the switch, so the caller gets it for an accepted open fan too. edge_collapse
    // needs that for the staying vertex, which may lie on a border.
    closed = end == FanEnd::closed;
    switch (end)
    {
    case FanEnd::closed:
        return true;
    case FanEnd::open:
        if (!must_close)
            return true;
        kyv_error("ACK! Vertex %d is not closed!\n", v);
        return false;
    case FanEnd::mismatch:
        kyv_error("ACK! Expected vertex %d (found %d)\n", v, found);
        return false;
    case FanEnd::runaway:
        kyv_error("ACK! Infinite loop!\n");
        return false;
    }
    return false;
}

// Makes the triangles behind codes x and y neighbours of each other (a -1 stays a border).
void link(int* nb, int x, int y)
{
    // A code is 4 * triangle + edge, so 14 means edge 2 of triangle 3, stored at slot 11. With y =
    // -1 that slot becomes a border, which is how an edge loses its partner when the triangle
    // between is removed.
    if (x >= 0)
        nb[3 * (x >> 2) + (x & 3)] = y;
    if (y >= 0)
        nb[3 * (y >> 2) + (y & 3)] = x;
}
} // namespace

// Returns one class per vertex: 1 when its triangles form a single closed ring, 0 when the walk
// meets a border or misses some of them, -1 when the neighbours contradict the triangles or no
// triangle uses the vertex. The result is null on failure; otherwise the caller owns the array and
// frees it with kyv_free, as remove_long_edges does.
char* kyvTrimesh::find_closed_vertices()
{
    build_neighbor_array();
    char* classes = static_cast<char*>(kyv_malloc(static_cast<unsigned long>(number_of_vertices)));
    if (!classes || !neighbors)
    {
        kyv_error("Out of memory classifying vertices\n");
        kyv_free(classes);
        return nullptr;
    }
    std::fill(classes, classes + number_of_vertices, static_cast<char>(-1));
    // A ring must take in every triangle at the vertex: two fans meeting at one vertex are not
    // closed.
    std::vector<int> corner_count(static_cast<size_t>(number_of_vertices), 0);
    for (int c = 0; c < 3 * number_of_triangles; ++c)
        if (triangles[c] >= 0)
            ++corner_count[triangles[c]];
    for (int i = 0; i < number_of_triangles; ++i)
    {
        if (triangles[3 * i] < 0) // collapsed
            continue;
        for (int j = 0; j < 3; ++j)
        {
            const int v = triangles[3 * i + j];
            // A vertex that has its class is not walked again from its other corners. One left at
            // -1 by a failed walk gets another try from the next triangle that holds it.
            if (classes[v] != -1)
                continue;
            int cur = i, edge = j, steps = 1;
            char result = -1;
            while (result == -1)
            {
                const int code = neighbors[3 * cur + edge];
                if (code < 0)
                {
                    result = 0;
                    break;
                }
                const int f = code >> 2, came_over = code & 3;
                if (f == i)
                {
                    // Back at the start, the ring counts as closed only if it passed every corner
                    // that names v. Two closed fans of four triangles meeting at v give 4 steps
                    // against a count of 8, so the class is 0.
                    result = steps == corner_count[v] ? 1 : 0;
                    break;
                }
                int k = 0;
                while (k < 3 && triangles[3 * f + k] != v)
                    ++k;
                if (k == 3)
                {
                    const int* a = triangles + 3 * i;
                    const int* b = triangles + 3 * f;
                    kyv_error("Wrong neighborpointer in mesh!?!?! (triangles %d & %d)\n", i, f);
                    kyv_error("%d <%d,%d,%d> - %d <%d,%d,%d>\n", i, a[0], a[1], a[2], f, b[0], b[1],
                              b[2]);
                    break;
                }
                if (++steps > corner_count[v])
                {
                    result = 0; // the neighbours lead in a circle that misses the start
                    break;
                }
                // Two edges touch corner k: edge k starts at v and the previous one ends there.
                // The walk leaves over the one it did not enter by, so it goes on even into a
                // neighbour with the opposite winding. With v at corner 1, entering over edge 1
                // means leaving over edge 0.
                edge = came_over == k ? previous_corner(k) : k;
                cur = f;
            }
            classes[v] = result;
        }
    }
    return classes;
}

// Merges the two ends of edge e of triangle t and removes the triangles on both sides of it. It
// needs the neighbour array and classes from find_closed_vertices, and it keeps both current so
// that calls can follow one another. A refused collapse leaves the mesh as it was. Removed
// triangles are only marked, and the arrays keep their size until the caller compacts them.
void kyvTrimesh::edge_collapse(int t, int e, char* classes)
{
    int* tri = triangles + 3 * t;
    if (tri[0] < 0 || !neighbors)
        return;
    const int a = tri[e], b = tri[next_corner(e)], c = tri[previous_corner(e)];
    const bool a_closed = classes[a] == 1, b_closed = classes[b] == 1;
    if (!a_closed && !b_closed)
    {
        kyv_error("Trying to collapse two edge vertices\n");
        return;
    }
    // Which vertex goes, and where the staying one ends up.
    const bool a_goes = a_closed && !b_closed;
    const int staying = a_goes ? b : a;
    const int going_corner = a_goes ? e : next_corner(e),
              staying_corner = a_goes ? next_corner(e) : e;
    kyvVectorf position =
        a_closed && b_closed ? (vertices[a] + vertices[b]) * 0.5f : vertices[staying];

    // Everything is checked before anything moves.
    const int across = neighbors[3 * t + e];
    if (across < 0)
        return;
    const int h = across >> 2, eh = across & 3;
    const int* htri = triangles + 3 * h;
    // The neighbour must still exist and must run the shared edge the other way, from b to a.
    // Otherwise the corners worked out from eh below would name the wrong vertices.
    if (htri[0] < 0 || htri[eh] != b || htri[next_corner(eh)] != a)
        return;
    const int d = htri[previous_corner(eh)];
    std::vector<std::pair<int, int>> going_fan, staying_fan;
    bool going_closed = false, staying_closed = false;
    // The going vertex needs a closed fan, because each triangle in it has to be re-pointed or
    // removed. The staying vertex may have an open one.
    if (!collapse_fan(*this, t, going_corner, true, going_fan, going_closed) ||
        !collapse_fan(*this, t, staying_corner, false, staying_fan, staying_closed))
        return;
    std::vector<int> going_ring = fan_vertices(*this, going_fan),
                     staying_ring = fan_vertices(*this, staying_fan);
    std::vector<int> common;
    std::set_intersection(going_ring.begin(), going_ring.end(), staying_ring.begin(),
                          staying_ring.end(), std::back_inserter(common));
    // The ends of a sound interior edge share exactly two neighbours, c and d, the tips of the two
    // triangles. If they also share a vertex x, the count is 3 and the collapse would lay the
    // edges from a and b to x on top of each other, giving one edge more than two triangles.
    const int shared =
        static_cast<int>(common.size() - std::count(common.begin(), common.end(), staying));
    // This is the closed tetrahedron. Its ends share just two neighbours and so pass the count
    // above, but the collapse would leave two triangles lying on the same three vertices.
    const bool both_valence_three =
        going_ring.size() == 3 && staying_closed && staying_ring.size() == 3;
    if (c == d || shared != 2 || both_valence_three)
    {
        kyv_warning("Edge collapse of triangle %d edge %d would make the mesh non-manifold\n", t,
                    e);
        return;
    }

    vertices[staying] = position;
    // The triangles around both ends change shape.
    release(triangle_normals);
    for (auto [f, k] : going_fan)
        if (f != t && f != h)
            triangles[3 * f + k] = staying;
    // With t gone, the triangles beyond its two other edges meet along a single edge and become
    // neighbours. If those slots hold 20 and 33, edge 0 of triangle 5 and edge 1 of triangle 8 now
    // point at each other. Both links must come before the loop below, which clears the slots they
    // read.
    link(neighbors, neighbors[3 * t + next_corner(e)], neighbors[3 * t + previous_corner(e)]);
    link(neighbors, neighbors[3 * h + next_corner(eh)], neighbors[3 * h + previous_corner(eh)]);
    for (int x : {t, h})
    {
        // Only the first corner is overwritten. That is the mark the other methods here test to
        // skip a collapsed triangle.
        triangles[3 * x] = -1;
        neighbors[3 * x] = neighbors[3 * x + 1] = neighbors[3 * x + 2] = -1;
    }
    // The merged vertex is closed only if both ends were. Later collapses in the same pass rely on
    // this to keep border vertices in place.
    classes[staying] = static_cast<char>(a_closed && b_closed);
}

void kyvTrimesh::collapse_edge(int t, int e)
{
    kyv_warning("Collapse edge does not work yet!\n");
    build_neighbor_array();
    if (!neighbors)
        return;
    const int across = neighbors[3 * t + e];
    kyv_note("Collapsing triangle %d edge %d (neighbor is %d)\n", t, e,
             across >= 0 ? across >> 2 : -1);
    const int a = triangles[3 * t + e], b = triangles[3 * t + next_corner(e)];
    int codes[100];
    const int count = locate_triangle_vertex_neighbors(t, e, codes, 100);
    release(triangle_normals); // the re-pointed triangles change shape
    for (int i = 0; i < count; ++i)
    {
        const int f = codes[i] >> 2, k = codes[i] & 3;
        int* ft = triangles + 3 * f;
        if (ft[k] == a)
            ft[k] = b;
        else if (ft[next_corner(k)] == a)
            ft[next_corner(k)] = b;
        else
            kyv_error("Bad triangle %d found while collapsing edge?\n", f);
    }
    link(neighbors, neighbors[3 * t + next_corner(e)], neighbors[3 * t + previous_corner(e)]);
    if (across >= 0)
    {
        const int h = across >> 2, eh = across & 3;
        link(neighbors, neighbors[3 * h + next_corner(eh)], neighbors[3 * h + previous_corner(eh)]);
        neighbors[3 * h] = neighbors[3 * h + 1] = neighbors[3 * h + 2] = -1;
    }
    neighbors[3 * t] = neighbors[3 * t + 1] = neighbors[3 * t + 2] = -1;
}

// Replaces the edge f-g shared by two triangles with the edge o-m between their opposite corners.
// Both triangles keep their numbers, but their corners are laid out anew, so edge numbers held by
// a caller for t or its neighbour no longer apply. The neighbour array must exist, and it stays
// valid afterwards.
void kyvTrimesh::edge_flip(int t, int e)
{
    const int code = neighbors ? neighbors[3 * t + e] : -1;
    if (code < 0)
    {
        kyv_warning("Requested edge flip for a lonely triangle edge?\n");
        return;
    }
    const int h = code >> 2, eh = code & 3;
    int* tt = triangles + 3 * t;
    int* ht = triangles + 3 * h;
    const int f = tt[e], g = tt[next_corner(e)], o = tt[previous_corner(e)],
              m = ht[previous_corner(eh)];
    if (ht[eh] != g || ht[next_corner(eh)] != f)
    {
        // Turning an edge whose neighbour runs the same way would tear the surface.
        kyv_warning("Wrong orientation! (t: %d,%d)! %d %d %d %d\n", t, h, o, f, g, m);
        return;
    }
    // The four outer neighbours, each named after the edge it lies across, are read before the
    // rows are rewritten: g-o and o-f in t, f-m and m-g in h.
    const int n_go = neighbors[3 * t + next_corner(e)],
              n_of = neighbors[3 * t + previous_corner(e)];
    const int n_fm = neighbors[3 * h + next_corner(eh)],
              n_mg = neighbors[3 * h + previous_corner(eh)];
    // If o and m are the same vertex, the new edge would join it to itself.
    if (o == m || h == t)
        return;
    // One triangle lying across both outer edges at g, or both at f, already has o-m as an edge.
    // That end has only three triangles, and the flip would leave it with two.
    if ((n_go >= 0 && n_mg >= 0 && n_go >> 2 == n_mg >> 2) ||
        (n_of >= 0 && n_fm >= 0 && n_of >> 2 == n_fm >> 2))
        return;
    // An edge between o and m already elsewhere would be shared by four triangles.
    std::vector<std::pair<int, int>> fan;
    int found = -1;
    const FanEnd end = walk_vertex_fan(*this, t, previous_corner(e), fan, found);
    if (end == FanEnd::mismatch || end == FanEnd::runaway)
        return;
    std::vector<int> ring = fan_vertices(*this, fan);
    if (std::binary_search(ring.begin(), ring.end(), m))
        return;

    // Per-corner attributes move with their corners: t = (o, f, m), h = (o, m, g).
    for (int* idx : {uv_idx, normal_idx})
    {
        if (!idx)
            continue;
        // All four values are read before either row is written, because the new rows reuse the
        // same slots. An index array that is absent is skipped.
        const int at_o = idx[3 * t + previous_corner(e)], at_f = idx[3 * t + e];
        const int at_m = idx[3 * h + previous_corner(eh)], at_g = idx[3 * h + eh];
        int* it = idx + 3 * t;
        int* ih = idx + 3 * h;
        it[0] = at_o, it[1] = at_f, it[2] = at_m;
        ih[0] = at_o, ih[1] = at_m, ih[2] = at_g;
    }
    // The outer edges o-f, f-m, m-g and g-o keep their direction, so the winding is unchanged. The
    // new edge runs m to o in t and o to m in h, as neighbours must.
    tt[0] = o, tt[1] = f, tt[2] = m;
    ht[0] = o, ht[1] = m, ht[2] = g;
    int* nt = neighbors + 3 * t;
    int* nh = neighbors + 3 * h;
    // Slot k belongs to the edge that starts at corner k. The new edge is edge 2 of t and edge 0
    // of h: with t = 5 and h = 9, nt[2] is 36 and nh[0] is 22.
    nt[0] = n_of, nt[1] = n_fm, nt[2] = 4 * h;
    nh[0] = 4 * t + 2, nh[1] = n_mg, nh[2] = n_go;
    // The outer triangles still hold codes for the old layout, and two of them now border the
    // other triangle of the pair. Each link corrects the far side; for a border only the near slot
    // is written.
    link(neighbors, n_of, 4 * t);
    link(neighbors, n_fm, 4 * t + 1);
    link(neighbors, n_mg, 4 * h + 1);
    link(neighbors, n_go, 4 * h + 2);
    if (triangle_normals)
        for (int x : {t, h})
        {
            kyvVectorf n;
            compute_triangle_normal(x, n);
            n.normalize();
            triangle_normals[x] = n;
        }
}

// Makes one pass over the triangles, collapsing edges shorter than `length`, then compacts the
// arrays. The classes are computed once and kept up to date by edge_collapse, so each step sees
// the result of the earlier ones.
void kyvTrimesh::remove_long_edges(float length)
{
    const float limit = length * length;
    kyv_note("Removing long edges\n");
    char* classes = find_closed_vertices();
    if (!classes)
        return;
    for (int t = 0; t < number_of_triangles; ++t)
    {
        const int* tri = triangles + 3 * t;
        if (tri[0] < 0)
            continue;
        float shortest = 0, longest = 0;
        int edge = -1;
        for (int e = 0; e < 3; ++e)
        {
            const int a = tri[e], b = tri[next_corner(e)];
            // Only edges that edge_collapse could accept are considered: those with a neighbour
            // and at least one closed end.
            if (neighbors[3 * t + e] < 0 || (classes[a] != 1 && classes[b] != 1))
                continue;
            const float l2 = (vertices[b] - vertices[a]).length2();
            if (edge < 0 || l2 < shortest)
            {
                shortest = l2;
                edge = e;
            }
            longest = std::max(longest, l2);
        }
        // Lengths are compared squared, so 4 * limit stands for twice `length`. With length 0.5
        // the shortest candidate must be below 0.5 and the longest below 1.0, which leaves long
        // slivers alone. The longest is taken over the candidate edges only.
        if (edge >= 0 && shortest < limit && longest < 4 * limit &&
            (vertices[tri[next_corner(edge)]] - vertices[tri[edge]]).length2() < limit)
            edge_collapse(t, edge, classes);
    }
    std::vector<int> kept;
    for (int t = 0; t < number_of_triangles; ++t)
        if (triangles[3 * t] >= 0)
            kept.push_back(t);
    const int before = number_of_triangles;
    if (!remap_triangle_arrays(*this, kept.data(), static_cast<int>(kept.size())))
        kyv_error("Out of memory removing collapsed triangles\n");
    kyv_note("%d remaining triangles of %d\n", number_of_triangles, before);
    // Neighbour codes contain triangle numbers, and these shift when the collapsed triangles are
    // taken out.
    release(neighbors);
    int closed = 0, open = 0, failed = 0;
    for (int v = 0; v < number_of_vertices; ++v)
        (classes[v] == 1 ? closed : classes[v] == 0 ? open : failed)++;
    kyv_vnote("%d closed vertices\n", closed);
    kyv_vnote("%d open vertices\n", open);
    if (failed)
        kyv_vnote("%d failures\n", failed);
    kyv_free(classes);
}

// Makes one pass over the interior edges and flips those where the other diagonal gives the two
// triangles a smaller total area, as happens when one is folded over the other. edge_flip may
// still refuse.
void kyvTrimesh::fix_edges()
{
    build_neighbor_array();
    if (!neighbors)
        return;
    for (int t = 0; t < number_of_triangles; ++t)
        for (int e = 0; e < 3; ++e)
        {
            const int code = neighbors[3 * t + e];
            // Each shared edge is handled from its lower-numbered triangle, so it is not tested
            // twice from both sides.
            if (code < 0 || (code >> 2) <= t)
                continue;
            const int* tt = triangles + 3 * t;
            const int* ht = triangles + 3 * (code >> 2);
            const kyvVectorf &a = vertices[tt[e]], &b = vertices[tt[next_corner(e)]];
            const kyvVectorf &o = vertices[tt[previous_corner(e)]],
                             &q = vertices[ht[previous_corner(code & 3)]];
            // Cross product lengths are twice the areas. With a = (0,0), b = (4,0), o = (2,4) and
            // q = (2,1), both tips lie on the same side of a-b: now is 16 + 4 = 20 and flipped is
            // 6 + 6 = 12, so the edge turns. With o = (2,2) and q = (2,-2) both sums are 16 and it
            // stays.
            const float now = (a - o).cross(b - o).length() + (a - q).cross(b - q).length();
            const float flipped = (o - b).cross(q - b).length() + (o - a).cross(q - a).length();
            if (now > flipped + 1e-10f)
                edge_flip(t, e);
        }
}
