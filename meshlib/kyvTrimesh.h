#pragma once
// One triangle mesh as parallel arrays, as the renderer holds it.
//
// Layout rules shared by every operation:
// - triangles, uv_idx, normal_idx and neighbors hold three ints per triangle;
//   edge e of triangle t runs from corner e to corner (e + 1) mod 3.
// - A neighbour code is 4 * t' + e' (triangle t', its edge e') or -1 at a border.
// - The geometric normal of (v0, v1, v2) is (v2 - v0) x (v1 - v0).
// - Every array comes from the renderer's allocators and is released with kyv_free; the
//   mesh owns its arrays unless `borrowed` is set.
// - Per-vertex arrays: vertices, mvec, vcolors, displaced, vnormals unless normal_idx is
//   set, uv_tex unless uv_idx is set. Per-triangle arrays: triangles, uv_idx, normal_idx,
//   triangle_mat, triangle_smoothing_group, neighbors, triangle_normals. Every operation
//   that changes the vertex or triangle count or order keeps all of them in step.
#include "meshlib/GeolibExport.h"
#include "meshlib/ObjRecords.h"
#include "platform/kyvrender/kyvMatrix.h"
#include "platform/kyvrender/kyvNurbs.h"
#include "platform/kyvrender/kyvObjParm.h"
#include "platform/kyvrender/kyvPoints.h"
#include "platform/kyvrender/kyvScene.h"
#include "platform/kyvrender/kyvShading.h"
#include "platform/kyvrender/kyvVector.h"

// A sample on the surface: its position and the triangle it lies on (-1 once removed).
struct point_sample
{
    kyvVectorf position;
    int triangle;
};

class KYVGEOLIB_API kyvTrimesh
{
public:
    kyvVectorf* vertices;
    int* triangles;
    int* uv_idx;
    int* normal_idx;
    unsigned short* triangle_mat;
    int* triangle_smoothing_group;
    kyvVectorf* vnormals;
    kyvVectorf* mvec;
    kyvVectorf* vcolors;
    float* uv_tex;
    char* material_names[256];
    int number_of_vertices;
    int number_of_triangles;
    int number_of_normals;
    int max_material;
    int uv_dim;
    int number_of_uvs;
    int borrowed;
    int* neighbors;
    kyvVectorf* triangle_normals;
    obj_material* obj_materials;
    obj_object* obj_objects;
    kyvVectorf* displaced;

    kyvTrimesh();
    ~kyvTrimesh();
    // Copies are deep: each mesh owns its own arrays (a shared array would be released twice).
    kyvTrimesh(const kyvTrimesh& other);
    kyvTrimesh& operator=(const kyvTrimesh& other);
    // Moving hands the arrays over and leaves the source empty.
    kyvTrimesh(kyvTrimesh&& other) noexcept;
    kyvTrimesh& operator=(kyvTrimesh&& other) noexcept;

    // A new mesh from kyv_malloc (destroy it and kyv_free it), or null when memory runs out.
    kyvTrimesh* clone() const;
    void append(kyvTrimesh* other);

    void transform(kyvMatrix& matrix);
    void scale_geometry(float sx, float sy, float sz);
    void flip_normals();
    void flip_triangle_orientation();
    void delete_material(int material);
    void remove_normals();
    void explode_vertices();
    float triangle_area(int t) const;
    float mesh_area() const;
    void compute_triangle_normals();
    void test();

    // Mesh files. load_kyv returns 1 on success, 0 on failure (the mesh is then unchanged).
    // save_kyv replaces the file at path only with a wholly written one; a save that fails
    // warns and leaves the older file as it was. A mesh with a chunk larger than the file's
    // 32-bit byte counts can state is refused before anything is written.
    int load_kyv(char* path);
    void save_kyv(char* path);

    // Readers of outside files: 1 on success, 0 on failure (the mesh is then unchanged).
    // load_obj reads "-" as standard input; scene (progress) and parm (placement) may be null.
    int load_obj(char* path, kyvScene* scene, bool make_uv, kyvObj_parm* parm);
    int load_ply(char* path);

    // Text outputs through kyv_note, one call per line.
    void print_info();
    void print_ascii();
    void print_obj();
    void print_dal();

    // Normals.
    void compute_vertex_normals();
    void compute_vertex_normals(float eps);
    void compute_vertex_normals_area_weighted();
    void compute_vertex_normals_area_weighted_and_fix();
    void compute_vertex_normals_aw(float angle);

    // Neighbours and duplicates.
    void build_neighbor_array();
    void check() const;
    void remove_duplicate_vertices(int bins, float eps);
    void remove_unconnected_vertices();

    // Editing and subdivision.
    void remove_long_edges(float length);
    void subdivide_loop();
    void split_edge_loop(int t, int e, int neighbor_code, int new_vertex,
                         const kyvVectorf* positions, kyvVectorf* out_positions, float* out_uv);
    void tessellate_polygon(const kyvVectorf* points, int count);
    void tessellate_convex_polygon(const kyvVectorf* points, int count);
    void tessellate_convex_polygons(const int* sizes, int polygon_count, const int* indices,
                                    int index_count, const kyvVectorf* points);

    // Adaptive tessellation for displacement: splits edges too long on screen or displaced
    // unevenly, for up to `passes` passes; the two leading floats are not used.
    void tessellate(float, float, kyvVectorf eye, bool loop, int passes, float angle,
                    kyvUV_geometry* geometry, kyvShader* shader, kyvRay* ray, kyvMatrix& matrix);

    // NURBS patches: a regular grid, or (with trimming loops) a clipped grid, displaced by the
    // shader when one is given. A record that does not hold together leaves the mesh as it was.
    void tessellate_nurbs(const nurbs_data& data);
    void tessellate_nurbs_adaptive(const nurbs_data& data, kyvRay* ray, kyvShader* shader);

    // Point sampling.
    int compute_uv(const kyvVectorf& p, int t, float& u, float& v) const;
    void make_point_sampling(float radius, int count, kyvPoints& out) const;
    void make_point_sampling(int count, const char* path);
    void make_uniform_point_sampling(int count);

    // Builds a ray-intersection tree (method 3) over the mesh and releases it again.
    void build_bsp_tree(int max_depth, int leaf_size);

protected:
    void compute_triangle_normal(int t, kyvVectorf& n) const;
    void compute_vertex_normals_for_smoothing_groups();
    void split_expanded_vertices(int* map, int count, bool update_triangles);
    void build_vertex_triangle_list(int*& counts, int**& lists) const;
    int locate_triangle_vertex_neighbors(int t, int corner, int* out, int max);
    int locate_neighbor_vertices(int t, int corner, int* out, int max, int& flag);
    int locate_neighbor_vertices2(int t, int corner, int* out, int max, int& flag);
    int compact_reduced_vertices(int* map, int count);

    char* find_closed_vertices();
    void edge_collapse(int t, int e, char* closed);
    void collapse_edge(int t, int e);
    void edge_flip(int t, int e);
    void fix_edges();

    int tessellate2(float, float, kyvVectorf eye, int depth, bool loop, kyvUV_geometry* geometry,
                    kyvShader* shader, kyvRay* ray, kyvMatrix& matrix, int pass);
    void adaptive_edge_split(int t, int e, int k, int depth, unsigned* words, float* uv,
                             kyvVectorf* positions, kyvUV_geometry* geometry, kyvShader* shader,
                             kyvRay* ray, kyvMatrix& matrix, int pass);
    void displace_vertices(kyvRay* ray, kyvShader* shader, int first, int end);
    void tessellate_trimmed_nurbs(const nurbs_data& data);
    void tessellate_nurbs_basemesh(const nurbs_data& data);

    float point_sample_mesh(point_sample* samples, int count) const;
    float point_sample_mesh_uniform(point_sample* samples, int count);
    void point_regularize(point_sample* samples, int count, float radius);
    float point_compute_repulsive_forces(point_sample* samples, int count, kyvVectorf* forces,
                                         float radius) const;
    void point_move(kyvVectorf& position, int& triangle, const kyvVectorf& step,
                    float squared_length, int depth) const;
    void remove_duplicate_points(point_sample* samples, int count, float eps) const;
    void point_surface_distance(const kyvVectorf& p, int t, const kyvVectorf& q, int u) const;
    void triangle_plane_intersect(const kyvVectorf& normal, const kyvVectorf& point, int t,
                                  kyvVectorf* hits, float* params) const;

private:
    void release_arrays();
    bool copy_from(const kyvTrimesh& other);
    void take_from(kyvTrimesh& other);
};

// The renderer calls this when it loads the library; there is nothing to prepare.
extern "C" KYVGEOLIB_API void shader_init();
