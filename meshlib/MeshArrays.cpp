/*
 * Rebuilds a mesh's per-vertex or per-triangle arrays from a table of old indices, and sizes the
 * arrays that may be indexed or per vertex. Each remap first gathers everything into owning
 * buffers and commits them only when all allocations succeeded. An absent array passes through
 * both phases and stays null. Entries of the table must be below the old count, since only
 * negative ones are checked.
 */
#include "meshlib/MeshArrays.h"

#include "meshlib/kyvTrimesh.h"

namespace kyvgeo
{

char* copy_text(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text) + 1;
    return copy_array(text, length);
}

int normal_count(const kyvTrimesh& mesh)
{
    if (!mesh.vnormals)
        return 0;
    // Without an index there is one normal per vertex, so number_of_normals is ignored and may be
    // zero.
    return mesh.normal_idx ? mesh.number_of_normals : mesh.number_of_vertices;
}

size_t uv_float_count(const kyvTrimesh& mesh)
{
    if (!mesh.uv_tex || mesh.uv_dim <= 0)
        return 0;
    if (mesh.uv_idx)
        return static_cast<size_t>(mesh.number_of_uvs) * 2;
    return static_cast<size_t>(mesh.number_of_vertices) * static_cast<size_t>(mesh.uv_dim);
}

namespace
{
// Copies rows of `width` values: with width 3 and source[1] = 4, old values 12 to 14 land in 3 to
// 5. Any negative source gives a zeroed row.
template <typename T>
bool gather_into(KyvBuffer<T>& out, const T* old, int width, const int* source, int count)
{
    if (!old)
        return true;
    out = kyv_array<T>(static_cast<size_t>(count) * width);
    if (!out)
        return false;
    for (int i = 0; i < count; ++i)
    {
        T* dst = out.get() + static_cast<size_t>(i) * width;
        if (source[i] < 0)
            std::memset(static_cast<void*>(dst), 0, sizeof(T) * width);
        else
            std::memcpy(static_cast<void*>(dst), old + static_cast<size_t>(source[i]) * width,
                        sizeof(T) * width);
    }
    return true;
}

template <typename T> void commit(T*& array, KyvBuffer<T>& replacement)
{
    if (!array)
        return;
    kyv_free(array);
    array = replacement.release();
}
} // namespace

bool remap_vertex_arrays(kyvTrimesh& mesh, const int* source, int count)
{
    // Indexed normals and UVs are not laid out by vertex, so they keep their arrays and counts.
    const bool vertex_normals = mesh.vnormals && !mesh.normal_idx;
    const bool vertex_uvs = mesh.uv_tex && !mesh.uv_idx && mesh.uv_dim > 0;
    KyvBuffer<kyvVectorf> vertices, normals, motion, colours, displaced;
    KyvBuffer<float> uvs;
    bool ok = gather_into(vertices, mesh.vertices, 1, source, count) &&
              (!vertex_normals || gather_into(normals, mesh.vnormals, 1, source, count)) &&
              gather_into(motion, mesh.mvec, 1, source, count) &&
              gather_into(colours, mesh.vcolors, 1, source, count) &&
              gather_into(displaced, mesh.displaced, 1, source, count) &&
              (!vertex_uvs || gather_into(uvs, mesh.uv_tex, mesh.uv_dim, source, count));
    // Buffers already filled free themselves on this return.
    if (!ok)
        return false;
    commit(mesh.vertices, vertices);
    if (vertex_normals)
    {
        commit(mesh.vnormals, normals);
        if (mesh.number_of_normals)
            mesh.number_of_normals = count;
    }
    commit(mesh.mvec, motion);
    commit(mesh.vcolors, colours);
    commit(mesh.displaced, displaced);
    if (vertex_uvs)
    {
        commit(mesh.uv_tex, uvs);
        // Counts pairs of floats: 10 vertices with uv_dim 4 give 20. A count of zero stays zero.
        if (mesh.number_of_uvs)
            mesh.number_of_uvs = count * mesh.uv_dim / 2;
    }
    mesh.number_of_vertices = count;
    return true;
}

bool remap_triangle_arrays(kyvTrimesh& mesh, const int* source, int count)
{
    KyvBuffer<int> triangles, uv_idx, normal_idx, groups;
    KyvBuffer<unsigned short> materials;
    KyvBuffer<kyvVectorf> normals;
    // Rows are copied whole and corner indices are not renumbered; a negative source yields a
    // triangle whose corners are all vertex 0.
    bool ok = gather_into(triangles, mesh.triangles, 3, source, count) &&
              gather_into(uv_idx, mesh.uv_idx, 3, source, count) &&
              gather_into(normal_idx, mesh.normal_idx, 3, source, count) &&
              gather_into(groups, mesh.triangle_smoothing_group, 1, source, count) &&
              gather_into(materials, mesh.triangle_mat, 1, source, count) &&
              gather_into(normals, mesh.triangle_normals, 1, source, count);
    if (!ok)
        return false;
    commit(mesh.triangles, triangles);
    commit(mesh.uv_idx, uv_idx);
    commit(mesh.normal_idx, normal_idx);
    commit(mesh.triangle_smoothing_group, groups);
    commit(mesh.triangle_mat, materials);
    commit(mesh.triangle_normals, normals);
    release(mesh.neighbors);
    mesh.number_of_triangles = count;
    return true;
}

} // namespace kyvgeo
