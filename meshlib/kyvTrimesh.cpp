/*
 * Manages the memory of a triangle mesh and carries out the edits that must keep its parallel
 * arrays in step. Copying fills a separate mesh first and then hands its arrays over through the
 * same routine that moving uses, so a failed copy leaves the target as it was. Appending follows
 * the same pattern: it checks that both meshes carry the same attributes, builds the joined
 * arrays, and replaces the old ones once nothing can fail any more. Deleting a material and
 * splitting vertices first work out which old element each new one comes from, then have the
 * arrays rearranged by that map. Data that an edit makes stale, such as neighbour codes or
 * triangle normals, is dropped for the caller to rebuild.
 */
#include "meshlib/kyvTrimesh.h"

#include "meshlib/MeshArrays.h"
#include "platform/kyvrender/kyvMessages.h"

#include <climits>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

using namespace kyvgeo;

namespace
{
// Nodes are constructed inside kyv_malloc blocks, so each needs an explicit destructor call before
// its block is freed. The reference itself walks along the list and ends up null.
void release_material_list(obj_material*& list)
{
    while (list)
    {
        obj_material* next = list->next;
        kyv_free(list->name);
        kyv_free(list->map_ka);
        kyv_free(list->map_kd);
        list->~obj_material();
        kyv_free(list);
        list = next;
    }
}

void release_object_list(obj_object*& list)
{
    while (list)
    {
        // The link must be read before the node's block is freed.
        obj_object* next = list->next;
        kyv_free(list->name);
        list->~obj_object();
        kyv_free(list);
        list = next;
    }
}

// Copies a list node by node; false when memory runs out (what was copied stays in `out`
// for the caller to release).
template <typename Node, typename CopyTexts>
bool copy_list(const Node* from, Node*& out, CopyTexts copy_texts)
{
    // `tail` is the address of the link to fill next, at first the caller's head pointer, so the
    // order is kept and the first node needs no special case.
    Node** tail = &out;
    for (; from; from = from->next)
    {
        void* block = kyv_malloc(sizeof(Node));
        if (!block)
            return false;
        // The new node starts out with the source's own text pointers. copy_texts must overwrite
        // each of them, even after one copy fails, or releasing the partial list would free the
        // source's strings.
        Node* node = new (block) Node(*from);
        node->next = nullptr;
        *tail = node;
        // The node is linked before its texts are copied, so it can be reached for release if that
        // step fails.
        tail = &node->next;
        if (!copy_texts(*from, *node))
            return false;
    }
    return true;
}

// Tells a failed copy from an absent array: a null source counts as copied, a null copy of
// something present does not.
bool copied(const void* source, const void* copy)
{
    return !source || copy;
}

// Sizes count elements, not bytes. The result is null when memory runs out.
template <typename T> KyvBuffer<T> concat(const T* a, size_t na, const T* b, size_t nb)
{
    KyvBuffer<T> out = kyv_array<T>(na + nb);
    if (out)
    {
        // An empty side may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (na)
            std::memcpy(static_cast<void*>(out.get()), a, na * sizeof(T));
        if (nb)
            std::memcpy(static_cast<void*>(out.get() + na), b, nb * sizeof(T));
    }
    return out;
}

// Per-corner index triangles for one side of an append: the mesh's own index array, or
// its vertex indices scaled when its attribute is stored per vertex. Marks (negative
// indices) stay as they are; the rest is moved up by `offset`.
void append_index_part(int* out, const int* indices, const int* triangles, int corners,
                       int per_vertex, int offset)
{
    for (int c = 0; c < corners; ++c)
    {
        // `per_vertex` is the number of attribute entries each vertex has. With four texture
        // floats per vertex it is 2, so vertex 5 becomes entry 10, whose pair starts at float 20,
        // just where that vertex's data begins.
        int index = indices ? indices[c] : triangles[c] * per_vertex;
        out[c] = index < 0 ? index : index + offset;
    }
}

// The index triangles of an appended attribute that keeps its own indexing: both sides'
// parts, the second one's moved up by `offset` (the first side's attribute entries). Null
// when memory runs out.
KyvBuffer<int> join_index_parts(const kyvTrimesh& first, const int* first_indices,
                                const kyvTrimesh& second, const int* second_indices, int per_vertex,
                                int offset)
{
    const size_t corners0 = 3 * static_cast<size_t>(first.number_of_triangles);
    const size_t corners1 = 3 * static_cast<size_t>(second.number_of_triangles);
    KyvBuffer<int> joined = kyv_array<int>(corners0 + corners1);
    if (joined)
    {
        // The first side's entries stay at the front of the joined attribute, so its indices need
        // no offset.
        append_index_part(joined.get(), first_indices, first.triangles, static_cast<int>(corners0),
                          per_vertex, 0);
        append_index_part(joined.get() + corners0, second_indices, second.triangles,
                          static_cast<int>(corners1), per_vertex, offset);
    }
    return joined;
}

} // namespace

// The copy and move constructors run this first, because both then work on a mesh whose pointers
// must already be null.
kyvTrimesh::kyvTrimesh()
    : vertices(nullptr), triangles(nullptr), uv_idx(nullptr), normal_idx(nullptr),
      triangle_mat(nullptr), triangle_smoothing_group(nullptr), vnormals(nullptr), mvec(nullptr),
      vcolors(nullptr), uv_tex(nullptr), material_names{}, number_of_vertices(0),
      number_of_triangles(0), number_of_normals(0), max_material(0), uv_dim(0), number_of_uvs(0),
      borrowed(0), neighbors(nullptr), triangle_normals(nullptr), obj_materials(nullptr),
      obj_objects(nullptr), displaced(nullptr)
{
}

kyvTrimesh::~kyvTrimesh()
{
    release_arrays();
}

// Counts keep their values, and so do the pointers of a borrowed mesh. The caller must therefore
// overwrite them straight away with take_from, or be done with the mesh as the destructor is.
void kyvTrimesh::release_arrays()
{
    if (!borrowed)
    {
        release(vertices);
        release(triangles);
        release(triangle_mat);
        release(uv_idx);
        release(normal_idx);
        release(vnormals);
        release(uv_tex);
        release(mvec);
        release(vcolors);
        release(triangle_normals);
        release(triangle_smoothing_group);
        release(displaced);
        for (char*& name : material_names)
            release(name);
        release_material_list(obj_materials);
        release_object_list(obj_objects);
    }
    // The neighbour array is always the mesh's own: it is built on the mesh, never handed in.
    release(neighbors);
}

// Overwrites this mesh's pointers without freeing them, so it must be empty or have just gone
// through release_arrays. The source is left with null pointers and zero counts, and its
// destructor then has nothing to free.
void kyvTrimesh::take_from(kyvTrimesh& other)
{
    vertices = std::exchange(other.vertices, nullptr);
    triangles = std::exchange(other.triangles, nullptr);
    uv_idx = std::exchange(other.uv_idx, nullptr);
    normal_idx = std::exchange(other.normal_idx, nullptr);
    triangle_mat = std::exchange(other.triangle_mat, nullptr);
    triangle_smoothing_group = std::exchange(other.triangle_smoothing_group, nullptr);
    vnormals = std::exchange(other.vnormals, nullptr);
    mvec = std::exchange(other.mvec, nullptr);
    vcolors = std::exchange(other.vcolors, nullptr);
    uv_tex = std::exchange(other.uv_tex, nullptr);
    for (int i = 0; i < 256; ++i)
        material_names[i] = std::exchange(other.material_names[i], nullptr);
    number_of_vertices = std::exchange(other.number_of_vertices, 0);
    number_of_triangles = std::exchange(other.number_of_triangles, 0);
    number_of_normals = std::exchange(other.number_of_normals, 0);
    max_material = std::exchange(other.max_material, 0);
    uv_dim = std::exchange(other.uv_dim, 0);
    number_of_uvs = std::exchange(other.number_of_uvs, 0);
    // The flag has to travel with the pointers: the new holder of borrowed arrays must not free
    // them either.
    borrowed = std::exchange(other.borrowed, 0);
    neighbors = std::exchange(other.neighbors, nullptr);
    triangle_normals = std::exchange(other.triangle_normals, nullptr);
    obj_materials = std::exchange(other.obj_materials, nullptr);
    obj_objects = std::exchange(other.obj_objects, nullptr);
    displaced = std::exchange(other.displaced, nullptr);
}

// Works on a local mesh and swaps it in at the end. `borrowed` is not copied, so a copy of a
// borrowed mesh owns its arrays. Returns false, with this mesh unchanged, when memory runs out.
bool kyvTrimesh::copy_from(const kyvTrimesh& other)
{
    // A negative count is taken as zero; cast to size_t it would turn into an enormous length.
    const size_t nv = other.number_of_vertices > 0 ? other.number_of_vertices : 0;
    const size_t nt = other.number_of_triangles > 0 ? other.number_of_triangles : 0;
    kyvTrimesh copy;
    copy.number_of_vertices = other.number_of_vertices;
    copy.number_of_triangles = other.number_of_triangles;
    copy.number_of_normals = other.number_of_normals;
    copy.max_material = other.max_material;
    copy.uv_dim = other.uv_dim;
    copy.number_of_uvs = other.number_of_uvs;
    copy.vertices = copy_array(other.vertices, nv);
    copy.triangles = copy_array(other.triangles, 3 * nt);
    copy.uv_idx = copy_array(other.uv_idx, 3 * nt);
    copy.normal_idx = copy_array(other.normal_idx, 3 * nt);
    copy.triangle_mat = copy_array(other.triangle_mat, nt);
    copy.triangle_smoothing_group = copy_array(other.triangle_smoothing_group, nt);
    // Normals can have their own indexing, so their number need not match the vertex count.
    copy.vnormals = copy_array(other.vnormals, static_cast<size_t>(normal_count(other)));
    copy.mvec = copy_array(other.mvec, nv);
    copy.vcolors = copy_array(other.vcolors, nv);
    // Without a positive uv_dim the length of uv_tex is unknown, so it is left out, and the check
    // below excuses its absence.
    copy.uv_tex = other.uv_dim > 0 ? copy_array(other.uv_tex, uv_float_count(other)) : nullptr;
    copy.neighbors = copy_array(other.neighbors, 3 * nt);
    copy.triangle_normals = copy_array(other.triangle_normals, nt);
    copy.displaced = copy_array(other.displaced, nv);
    // The copies above are tested together here. That is enough because the destructor of `copy`
    // frees those that did succeed.
    bool ok = copied(other.vertices, copy.vertices) && copied(other.triangles, copy.triangles) &&
              copied(other.uv_idx, copy.uv_idx) && copied(other.normal_idx, copy.normal_idx) &&
              copied(other.triangle_mat, copy.triangle_mat) &&
              copied(other.triangle_smoothing_group, copy.triangle_smoothing_group) &&
              copied(other.vnormals, copy.vnormals) && copied(other.mvec, copy.mvec) &&
              copied(other.vcolors, copy.vcolors) &&
              (other.uv_dim <= 0 || copied(other.uv_tex, copy.uv_tex)) &&
              copied(other.neighbors, copy.neighbors) &&
              copied(other.triangle_normals, copy.triangle_normals) &&
              copied(other.displaced, copy.displaced);
    for (int i = 0; ok && i < 256; ++i)
    {
        copy.material_names[i] = copy_text(other.material_names[i]);
        ok = copied(other.material_names[i], copy.material_names[i]);
    }
    ok = ok && copy_list(other.obj_materials, copy.obj_materials,
                         [](const obj_material& from, obj_material& to)
                         {
                             to.name = copy_text(from.name);
                             to.map_ka = copy_text(from.map_ka);
                             to.map_kd = copy_text(from.map_kd);
                             return copied(from.name, to.name) && copied(from.map_ka, to.map_ka) &&
                                    copied(from.map_kd, to.map_kd);
                         });
    ok = ok && copy_list(other.obj_objects, copy.obj_objects,
                         [](const obj_object& from, obj_object& to)
                         {
                             to.name = copy_text(from.name);
                             return copied(from.name, to.name);
                         });
    if (!ok)
    {
        kyv_error("Out of memory copying a triangle mesh\n");
        return false; // `copy` releases what it got
    }
    // The old arrays go only now that the copy is complete. take_from then empties `copy`, so its
    // destructor does not free what this mesh has just received.
    release_arrays();
    take_from(copy);
    return true;
}

// A constructor has no result to return, so when memory runs out the new mesh is simply empty and
// the error message is the one sign of it.
kyvTrimesh::kyvTrimesh(const kyvTrimesh& other) : kyvTrimesh()
{
    copy_from(other);
}

// If the copy fails, the target keeps its former contents.
kyvTrimesh& kyvTrimesh::operator=(const kyvTrimesh& other)
{
    if (this != &other)
        copy_from(other);
    return *this;
}

kyvTrimesh::kyvTrimesh(kyvTrimesh&& other) noexcept : kyvTrimesh()
{
    take_from(other);
}

kyvTrimesh& kyvTrimesh::operator=(kyvTrimesh&& other) noexcept
{
    // Moving a mesh onto itself would free the arrays it is about to take.
    if (this != &other)
    {
        release_arrays();
        take_from(other);
    }
    return *this;
}

// Unlike the copy constructor, this reports a failed copy, by returning null. An empty mesh draws
// a warning but is cloned all the same.
kyvTrimesh* kyvTrimesh::clone() const
{
    if (number_of_vertices == 0)
        kyv_warning("Cloning 0 vertices??\n");
    void* block = kyv_malloc(sizeof(kyvTrimesh));
    if (!block)
        return nullptr;
    kyvTrimesh* copy = new (block) kyvTrimesh();
    if (!copy->copy_from(*this))
    {
        // The mesh was constructed inside a raw block, so it is destroyed and its block freed in
        // two steps.
        copy->~kyvTrimesh();
        kyv_free(block);
        return nullptr;
    }
    return copy;
}

// Adds copies of the other mesh's vertices and triangles after this mesh's own and leaves the
// other mesh as it is. There is no result: a refusal or a lack of memory shows only as a message,
// and this mesh is then unchanged.
void kyvTrimesh::append(kyvTrimesh* other)
{
    kyv_note("Appending meshes with (%d triangles & %d triangles)\n", other->number_of_triangles,
             number_of_triangles);
    // An empty mesh has no attributes to match, so it takes a full copy, material names and lists
    // included. The normal path below leaves those of this mesh alone.
    if (number_of_vertices == 0)
    {
        kyv_warning("CLONE\n");
        copy_from(*other);
        return;
    }
    // The negations turn pointers into yes or no, so this asks whether just one of the two is
    // null.
    if (!vnormals != !other->vnormals)
    {
        kyv_warning("Cannot append meshes when only one mesh has normals\n");
        return;
    }
    // A texture size without coordinates counts as none: the coordinates could not follow
    // the grown vertex and triangle counts.
    auto texture_dim = [](const kyvTrimesh& m) { return m.uv_tex ? m.uv_dim : 0; };
    // Both tests are needed. If both meshes say 2 but only one has uv_tex, the first finds 2 and
    // 2, and the second finds 2 against 0.
    if (uv_dim != other->uv_dim || texture_dim(*this) != texture_dim(*other))
    {
        kyv_warning("Cannot append meshes with different number of textures\n");
        return;
    }
    if (!mvec != !other->mvec)
    {
        kyv_warning("Cannot append meshes when only one mesh has motion vectors\n");
        return;
    }
    if (!vcolors != !other->vcolors)
    {
        kyv_warning("Cannot append meshes when only one mesh has vertex colors\n");
        return;
    }
    if (!triangle_mat != !other->triangle_mat)
    {
        kyv_warning("Cannot append meshes when only one mesh has triangle materials\n");
        return;
    }
    // The sums are made in 64 bits because two valid int counts can overflow an int.
    const long long total_vertices =
        static_cast<long long>(number_of_vertices) + other->number_of_vertices;
    const long long total_triangles =
        static_cast<long long>(number_of_triangles) + other->number_of_triangles;
    // The limits keep corner numbers (3 per triangle) and neighbour codes (4 * t + e) within an
    // int. Two meshes of 100,000,000 triangles each are refused, as 200,000,000 exceeds
    // 178,956,970.
    if (total_vertices > INT_MAX / 4 || total_triangles > INT_MAX / 12)
    {
        kyv_error("Combined mesh would be too large\n");
        return;
    }
    const int nv0 = number_of_vertices, nt0 = number_of_triangles;
    const int nv1 = other->number_of_vertices, nt1 = other->number_of_triangles;
    const size_t corners0 = 3 * static_cast<size_t>(nt0), corners1 = 3 * static_cast<size_t>(nt1);

    kyv_vnote("Copying triangle information\n");
    KyvBuffer<kyvVectorf> new_vertices = concat(vertices, nv0, other->vertices, nv1);
    KyvBuffer<int> new_triangles = kyv_array<int>(corners0 + corners1);
    bool ok = new_vertices && new_triangles;
    if (ok)
    {
        std::memcpy(new_triangles.get(), triangles, corners0 * sizeof(int));
        // The other mesh's vertices follow this one's, so its corners move up by nv0: with 4
        // vertices here, its triangle 0, 1, 2 becomes 4, 5, 6.
        append_index_part(new_triangles.get() + corners0, other->triangles, nullptr,
                          static_cast<int>(corners1), 1, nv0);
    }

    // Normals and texture coordinates keep their own indexing when either side has one.
    const bool indexed_normals = vnormals && (normal_idx || other->normal_idx);
    const int nn0 = normal_count(*this), nn1 = normal_count(*other);
    KyvBuffer<kyvVectorf> new_normals;
    KyvBuffer<int> new_normal_idx;
    if (ok && vnormals)
    {
        new_normals = concat(vnormals, nn0, other->vnormals, nn1);
        ok = new_normals != nullptr;
        // If just one side has normal indices, the other side's vertex indices serve as its normal
        // indices. If neither has, the joined normals line up with the joined vertices and no
        // index is needed.
        if (ok && indexed_normals)
            ok = (new_normal_idx = join_index_parts(*this, normal_idx, *other, other->normal_idx, 1,
                                                    nn0)) != nullptr;
    }
    const bool has_uvs = uv_dim > 0 && uv_tex && other->uv_tex;
    const bool indexed_uvs = has_uvs && (uv_idx || other->uv_idx);
    const size_t nf0 = has_uvs ? uv_float_count(*this) : 0,
                 nf1 = has_uvs ? uv_float_count(*other) : 0;
    KyvBuffer<float> new_uvs;
    KyvBuffer<int> new_uv_idx;
    if (ok && has_uvs)
    {
        new_uvs = concat(uv_tex, nf0, other->uv_tex, nf1);
        ok = new_uvs != nullptr;
        // A texture index names a pair of floats, hence the halves. With uv_dim 4 and 40 floats on
        // the first side, vertex 3 of the second becomes entry 3 * 2 + 20 = 26.
        if (ok && indexed_uvs)
            ok = (new_uv_idx = join_index_parts(*this, uv_idx, *other, other->uv_idx, uv_dim / 2,
                                                static_cast<int>(nf0 / 2))) != nullptr;
    }
    KyvBuffer<kyvVectorf> new_motion, new_colours, new_triangle_normals;
    KyvBuffer<unsigned short> new_materials;
    KyvBuffer<int> new_groups;
    if (ok && mvec)
        ok = (new_motion = concat(mvec, nv0, other->mvec, nv1)) != nullptr;
    if (ok && vcolors)
        ok = (new_colours = concat(vcolors, nv0, other->vcolors, nv1)) != nullptr;
    if (ok && triangle_mat)
        ok = (new_materials = concat(triangle_mat, nt0, other->triangle_mat, nt1)) != nullptr;
    // Triangle normals on one side alone would be too few for the combined mesh, so the new buffer
    // then stays empty and takes the old array's place.
    if (ok && triangle_normals && other->triangle_normals)
        ok = (new_triangle_normals = concat(triangle_normals, nt0, other->triangle_normals, nt1)) !=
             nullptr;
    if (ok && (triangle_smoothing_group || other->triangle_smoothing_group))
    {
        // A side without groups shades smoothly, as one group would.
        new_groups = kyv_array<int>(static_cast<size_t>(nt0) + nt1);
        ok = new_groups != nullptr;
        for (int t = 0; ok && t < nt0 + nt1; ++t)
        {
            const int* groups =
                t < nt0 ? triangle_smoothing_group : other->triangle_smoothing_group;
            // The second mesh's triangles are numbered from zero again: with nt0 = 5, triangle 7
            // takes the group of its triangle 2.
            new_groups[t] = groups ? groups[t < nt0 ? t : t - nt0] : 1;
        }
    }
    if (!ok)
    {
        kyv_error("Out of memory appending meshes\n");
        return;
    }

    // Nothing below allocates, so the arrays and counts change together. Further allocations
    // belong above this point, or a failure could leave the mesh half updated.
    replace(vertices, new_vertices);
    replace(triangles, new_triangles);
    if (vnormals)
    {
        replace(vnormals, new_normals);
        replace(normal_idx, new_normal_idx);
        // Indexed normals count by their own entries, the others by vertices.
        number_of_normals = indexed_normals ? nn0 + nn1 : static_cast<int>(total_vertices);
    }
    else
        release(normal_idx); // index triangles without normals name nothing, and would not grow
    if (has_uvs)
    {
        replace(uv_tex, new_uvs);
        replace(uv_idx, new_uv_idx);
        number_of_uvs = static_cast<int>((nf0 + nf1) / 2);
        // Indexed coordinates are stored as plain pairs, so a wider per-vertex layout ends here.
        // This must come after the indices were built, since they depend on the old uv_dim.
        if (indexed_uvs)
            uv_dim = 2;
    }
    else
        release(uv_idx);
    if (mvec)
        replace(mvec, new_motion);
    if (vcolors)
        replace(vcolors, new_colours);
    if (triangle_mat)
        replace(triangle_mat, new_materials);
    replace(triangle_normals, new_triangle_normals);
    replace(triangle_smoothing_group, new_groups);
    // Both arrays cover just the first mesh's elements and would be too short for the new counts.
    release(neighbors);
    release(displaced);
    number_of_vertices = static_cast<int>(total_vertices);
    number_of_triangles = static_cast<int>(total_triangles);
    kyv_info("Combined mesh has %d triangles\n", number_of_triangles);
}

void kyvTrimesh::transform(kyvMatrix&)
{
    kyv_error("FATAL TRANSFORM\n");
}

// Unequal factors change the directions of normals, so they are dropped, not adjusted, and must be
// computed again if needed. Neighbour codes stay, as the triangles keep their corners.
void kyvTrimesh::scale_geometry(float sx, float sy, float sz)
{
    release(triangle_normals);
    release(vnormals);
    // Normal indices name entries of the normals just released.
    release(normal_idx);
    number_of_normals = 0;
    for (int v = 0; v < number_of_vertices; ++v)
    {
        vertices[v].x *= sx;
        vertices[v].y *= sy;
        vertices[v].z *= sz;
    }
}

void kyvTrimesh::flip_normals()
{
    kyv_note("Flipping vertex normals\n");
    if (!vnormals)
    {
        kyv_warning("No normals to flip\n");
        return;
    }
    // Runs over the stored normals, not the corners: a normal that two corners share would
    // otherwise be flipped twice and come out unchanged.
    const int count = normal_count(*this);
    for (int i = 0; i < count; ++i)
        vnormals[i] = -vnormals[i];
}

// Swaps the second and third corner of each triangle, which reverses its winding: 7, 8, 9 becomes
// 7, 9, 8. Vertex normals keep their direction; flip_normals is the separate step for those.
void kyvTrimesh::flip_triangle_orientation()
{
    kyv_note("Flipping triangle orientation\n");
    // These follow the winding and would now point to the wrong side.
    release(triangle_normals);
    // Edge numbering changes with the corner order, so the neighbour codes go too.
    release(neighbors);
    // The index triangles follow their corners; otherwise texture coordinates and normals
    // would land on the wrong corner.
    for (int* corners : {triangles, uv_idx, normal_idx})
    {
        if (!corners)
            continue;
        for (int t = 0; t < number_of_triangles; ++t)
            std::swap(corners[3 * t + 1], corners[3 * t + 2]);
    }
}

// Builds the list of triangles to keep, then has the per-triangle arrays rearranged by it. The
// remaining triangles may change their order. A mesh without triangle materials is left alone.
void kyvTrimesh::delete_material(int material)
{
    if (!triangle_mat)
        return;
    // Each removed triangle takes the last one's place, which is examined in its turn.
    std::vector<int> order(static_cast<size_t>(number_of_triangles));
    for (int t = 0; t < number_of_triangles; ++t)
        order[t] = t;
    int count = number_of_triangles;
    // For materials 2, 5, 2, 5 and material 2, slot 0 takes triangle 3, which stays, as does
    // triangle 1; slot 2 is then cut off. The list is 3, 1 and count is 2. `t` must not advance
    // after a replacement, or the triangle moved in would go untested.
    for (int t = 0; t < count;)
    {
        if (triangle_mat[order[t]] == material)
            order[t] = order[--count];
        else
            ++t;
    }
    const int removed = number_of_triangles - count;
    if (removed && !remap_triangle_arrays(*this, order.data(), count))
    {
        kyv_error("Out of memory removing triangles\n");
        return;
    }
    kyv_note("Removed %d triangles with material #%d\n", removed, material);
}

// The indices and the count go along, since they describe the normals being released. Triangle
// normals are kept.
void kyvTrimesh::remove_normals()
{
    release(vnormals);
    release(normal_idx);
    number_of_normals = 0;
}

// Turns an attribute with its own indices into one stored per vertex. One call handles one
// attribute: texture coordinates come first and end the call, and normals are reached when no such
// coordinates are left to expand.
void kyvTrimesh::explode_vertices()
{
    const int corners = 3 * number_of_triangles;
    // Vertices are not split here, so where corners of one vertex have different coordinates, the
    // last corner visited decides. Indices that are the triangle array itself already follow the
    // vertices.
    if (uv_idx && uv_idx != triangles && uv_tex && uv_dim > 0)
    {
        // Zeroed because a vertex that gets no valid entry from any corner keeps this value.
        KyvBuffer<float> per_vertex =
            kyv_zeroed_array<float>(static_cast<size_t>(number_of_vertices) * uv_dim);
        if (!per_vertex)
        {
            kyv_error("Out of memory expanding texture coordinates\n");
            return;
        }
        for (int c = 0; c < corners; ++c)
        {
            int entry = uv_idx[c];
            if (entry < 0 || entry >= number_of_uvs) // a corner without coordinates
                continue;
            // An entry holds two floats, while a vertex has room for uv_dim. With uv_dim 4, entry
            // 9 at vertex 5 copies floats 18 and 19 to 20 and 21, and 22 and 23 stay zero.
            for (int k = 0; k < 2 && k < uv_dim; ++k)
                per_vertex[static_cast<size_t>(triangles[c]) * uv_dim + k] =
                    uv_tex[2 * static_cast<size_t>(entry) + k];
        }
        release(uv_tex);
        uv_tex = per_vertex.release();
        release(uv_idx);
        number_of_uvs = number_of_vertices * uv_dim / 2;
        return;
    }
    if (!normal_idx)
        return;

    // One output vertex per distinct (vertex, normal) pair: two corners that share a
    // position but not a normal must not end up sharing either.
    bool identical = true;
    for (int c = 0; c < corners && identical; ++c)
        identical = normal_idx[c] == triangles[c];
    // If each corner uses the same number for both, the normals are already in vertex order and
    // just the indices go. The counts must agree too, or the array would not have one normal per
    // vertex.
    if (identical && number_of_normals == number_of_vertices)
    {
        release(normal_idx);
        number_of_normals = 0;
        return;
    }
    std::vector<int> pair_of_corner(static_cast<size_t>(corners));
    std::vector<int> source_vertex, source_normal;
    {
        // Pairs are numbered by first appearance; a per-vertex chain finds earlier pairs fast.
        std::vector<int> first_pair(static_cast<size_t>(number_of_vertices), -1), next_pair;
        for (int c = 0; c < corners; ++c)
        {
            int v = triangles[c];
            int n = normal_idx[c];
            // Invalid normal indices all become -1, so such corners of one vertex share a single
            // pair, which later gets a default vector as its normal.
            if (n < 0 || n >= number_of_normals)
                n = -1;
            // Walks the pairs already made for this vertex, newest first. For corners (4, 0), (4,
            // 1), (4, 0) the first two make pairs 0 and 1; the third goes from pair 1 to pair 0
            // and reuses it.
            int p = first_pair[v];
            while (p >= 0 && source_normal[p] != n)
                p = next_pair[p];
            if (p < 0)
            {
                p = static_cast<int>(source_vertex.size());
                source_vertex.push_back(v);
                source_normal.push_back(n);
                // The new pair goes to the head of the chain, so the old head must be saved as its
                // successor before it is overwritten.
                next_pair.push_back(first_pair[v]);
                first_pair[v] = p;
            }
            pair_of_corner[c] = p;
        }
    }
    // The count can also shrink, because a vertex that no triangle names has no pair and is
    // dropped.
    const int count = static_cast<int>(source_vertex.size());
    // Allocated before the mesh is touched, so that a failure here needs no undoing.
    KyvBuffer<kyvVectorf> normals = kyv_array<kyvVectorf>(static_cast<size_t>(count));
    if (!normals)
    {
        kyv_error("Out of memory expanding vertices\n");
        return;
    }
    for (int p = 0; p < count; ++p)
        normals[p] = source_normal[p] < 0 ? kyvVectorf() : vnormals[source_normal[p]];
    // Set aside while the per-vertex arrays are remapped, so vnormals is not taken for one.
    int* indices = std::exchange(normal_idx, nullptr);
    kyvVectorf* indexed = std::exchange(vnormals, nullptr);
    // source_vertex gives the old vertex for each new one. On failure the two pointers set aside
    // go back, so the normals keep their indexing.
    if (!remap_vertex_arrays(*this, source_vertex.data(), count))
    {
        normal_idx = indices;
        vnormals = indexed;
        kyv_error("Out of memory expanding vertices\n");
        return;
    }
    kyv_free(indices);
    kyv_free(indexed);
    vnormals = normals.release();
    number_of_normals = 0;
    // Corners switch to pair numbers only after the vertex arrays have that numbering; an earlier
    // return must leave them with the old one.
    for (int c = 0; c < corners; ++c)
        triangles[c] = pair_of_corner[c];
    // Triangles that met at an edge may now use different vertices there, so the old codes no
    // longer hold.
    release(neighbors);
}
