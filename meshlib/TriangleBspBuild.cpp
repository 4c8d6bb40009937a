// Construction of the ray-intersection tree: extent, node and leaf memory, the triangle
// classification against split planes and the three splitters.
#include "meshlib/kyvTrimesh.h"
#include "meshlib/triangle_bsp.h"
#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int kDepthLimit = 60;
// The two low bits of a node's word say what its pointer leads to: 0, 1 or 2 is the split axis of
// an inner node with a pair of children, 3 marks a leaf. Both arenas must therefore hand out
// blocks aligned to at least 4 bytes.
constexpr std::uintptr_t kLeafTag = 3;
constexpr int kBins = 10;

// Thrown inside a build when an arena cannot grow; build() catches it and leaves no tree.
struct BuildOutOfMemory
{
};

double extent(const kyvVector& min, const kyvVector& max, int axis)
{
    return max[axis] - min[axis];
}

// Projections of the triangle (relative to the box centre) and of the box's half size on one
// axis; overlap unless they are apart. Touching counts as overlap.
bool separated_on(const kyvVector& axis, const kyvVector& a, const kyvVector& b, const kyvVector& c,
                  const kyvVector& half)
{
    const double pa = axis.dot(a), pb = axis.dot(b), pc = axis.dot(c);
    // Relative to the centre the box projects to [-r, r]. The axis need not have unit length, as
    // both projections scale with it. A zero axis, as a degenerate triangle gives, yields 0 on
    // both sides and so never separates.
    const double r =
        half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({pa, pb, pc}) > r || std::max({pa, pb, pc}) < -r;
}
// The same test on an axis whose components other than i and j are zero, ci and cj.
inline bool separated_on(double ci, int i, double cj, int j, const kyvVector& a, const kyvVector& b,
                         const kyvVector& c, const kyvVector& half)
{
    const double pa = ci * a[i] + cj * a[j], pb = ci * b[i] + cj * b[j], pc = ci * c[i] + cj * c[j];
    const double r = half[i] * std::fabs(ci) + half[j] * std::fabs(cj);
    return std::min({pa, pb, pc}) > r || std::max({pa, pb, pc}) < -r;
}

bool finite(const kyvVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

triangle_bsp::triangle_bsp(int max_depth, int leaf_size, int method)
    : box_min{0, 0, 0}, box_max{0, 0, 0}, obj_cache_id(0), root(nullptr), triangles(nullptr),
      vertices(nullptr), triangle_records(nullptr), node_count(0), max_depth(max_depth),
      leaf_size(leaf_size), method(method), owners(nullptr)
{
    // A request for 100 levels becomes 60 with a warning; zero or less becomes 1 silently, and
    // create() then makes the root a single leaf.
    if (this->max_depth > kDepthLimit)
    {
        kyv_warning("Maximum depth of the bsp tree is %d\n", kDepthLimit);
        this->max_depth = kDepthLimit;
    }
    if (this->max_depth < 1)
        this->max_depth = 1;
}

triangle_bsp::~triangle_bsp()
{
    release_tree();
}

// The owners pointer must be null before the assignment, which starts by releasing whatever tree
// this object holds.
triangle_bsp::triangle_bsp(const triangle_bsp& other) : owners(nullptr)
{
    *this = other;
}

triangle_bsp& triangle_bsp::operator=(const triangle_bsp& other)
{
    if (this == &other)
        return *this;
    // The share in the other tree is taken before the own one is dropped. If both objects already
    // share one tree, its count goes from 2 to 3 and back to 2, and the tree is not freed in
    // between.
    if (other.owners)
        other.owners->count.fetch_add(1, std::memory_order_relaxed);
    release_tree();
    std::memcpy(box_min, other.box_min, sizeof box_min);
    std::memcpy(box_max, other.box_max, sizeof box_max);
    obj_cache_id = other.obj_cache_id;
    root = other.root;
    triangles = other.triangles;
    vertices = other.vertices;
    triangle_records = other.triangle_records;
    node_arena = other.node_arena;
    // The list stack is scratch memory of a build, so it is not shared; the copy starts with an
    // empty one.
    list_stack = kyvgeo::BspListStack();
    leaf_arena = other.leaf_arena;
    node_count = other.node_count;
    max_depth = other.max_depth;
    leaf_size = other.leaf_size;
    method = other.method;
    owners = other.owners;
    return *this;
}

void triangle_bsp::release_tree()
{
    list_stack.release();
    // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
    // acquire-release order makes the other owners' use of the tree happen before it is freed.
    if (owners && owners->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        node_arena.release();
        leaf_arena.release();
        // build() made the counter by placement new in kyv_malloc memory, so it is destroyed by
        // hand and goes back through kyv_free.
        owners->~BspOwners();
        kyv_free(owners);
    }
    // Done for every owner, last or not: an object that gave up its share must not keep arena
    // handles or a root that belong to the others. The mesh pointers are left alone here; build()
    // clears those itself.
    owners = nullptr;
    node_arena = kyvgeo::BspArena();
    leaf_arena = kyvgeo::BspArena();
    root = nullptr;
    node_count = 0;
}

void triangle_bsp::set_obj_cache_id(int id)
{
    obj_cache_id = id;
}

int triangle_bsp::get_obj_cache_size() const
{
    return 8192;
}

void triangle_bsp::compute_extent(const kyvVectorf* points, int count)
{
    float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a)
        {
            // The argument order matters: std::min and std::max return their first argument when
            // the comparison is false, so a NaN coordinate leaves the extent unchanged.
            lo[a] = std::min(lo[a], points[i][a]);
            hi[a] = std::max(hi[a], points[i][a]);
        }
    for (int a = 0; a < 3; ++a)
    {
        // The padding gives a flat mesh some thickness, since the splitters divide by the box's
        // extents. A mesh lying in z = 0 gets a box from -0.00001 to 0.00001 there.
        box_min[a] = double(lo[a]) - 1e-5;
        box_max[a] = double(hi[a]) + 1e-5;
    }
    kyv_note("bsp extent <%f,%f,%f> <%f,%f,%f>\n", box_min[0], box_min[1], box_min[2], box_max[0],
             box_max[1], box_max[2]);
}

void triangle_bsp::build(const kyvTrimesh* mesh)
{
    release_tree();
    // Cleared before the mesh is checked, so a null or empty mesh leaves an object with no tree
    // and no pointers into an earlier mesh.
    triangles = nullptr;
    vertices = nullptr;
    if (!mesh || mesh->number_of_triangles <= 0 || !mesh->triangles || !mesh->vertices)
        return;
    // The counter comes before any node, because release_tree() frees the arenas only when there
    // is one; a build that fails halfway depends on that to give its memory back.
    void* counter = kyv_malloc(sizeof(kyvgeo::BspOwners));
    if (!counter)
        return;
    owners = new (counter) kyvgeo::BspOwners();
    // Both arrays are borrowed from the mesh: the object keeps the pointers and does not free
    // them.
    vertices = mesh->vertices;
    triangles = mesh->triangles;
    compute_extent(mesh->vertices, mesh->number_of_vertices);
    try
    {
        create(mesh, method);
        // The triangle lists are needed only while splitting; the finished tree lives in the node
        // and leaf arenas.
        list_stack.release();
    }
    catch (const BuildOutOfMemory&)
    {
        release_tree();
        triangles = nullptr;
        vertices = nullptr;
    }
}

void triangle_bsp::create(const kyvTrimesh* mesh, int build_method)
{
    const int n = mesh->number_of_triangles;
    kyv_info("Creating bsp-tree for %d triangles\n", n);
    node_count = 1;
    root = new_bsp_node(1);
    triangle_list* all = init_triangle_list(n);
    kyv_note("Adding bsp-nodes\n");
    const kyvVector min(box_min[0], box_min[1], box_min[2]);
    const kyvVector max(box_max[0], box_max[1], box_max[2]);
    // Methods 2 and 3 build no subdivision: the root is one leaf with every triangle, which
    // answers rays slowly but rightly. A list that already fits a leaf needs no split either.
    if (build_method == 2 || build_method == 3 || n <= leaf_size || max_depth <= 1)
        make_leaf(root, all);
    else if (build_method == 4)
        subdivide4(all, root, 1, 0, min, max, false);
    else
        subdivide_naive(all, root, 1, 0, min, max);
    kyv_info("Triangle bsp             \n");
    kyv_info("- Nodes.............: %d\n", node_count);
}

kyvBSP_node* triangle_bsp::new_bsp_node(int count)
{
    // Nodes asked for together lie side by side, so an inner node stores one pointer for both its
    // children.
    auto* nodes = static_cast<kyvBSP_node*>(node_arena.allocate(sizeof(kyvBSP_node) * count));
    if (!nodes)
        throw BuildOutOfMemory();
    for (int i = 0; i < count; ++i)
    {
        nodes[i].split = 0;
        nodes[i].word = 0;
    }
    node_count += count;
    return nodes;
}

triangle_list* triangle_bsp::init_triangle_list(int count) const
{
    // One block holds the header and, right behind it, the triangle numbers.
    auto* list = static_cast<triangle_list*>(
        list_stack.allocate(sizeof(triangle_list) + sizeof(int) * std::size_t(count)));
    if (!list)
        throw BuildOutOfMemory();
    list->count = count;
    for (int i = 0; i < count; ++i)
        list->items()[i] = i;
    return list;
}

bsp_leaf* triangle_bsp::pack_triangle_list(const triangle_list* list) const
{
    const std::size_t bytes =
        sizeof(bsp_leaf) + sizeof(bsp_leaf_triangle) * std::size_t(list->count);
    auto* leaf = static_cast<bsp_leaf*>(leaf_arena.allocate(bytes));
    if (!leaf)
        throw BuildOutOfMemory();
    leaf->count = list->count;
    leaf->reserved = 0;
    bsp_leaf_triangle* copies = leaf->items();
    for (int i = 0; i < list->count; ++i)
    {
        // Triangle t has its corner indices at 3t to 3t + 2, so triangle 4 reads entries 12 to 14.
        // The leaf stores the three positions along with the number, and a triangle that reaches
        // several leaves is copied into each.
        const int t = list->items()[i];
        const int* c = triangles + 3 * t;
        new (&copies[i]) bsp_leaf_triangle{{vertices[c[0]], vertices[c[1]], vertices[c[2]]}, t};
    }
    return leaf;
}

void triangle_bsp::make_leaf(kyvBSP_node* node, triangle_list* list)
{
    node->word = reinterpret_cast<std::uintptr_t>(pack_triangle_list(list)) | kLeafTag;
}

// Bit 0: the triangle goes to the lower side, bit 1: to the upper side.
unsigned char triangle_bsp::sides_of(int t, int axis, double position, const kyvVector& lower_min,
                                     const kyvVector& lower_max, const kyvVector& upper_min,
                                     const kyvVector& upper_max) const
{
    const int* c = triangles + 3 * t;
    const double a = vertices[c[0]][axis], b = vertices[c[1]][axis], d = vertices[c[2]][axis];
    // With the plane at 5, corners at 1, 2, 3 go to the lower side only and corners at 5, 6, 7 to
    // the upper side only, so a triangle lying in the plane goes up. Corners at 3, 4, 5 or 4, 5, 6
    // need the box tests. The quick answers skip those tests because a triangle on the node's list
    // is taken to reach the node's box already.
    if (a < position && b < position && d < position)
        return 1;
    if (a >= position && b >= position && d >= position)
        return 2;
    return (intersect_box(lower_min, lower_max, t) ? 1 : 0) |
           (intersect_box(upper_min, upper_max, t) ? 2 : 0);
}

triangle_list* triangle_bsp::split_triangle_list(triangle_list* list, int axis, double position,
                                                 const kyvVector& lower_min,
                                                 const kyvVector& lower_max,
                                                 const kyvVector& upper_min,
                                                 const kyvVector& upper_max,
                                                 const unsigned char* sides) const
{
    // Sized for the case that every triangle goes to the lower side.
    auto* lower = static_cast<triangle_list*>(
        list_stack.allocate(sizeof(triangle_list) + sizeof(int) * std::size_t(list->count)));
    if (!lower)
        throw BuildOutOfMemory();
    int nl = 0, nu = 0;
    int* items = list->items();
    // The caller's list is consumed and becomes the upper list. A triangle on both sides is
    // entered twice: of 10 triangles with 6 below, 3 above and 1 across, the lists get 7 and 4.
    for (int i = 0; i < list->count; ++i)
    {
        const int t = items[i];
        const unsigned char side =
            sides ? sides[i]
                  : sides_of(t, axis, position, lower_min, lower_max, upper_min, upper_max);
        if (side & 1)
            lower->items()[nl++] = t;
        // The upper list overwrites the input behind the reading position.
        if (side & 2)
            items[nu++] = t;
    }
    lower->count = nl;
    list->count = nu;
    return lower;
}

void triangle_bsp::count_split_triangles(const triangle_list* list, int axis, double position,
                                         const kyvVector& lower_min, const kyvVector& lower_max,
                                         const kyvVector& upper_min, const kyvVector& upper_max,
                                         int& lower_count, int& upper_count,
                                         unsigned char* sides) const
{
    lower_count = upper_count = 0;
    for (int i = 0; i < list->count; ++i)
    {
        const unsigned char side =
            sides_of(list->items()[i], axis, position, lower_min, lower_max, upper_min, upper_max);
        // A side value of 3 adds one to each count, so the two can total more than the list. The
        // list itself stays unchanged, which lets a caller try several planes on it.
        lower_count += side & 1;
        upper_count += side >> 1;
        if (sides)
            sides[i] = side;
    }
}

// Exact separating-axis test: the three box axes, the triangle's normal and the nine cross
// products of box axes and triangle edges. Contact on a boundary counts as overlap, so a
// triangle lying on a split plane goes to both sides.
bool triangle_bsp::intersect_box(const kyvVector& min, const kyvVector& max, int t) const
{
    const int* c = triangles + 3 * t;
    kyvVector v[3];
    int inside = 0;
    for (int k = 0; k < 3; ++k)
    {
        const kyvVectorf& p = vertices[c[k]];
        v[k] = kyvVector(p.x, p.y, p.z);
        inside += v[k].x >= min.x && v[k].x <= max.x && v[k].y >= min.y && v[k].y <= max.y &&
                  v[k].z >= min.z && v[k].z <= max.z;
    }
    // One corner in the box or on its surface settles the matter. The axis tests below are for
    // triangles that have all corners outside and may still cut through.
    if (inside)
        return true;
    const kyvVector centre = (min + max) * 0.5, half = (max - min) * 0.5;
    const kyvVector a = v[0] - centre, b = v[1] - centre, d = v[2] - centre;
    // Box axes.
    for (int axis = 0; axis < 3; ++axis)
        if (std::min({a[axis], b[axis], d[axis]}) > half[axis] ||
            std::max({a[axis], b[axis], d[axis]}) < -half[axis])
            return false;
    const kyvVector edges[3] = {b - a, d - b, a - d};
    // The cross product of two edges is the triangle's normal, so this tests the triangle's plane
    // against the box.
    if (separated_on(edges[0].cross(edges[1]), a, b, d, half))
        return false;
    // With finite values, the cross product of a box axis and an edge has one zero component
    // and the others are edge components: leaving out the zero terms and the products with 1
    // changes at most the sign of a zero, which no comparison sees. Otherwise 0 * inf is NaN
    // and the general form below decides.
    if (finite(a) && finite(b) && finite(d) && finite(half))
    {
        // For an edge (2, 3, 4) the x axis gives (0, -4, 3), hence the components 1 and 2 with
        // -e.z and e.y; the other two lines follow in the same way.
        for (const kyvVector& e : edges)
            if (separated_on(-e.z, 1, e.y, 2, a, b, d, half) || // x cross e
                separated_on(e.z, 0, -e.x, 2, a, b, d, half) || // y cross e
                separated_on(-e.y, 0, e.x, 1, a, b, d, half))   // z cross e
                return false;
        // None of the 13 axes separates the two, which for convex shapes proves that they meet.
        return true;
    }
    for (const kyvVector& e : edges)
        for (int axis = 0; axis < 3; ++axis)
        {
            kyvVector unit(0, 0, 0);
            unit[axis] = 1;
            if (separated_on(unit.cross(e), a, b, d, half))
                return false;
        }
    return true;
}

// Slab test of the segment origin + s * delta, s in [0, 1].
bool triangle_bsp::kyv_intersect_box(const kyvVector& min, const kyvVector& max,
                                     const kyvVector& origin, const kyvVector& delta) const
{
    // The interval starts as the whole segment and each axis narrows it. A slab from 2 to 4
    // crossed from 0 with a delta of 8 leaves 0.25 to 0.5.
    double enter = 0, leave = 1;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A segment parallel to the slab would divide by zero; it either lies within the slab for
        // its whole length, boundary included, or misses the box.
        if (delta[axis] == 0)
        {
            if (origin[axis] < min[axis] || origin[axis] > max[axis])
                return false;
            continue;
        }
        double s0 = (min[axis] - origin[axis]) / delta[axis];
        double s1 = (max[axis] - origin[axis]) / delta[axis];
        // A negative delta meets the far plane first, so the two are put in order.
        if (s0 > s1)
            std::swap(s0, s1);
        enter = std::max(enter, s0);
        leave = std::min(leave, s1);
        // Strict, so a segment that only touches an edge or corner still counts as a hit.
        if (enter > leave)
            return false;
    }
    return true;
}

// Makes the node's pair of children at `position` on `axis`, splits the list between them and
// hands each child with its list and box to `child` (lower side first); the lists made on the
// way are released afterwards.
template <typename Child>
void triangle_bsp::split_children(triangle_list* list, kyvBSP_node* node, int axis, double position,
                                  const kyvVector& min, const kyvVector& max, Child child,
                                  const unsigned char* sides)
{
    // The node is written after this allocation and its address is already stored in its parent,
    // so the node arena must not move its blocks when it grows.
    kyvBSP_node* children = new_bsp_node(2);
    node->split = position;
    node->word = reinterpret_cast<std::uintptr_t>(children) | std::uintptr_t(axis);
    kyvVector lower_max = max, upper_min = min;
    lower_max[axis] = position;
    upper_min[axis] = position;
    // The mark goes before the lower list, so that popping it frees this list and all that the
    // recursion pushed above it. The upper list reuses the caller's memory below the mark and
    // survives. When an allocation throws, the pop is skipped and release_tree() frees the whole
    // stack.
    list_stack.push_mark();
    triangle_list* lower =
        split_triangle_list(list, axis, position, min, lower_max, upper_min, max, sides);
    // From here on the list parameter holds only the upper triangles; it has to stay untouched
    // until the lower subtree is finished.
    child(lower, &children[0], min, lower_max);
    child(list, &children[1], upper_min, max);
    list_stack.pop_mark();
}

void triangle_bsp::subdivide_naive(triangle_list* list, kyvBSP_node* node, int level, int axis,
                                   const kyvVector& min, const kyvVector& max)
{
    // Halves the box at its middle whatever the triangles do and takes the axes in turn. The split
    // is unconditional, so the caller has to check depth and count first.
    split_children(
        list, node, axis, (min[axis] + max[axis]) * 0.5, min, max,
        [&](triangle_list* part, kyvBSP_node* child, const kyvVector& lo, const kyvVector& hi)
        {
            // The child is at level + 1 and the root at level 1: with a max_depth of 3 the
            // children of the root may split once more, and theirs become leaves.
            if (level + 1 >= max_depth || part->count <= leaf_size)
                make_leaf(child, part);
            else
                subdivide_naive(part, child, level + 1, (axis + 1) % 3, lo, hi);
        });
}

namespace
{
// The first of ten bins over [min, max] at which the running count reaches half the total
// (10 when none does), and the plane between that bin's start and the box middle.
double histogram_plane(const int (&bins)[kBins], int n, double min, double max)
{
    int i = 0, running = 0;
    for (; i < kBins; ++i)
    {
        running += bins[i];
        if (running >= n / 2)
            break;
    }
    // Over [0, 10] with 10 triangles in bins {1, 1, 1, 3, 4, 0, ...}, the running count reaches 5
    // in bin 3, which starts at 3; averaged with the middle, 5, the plane is at 4. This pull to
    // the middle keeps the plane well inside the box, so neither child box is empty.
    return ((min + i * (max - min) / kBins) + (min + max) / 2) / 2;
}

int bin_of(double value, double min, double max)
{
    const int bin = static_cast<int>((value - min) * kBins / (max - min));
    // A value equal to max falls in bin 10 and is moved to 9. Triangles on a node's list can also
    // stick out of its box, and those land in the first or last bin.
    return std::clamp(bin, 0, kBins - 1);
}

double box_area(double dx, double dy, double dz)
{
    return 2 * ((dz + dy) * dx + dz * dy);
}
} // namespace

void triangle_bsp::subdivide3(triangle_list* list, kyvBSP_node* node, int level, int axis,
                              const kyvVector& min, const kyvVector& max, int costly_splits)
{
    const int n = list->count;
    int bins[kBins] = {};
    for (int i = 0; i < n; ++i)
    {
        const int* c = triangles + 3 * list->items()[i];
        const double centroid =
            (vertices[c[0]][axis] + vertices[c[1]][axis] + vertices[c[2]][axis]) * 0.33333334f;
        ++bins[bin_of(centroid, min[axis], max[axis])];
    }
    const double position = histogram_plane(bins, n, min[axis], max[axis]);
    kyvVector lower_max = max, upper_min = min;
    lower_max[axis] = position;
    upper_min[axis] = position;
    bool last_split = false;
    if (level >= 10)
    {
        const double dx = extent(min, max, 0), dy = extent(min, max, 1), dz = extent(min, max, 2);
        const double area = box_area(dx, dy, dz);
        // The volume divided by the extent along the axis is the cut's area, counted twice because
        // both children get that face. A 2 x 1 x 1 box cut across x has area 10 and cross 2, and
        // its two unit cubes have 12 together.
        const double cross = 2 * (dx * dy * dz) / extent(min, max, axis);
        int nl, nu;
        count_split_triangles(list, axis, position, min, lower_max, upper_min, max, nl, nu);
        const double f = (position - min[axis]) / extent(min, max, axis);
        const double split_cost = (((1 - f) * nu + f * nl) * 0.8 + 0.2) * (area + cross);
        if (split_cost > (0.8 * n + 0.2) * area)
        {
            // The counter is passed by value, so it counts along one path from the root. At the
            // second costly split the node is still divided, but both its children become leaves.
            ++costly_splits;
            last_split = costly_splits >= 2;
        }
    }
    split_children(
        list, node, axis, position, min, max,
        [&](triangle_list* part, kyvBSP_node* child, const kyvVector& lo, const kyvVector& hi)
        {
            if (last_split || level + 1 >= max_depth || part->count <= leaf_size)
                make_leaf(child, part);
            else
                subdivide3(part, child, level + 1, (axis + 1) % 3, lo, hi, costly_splits);
        });
}

void triangle_bsp::subdivide4(triangle_list* list, kyvBSP_node* node, int level, int axis,
                              const kyvVector& min, const kyvVector& max, bool forced)
{
    const int n = list->count;
    // Deeper nodes settle for larger leaves: with a leaf_size of 10 the limit is 10 up to level 7,
    // 11 from level 8 and 12 from level 16.
    const int leaf_limit = leaf_size + level / 8;
    const double dx = extent(min, max, 0), dy = extent(min, max, 1), dz = extent(min, max, 2);
    const double area = box_area(dx, dy, dz);
    // Costs are weighted with surface area because the chance that a random ray meets a convex box
    // is proportional to it.
    const double leaf_cost = (0.9 * n + 0.1) * area;
    // Longest axis first; of equal extents the later axis.
    int order[3] = {2, 1, 0};
    // The sort has to be stable: it is what keeps the order 2, 1, 0 among equal extents.
    std::stable_sort(order, order + 3,
                     [&](int p, int q) { return extent(min, max, p) > extent(min, max, q); });
    int chosen = -1;
    double position = 0;
    // The sides the count found for the plane chosen, so that the split need not test again.
    auto* sides = static_cast<unsigned char*>(list_stack.allocate(std::size_t(n) + 1));
    // This block lies below the mark that split_children() sets, so it outlives the split here; it
    // is freed by the mark of an enclosing split or, for the root, with the whole stack.
    if (!sides)
        throw BuildOutOfMemory();
    for (int candidate : order)
    {
        const double lo = min[candidate], hi = max[candidate];
        int bins[kBins] = {};
        for (int i = 0; i < n; ++i)
        {
            const int* c = triangles + 3 * list->items()[i];
            // Triangles are binned by their highest corner, so the running count is of those that
            // end within the bins passed so far.
            const double top = std::max(
                {vertices[c[0]][candidate], vertices[c[1]][candidate], vertices[c[2]][candidate]});
            ++bins[bin_of(top, lo, hi)];
        }
        const double p = histogram_plane(bins, n, lo, hi);
        kyvVector lower_max = max, upper_min = min;
        lower_max[candidate] = p;
        upper_min[candidate] = p;
        int nl, nu;
        count_split_triangles(list, candidate, p, min, lower_max, upper_min, max, nl, nu, sides);
        const double f = (p - lo) / (hi - lo);
        const double cross = 2 * (dx * dy * dz) / extent(min, max, candidate);
        // Each count is weighted by its child's share of the extent. For a 2 x 1 x 1 box with 10
        // triangles, a plane at x = 1 and 5 on each side, this is (5 * 0.9 + 0.1) * 12 + 0.5 =
        // 55.7, against 91 for a leaf, so the split pays.
        const double split_cost =
            ((f * nl + (1 - f) * nu) * 0.9 + 0.1) * (area + cross) + 0.05 * area;
        if (split_cost < leaf_cost)
        {
            chosen = candidate;
            position = p;
            forced = false;
            // The first axis that pays is taken, not the cheapest of the three. Stopping here also
            // matters for the sides array, which the next candidate would overwrite.
            break;
        }
    }
    if (chosen < 0)
    {
        // The split above was already made without a gain and this node finds none either, so it
        // ends as a leaf. A split that pays clears the flag, which allows one such attempt again
        // further down.
        if (forced)
        {
            make_leaf(node, list);
            return;
        }
        chosen = order[0];
        // No plane pays, but halving the longest axis once may bring the children to a division
        // that does.
        position = (min[chosen] + max[chosen]) * 0.5;
        forced = true;
        sides = nullptr; // counted for another plane
    }
    (void)axis;
    split_children(
        list, node, chosen, position, min, max,
        [&](triangle_list* part, kyvBSP_node* child, const kyvVector& lo, const kyvVector& hi)
        {
            // The limit was worked out from this node's level, not from the child's.
            if (level + 1 >= max_depth || part->count <= leaf_limit)
                make_leaf(child, part);
            else
                subdivide4(part, child, level + 1, chosen, lo, hi, forced);
        },
        sides);
}

void kyvTrimesh::build_bsp_tree(int max_depth, int leaf_size)
{
    void* block = kyv_malloc(sizeof(triangle_bsp));
    if (!block)
        return;
    auto* tree = new (block) triangle_bsp(max_depth, leaf_size, 3);
    tree->build(this);
    // The object was built by placement new in kyv_malloc memory, so its destructor is called by
    // hand before the block goes back to the same allocator.
    tree->~triangle_bsp();
    kyv_free(block);
}
