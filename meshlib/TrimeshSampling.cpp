// Point sets from the surface: stratified samples per triangle, and samples spread evenly by
// repulsion, walking over triangle edges to stay on the surface.
#include "meshlib/kyvTrimesh.h"

#include "meshlib/MeshArrays.h"
#include "meshlib/PointFile.h"
#include "meshlib/PointTree.h"
#include "meshlib/RandomSource.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kyvgeo;

namespace
{
// Every query of the repulsion and duplicate passes asks for this many neighbours.
constexpr int kNeighbourQuery = 50;
constexpr float kPi = 3.1415925635897f;
constexpr double kInversePi = 0.3183098953027069;
// Tested as depth > 9, so a step that starts at depth 0 can pass into up to ten further triangles;
// the call at depth 10 may still carry the point to an edge, but stops there.
constexpr int kMaxWalkDepth = 9;

// The bits of l mirrored behind the binary point: 1 -> 0.5, 2 -> 0.25, 3 -> 0.75, ...
double radical_inverse(unsigned l)
{
    // The lowest bit of l weighs 0.5 and each higher bit half of the one before: l = 6 is binary
    // 110, so bit 1 adds 0.25 and bit 2 adds 0.125, giving 0.375. The result is 0 for l = 0 and
    // stays below 1.
    double result = 0, digit = 0.5;
    for (; l; l >>= 1, digit *= 0.5)
        if (l & 1)
            result += digit;
    return result;
}

// Holds the arrays while they are being filled, so an early return needs no clean-up code.
// Ownership passes to a kyvPoints through release() once everything has succeeded.
struct KyvPointsArrays
{
    KyvBuffer<kyvVectorf> positions, normals;
    KyvBuffer<float> areas;
};

// Frees a point set made by the samplers below. They let positions2 point at the same array as
// positions, so that memory is freed once, through positions, and both pointers are cleared
// together.
void release_points(kyvPoints& points)
{
    kyv_free(points.positions);
    kyv_free(points.normals);
    kyv_free(points.areas);
    points.positions = points.positions2 = points.normals = nullptr;
    points.areas = nullptr;
    points.number_of_points = 0;
}
} // namespace

// The normal stored for corner c of triangle t, through normal_idx when normals are indexed;
// zero when the index leads nowhere.
static kyvVectorf corner_normal(const kyvTrimesh& mesh, int t, int c)
{
    // Without normal_idx the normals run parallel to the vertices, so the triangle's own vertex
    // index serves as the normal index.
    const int index = mesh.normal_idx ? mesh.normal_idx[3 * t + c] : mesh.triangles[3 * t + c];
    if (index < 0 || index >= normal_count(mesh))
        return kyvVectorf();
    return mesh.vnormals[index];
}

// Takes the stored normal when there is one, otherwise computes it as (v2 - v0) x (v1 - v0). For
// corners (0,0,0), (1,0,0), (0,1,0) that points along -z. The sign cancels out in point_move and
// compute_uv, but shows where make_uniform_point_sampling uses this normal as a sample's normal.
static kyvVectorf unit_triangle_normal(const kyvTrimesh& mesh, int t)
{
    if (mesh.triangle_normals)
        return mesh.triangle_normals[t];
    const int* tri = mesh.triangles + 3 * t;
    const kyvVectorf& v0 = mesh.vertices[tri[0]];
    kyvVectorf n = (mesh.vertices[tri[2]] - v0).cross(mesh.vertices[tri[1]] - v0);
    n.normalize();
    return n;
}

// Shared entry check of the samplers that take a count. They divide an area by count and index
// triangles without further tests, so both conditions must hold before they go on.
static bool can_sample(const kyvTrimesh& mesh, int count)
{
    if (mesh.number_of_triangles <= 0 || !mesh.triangles || !mesh.vertices)
    {
        kyv_warning("Cannot sample a mesh without triangles\n");
        return false;
    }
    if (count < 1)
    {
        kyv_warning("Cannot make %d sample points\n", count);
        return false;
    }
    return true;
}

// Builds running sums of the triangle areas, then looks up evenly spaced targets with a random
// offset in those sums, so a triangle is hit in proportion to its area. With areas 1 and 3 and
// count 4, the sums are 1 and 4 and the step is 1: the first target falls in triangle 0, the other
// three in triangle 1. samples must have room for count entries. Returns the total area, or 0 when
// nothing was sampled.
float kyvTrimesh::point_sample_mesh(point_sample* samples, int count) const
{
    if (!can_sample(*this, count))
        return 0;
    kyv_note("Point sample mesh with %d points\n", count);
    std::vector<float> running(static_cast<size_t>(number_of_triangles));
    float area = 0;
    for (int t = 0; t < number_of_triangles; ++t)
    {
        area += triangle_area(t);
        running[t] = area;
    }
    kyv_note("Mesh surface area = %f\n", area);
    const double step = static_cast<double>(area) / count;
    for (int k = 0; k < count; ++k)
    {
        // One target in each stratum of the area, so every triangle gets its share.
        const double target = (k + draw_random()) * step;
        // Finds the first triangle whose running sum reaches the target. A triangle of zero area
        // repeats the sum before it, and the first of equal sums wins, so it is passed over unless
        // it is triangle 0 and the target is 0.
        int t = static_cast<int>(std::lower_bound(running.begin(), running.end(), target,
                                                  [](float sum, double x) { return sum < x; }) -
                                 running.begin());
        // The target is a double and the sums are floats, so rounding could put the last target
        // just above the final sum; the search would then return the end, one past the last
        // triangle.
        t = std::min(t, number_of_triangles - 1);
        // Two weights folded into the triangle: taken as drawn, half the samples would land
        // in the mirrored half of the parallelogram, outside the triangle.
        float r1 = static_cast<float>(draw_random()), r2 = static_cast<float>(draw_random());
        // Weights 0.8 and 0.7 add up to 1.5 and become 0.2 and 0.3, the point mirrored through the
        // middle of the edge between corners 1 and 2.
        if (r1 + r2 > 1)
        {
            r1 = 1 - r1;
            r2 = 1 - r2;
        }
        const int* tri = triangles + 3 * t;
        const kyvVectorf& v0 = vertices[tri[0]];
        samples[k].position = v0 + (vertices[tri[1]] - v0) * r1 + (vertices[tri[2]] - v0) * r2;
        samples[k].triangle = t;
    }
    return area;
}

// Runs the three passes in an order that matters: random samples first, then repulsion to spread
// them, and last the removal of those still too close. Removed samples stay in the array with
// triangle -1, so the caller has to skip them.
float kyvTrimesh::point_sample_mesh_uniform(point_sample* samples, int count)
{
    if (!can_sample(*this, count))
        return 0;
    const float area = point_sample_mesh(samples, count);
    // Twice the side of the square each sample would own: area 100 with 25 samples gives 4 per
    // sample and a radius of 4. Samples closer than 0.3 of that, here 1.2, count as duplicates
    // afterwards.
    const float radius = 2 * std::sqrt(area / count);
    kyv_note("Repulsion = %f\n", radius);
    point_regularize(samples, count, radius);
    remove_duplicate_points(samples, count, 0.3f * radius);
    return area;
}

// Spreads the samples by up to ten rounds of pushing close ones apart, updating position and
// triangle in place. It needs the neighbour array to walk over edges and the triangle normals to
// keep the pushes in the surface, and leaves the samples alone if either cannot be had.
void kyvTrimesh::point_regularize(point_sample* samples, int count, float radius)
{
    build_neighbor_array();
    compute_triangle_normals();
    if (!neighbors || !triangle_normals)
        return;
    std::vector<kyvVectorf> forces(static_cast<size_t>(std::max(count, 0)));
    // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
    if (!(radius > 0))
        return;
    float a = radius;
    for (int round = 0; round < 10; ++round)
    {
        // All forces of a round are computed before any sample moves, so the result does not
        // depend on which sample is moved first.
        const float smallest = point_compute_repulsive_forces(samples, count, forces.data(), a);
        kyv_note("eps = %f\n", smallest);
        for (int k = 0; k < count; ++k)
        {
            const int t = samples[k].triangle;
            if (t < 0 || t >= number_of_triangles)
                continue;
            const kyvVectorf& n = triangle_normals[t];
            // Takes away the part of the force along the normal. What remains lies in the plane of
            // the sample's triangle, which point_move relies on when it adds the step to the
            // position.
            const kyvVectorf f = forces[k] - n * n.dot(forces[k]);
            // A sample with nothing near it stays where it is.
            if (f.x == 0 && f.y == 0 && f.z == 0)
                continue;
            point_move(samples[k].position, samples[k].triangle, f, f.length2(), 0);
        }
        // The reach shrinks by a tenth per round to let the samples settle: from a radius of 4 it
        // goes to 3.6, 3.24 and so on, about 1.55 in the tenth round.
        a *= 0.9f;
        // Stops once no measured pair is closer than the full starting radius, not the shrunken
        // one. The distance was taken before this round's moves.
        if (!(smallest < radius))
            break;
    }
}

// Puts all samples in a tree, then lets the neighbours found for each one push it away, writing
// one force per sample. Returns the smallest distance seen, or 1e8 if no pair was measured. The
// tree must be filled and balanced before the first query.
float kyvTrimesh::point_compute_repulsive_forces(point_sample* samples, int count,
                                                 kyvVectorf* forces, float radius) const
{
    PointTree tree;
    tree.reserve(count);
    for (int k = 0; k < count; ++k)
    {
        const kyvVectorf& p = samples[k].position;
        if (p.has_nan())
            kyv_warning("ps[%d] = <%f,%f,%f>\n", k, p.x, p.y, p.z);
        tree.store(p, samples[k].triangle, k);
    }
    kyv_note("Bounding box: <%f,%f,%f> x <%f,%f,%f>\n", tree.box_min().x, tree.box_min().y,
             tree.box_min().z, tree.box_max().x, tree.box_max().y, tree.box_max().z);
    tree.balance();

    float smallest = 1e8f;
    std::vector<PointTree::Found> found;
    for (int k = 0; k < count; ++k)
    {
        const kyvVectorf& pk = samples[k].position;
        kyvVectorf force;
        const int n = tree.locate(pk, kNeighbourQuery, found);
        if (k % 200 == 0)
        {
            kyv_vnote(".");
            std::fflush(stdout);
        }
        for (int i = 0; i < n; ++i)
        {
            const PointTree::Element& e = *found[i].element;
            // The sample is itself in the tree, so the query can return it; it must not count as
            // its own neighbour.
            if (e.index == k)
                continue;
            const kyvVectorf dir = pk - e.position;
            const float d = dir.length();
            if (std::isnan(d))
            {
                // Reported, and left out of the forces; the other samples go on.
                kyv_error("dist = %f, dir = <%f,%f,%f>\n", d, dir.x, dir.y, dir.z);
                continue;
            }
            // The push has length (radius - d) / 4, falling to nothing at the radius: with radius
            // 4 and d = 2 the factor is 0.25 and the push 0.5 long. Two samples at the same spot
            // have no direction between them, and d > 0 also keeps the division defined.
            if (d > 0 && d < radius)
                force += dir * ((radius - d) * 0.25f / d);
            // Coinciding samples exert no push on each other, so they are left out of the minimum;
            // otherwise it would read as zero however well the others are spread.
            if (d > 1e-5f && d < smallest)
                smallest = d;
        }
        forces[k] = force;
    }
    kyv_vnote("\n\n");
    return smallest;
}

// Cuts the line of each edge of t with the plane through point. params[k] runs from 0 at corner k
// to 1 at the next corner, so a value outside that range means the hit lies beyond the edge. An
// edge parallel to the plane divides by zero and gives an infinity or NaN, so callers have to
// range-check params before using hits.
void kyvTrimesh::triangle_plane_intersect(const kyvVectorf& normal, const kyvVectorf& point, int t,
                                          kyvVectorf* hits, float* params) const
{
    const int* tri = triangles + 3 * t;
    for (int k = 0; k < 3; ++k)
    {
        const kyvVectorf& a = vertices[tri[k]];
        const kyvVectorf edge = vertices[tri[(k + 1) % 3]] - a;
        params[k] = normal.dot(point - a) / normal.dot(edge);
        hits[k] = a + edge * params[k];
    }
}

// Moves p by step within triangle t, and where the step reaches past an edge, stops at the edge
// and calls itself for the remaining length in the neighbour. p and t are both updated.
// squared_length must be the squared length of step, since it alone decides whether the edge is
// reached.
void kyvTrimesh::point_move(kyvVectorf& p, int& t, const kyvVectorf& step, float squared_length,
                            int depth) const
{
    if (t < 0 || t >= number_of_triangles)
        return;
    if (step.has_nan())
    {
        kyv_error("dir = <%f,%f,%f>\n", step.x, step.y, step.z);
        return;
    }
    const int* tri = triangles + 3 * t;
    // Normal of the plane that holds both the step and the triangle's normal. Where this plane,
    // placed through p, cuts an edge is where the straight path would meet it.
    const kyvVectorf cut = step.cross(unit_triangle_normal(*this, t));

    // The edge the step leaves the triangle through: the nearest crossing ahead of p. An edge
    // the point already sits on counts only when the step goes out through it; otherwise a
    // point just carried onto the edge of the next triangle would be sent straight back.
    float best = 1e8f;
    int exit_edge = -1;
    kyvVectorf hit;
    for (int i = 0; i < 3; ++i)
    {
        const kyvVectorf& a = vertices[tri[i]];
        const kyvVectorf edge = vertices[tri[(i + 1) % 3]] - a;
        const float lambda = cut.dot(p - a) / cut.dot(edge);
        // The small margin keeps hits at a corner from slipping between two edges. The negated
        // test also drops the NaN or infinity that comes from an edge parallel to the path.
        if (!(lambda >= -1e-5f && lambda <= 1.00001f))
            continue;
        const kyvVectorf h = a + edge * lambda;
        const float w = (h - p).length2();
        bool take = w < best && step.dot(h - p) > 0;
        if (w < 1e-5f)
        {
            const kyvVectorf toThird = vertices[tri[(i + 2) % 3]] - a;
            // The third corner's offset with its part along the edge removed, so it points
            // straight into the triangle. For edge (1,0,0) and offset (0.3,2,0) it is (0,2,0); a
            // step of (0,-1,0) gives a dot product of -2 and so leaves through this edge.
            const kyvVectorf inward = toThird - edge * (edge.dot(toThird) / edge.dot(edge));
            take = step.dot(inward) < 0;
        }
        if (take)
        {
            best = w;
            exit_edge = i;
            hit = h;
        }
    }
    if (exit_edge < 0)
        kyv_warning("point sits on edge already\n");
    else if (squared_length > best)
    {
        if (hit.has_nan())
        {
            kyv_warning("hit = <%f,%f,%f>\n", hit.x, hit.y, hit.z);
            return;
        }
        p = hit;
        const int code = neighbors ? neighbors[3 * t + exit_edge] : -1;
        // At a border, or when the walk has gone deep enough, the point stays on the edge with the
        // triangle it had and the rest of the step is dropped.
        if (depth > kMaxWalkDepth || code < 0)
            return;
        // A neighbour code is 4 * triangle + edge: 22 means edge 2 of triangle 5.
        t = code >> 2;
        const int crossed = code & 3;
        kyvVectorf hits[3];
        float params[3];
        // Reuses the plane of the old triangle, so the path goes on in the same heading over the
        // fold. The length still to go is a difference of lengths, not of squares: a step of 5
        // that met the edge after 3 has 2 left.
        triangle_plane_intersect(cut, p, t, hits, params);
        // What is left of the step's length goes on in the next triangle.
        const float left = std::sqrt(squared_length) - std::sqrt(best);
        kyvVectorf next;
        bool found = false;
        for (int k = 0; k < 3; ++k)
        {
            // The edge just crossed contains p itself and would give no way onward, so only the
            // other two edges can set the direction.
            if (k == crossed || !(params[k] >= -1e-4f && params[k] <= 1.0001f))
                continue;
            kyvVectorf dir = hits[k] - p;
            dir.normalize();
            if (dir.has_nan())
            {
                const int* nt = triangles + 3 * t;
                const kyvVectorf &a = vertices[nt[0]], &b = vertices[nt[1]], &c = vertices[nt[2]];
                kyv_warning("nd: pos = <%f,%f,%f>\n", p.x, p.y, p.z);
                kyv_warning("triangle = <%f,%f,%f> , <%f,%f,%f> , <%f,%f,%f>\n", a.x, a.y, a.z, b.x,
                            b.y, b.z, c.x, c.y, c.z);
                // p already lies on the shared edge and t already names the next triangle, so
                // position and triangle still agree when the walk is given up here.
                return;
            }
            next = dir * left;
            found = true;
        }
        if (!found)
        {
            kyv_warning("No hit of other edge???\n");
            return;
        }
        // next was scaled to length left, so left * left is its squared length, as the callee
        // requires.
        point_move(p, t, next, left * left, depth + 1);
        return;
    }
    // Reached when the exit edge lies beyond the end of the step, and also after the warning for
    // no exit edge; t does not change.
    p += step;
}

// Marks samples closer than eps to a kept one by setting their triangle to -1; the array is not
// compacted.
void kyvTrimesh::remove_duplicate_points(point_sample* samples, int count, float eps) const
{
    PointTree tree;
    tree.reserve(count);
    for (int k = 0; k < count; ++k)
        tree.store(samples[k].position, samples[k].triangle, k);
    tree.balance();
    const float eps2 = eps * eps;
    std::vector<PointTree::Found> found;
    for (int k = 0; k < count; ++k)
    {
        // A removed sample must not remove others. With samples 0, 1 and 2 at 0, 1 and 2 along a
        // line and eps 1.5, sample 0 removes 1, which is then skipped, and 2 survives because it
        // is 2 away from 0.
        if (samples[k].triangle == -1)
            continue;
        const int n = tree.locate(samples[k].position, kNeighbourQuery, found);
        for (int i = 0; i < n; ++i)
            if (found[i].element->index != k && found[i].distance2 < eps2)
                samples[found[i].element->index].triangle = -1;
    }
}

// Solves p = v0 + u * d1 + v * d2 in two of the three coordinates and returns 1 if p lies in the
// triangle, within a small tolerance. u and v are also set for a point outside, but left untouched
// when t is out of range.
int kyvTrimesh::compute_uv(const kyvVectorf& p, int t, float& u, float& v) const
{
    if (t < 0 || t >= number_of_triangles)
        return 0;
    const int* tri = triangles + 3 * t;
    const kyvVectorf n = unit_triangle_normal(*this, t);
    // Project onto the two axes the triangle is least tilted against.
    int a = 0, b = 1;
    if (std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z))
        a = 1, b = 2;
    else if (std::fabs(n.y) > std::fabs(n.z))
        a = 0, b = 2;
    const kyvVectorf& v0 = vertices[tri[0]];
    const kyvVectorf d1 = vertices[tri[1]] - v0, d2 = vertices[tri[2]] - v0, q = p - v0;
    // Both branches solve the same two equations; the test picks the one that does not divide by
    // d1[a] = 0. With d1 = (2,0), d2 = (0,4) and q = (1,1), v = 2 / 8 = 0.25 and u = 1 / 2 = 0.5.
    if (d1[a] != 0)
    {
        v = (d1[a] * q[b] - d1[b] * q[a]) / (d2[b] * d1[a] - d2[a] * d1[b]);
        u = (q[a] - v * d2[a]) / d1[a];
    }
    else
    {
        v = q[a] / d2[a];
        u = (q[b] - v * d2[b]) / d1[b];
    }
    // Samples that stopped on an edge may come out slightly negative through rounding; these are
    // put back on the edge instead of being reported as outside.
    if (u > -0.001f && u < 0)
        u = 0;
    if (v > -0.001f && v < 0)
        v = 0;
    return u >= 0 && v >= 0 && u + v <= 1.001f ? 1 : 0;
}

void kyvTrimesh::point_surface_distance(const kyvVectorf&, int, const kyvVectorf&, int) const {}

// Places a fixed pattern of points in each triangle, their number set by how many discs of the
// given radius its area holds. No random numbers are involved, so the same mesh gives the same
// points. The arrays in out belong to the caller afterwards.
void kyvTrimesh::make_point_sampling(float radius, int count, kyvPoints& out) const
{
    // Cleared first so that every early return hands back an empty set. Whatever out pointed to
    // before is not freed.
    out.number_of_points = 0;
    out.positions = out.positions2 = out.normals = nullptr;
    out.areas = nullptr;
    if (number_of_triangles <= 0 || !triangles || !vertices)
    {
        kyv_warning("Cannot sample a mesh without triangles\n");
        return;
    }
    // Each triangle that is not degenerate gets at least one point, even where its share is below
    // one, hence the extra room per triangle. The sum is made in 64 bits so it cannot overflow
    // before it is capped.
    const long long wanted = static_cast<long long>(std::max(count, 0)) + number_of_triangles;
    const int room = static_cast<int>(std::min<long long>(wanted, INT_MAX / 12));
    KyvPointsArrays arrays;
    arrays.positions = kyv_array<kyvVectorf>(static_cast<size_t>(room));
    arrays.areas = kyv_array<float>(static_cast<size_t>(room));
    if (vnormals)
        arrays.normals = kyv_array<kyvVectorf>(static_cast<size_t>(room));
    if (!arrays.positions || !arrays.areas || (vnormals && !arrays.normals))
    {
        kyv_error("Out of memory making %d sample points\n", room);
        return;
    }
    const double disc = static_cast<double>(radius) * radius * kPi;
    int made = 0;
    for (int t = 0; t < number_of_triangles && made < room; ++t)
    {
        const float area = triangle_area(t);
        // Skips triangles with next to no area, and those whose area is NaN, since the comparison
        // is then false.
        if (!(area >= 1e-10f))
            continue;
        // Points of this triangle: one per disc of the radius, at least one, never more than
        // the room left (a radius of 0 or NaN asks for no more than one).
        const double share = area / disc;
        int points = 1;
        // The share is compared with the room before the cast, as converting a double too large
        // for int is undefined. A share of 3.7 gives 3 points.
        if (share >= 1)
            points = share < room - made ? static_cast<int>(share) : room - made;
        const int* tri = triangles + 3 * t;
        const kyvVectorf& v0 = vertices[tri[0]];
        const kyvVectorf e1 = vertices[tri[1]] - v0, e2 = vertices[tri[2]] - v0;
        const float each = area / points;
        for (int l = 1; l <= points && made < room; ++l)
        {
            // The square root evens out the density, as the triangle narrows towards corner 1.
            // With 3 points, l = 1 gives s = 1 - sqrt(1/4) = 0.5 and w = 0.5 * 0.5 = 0.25. Since
            // the radical inverse is below 1, s + w stays below 1.
            const double s = 1 - std::sqrt(static_cast<double>(l) / (points + 1));
            const double w = (1 - s) * radical_inverse(static_cast<unsigned>(l));
            const float sf = static_cast<float>(s), wf = static_cast<float>(w);
            arrays.positions[made] = v0 + e1 * sf + e2 * wf;
            if (arrays.normals)
                arrays.normals[made] = corner_normal(*this, t, 0) * (1 - sf - wf) +
                                       corner_normal(*this, t, 1) * sf +
                                       corner_normal(*this, t, 2) * wf;
            arrays.areas[made] = each;
            ++made;
        }
    }
    out.number_of_points = made;
    // Ownership passes to out here. positions2 gets the same pointer, not a copy, and normals
    // stays null for a mesh without vertex normals.
    out.positions = out.positions2 = arrays.positions.release();
    out.normals = arrays.normals.release();
    out.areas = arrays.areas.release();
}

// Picks the radius at which count discs together cover the mesh area: area 100 and count 25 give
// sqrt(4 / pi), about 1.13. The set can differ in size from count, because shares are rounded down
// and small triangles are raised to one point.
void kyvTrimesh::make_point_sampling(int count, const char* path)
{
    if (!can_sample(*this, count))
        return;
    const float radius = static_cast<float>(std::sqrt(mesh_area() / count * kInversePi));
    kyvPoints points;
    make_point_sampling(radius, count, points);
    kyv_info("Saving point cloud with %d points %s\n", count, points.normals ? "and normals" : "");
    write_kyv_points(points, path);
    release_points(points);
}

// Makes the evenly spread samples, drops those marked as removed, gives each survivor a normal and
// an equal part of the area, and writes the set to test.kyvP in the working directory.
void kyvTrimesh::make_uniform_point_sampling(int count)
{
    if (!can_sample(*this, count))
        return;
    std::vector<point_sample> samples(static_cast<size_t>(count));
    const float area = point_sample_mesh_uniform(samples.data(), count);
    int removed = 0;
    for (int k = 0; k < count; ++k)
    {
        const kyvVectorf& p = samples[k].position;
        if (p.has_nan())
            kyv_warning("[%d] -> %f,%f,%f\n", k, p.x, p.y, p.z);
        if (samples[k].triangle < 0)
            ++removed;
    }
    const int kept = count - removed;
    kyv_note("%d points has been removed from the mesh (leaving %d)\n", removed, kept);
    // Nothing is left to write, and area / kept below would divide by zero.
    if (kept <= 0)
        return;

    KyvPointsArrays arrays;
    arrays.positions = kyv_array<kyvVectorf>(static_cast<size_t>(kept));
    arrays.normals = kyv_array<kyvVectorf>(static_cast<size_t>(kept));
    arrays.areas = kyv_array<float>(static_cast<size_t>(kept));
    if (!arrays.positions || !arrays.normals || !arrays.areas)
    {
        kyv_error("Out of memory making %d sample points\n", kept);
        return;
    }
    int i = 0;
    for (int k = 0; k < count; ++k)
    {
        const point_sample& s = samples[k];
        // The same test as in the counting loop, so exactly kept entries are written and i stays
        // within the arrays.
        if (s.triangle < 0)
            continue;
        arrays.positions[i] = s.position;
        // The flat normal is the default; it gives way to the blend of the corner normals only
        // when compute_uv places the sample inside its triangle.
        kyvVectorf normal = unit_triangle_normal(*this, s.triangle);
        if (vnormals)
        {
            float u = 0, v = 0;
            if (compute_uv(s.position, s.triangle, u, v))
                normal = corner_normal(*this, s.triangle, 0) * (1 - u - v) +
                         corner_normal(*this, s.triangle, 1) * u +
                         corner_normal(*this, s.triangle, 2) * v;
            else
                kyv_warning("point %d is outside the triangle (%f,%f)? (using triangle_normal)\n",
                            k, u, v);
        }
        arrays.normals[i] = normal;
        // Divided by the samples kept, not those asked for, so the areas still add up to the whole
        // mesh.
        arrays.areas[i] = area / kept;
        ++i;
    }
    kyvPoints points;
    points.number_of_points = kept;
    points.positions = points.positions2 = arrays.positions.release();
    points.normals = arrays.normals.release();
    points.areas = arrays.areas.release();
    write_kyv_points(points, "test.kyvP");
    release_points(points);
}
