// Adaptive tessellation for displacement: edges too long on screen, or whose two ends the
// shader moves very differently, are split, pass after pass, and every vertex is displaced.
#include "meshlib/LoopRules.h"
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshTopology.h"
#include "meshlib/ShaderCall.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "platform/kyvrender/kyvScene.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>

using namespace kyvgeo;

namespace
{
// Half a degree in radians: sin((a0 + a1) x this) is the sine of half the view angle.
constexpr double kHalfDegree = 0.00872664600997139;
// Compared with the caller's angle at the end of tessellate: smaller angles limit the final vertex
// normals, the rest get plain area weighting.
constexpr float kNoAngleLimit = 3.1415925635897f;
// Bits of a triangle's split word while its edges are decided.
constexpr unsigned kSplitBits = 7;
// Bit e + 3 marks an edge whose new vertex adaptive_edge_split places by search; without it the
// edge is split at its middle or by the Loop rule. These bits live only until the triangle is
// emitted, when its word is rewritten and the same bits hold the first sub-triangle.
constexpr int kSearchShift = 3;
// After emission the word keeps the split bits and, from here up, its first sub-triangle.
constexpr int kFirstShift = 3;

struct ScreenMeasure
{
    // While this is false tessellate2 marks no edge, so the other fields are not read.
    bool usable = false;
    double pixel2 = 0; // the squared angle of one pixel
    double high2 = 0;  // squared thresholds in pixels
    double low2 = 0;
};

// Gives the size of one pixel as seen from the eye, and the split thresholds squared, so that
// edges can be compared without square roots. With angles of 30 and 30 degrees and a width of
// 1000, sin(60 x kHalfDegree) = 0.5 and a pixel spans 0.5 x 2 / 1000 = 0.001.
ScreenMeasure measure_screen(const kyvRay* ray)
{
    ScreenMeasure m;
    const kyvImageInfo* image =
        ray && ray->scene ? static_cast<const kyvImageInfo*>(kyv_info(ray->scene, KYV_INFO_IMAGE))
                          : nullptr;
    const kyvCamera* camera = ray && ray->scene ? kyv_camera_get(*ray->scene) : nullptr;
    if (image && camera && image->width > 0 && image->height > 0)
    {
        const double across =
            std::sin((camera->angles[0] + camera->angles[1]) * kHalfDegree) * 2 / image->width;
        const double up =
            std::sin((camera->angles[2] + camera->angles[3]) * kHalfDegree) * 2 / image->height;
        // The larger of the two pixel sizes is used for both directions, which makes edges count
        // as shorter and splits fewer of them.
        const double pixel = std::max(across, up);
        // A zero pixel would be divided by in the edge test, so it counts as no measure at all.
        if (pixel > 0 && std::isfinite(pixel))
        {
            m.usable = true;
            m.pixel2 = pixel * pixel;
            m.high2 = double(image->high_threshold) * image->high_threshold;
            m.low2 = double(image->low_threshold) * image->low_threshold;
            return m;
        }
    }
    kyv_warning("No image size or camera to measure edges on screen; nothing is split\n");
    return m;
}

// Whether the edge belongs to the lower neighbour that shares it, which then makes its vertex.
bool owned_by_lower(const kyvTrimesh& m, int t, int e, int code)
{
    // A neighbour code is 4 x triangle + edge, and a negative one means no neighbour. The lower
    // triangle must also name this edge in return; if it does not, this triangle treats the edge
    // as its own and makes a separate vertex.
    return code >= 0 && (code >> 2) < t && m.neighbors[3 * (code >> 2) + (code & 3)] == 4 * t + e;
}

// Which of a triangle's sub-triangles has edge e's first vertex first and its new vertex second.
int sub_triangle_of_edge(unsigned splits, int e)
{
    switch (splits)
    {
    case 1:
    case 2:
    case 4:
        return 0;
    case 7:
        return e;
    default:
    {
        // Two splits: edges q and q + 1, edge q + 2 whole.
        const int whole = (splits & 1) == 0 ? 0 : ((splits & 2) == 0 ? 1 : 2);
        const int q = next_corner(whole);
        return e == q ? 0 : 1;
    }
    }
}

bool has_vertex_uvs(const kyvTrimesh& m)
{
    // Coordinates count as per vertex when there is no index array or when it is the triangle
    // array itself, since both are then looked up by vertex number.
    return m.uv_tex && m.uv_dim > 0 && (!m.uv_idx || m.uv_idx == m.triangles);
}

void vertex_uv(const kyvTrimesh& m, const float* uv, int v, float& u, float& w)
{
    // Without per-vertex coordinates both values stay 0, and one-dimensional coordinates leave w
    // at 0.
    u = w = 0;
    if (!has_vertex_uvs(m))
        return;
    u = uv[static_cast<size_t>(v) * m.uv_dim];
    if (m.uv_dim > 1)
        w = uv[static_cast<size_t>(v) * m.uv_dim + 1];
}

// The shader needs one normal per vertex: indexed normals are read through each vertex's
// first corner.
void make_normals_per_vertex(kyvTrimesh& m)
{
    if (!m.vnormals || !m.normal_idx)
        return;
    // Zeroed, so a vertex that no corner gives a valid normal keeps a zero vector.
    KyvBuffer<kyvVectorf> per_vertex =
        kyv_zeroed_array<kyvVectorf>(static_cast<size_t>(m.number_of_vertices));
    // On failure the indexed normals stay as they were, and vertex_normal then returns a default
    // vector instead of reading them by vertex number.
    if (!per_vertex)
    {
        kyv_error("Out of memory making vertex normals\n");
        return;
    }
    std::vector<char> seen(static_cast<size_t>(m.number_of_vertices), 0);
    for (int c = 0; c < 3 * m.number_of_triangles; ++c)
    {
        const int v = m.triangles[c], n = m.normal_idx[c];
        // A corner with an index out of range is passed over without marking the vertex, so a
        // later corner can still supply its normal.
        if (seen[v] || n < 0 || n >= m.number_of_normals)
            continue;
        seen[v] = 1;
        per_vertex[v] = m.vnormals[n];
    }
    kyv_free(m.vnormals);
    m.vnormals = per_vertex.release();
    // Dropping the index is what tells vertex_normal that the array can now be read by vertex
    // number.
    release(m.normal_idx);
    m.number_of_normals = m.number_of_vertices;
}

void recompute_normals_for_shader(kyvTrimesh& m)
{
    // The old normals go first, then fresh ones are made from the current triangles and unpacked
    // to one per vertex, the only form vertex_normal reads.
    m.remove_normals();
    m.compute_vertex_normals_area_weighted();
    make_normals_per_vertex(m);
}

kyvVectorf vertex_normal(const kyvTrimesh& m, int v)
{
    return m.vnormals && !m.normal_idx ? m.vnormals[v] : kyvVectorf();
}

// A point of the exact surface, taken into the mesh by the matrix.
kyvVectorf surface_point(const kyvUV_geometry& geometry, const kyvMatrix& matrix, float u, float v)
{
    const kyvVector p = matrix.transform_pos(geometry.evaluate(u, v));
    return kyvVectorf(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// Frees the mesh's old array and hands it the buffer's memory, so pointers into the old array are
// dead afterwards.
template <typename T> void take(T*& array, KyvBuffer<T>& buffer)
{
    kyv_free(array);
    array = buffer.release();
}
} // namespace

// Fills displaced for the vertices from first up to, but not including, end, clamped to the mesh.
// The base positions in vertices stay untouched, since later passes measure and split the
// undisplaced surface. Without a displaced array, as after a failed allocation, it does nothing.
void kyvTrimesh::displace_vertices(kyvRay* ray, kyvShader* shader, int first, int end)
{
    if (!displaced)
        return;
    kyvRay local;
    kyvRay& r = ray ? *ray : local;
    for (int v = std::max(first, 0); v < end && v < number_of_vertices; ++v)
    {
        float u, w;
        vertex_uv(*this, uv_tex, v, u, w);
        displaced[v] = shade_surface_point(r, shader, u, w, vertices[v], vertex_normal(*this, v));
    }
}

// Runs the passes on the undisplaced mesh while displaced holds the shader's result beside it, and
// swaps the displaced positions in only at the end. The shader path needs per-vertex normals
// before the first displacement, because each shading call is given its vertex's normal.
void kyvTrimesh::tessellate(float, float, kyvVectorf eye, bool loop, int passes, float angle,
                            kyvUV_geometry* geometry, kyvShader* shader, kyvRay* ray,
                            kyvMatrix& matrix)
{
    kyv_note("Tessellating triangle mesh\n");
    remove_unconnected_vertices();
    // New vertices get coordinates per vertex; indexed ones could not follow them.
    if (uv_idx && uv_idx != triangles && uv_tex && uv_dim > 0)
        explode_vertices();
    if (shader)
    {
        if (!vnormals)
            compute_vertex_normals_area_weighted();
        make_normals_per_vertex(*this);
        release(displaced);
        displaced = kyv_array<kyvVectorf>(static_cast<size_t>(number_of_vertices)).release();
        if (!displaced)
        {
            kyv_error("Out of memory displacing vertices\n");
            return;
        }
        // The first pass compares displacements, so every vertex is displaced before it.
        displace_vertices(ray, shader, 0, number_of_vertices);
    }
    // A pass that returns 0 split nothing or could not go on, so the loop ends early. The first
    // two passes let the edge search take up to four steps, later ones two.
    for (int pass = 0; pass < passes; ++pass)
        if (tessellate2(0, 0, eye, pass < 2 ? 4 : 2, loop, geometry, shader, ray, matrix, pass) ==
            0)
            break;
    // The displaced positions become the mesh. Triangle normals of the old shape are dropped, and
    // neighbours are built again just for fix_edges.
    if (shader && displaced)
    {
        kyv_free(vertices);
        vertices = displaced;
        // Ownership has moved to vertices; leaving the pointer set would make two members own one
        // array.
        displaced = nullptr;
        release(triangle_normals);
        build_neighbor_array();
        fix_edges();
        release(neighbors);
    }
    // The normals kept so far served the shader and describe the undisplaced surface, so the final
    // ones are made from the finished positions.
    remove_normals();
    if (angle < kNoAngleLimit)
        compute_vertex_normals_aw(angle);
    else
        compute_vertex_normals_area_weighted();
    kyv_info("Created mesh with %d triangles\n", number_of_triangles);
}

// One pass: marks the edges to split, builds the new arrays beside the old ones, then swaps them
// in. Returns the number of triangles added, or 0 when nothing was split, neighbours could not be
// built, or the result would be too large or not fit in memory.
int kyvTrimesh::tessellate2(float, float, kyvVectorf eye, int depth, bool loop,
                            kyvUV_geometry* geometry, kyvShader* shader, kyvRay* ray,
                            kyvMatrix& matrix, int pass)
{
    const ScreenMeasure screen = measure_screen(ray);
    build_neighbor_array();
    if (!neighbors)
        return 0;
    const int nv = number_of_vertices, nt = number_of_triangles;
    const bool displacing = shader && displaced;

    // Decide every edge once, in the triangle that owns it; the owner's neighbour copies it.
    std::vector<unsigned> words(static_cast<size_t>(nt), 0);
    // marks counts a shared edge in both its triangles, new_vertices only in its owner. Each mark
    // adds one triangle, as one, two or three splits give two, three or four pieces. Two triangles
    // sharing a single split edge have marks = 2 and new_vertices = 1, and become four triangles.
    long long marks = 0, new_vertices = 0;
    for (int t = 0; t < nt && screen.usable; ++t)
    {
        const int* tri = triangles + 3 * t;
        for (int e = 0; e < 3; ++e)
        {
            const int code = neighbors[3 * t + e];
            // The owner has a lower number, so its bits are already final here. Only the split bit
            // is copied: the owner alone places the vertex, so the search bit is of no use on this
            // side.
            if (owned_by_lower(*this, t, e, code))
            {
                words[t] |= ((words[code >> 2] >> (code & 3)) & 1u) << e;
                continue;
            }
            const int a = tri[e], b = tri[next_corner(e)];
            const kyvVectorf &pa = vertices[a], &pb = vertices[b];
            const double s = (pb - pa).length2();
            // The nearer end sets the distance, so an edge running away from the eye is judged by
            // its larger-looking part.
            const double d = std::min((eye - pa).length2(), (eye - pb).length2());
            // The squared edge length in pixels. Length 0.05 at distance 10 with a pixel of 0.001
            // gives 0.0025 / (100 x 0.000001) = 25, that is 5 pixels. Direction is ignored, so an
            // edge seen end-on counts at full length.
            const double r = s / (d * screen.pixel2);
            if (r > screen.high2)
                words[t] |= 1u << e;
            else if (r > screen.low2)
            {
                if (s < 1e-10)
                    kyv_warning("edge length = %f\n", std::sqrt(s));
                // Between the two thresholds an edge is split only for displacement; without a
                // shader it stays whole.
                if (displacing)
                {
                    const float da = (displaced[a] - pa).length();
                    const float db = (displaced[b] - pb).length();
                    // The difference is taken relative to the sum: moves of 0.1 and 0.2 give about
                    // 0.33 and split, 0.2 and 0.25 give about 0.11 and do not. The small term
                    // avoids 0 / 0 when neither end moves.
                    if (std::fabs(da - db) / (da + db + 1e-5f) > 0.2f)
                        words[t] |= (1u << e) | (1u << (e + kSearchShift));
                }
            }
            if (words[t] & (1u << e))
                ++new_vertices;
        }
        marks += std::popcount(words[t] & kSplitBits);
    }

    // Nothing is split, but normals and displaced positions are still brought in line with the
    // current vertices before the passes end.
    if (marks == 0)
    {
        release(neighbors);
        if (displacing)
        {
            recompute_normals_for_shader(*this);
            displace_vertices(ray, shader, 0, number_of_vertices);
        }
        return 0;
    }
    // Keeps the index arithmetic in range: at INT_MAX / 12 = 178956970 triangles, three indices
    // each still fit an int, and the sub-triangle number shifted by kFirstShift still fits the
    // 32-bit word.
    if (nt + marks > INT_MAX / 12 || nv + new_vertices > INT_MAX / 12)
    {
        kyv_error("Tessellated mesh would be too large\n");
        release(neighbors);
        return 0;
    }

    const size_t new_nt = static_cast<size_t>(nt + marks);
    const size_t new_nv = static_cast<size_t>(nv + new_vertices);
    const bool uvs = has_vertex_uvs(*this);
    KyvBuffer<int> new_triangles = kyv_array<int>(3 * new_nt);
    KyvBuffer<kyvVectorf> positions = kyv_array<kyvVectorf>(new_nv);
    KyvBuffer<float> new_uvs, extended_colours, extended_motion;
    KyvBuffer<unsigned short> materials;
    KyvBuffer<int> groups;
    // These buffers are all obtained before the mesh is changed, so a failure here leaves it as it
    // was apart from its neighbours.
    bool ok = new_triangles && positions;
    if (ok && uvs)
        ok = (new_uvs = kyv_array<float>(new_nv * uv_dim)) != nullptr;
    if (ok && triangle_mat)
        ok = (materials = kyv_array<unsigned short>(new_nt)) != nullptr;
    if (ok && triangle_smoothing_group)
        ok = (groups = kyv_array<int>(new_nt)) != nullptr;
    if (!ok)
    {
        kyv_error("Out of memory tessellating\n");
        release(neighbors);
        return 0;
    }
    std::copy(vertices, vertices + nv, positions.get());
    if (uvs)
    {
        // The mesh takes the grown coordinates at once: the Loop edge point reads them there.
        std::copy(uv_tex, uv_tex + static_cast<size_t>(nv) * uv_dim, new_uvs.get());
        take(uv_tex, new_uvs);
    }

    // Entry i belongs to vertex nv + i, because both lists grow in step with next_vertex.
    std::vector<int> end_a, end_b; // the edge ends of each new vertex
    end_a.reserve(static_cast<size_t>(new_vertices));
    end_b.reserve(static_cast<size_t>(new_vertices));
    int next_vertex = nv, emitted = 0;
    for (int t = 0; t < nt; ++t)
    {
        const int* tri = triangles + 3 * t;
        const unsigned word = words[t];
        const unsigned splits = word & kSplitBits;
        int n[3] = {-1, -1, -1};
        for (int e = 0; e < 3; ++e)
        {
            if (!(splits & (1u << e)))
                continue;
            const int code = neighbors[3 * t + e];
            const int a = tri[e], b = tri[next_corner(e)];
            // The owner has been emitted already and its word now holds its first sub-triangle. If
            // that is 5, its splits are 6 and the shared edge is its edge 2, sub is 5 + 1 = 6 and
            // the vertex is read from new_triangles[19], the second corner of sub-triangle 6.
            if (owned_by_lower(*this, t, e, code))
            {
                const unsigned other = words[code >> 2];
                const int sub = static_cast<int>(other >> kFirstShift) +
                                sub_triangle_of_edge(other & kSplitBits, code & 3);
                // Only emitted entries hold values. The fallback reuses the edge's first end,
                // which gives a flat triangle instead of a wild index.
                if (sub >= emitted)
                {
                    kyv_warning("Requesting sub triangle %d (max is %d)\n", sub, emitted);
                    n[e] = a;
                }
                else
                    n[e] = new_triangles[3 * static_cast<size_t>(sub) + 1];
                continue;
            }
            const int k = next_vertex++;
            end_a.push_back(a);
            end_b.push_back(b);
            n[e] = k;
            // The Loop rule comes before the search and the exact surface. A lower neighbour that
            // does not own the edge is passed as -1, so the edge is handled as having no
            // neighbour.
            if (loop)
                split_edge_loop(t, e, code >= 0 && (code >> 2) >= t ? code : -1, k, vertices,
                                positions.get(), uvs ? uv_tex : nullptr);
            else if (displacing && (word & (1u << (e + kSearchShift))))
                adaptive_edge_split(t, e, k, depth, words.data(), uvs ? uv_tex : nullptr,
                                    positions.get(), geometry, shader, ray, matrix, pass);
            else
            {
                float u = 0, v = 0;
                if (uvs)
                    for (int c = 0; c < uv_dim; ++c)
                        uv_tex[static_cast<size_t>(k) * uv_dim + c] =
                            (uv_tex[static_cast<size_t>(a) * uv_dim + c] +
                             uv_tex[static_cast<size_t>(b) * uv_dim + c]) *
                            0.5f;
                vertex_uv(*this, uv_tex, k, u, v);
                // With an exact surface the vertex lands on it rather than on the straight edge,
                // so splitting also follows its curve.
                if (geometry && uvs)
                    positions[k] = surface_point(*geometry, matrix, u, v);
                else
                    positions[k] = (vertices[a] + vertices[b]) * 0.5f;
            }
        }

        // The sub-triangles, in the order the neighbours look them up.
        const int first = emitted;
        // Appends one sub-triangle, which inherits its parent's material and smoothing group.
        auto emit = [&](int x, int y, int z)
        {
            int* out = new_triangles.get() + 3 * static_cast<size_t>(emitted);
            out[0] = x;
            out[1] = y;
            out[2] = z;
            if (materials)
                materials[emitted] = triangle_mat[t];
            if (groups)
                groups[emitted] = triangle_smoothing_group[t];
            ++emitted;
        };
        const int v[3] = {tri[0], tri[1], tri[2]};
        switch (std::popcount(splits))
        {
        case 0:
            emit(v[0], v[1], v[2]);
            break;
        // With edge 0 split this gives (v0, n0, v2) and (v1, v2, n0). Both keep the parent's
        // winding, and the first has the new vertex in second place, where sub_triangle_of_edge
        // expects it.
        case 1:
        {
            const int p = splits == 1 ? 0 : (splits == 2 ? 1 : 2);
            emit(v[p], n[p], v[previous_corner(p)]);
            emit(v[next_corner(p)], v[previous_corner(p)], n[p]);
            break;
        }
        // With edges 0 and 1 split, whole is 2 and the pieces are (v0, n0, v2), (v1, n1, n0) and
        // (v2, n0, n1). The first two carry the split edges for the lookup, so the third must stay
        // last.
        case 2:
        {
            const int whole = (splits & 1) == 0 ? 0 : ((splits & 2) == 0 ? 1 : 2);
            const int q = next_corner(whole), q1 = next_corner(q), q2 = whole;
            emit(v[q], n[q], v[q2]);
            emit(v[q1], n[q1], n[q]);
            emit(v[q2], n[q], n[q1]);
            break;
        }
        // All three edges are split: one piece per corner, in edge order, then the middle one,
        // which no neighbour looks up.
        default:
            emit(v[0], n[0], n[2]);
            emit(v[1], n[1], n[0]);
            emit(v[2], n[2], n[1]);
            emit(n[0], n[1], n[2]);
            break;
        }
        // Must follow the edge loop, since it overwrites the search bits. Triangles with higher
        // numbers read this form of the word.
        words[t] = splits | (static_cast<unsigned>(first) << kFirstShift);
    }

    // The old vertices move only now and only in the new array: the rule needs the old positions
    // and the old topology, which the mesh still holds.
    if (loop)
        move_loop_vertices(*this, vertices, positions.get(), RingWalkVoice::second);
    if (next_vertex != nv + new_vertices)
        kyv_warning("Created %d vertices (expected %lld)\n", next_vertex, nv + new_vertices);

    // Colours and motion vectors of a new vertex are the mean of its edge's ends.
    auto extend = [&](kyvVectorf*& array)
    {
        // An array the mesh does not have needs no growth and counts as success.
        if (!array)
            return true;
        KyvBuffer<kyvVectorf> grown = kyv_array<kyvVectorf>(new_nv);
        if (!grown)
            return false;
        std::copy(array, array + nv, grown.get());
        for (size_t i = 0; i < end_a.size(); ++i)
            grown[nv + i] = (array[end_a[i]] + array[end_b[i]]) * 0.5f;
        take(array, grown);
        return true;
    };
    if (!extend(vcolors) || !extend(mvec))
        kyv_error("Out of memory tessellating\n");

    take(vertices, positions);
    take(triangles, new_triangles);
    if (materials)
        take(triangle_mat, materials);
    if (groups)
        take(triangle_smoothing_group, groups);
    number_of_vertices = static_cast<int>(new_nv);
    number_of_triangles = static_cast<int>(new_nt);
    if (uvs && number_of_uvs)
        number_of_uvs = number_of_vertices * uv_dim / 2;
    // Normals, index triangles and neighbours name the old vertices and triangles.
    remove_normals();
    // Coordinates are per vertex after a split, so a separate index no longer applies.
    if (uv_idx != triangles)
        release(uv_idx);
    release(triangle_normals);
    release(neighbors);

    // The order matters: displaced has the old size and must be remade, and the shader reads
    // normals, which have to come from the new triangles first. If the allocation fails, displaced
    // is null and later passes split by screen size alone.
    if (displacing)
    {
        release(displaced);
        recompute_normals_for_shader(*this);
        displaced = kyv_array<kyvVectorf>(static_cast<size_t>(number_of_vertices)).release();
        if (!displaced)
            kyv_error("Out of memory displacing vertices\n");
        displace_vertices(ray, shader, 0, number_of_vertices);
    }
    return number_of_triangles - nt;
}

// Places new vertex k by bisection. Say a moves 0, b moves 1 and the change lies at w = 0.7: the
// tries are 0.5 (like b), 0.75 (like a), 0.625 (like b) and 0.6875. The vertex keeps the last
// place tried, so depth 4 leaves it at 0.6875. Depth must be at least 1, or positions[k] is not
// written. It reads vertices and displaced, which must still belong to the mesh before this pass.
void kyvTrimesh::adaptive_edge_split(int t, int e, int k, int depth, unsigned*, float* uv,
                                     kyvVectorf* positions, kyvUV_geometry* geometry,
                                     kyvShader* shader, kyvRay* ray, kyvMatrix& matrix, int)
{
    const int a = triangles[3 * t + e], b = triangles[3 * t + next_corner(e)];
    const kyvVectorf &pa = vertices[a], &pb = vertices[b];
    const float da = (displaced[a] - pa).length();
    const float db = (displaced[b] - pb).length();
    if ((pb - pa).length() < 1e-10f)
        kyv_warning("Edge length = %f\n", (pb - pa).length());
    kyvRay local;
    kyvRay& r = ray ? *ray : local;
    const kyvVectorf na = vertex_normal(*this, a), nb = vertex_normal(*this, b);
    // w weighs a; the search narrows (lower, upper) around the place where the displacement
    // stops being like one end and starts being like the other.
    float w = 0.5f, lower = 0, upper = 1;
    for (int i = 0; i < depth; ++i)
    {
        float u = 0, v = 0;
        // Coordinates are written to the vertex's own slot at each try, so they match the position
        // when the search stops at any step.
        if (uv)
        {
            for (int c = 0; c < uv_dim; ++c)
                uv[static_cast<size_t>(k) * uv_dim + c] =
                    w * uv[static_cast<size_t>(a) * uv_dim + c] +
                    (1 - w) * uv[static_cast<size_t>(b) * uv_dim + c];
            vertex_uv(*this, uv, k, u, v);
        }
        if (geometry && uv)
            positions[k] = surface_point(*geometry, matrix, u, v);
        else
            positions[k] = pa * w + pb * (1 - w);
        const kyvVectorf normal = na * w + nb * (1 - w);
        // Opposed normals can cancel out, which leaves no direction to shade with; the vertex then
        // stays at this try.
        if (normal.length() < 1e-5f)
            break;
        const float q =
            (shade_surface_point(r, shader, u, v, positions[k], normal) - positions[k]).length();
        const bool like_a = std::fabs(q - da) / (q + da + 1e-5f) <= 0.2f;
        const bool like_b = std::fabs(q - db) / (q + db + 1e-5f) <= 0.2f;
        // Like both ends or like neither, the sample does not tell which way to go, so the search
        // ends at this place.
        if (like_a == like_b)
            break;
        // A sample like a lies on a's side of the change, so the weight of a goes down and the
        // next try is nearer b.
        if (like_a)
        {
            upper = w;
            w = (w + lower) * 0.5f;
        }
        else
        {
            lower = w;
            w = (w + upper) * 0.5f;
        }
    }
}
