#pragma once
// An axis-aligned kd-tree over the triangles of one mesh that answers rays with the nearest or
// any hit. Its leaves hold copies of their triangles' corners (about 40 bytes for each time a
// triangle appears in a leaf), which the queries read; the tests of one triangle by index read
// the mesh's own arrays, so the mesh must outlive the tree and stay unchanged. After `build`
// the tree is only read, so any number of threads may call `intersect` at once.
#include "meshlib/BspArena.h"
#include "meshlib/GeolibExport.h"
#include "platform/kyvrender/kyvShading.h"
#include "platform/kyvrender/kyvVector.h"

#include <cstdint>

class kyvTrimesh;

// One node: the split position on its axis, and a word that holds either the address of the
// pair of children (lower side first) with the axis (0 x, 1 y, 2 z) in its two low bits, or
// the address of a leaf (bsp_leaf) with both low bits set.
struct kyvBSP_node
{
    double split;
    std::uintptr_t word;
};

// A count followed by that many triangle indices.
struct triangle_list
{
    int count;
    int* items() { return reinterpret_cast<int*>(this + 1); }
    const int* items() const { return reinterpret_cast<const int*>(this + 1); }
};

// A leaf's copy of one triangle: its corners as the mesh holds them and its index. Leaves
// carry these side by side so that a query reads one block per leaf instead of going from the
// leaf's index list to the triangle's vertex indices to the vertices.
struct bsp_leaf_triangle
{
    kyvVectorf corner[3];
    int triangle;
};

// A count followed by that many triangle copies.
struct bsp_leaf
{
    int count;
    int reserved; // keeps the copies on 8-byte boundaries
    const bsp_leaf_triangle* items() const
    {
        return reinterpret_cast<const bsp_leaf_triangle*>(this + 1);
    }
    bsp_leaf_triangle* items() { return reinterpret_cast<bsp_leaf_triangle*>(this + 1); }
};

// Per-triangle plane record read by intersect_triangle_v0_float: the plane, the two axes of
// the projection in which the inside test runs, and the triangle's vertex indices.
struct bsp_triangle_record
{
    float normal[3];
    float offset; // normal . p + offset = 0 on the plane
    int axis_u, axis_v;
    int vertex[3];
};

class KYVGEOLIB_API triangle_bsp
{
public:
    // A max depth above 60 is clamped (with a warning); below 1 it becomes 1.
    triangle_bsp(int max_depth, int leaf_size, int method);
    ~triangle_bsp();
    // Copies share the built tree; the last owner releases it.
    triangle_bsp(const triangle_bsp& other);
    triangle_bsp& operator=(const triangle_bsp& other);

    void build(const kyvTrimesh* mesh);
    bool intersect(kyvRay& ray) const;
    bool intersect_float(kyvRay& ray) const;
    void set_obj_cache_id(int id);
    int get_obj_cache_size() const;

private:
    friend struct TriangleBspAccess;

    void compute_extent(const kyvVectorf* points, int count);
    void create(const kyvTrimesh* mesh, int method);
    kyvBSP_node* new_bsp_node(int count);
    triangle_list* init_triangle_list(int count) const;
    bsp_leaf* pack_triangle_list(const triangle_list* list) const;
    // Splits `list` at `position` on `axis`: returns the lower list (new, on the list stack);
    // the upper list reuses the input's memory. `sides`, when given, holds each triangle's sides
    // as count_split_triangles found them for the same plane and boxes.
    triangle_list* split_triangle_list(triangle_list* list, int axis, double position,
                                       const kyvVector& lower_min, const kyvVector& lower_max,
                                       const kyvVector& upper_min, const kyvVector& upper_max,
                                       const unsigned char* sides = nullptr) const;
    unsigned char sides_of(int t, int axis, double position, const kyvVector& lower_min,
                           const kyvVector& lower_max, const kyvVector& upper_min,
                           const kyvVector& upper_max) const;
    // Counts the triangles of each side; `sides`, when given, receives each triangle's sides
    // (bit 0 lower, bit 1 upper).
    void count_split_triangles(const triangle_list* list, int axis, double position,
                               const kyvVector& lower_min, const kyvVector& lower_max,
                               const kyvVector& upper_min, const kyvVector& upper_max,
                               int& lower_count, int& upper_count,
                               unsigned char* sides = nullptr) const;
    void subdivide_naive(triangle_list* list, kyvBSP_node* node, int level, int axis,
                         const kyvVector& min, const kyvVector& max);
    void subdivide3(triangle_list* list, kyvBSP_node* node, int level, int axis,
                    const kyvVector& min, const kyvVector& max, int costly_splits);
    void subdivide4(triangle_list* list, kyvBSP_node* node, int level, int axis,
                    const kyvVector& min, const kyvVector& max, bool forced);
    void make_leaf(kyvBSP_node* node, triangle_list* list);
    template <typename Child>
    void split_children(triangle_list* list, kyvBSP_node* node, int axis, double position,
                        const kyvVector& min, const kyvVector& max, Child child,
                        const unsigned char* sides = nullptr);
    bool intersect_box(const kyvVector& min, const kyvVector& max, int t) const;
    bool kyv_intersect_box(const kyvVector& min, const kyvVector& max, const kyvVector& origin,
                           const kyvVector& delta) const;
    bool intersect_triangle(kyvRay& ray, int t) const;
    bool intersect_triangle_float2(kyvRay& ray, int t, const float* origin, const float* direction,
                                   float min_distance, float& best) const;
    bool intersect_triangle_float(kyvRay& ray, int t) const;
    bool intersect_triangle_v0_float(kyvRay& ray, int t) const;
    bool intersect_triangle_short(kyvRay& ray, int t) const;
    void compute_hit_info(kyvRay& ray) const;
    void release_tree();

    double box_min[3];
    double box_max[3];
    int obj_cache_id;
    kyvBSP_node* root;
    const int* triangles;
    const kyvVectorf* vertices;
    const bsp_triangle_record* triangle_records;
    kyvgeo::BspArena node_arena;
    mutable kyvgeo::BspListStack list_stack;
    mutable kyvgeo::BspArena leaf_arena;
    int node_count;
    int max_depth;
    int leaf_size;
    int method;
    // Owners of the arenas (this tree and its copies); null before a build.
    kyvgeo::BspOwners* owners;
};
