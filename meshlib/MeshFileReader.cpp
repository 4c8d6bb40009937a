/*
 * Reads a kyvT triangle mesh from a byte source into a trimesh_file. read_kyv_mesh empties the
 * target and runs a MeshFileParser, which takes the byte order and layout from the first eight
 * bytes: tagged chunks in version 2, a fixed sequence of arrays below that. Both layouts get their
 * arrays through read_values, which reads and byte-swaps a buffer, and mostly hand that buffer to
 * the mesh with adopt. After a successful parse consistent() compares counts, arrays and indices.
 * A result of 0 or below makes read_kyv_mesh empty the mesh again.
 */
#include "meshlib/MeshFileReader.h"

#include "meshlib/MeshArrays.h"
#include "meshlib/NamesBlock.h"
#include "meshlib/trimesh_file.h"
#include "platform/kyvrender/kyvFile.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/ByteReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace kyvgeo
{

// Reads in pieces of at most 2^30 bytes because the piece is passed on as an int, which a larger
// size_t might not fit. A failed piece fails the whole read, with the buffer possibly part filled;
// a request for zero bytes succeeds without touching the file.
bool KyvFileSource::read(void* buffer, size_t n)
{
    unsigned char* p = static_cast<unsigned char*>(buffer);
    while (n > 0)
    {
        int piece = static_cast<int>(std::min<size_t>(n, 1u << 30));
        if (kyv_fread(p, 1, piece, m_file) <= 0)
            return false;
        p += piece;
        n -= static_cast<size_t>(piece);
    }
    return true;
}

// A request for more than is left fails before anything is copied, so the position stays where it
// was.
bool MemorySource::read(void* buffer, size_t n)
{
    if (n > m_left)
        return false;
    // An empty source may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n)
        std::memcpy(buffer, m_data, n);
    m_data += n;
    m_left -= n;
    return true;
}

} // namespace kyvgeo

trimesh_file::~trimesh_file()
{
    clear();
}

void trimesh_file::clear()
{
    using kyvgeo::release;
    number_of_vertices = number_of_triangles = number_of_uvs = number_of_normals = 0;
    release(vertices);
    release(triangles);
    release(vnormals);
    release(vcolors);
    release(mvec);
    release(uv_tex);
    release(triangle_mat);
    release(triangle_smoothing_group);
    release(normal_idx);
    release(uv_idx);
    for (char*& name : material_names)
        release(name);
}

// Drops the pointers without freeing them, for when another owner has taken the arrays: the
// clear() in the destructor then has nothing to release. The counts keep their values.
void trimesh_file::disown()
{
    vertices = nullptr;
    triangles = nullptr;
    vnormals = vcolors = mvec = nullptr;
    uv_tex = nullptr;
    triangle_mat = nullptr;
    triangle_smoothing_group = normal_idx = uv_idx = nullptr;
    for (char*& name : material_names)
        name = nullptr;
}

namespace kyvgeo
{
namespace
{

enum class ReadStatus
{
    ok,
    truncated,
    out_of_memory,
};

// Bytes are read in steps of at most this much, the array growing with them, so a count
// that promises more than the file holds costs no more memory than the file itself.
constexpr size_t kReadStep = size_t(16) << 20;

// Fills out with exactly n bytes or tells why it could not. For n = 40 MiB the buffer has 16 MiB,
// then 32, then 40, each growth coming after the previous piece was read; a file that ends after 5
// MiB thus fails with 16 MiB allocated.
ReadStatus read_bytes(ByteSource& source, size_t n, KyvBuffer<unsigned char>& out)
{
    size_t have = 0;
    out = kyv_array<unsigned char>(std::min(n, kReadStep));
    if (!out)
        return ReadStatus::out_of_memory;
    while (have < n)
    {
        size_t piece = std::min(n - have, kReadStep);
        if (have > 0)
        {
            void* grown = kyv_realloc(out.get(), have + piece);
            if (!grown)
                return ReadStatus::out_of_memory;
            // The realloc has already disposed of the old block, so out must let go of it first;
            // otherwise reset would free it a second time.
            out.release();
            out.reset(static_cast<unsigned char*>(grown));
        }
        if (!source.read(out.get() + have, piece))
            return ReadStatus::truncated;
        have += piece;
    }
    return ReadStatus::ok;
}

// Moves the buffer's memory into a mesh field without copying and frees what the field held, so a
// chunk whose tag appears twice replaces the earlier array. The mesh owns the memory afterwards.
template <typename T> void adopt(T*& field, KyvBuffer<unsigned char>& bytes)
{
    kyv_free(field);
    field = reinterpret_cast<T*>(bytes.release());
}

// Widens one material byte per triangle into the 16-bit materials.
unsigned short* widen_materials(const unsigned char* bytes, int count)
{
    KyvBuffer<unsigned short> materials = kyv_array<unsigned short>(static_cast<size_t>(count));
    if (materials)
        for (int t = 0; t < count; ++t)
            materials[t] = bytes[t];
    return materials.release();
}

// Parses one file straight into m_out. parse() sets m_order and m_swap before anything that
// depends on them is read. Results are 1 for success, 0 for an unknown chunk tag, -1 for bad
// content, lack of memory or an old-format array cut short, and -2 for a header or chunk cut
// short.
class MeshFileParser
{
public:
    MeshFileParser(ByteSource& source, const char* name, trimesh_file& out)
        : m_source(source), m_name(name), m_out(out)
    {
    }

    int parse();

private:
    int parse_chunks();
    int parse_old_format(const unsigned char* header);
    // Reads a chunk's bytes and reverses its values when the file is in the other order.
    ReadStatus read_values(size_t bytes, int value_width, KyvBuffer<unsigned char>& out);
    bool consistent() const;
    int fail_chunk(int tag, int32_t bytes);
    int fail_memory();

    ByteSource& m_source;
    const char* m_name;
    trimesh_file& m_out;
    std::endian m_order = std::endian::little;
    // True when the file's order differs from the machine's, not simply when the file is
    // big-endian.
    bool m_swap = false;
};

int MeshFileParser::fail_chunk(int tag, int32_t bytes)
{
    kyv_warning("\"%s\" has a chunk of %d bytes that does not fit tag %d\n", m_name, bytes, tag);
    return -1;
}

int MeshFileParser::fail_memory()
{
    kyv_error("Out of memory reading \"%s\"\n", m_name);
    return -1;
}

// Single bytes have no order, so width 1 is left alone. The division rounds down: 7 bytes of width
// 2 reverse three values and leave the last byte as read.
ReadStatus MeshFileParser::read_values(size_t bytes, int value_width, KyvBuffer<unsigned char>& out)
{
    ReadStatus status = read_bytes(m_source, bytes, out);
    if (status == ReadStatus::ok && m_swap)
    {
        if (value_width == 4 || value_width == 2)
            support::reverse_values(out.get(), bytes / static_cast<size_t>(value_width),
                                    static_cast<size_t>(value_width));
    }
    return status;
}

int MeshFileParser::parse()
{
    unsigned char header[8];
    if (!m_source.read(header, sizeof header))
    {
        kyv_warning("Failed reading header from \"%s\"\n", m_name);
        return -2;
    }
    if (std::memcmp(header, "kyvT", 4) != 0)
    {
        kyv_warning("\"%s\" is not a kyvT triangle mesh file\n", m_name);
        return -1;
    }
    if (header[4] != 0)
        kyv_note("Byte-swapping triangle data in \"%s\"\n", m_name);
    m_order = header[4] == 0 ? std::endian::little : std::endian::big;
    m_swap = m_order != std::endian::native;
    const int version = header[5];
    int result = 1;
    if (version == 2)
        result = parse_chunks();
    else if (version < 2)
        result = parse_old_format(header);
    // Later versions are not known here: nothing more is read and the mesh is empty.
    if (result > 0 && !consistent())
        result = -1;
    return result;
}

int MeshFileParser::parse_chunks()
{
    unsigned char rest[32];
    if (!m_source.read(rest, sizeof rest))
    {
        kyv_warning("Failed reading header data from \"%s\"\n", m_name);
        return -2;
    }
    const support::ByteReader fields(rest, m_order);
    // A count above INT_MAX turns negative in the cast and is refused below. The largest accepted
    // count is 178956970, whose 12-byte records take 2147483640 bytes, just within an int.
    const int32_t vertices = static_cast<int32_t>(fields.u32_at(0));
    const int32_t triangles = static_cast<int32_t>(fields.u32_at(4));
    // Every chunk's byte count is a signed 32-bit value, which bounds both counts.
    if (vertices < 0 || triangles < 0 || vertices > INT_MAX / 12 || triangles > INT_MAX / 12)
    {
        kyv_warning("\"%s\" has impossible counts (%d vertices, %d triangles)\n", m_name, vertices,
                    triangles);
        return -1;
    }
    m_out.number_of_vertices = vertices;
    m_out.number_of_triangles = triangles;
    const size_t nv = static_cast<size_t>(vertices), nt = static_cast<size_t>(triangles);

    for (;;)
    {
        unsigned char chunk[8];
        // One byte is tried first because running out here, between chunks, is the normal end,
        // while running out in the next seven means a cut-off chunk header. A single read of eight
        // could not tell the two apart.
        if (!m_source.read(chunk, 1))
            break; // the end of the file
        if (!m_source.read(chunk + 1, 7))
        {
            kyv_warning("\"%s\" is truncated!?!\n", m_name);
            return -2;
        }
        support::ByteReader head(chunk, m_order);
        const int32_t tag = head.read_i32();
        const int32_t bytes = head.read_i32();
        if (bytes < 0)
            return fail_chunk(tag, bytes);
        const size_t size = static_cast<size_t>(bytes);
        // A tag whose size follows from the counts; a mesh without triangles still has
        // smoothing-group or index chunks of exactly zero bytes.
        bool fixed = true;
        // With 8 vertices and 4 triangles, tag 1 must have 96 bytes, tag 2 must have 48 and tag 10
        // must have 16.
        size_t expected = 0;
        int width = 4;
        switch (tag)
        {
        case 1:
        case 5:
        case 6:
            expected = nv * 12;
            break;
        case 2:
        case 11:
        case 12:
            expected = nt * 12;
            break;
        case 10:
            expected = nt * 4;
            break;
        // The number of normals may differ from the vertices when tag 12 supplies indices, so the
        // size need just be a whole number of 12-byte entries. consistent() compares the counts
        // once the chunks are in.
        case 3:
            fixed = false;
            if (size % 12)
                return fail_chunk(tag, bytes);
            break;
        case 4:
            fixed = false;
            if (size % 8)
                return fail_chunk(tag, bytes);
            break;
        case 7:
            fixed = false;
            width = 1;
            // One byte per triangle is the minimum; a longer chunk is accepted and its surplus
            // ignored.
            if (size < nt)
                return fail_chunk(tag, bytes);
            break;
        case 13:
            fixed = false;
            width = 2;
            if (size < 2 * nt)
                return fail_chunk(tag, bytes);
            break;
        case 8:
            fixed = false;
            // The block stays in file order because decode_names_block converts the numbers itself
            // with m_order; reversing it here would also scramble the text.
            width = 1;
            break;
        default:
            kyv_warning("Unknown TAG '%d' !?!\n", tag);
            return 0;
        }
        // Checked before the chunk's data is read, so adopt() can hand over the array without
        // looking at its length.
        if (fixed && size != expected)
            return fail_chunk(tag, bytes);
        // A new buffer for each chunk: adopt() takes its memory, while tags 7 and 8 copy out of it
        // and leave it to free itself.
        KyvBuffer<unsigned char> data;
        ReadStatus status = read_values(size, width, data);
        if (status == ReadStatus::truncated)
        {
            kyv_warning("\"%s\" is truncated!?!\n", m_name);
            return -2;
        }
        if (status == ReadStatus::out_of_memory)
            return fail_memory();
        switch (tag)
        {
        case 1:
            adopt(m_out.vertices, data);
            break;
        case 2:
            adopt(m_out.triangles, data);
            break;
        case 3:
            adopt(m_out.vnormals, data);
            m_out.number_of_normals = static_cast<int>(size / 12);
            break;
        case 4:
            adopt(m_out.uv_tex, data);
            m_out.number_of_uvs = static_cast<int>(size / 8);
            break;
        case 5:
            adopt(m_out.mvec, data);
            break;
        case 6:
            adopt(m_out.vcolors, data);
            break;
        case 7:
        {
            unsigned short* materials = widen_materials(data.get(), triangles);
            if (!materials)
                return fail_memory();
            // Tags 7 and 13 fill the same field, so an array from an earlier chunk has to go
            // first.
            kyv_free(m_out.triangle_mat);
            m_out.triangle_mat = materials;
            break;
        }
        case 8:
            if (!decode_names_block(data.get(), size, m_order, m_out.material_names))
            {
                kyv_warning("\"%s\" has a broken material names block\n", m_name);
                return -1;
            }
            break;
        case 10:
            adopt(m_out.triangle_smoothing_group, data);
            break;
        case 11:
            adopt(m_out.uv_idx, data);
            break;
        case 12:
            adopt(m_out.normal_idx, data);
            break;
        case 13:
            adopt(m_out.triangle_mat, data);
            break;
        }
    }
    return 1;
}

// The old layout has no tags: vertices, triangles, materials, textures, normals and motion vectors
// follow in this order, so a part is found just by reading those before it. The header flags and
// the pair count tell which of the last three are present.
int MeshFileParser::parse_old_format(const unsigned char* header)
{
    unsigned char rest[40];
    if (!m_source.read(rest, sizeof rest))
    {
        kyv_warning("Failed reading header data from \"%s\"\n", m_name);
        return -2;
    }
    const bool has_normals = header[6] != 0;
    const bool has_motion = (header[7] & 1) != 0;
    const support::ByteReader fields(rest, m_order);
    if (fields.u32_at(0) != 0)
        kyv_warning("Expected zero component in kyvT files\n");
    const int32_t vertices = static_cast<int32_t>(fields.u32_at(28));
    const int32_t triangles = static_cast<int32_t>(fields.u32_at(32));
    const int32_t pairs = static_cast<int32_t>(fields.u32_at(36));
    if (vertices < 0 || triangles < 0 || pairs < 0 || vertices > INT_MAX / 12 ||
        triangles > INT_MAX / 12 || pairs > INT_MAX / 12)
    {
        kyv_warning("\"%s\" has impossible counts (%d vertices, %d triangles)\n", m_name, vertices,
                    triangles);
        return -1;
    }
    if (pairs > 1)
        kyv_warning("Number of texture pairs beyond 1 is not supported anymore\n");
    kyv_note("Reading \"%s\" with %d vertices and %d triangles\n", m_name, vertices, triangles);
    m_out.number_of_vertices = vertices;
    m_out.number_of_triangles = triangles;
    const size_t nv = static_cast<size_t>(vertices), nt = static_cast<size_t>(triangles);

    struct Part
    {
        const char* truncated;
        size_t bytes;
        int width;
        // The geometry's parts are errors when cut short, the optional arrays warnings.
        void (*report)(const char* format, ...) = kyv_error;
    };
    KyvBuffer<unsigned char> data;
    // Reports a failure itself, so callers just return -1; that is also why the result of
    // fail_memory() is dropped.
    auto read_part = [&](const Part& part)
    {
        ReadStatus status = read_values(part.bytes, part.width, data);
        if (status == ReadStatus::truncated)
            part.report(part.truncated, m_name);
        else if (status == ReadStatus::out_of_memory)
            fail_memory();
        return status == ReadStatus::ok;
    };

    kyv_vnote("Reading %d vertices\n", vertices);
    if (!read_part({"\"%s\" is truncated (reading vertices)\n", nv * 12, 4}))
        return -1;
    adopt(m_out.vertices, data);
    kyv_vnote("Reading %d triangles\n", triangles);
    if (!read_part({"\"%s\" is truncated (reading triangles)\n", nt * 12, 4}))
        return -1;
    adopt(m_out.triangles, data);
    kyv_vnote("Reading materials\n");
    if (!read_part({"\"%s\" is truncated (reading materials)\n", nt, 1}))
        return -1;
    m_out.triangle_mat = widen_materials(data.get(), triangles);
    if (!m_out.triangle_mat)
        return fail_memory();
    if (pairs > 0)
    {
        kyv_vnote("Reading textures\n");
        if (!read_part({"\"%s\" is truncated (reading textures)\n",
                        static_cast<size_t>(pairs) * nv * 8, 4, kyv_warning}))
            return -1;
        if (pairs > 1)
        {
            kyv_warning(
                "File has %d texture pairs. This is no longer supported (only using first)\n",
                pairs);
            // Each vertex has its pairs side by side and the first is kept. With 3 pairs, vertex 2
            // moves from uv[12] and uv[13] to uv[4] and uv[5]. Values move towards the front or
            // stay put, so going upwards overwrites none still to be read.
            float* uv = reinterpret_cast<float*>(data.get());
            for (size_t v = 0; v < nv; ++v)
            {
                uv[2 * v] = uv[2 * v * pairs];
                uv[2 * v + 1] = uv[2 * v * pairs + 1];
            }
        }
        adopt(m_out.uv_tex, data);
        m_out.number_of_uvs = vertices;
    }
    if (has_normals)
    {
        kyv_vnote("Reading %d vertex normals\n", vertices);
        if (!read_part({"\"%s\" is truncated (reading normals)\n", nv * 12, 4, kyv_warning}))
            return -1;
        adopt(m_out.vnormals, data);
        m_out.number_of_normals = vertices;
    }
    if (has_motion)
    {
        kyv_vnote("Reading %d motion vectors\n", vertices);
        if (!read_part({"\"%s\" is truncated (reading motion vectors)\n", nv * 12, 4, kyv_warning}))
            return -1;
        adopt(m_out.mvec, data);
    }
    return 1;
}

// Counts, array sizes and indices must agree before any mesh relies on them.
bool MeshFileParser::consistent() const
{
    const trimesh_file& f = m_out;
    const char* problem = nullptr;
    // `mark` (when not 0) is the one value allowed outside [0, limit).
    auto indices_in_range = [](const int* indices, int corners, int limit, int mark)
    {
        // With limit 4 and mark -1, the values 0 to 3 and -1 pass, while 4 and -2 fail.
        for (int c = 0; c < corners; ++c)
            if ((indices[c] < 0 || indices[c] >= limit) && (mark == 0 || indices[c] != mark))
                return false;
        return true;
    };
    const int corners = 3 * f.number_of_triangles;
    // The tests stop at the first failure, which the message names. Without an index array normals
    // must match the vertices in number, while texture coordinates may be a whole multiple, so 8
    // vertices accept 16 but not 12. A mesh with no arrays and zero counts passes.
    if (f.number_of_vertices > 0 && !f.vertices)
        problem = "vertices are missing";
    else if (f.number_of_triangles > 0 && !f.triangles)
        problem = "triangles are missing";
    else if (f.triangles && !indices_in_range(f.triangles, corners, f.number_of_vertices, 0))
        problem = "a triangle names a vertex that does not exist";
    else if (f.vnormals && !f.normal_idx && f.number_of_normals != f.number_of_vertices)
        problem = "the normals do not match the vertices";
    else if (f.uv_tex && !f.uv_idx &&
             (f.number_of_vertices == 0 || f.number_of_uvs % f.number_of_vertices))
        problem = "the texture coordinates do not match the vertices";
    // A corner without a normal or texture coordinate carries the reader's mark instead.
    else if (f.normal_idx && !indices_in_range(f.normal_idx, corners, f.number_of_normals, -1))
        problem = "a normal index is out of range";
    else if (f.uv_idx && !indices_in_range(f.uv_idx, corners, f.number_of_uvs, INT_MIN))
        problem = "a texture index is out of range";
    if (problem)
        kyv_warning("\"%s\" is not a consistent kyvT triangle mesh (%s)\n", m_name, problem);
    return problem == nullptr;
}

} // namespace

// Whatever out held is freed before reading starts, so it is lost even when the read fails. The
// second clear drops arrays taken before the failure, so callers do not see half a mesh.
int read_kyv_mesh(ByteSource& source, const char* name, trimesh_file& out)
{
    out.clear();
    MeshFileParser parser(source, name, out);
    int result = parser.parse();
    if (result <= 0)
        out.clear();
    return result;
}

} // namespace kyvgeo
