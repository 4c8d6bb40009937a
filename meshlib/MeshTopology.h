#pragma once
// Adjacency helpers shared by the normal, neighbour, editing and subdivision code.
#include <vector>

class kyvTrimesh;

namespace kyvgeo
{

inline int next_corner(int c)
{
    return c == 2 ? 0 : c + 1;
}

inline int previous_corner(int c)
{
    return c == 0 ? 2 : c - 1;
}

// For every vertex the triangles that use it, ascending, in one array (a triangle naming a
// vertex twice is listed twice): triangles of v are list[start[v]] .. list[start[v + 1] - 1].
struct VertexTriangles
{
    std::vector<int> start;
    std::vector<int> list;

    explicit VertexTriangles(const kyvTrimesh& mesh);
};

// Which messages a one-ring walk gives; the two vertex walks differ only in their words.
enum class RingWalkVoice
{
    first,
    second,
};

// The one-ring walk of locate_neighbor_vertices: the vertices around corner `corner` of
// triangle t, stopping at a triangle whose index is not above t (flag = 1 when it is below).
// At most `max` vertices (0: no limit). Returns false when the mesh did not match the walk.
bool walk_neighbor_vertices(const kyvTrimesh& mesh, int t, int corner, std::vector<int>& out,
                            int max, int& flag, RingWalkVoice voice);

// How a walk around a vertex ended.
enum class FanEnd
{
    closed,   // the forward walk came back to the first triangle
    open,     // it met a border (the backward walk then ran to the other border)
    mismatch, // a neighbour code led to a triangle that does not hold the vertex there
    runaway,  // the walk ran longer than the mesh has triangles
};

// The triangles around the vertex at corner `corner` of t, as (triangle, corner of the
// vertex) pairs, forward over the edges that start at the vertex and then backward from t.
// On a mismatch `found` is the vertex met in its place.
FanEnd walk_vertex_fan(const kyvTrimesh& mesh, int t, int corner,
                       std::vector<std::pair<int, int>>& fan, int& found);

} // namespace kyvgeo
