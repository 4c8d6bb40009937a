#include "meshlib/PointFile.h"

#include "meshlib/NamesBlock.h"
#include "platform/kyvrender/kyvPoints.h"
#include "support/BufferedOutputFile.h"
#include "support/ByteReader.h"
#include "support/ReplacingFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace kyvgeo
{
namespace
{
class PointWriter
{
public:
    explicit PointWriter(support::BufferedOutputFile& file) : m_file(file) {}

    bool put(const void* data, size_t bytes)
    {
        m_file.append(std::string_view(static_cast<const char*>(data), bytes));
        m_file.commit();
        return !m_file.failed();
    }

    // A chunk of 32-bit values, encoded little-endian.
    bool chunk32(int tag, const void* values, size_t count)
    {
        std::vector<unsigned char> bytes(count * 4);
        const unsigned char* p = static_cast<const unsigned char*>(values);
        for (size_t i = 0; i < count; ++i)
        {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            support::store_u32_le(bytes.data() + 4 * i, v);
        }
        return chunk(tag, bytes);
    }

    bool chunk(int tag, const std::vector<unsigned char>& bytes)
    {
        unsigned char head[8];
        support::store_u32_le(head, static_cast<uint32_t>(tag));
        support::store_u32_le(head + 4, static_cast<uint32_t>(bytes.size()));
        return put(head, 8) && put(bytes.data(), bytes.size());
    }

private:
    support::BufferedOutputFile& m_file;
};
} // namespace

bool write_kyv_points(const kyvPoints& points, const char* path)
{
    if (!points.positions || points.number_of_points <= 0)
    {
        std::fputs("Cannot write kyvP file without any points\n", stderr);
        return false;
    }
    // The file takes the place of path only when it is complete: a failed write leaves the
    // older file as it was, and a link there is replaced, never written through. A folder,
    // device or pipe is refused before anything is made.
    support::ReplacingFile file;
    if (support::replacement_problem(path) != 0 || !file.open(path))
    {
        std::fprintf(stderr, "Failed opening \"%s\" for writing!\n", path);
        return false;
    }
    const size_t n = static_cast<size_t>(points.number_of_points);
    kyvVectorf low = points.positions[0], high = points.positions[0];
    for (size_t i = 1; i < n; ++i)
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], points.positions[i][k]);
            high[k] = std::max(high[k], points.positions[i][k]);
        }
    unsigned char header[36] = {'k', 'y', 'v', 'P', 0, 0, 0, 0};
    support::store_u32_le(header + 8, static_cast<uint32_t>(points.number_of_points));
    for (int k = 0; k < 3; ++k)
    {
        support::store_u32_le(header + 12 + 4 * k, std::bit_cast<uint32_t>(low[k]));
        support::store_u32_le(header + 24 + 4 * k, std::bit_cast<uint32_t>(high[k]));
    }
    PointWriter out(file.file());
    if (!out.put(header, sizeof header))
    {
        std::fprintf(stderr, "Failed writing header to \"%s\"\n", path);
        return false;
    }
    bool ok = true;
    try
    {
        ok = out.chunk32(1, points.positions, 3 * n);
        if (ok && points.bytes)
        {
            std::vector<unsigned char> bytes((n + 3) / 4 * 4, 0);
            std::copy(points.bytes, points.bytes + n, bytes.begin());
            ok = out.chunk(5, bytes);
        }
        if (ok && points.normals)
            ok = out.chunk32(2, points.normals, 3 * n);
        if (ok && points.pairs)
            ok = out.chunk32(4, points.pairs, 2 * n);
        if (ok && points.areas)
            ok = out.chunk32(7, points.areas, n);
        if (ok && points.vectors)
            ok = out.chunk32(3, points.vectors, 3 * n);
        if (ok && points.values)
            ok = out.chunk32(9, points.values, n);
        if (ok)
        {
            std::vector<unsigned char> names = encode_names_block(points.material_names);
            if (!names.empty())
                ok = out.chunk(6, names);
        }
    }
    catch (const std::bad_alloc&)
    {
        std::fputs("Out of memory allocating material strings!?!\n", stderr);
        return false;
    }
    if (ok)
        ok = file.commit();
    if (!ok)
        std::fputs("Failed writing tag data\n", stderr);
    return ok;
}

} // namespace kyvgeo
