// kyvTrimesh's binary mesh file: save_kyv writes it, load_kyv reads it through the parser
// in MeshFileReader.cpp.
#include "meshlib/FileSizeLimit.h"
#include "meshlib/MeshArrays.h"
#include "meshlib/MeshFileReader.h"
#include "meshlib/NamesBlock.h"
#include "meshlib/kyvTrimesh.h"
#include "meshlib/trimesh_file.h"
#include "platform/kyvrender/kyvFile.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/ByteReader.h"
#include "support/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

using namespace kyvgeo;

static_assert(sizeof(kyvVectorf) == 12, "vertex arrays are written as packed float triples");

namespace
{
constexpr int kHeaderBytes = 40;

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

// One chunk of the save: tag, data and byte count, the count worked out in 64 bits from the
// mesh's counts before anything is read or opened, since the file states it as a signed 32-bit
// value.
struct Chunk
{
    int tag = 0;
    const void* data = nullptr; // null for the names block, which is made while writing
    int64_t bytes = 0;          // of data
    int width = 4;              // of its values: 4, 2 or 1
    int64_t padding = 0;        // zero bytes after the data, counted in the byte count
    int64_t total() const { return bytes + padding; }
};

// The system's reason for a failed open or write, on a line of its own after the message that
// says what failed.
void warn_reason(const char* path, int reason)
{
    if (reason != 0)
        kyv_warning("cannot write \"%s\": %s\n", path, support::error_text(reason));
}

// The file being saved. Once a write failed every later one fails for the same reason, so the
// reason is given once.
struct Output
{
    kyvFile* file;
    const char* path;
    bool reason_given = false;

    void failed(int reason)
    {
        if (!reason_given)
            warn_reason(path, reason);
        reason_given = true;
    }
};

void write_chunk(Output& out, int tag, const void* data, int64_t bytes, int width,
                 int64_t padding = 0)
{
    kyvFile* const file = out.file;
    const int64_t total = bytes + padding;
    // Larger counts were refused before the file was opened; this only keeps the casts sound.
    if (total <= 0 || total > INT_MAX)
    {
        kyv_warning("Cannot write %d bytes of tag %d\n",
                    total > INT_MAX ? -1 : static_cast<int>(std::max<int64_t>(total, INT_MIN)),
                    tag);
        return;
    }
    unsigned char head[8];
    support::store_u32_le(head, static_cast<uint32_t>(tag));
    support::store_u32_le(head + 4, static_cast<uint32_t>(total));
    if (kyv_fwrite(head, 1, 8, file) <= 0)
    {
        const int reason = errno;
        kyv_warning("Failed writing tag data\n");
        out.failed(reason);
        return;
    }
    const unsigned char zeros[4] = {0, 0, 0, 0};
    if ((bytes && !write_values(file, data, static_cast<size_t>(bytes), width)) ||
        (padding && kyv_fwrite(zeros, 1, static_cast<int>(padding), file) <= 0))
    {
        const int reason = errno;
        kyv_warning("Failed writing %d bytes of data (tag %d)\n", static_cast<int>(total), tag);
        out.failed(reason);
    }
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

    // The chunks in the order they are written, each only when its array exists.
    const int64_t nv = number_of_vertices, nt = number_of_triangles;
    const int normals = normal_count(*this);
    // uv_float_count works in size_t; back to signed, a negative count stays negative and its
    // chunk is skipped as one of no bytes.
    const bool uvs = uv_tex && uv_dim > 0;
    const int64_t uv_floats = uvs ? static_cast<int64_t>(uv_float_count(*this)) : 0;
    const bool named = std::any_of(std::begin(material_names), std::end(material_names),
                                   [](const char* n) { return n != nullptr; });
    Chunk chunks[11];
    int count = 0;
    auto add = [&](bool present, Chunk chunk)
    {
        if (present)
            chunks[count++] = chunk;
    };
    add(true, {tag_vertices, vertices, nv * 12});
    add(true, {tag_triangles, triangles, nt * 12});
    add(triangle_mat != nullptr, {tag_materials, triangle_mat, nt * 2, 2, nt % 2 ? 2 : 0});
    add(vnormals != nullptr, {tag_normals, vnormals, int64_t{normals} * 12});
    add(vcolors != nullptr, {tag_colours, vcolors, nv * 12});
    add(uvs, {tag_uvs, uv_tex, uv_floats * 4});
    add(uv_idx != nullptr, {tag_uv_idx, uv_idx, nt * 12});
    add(normal_idx != nullptr, {tag_normal_idx, normal_idx, nt * 12});
    add(mvec != nullptr, {tag_motion, mvec, nv * 12});
    add(triangle_smoothing_group != nullptr, {tag_groups, triangle_smoothing_group, nt * 4});
    add(named, {tag_names, nullptr, static_cast<int64_t>(names_block_size(material_names)), 1});

    // A chunk whose byte count the file cannot state fails the whole save before anything is
    // opened: a file without it would not load, and the older file must stay.
    for (int i = 0; i < count; ++i)
        if (chunks[i].total() > INT_MAX)
        {
            kyv_warning("Cannot write \"%s\": the mesh (%d vertices, %d triangles, %d normals, "
                        "%lld texture coordinates) is too large for the kyvT file format: tag %d "
                        "would take %lld bytes\n",
                        path, number_of_vertices, number_of_triangles, normals,
                        static_cast<long long>(uv_floats / 2), chunks[i].tag,
                        static_cast<long long>(chunks[i].total()));
            return;
        }

    // The whole file: the header, then each chunk that is written (one of no bytes is skipped)
    // with its tag and count. One that the file size limit would cut is refused as an open that
    // failed for it, before anything is made.
    int64_t fileBytes = kHeaderBytes;
    for (int i = 0; i < count; ++i)
        if (chunks[i].total() > 0)
            fileBytes += 8 + chunks[i].total();
    if (past_file_size_limit(static_cast<uint64_t>(fileBytes)))
    {
        kyv_warning("Failed opening \"%s\" for writing!\n", path);
        warn_reason(path, EFBIG);
        return;
    }

    kyvFile* file = kyv_fopen(path, "wb+");
    if (!file)
    {
        const int reason = errno;
        kyv_warning("Failed opening \"%s\" for writing!\n", path);
        warn_reason(path, reason);
        return;
    }

    kyvVectorf low = vertices[0], high = vertices[0];
    for (int v = 1; v < number_of_vertices; ++v)
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], vertices[v][k]);
            high[k] = std::max(high[k], vertices[v][k]);
        }
    unsigned char header[kHeaderBytes] = {'k', 'y', 'v', 'T', 0, 2, 0, 0};
    support::store_u32_le(header + 8, static_cast<uint32_t>(number_of_vertices));
    support::store_u32_le(header + 12, static_cast<uint32_t>(number_of_triangles));
    for (int k = 0; k < 3; ++k)
    {
        support::store_u32_le(header + 16 + 4 * k, std::bit_cast<uint32_t>(low[k]));
        support::store_u32_le(header + 28 + 4 * k, std::bit_cast<uint32_t>(high[k]));
    }
    if (kyv_fwrite(header, 1, sizeof header, file) <= 0)
    {
        const int reason = errno;
        kyv_warning("Failed writing header to \"%s\"\n", path);
        warn_reason(path, reason);
        kyv_fclose(file);
        return;
    }

    Output out{file, path};
    for (int i = 0; i < count; ++i)
    {
        const Chunk& chunk = chunks[i];
        if (chunk.tag == tag_normals && number_of_normals == 0)
            kyv_warning("Number of normals = 0 (assueming %d)\n", number_of_vertices);
        if (chunk.tag != tag_names)
        {
            write_chunk(out, chunk.tag, chunk.data, chunk.bytes, chunk.width, chunk.padding);
            continue;
        }
        try
        {
            std::vector<unsigned char> block = encode_names_block(material_names);
            write_chunk(out, tag_names, block.data(), static_cast<int64_t>(block.size()), 1);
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
