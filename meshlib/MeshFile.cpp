// kyvTrimesh's binary mesh file: save_kyv writes it, load_kyv reads it through the parser
// in MeshFileReader.cpp.
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshFileReader.h"
#include "meshlib/NamesBlock.h"
#include "meshlib/kyvTrimesh.h"
#include "meshlib/trimesh_file.h"
#include "platform/kyvrender/kyvFile.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/ByteReader.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

using namespace kyvgeo;

static_assert(sizeof(kyvVectorf) == 12, "vertex arrays are written as packed float triples");

namespace
{
enum : int
{
    tag_vertices = 1,
    tag_triangles = 2,
    tag_normals = 3,
    tag_uvs = 4,
    tag_motion = 5,
    tag_colours = 6,
    tag_names = 8,
    tag_groups = 10,
    tag_uv_idx = 11,
    tag_normal_idx = 12,
    tag_materials = 13,
};

// Writes values of `width` bytes (4, 2 or 1) in the file's order, little-endian.
bool write_values(kyvFile* file, const void* data, size_t bytes, int width)
{
    if (std::endian::native == std::endian::little || width == 1)
        return kyv_fwrite(data, 1, static_cast<int>(bytes), file) > 0;
    std::vector<unsigned char> piece;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t done = 0; done < bytes;)
    {
        size_t n = std::min<size_t>(bytes - done, 1 << 16);
        piece.assign(p + done, p + done + n);
        support::reverse_values(piece.data(), n / static_cast<size_t>(width),
                                static_cast<size_t>(width));
        if (kyv_fwrite(piece.data(), 1, static_cast<int>(n), file) <= 0)
            return false;
        done += n;
    }
    return true;
}

// One chunk: tag, byte count, data, then `padding` zero bytes counted in the byte count.
void write_chunk(kyvFile* file, int tag, const void* data, size_t bytes, int width,
                 size_t padding = 0)
{
    const size_t total = bytes + padding;
    if (total == 0 || total > INT_MAX)
    {
        kyv_warning("Cannot write %d bytes of tag %d\n", total > INT_MAX ? -1 : 0, tag);
        return;
    }
    unsigned char head[8];
    support::store_u32_le(head, static_cast<uint32_t>(tag));
    support::store_u32_le(head + 4, static_cast<uint32_t>(total));
    if (kyv_fwrite(head, 1, 8, file) <= 0)
    {
        kyv_warning("Failed writing tag data\n");
        return;
    }
    const unsigned char zeros[4] = {0, 0, 0, 0};
    if ((bytes && !write_values(file, data, bytes, width)) ||
        (padding && kyv_fwrite(zeros, 1, static_cast<int>(padding), file) <= 0))
        kyv_warning("Failed writing %d bytes of data (tag %d)\n", static_cast<int>(total), tag);
}
} // namespace

void kyvTrimesh::save_kyv(char* path)
{
    kyv_note("Writing kyvT name \"%s\"\n", path);
    if (!vertices || number_of_vertices <= 0)
    {
        kyv_warning("Cannot write kyvT triangle mesh without vertices\n");
        return;
    }
    if (!triangles || number_of_triangles <= 0)
    {
        kyv_warning("Cannot write kyvT triangle mesh without triangles\n");
        return;
    }
    kyvFile* file = kyv_fopen(path, "wb+");
    if (!file)
    {
        kyv_warning("Failed opening \"%s\" for writing!\n", path);
        return;
    }
    const size_t nv = static_cast<size_t>(number_of_vertices),
                 nt = static_cast<size_t>(number_of_triangles);

    kyvVectorf low = vertices[0], high = vertices[0];
    for (size_t v = 1; v < nv; ++v)
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], vertices[v][k]);
            high[k] = std::max(high[k], vertices[v][k]);
        }
    unsigned char header[40] = {'k', 'y', 'v', 'T', 0, 2, 0, 0};
    support::store_u32_le(header + 8, static_cast<uint32_t>(number_of_vertices));
    support::store_u32_le(header + 12, static_cast<uint32_t>(number_of_triangles));
    for (int k = 0; k < 3; ++k)
    {
        support::store_u32_le(header + 16 + 4 * k, std::bit_cast<uint32_t>(low[k]));
        support::store_u32_le(header + 28 + 4 * k, std::bit_cast<uint32_t>(high[k]));
    }
    if (kyv_fwrite(header, 1, sizeof header, file) <= 0)
    {
        kyv_warning("Failed writing header to \"%s\"\n", path);
        kyv_fclose(file);
        return;
    }

    write_chunk(file, tag_vertices, vertices, nv * 12, 4);
    write_chunk(file, tag_triangles, triangles, nt * 12, 4);
    if (triangle_mat)
        write_chunk(file, tag_materials, triangle_mat, nt * 2, 2, nt % 2 ? 2 : 0);
    if (vnormals)
    {
        size_t normals = static_cast<size_t>(normal_count(*this));
        if (number_of_normals == 0)
            kyv_warning("Number of normals = 0 (assueming %d)\n", number_of_vertices);
        write_chunk(file, tag_normals, vnormals, normals * 12, 4);
    }
    if (vcolors)
        write_chunk(file, tag_colours, vcolors, nv * 12, 4);
    if (uv_tex && uv_dim > 0)
        write_chunk(file, tag_uvs, uv_tex, uv_float_count(*this) * 4, 4);
    if (uv_idx)
        write_chunk(file, tag_uv_idx, uv_idx, nt * 12, 4);
    if (normal_idx)
        write_chunk(file, tag_normal_idx, normal_idx, nt * 12, 4);
    if (mvec)
        write_chunk(file, tag_motion, mvec, nv * 12, 4);
    if (triangle_smoothing_group)
        write_chunk(file, tag_groups, triangle_smoothing_group, nt * 4, 4);
    if (std::any_of(std::begin(material_names), std::end(material_names),
                    [](const char* n) { return n != nullptr; }))
    {
        try
        {
            std::vector<unsigned char> block = encode_names_block(material_names);
            write_chunk(file, tag_names, block.data(), block.size(), 1);
        }
        catch (const std::bad_alloc&)
        {
            kyv_warning("Out of memory allocating material strings!?!\n");
        }
    }
    kyv_fclose(file);
}

int kyvTrimesh::load_kyv(char* path)
{
    kyv_note("Reading kyvT triangle-mesh \"%s\"\n", path);
    trimesh_file record;
    int result = -1;
    if (kyvFile* file = kyv_fopen(path, "rb"))
    {
        KyvFileSource source(file);
        result = read_kyv_mesh(source, path, record);
        kyv_fclose(file);
    }
    else
        kyv_warning("Failed opening \"%s\" for reading!\n", path);
    if (result <= 0)
    {
        kyv_warning("Failed loading \"%s\"\n", path);
        return 0;
    }

    kyvTrimesh loaded;
    loaded.number_of_vertices = record.number_of_vertices;
    loaded.number_of_triangles = record.number_of_triangles;
    loaded.number_of_normals = record.number_of_normals;
    loaded.number_of_uvs = record.number_of_uvs;
    loaded.vertices = record.vertices;
    loaded.triangles = record.triangles;
    loaded.vnormals = record.vnormals;
    loaded.vcolors = record.vcolors;
    loaded.mvec = record.mvec;
    loaded.uv_tex = record.uv_tex;
    loaded.triangle_mat = record.triangle_mat;
    loaded.triangle_smoothing_group = record.triangle_smoothing_group;
    loaded.normal_idx = record.normal_idx;
    loaded.uv_idx = record.uv_idx;
    for (int i = 0; i < 256; ++i)
        loaded.material_names[i] = record.material_names[i];
    record.disown();
    if (!loaded.uv_tex || loaded.number_of_uvs == 0)
        loaded.uv_dim = 0;
    else if (loaded.uv_idx)
        loaded.uv_dim = 2;
    else
        loaded.uv_dim = 2 * loaded.number_of_uvs / loaded.number_of_vertices;
    *this = std::move(loaded);
    return 1;
}
