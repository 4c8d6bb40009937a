#include "meshlib/PointFile.h"

#include "meshlib/NamesBlock.h"
#include "platform/kyvrender/kyvPoints.h"
#include "support/BufferedOutputFile.h"
#include "support/ByteReader.h"
#include "support/ReplacingFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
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

// The system's reason for a failed open or write, on a line of its own after the message that
// says what failed.
void print_reason(const char* path, int reason)
{
    if (reason != 0)
        std::fprintf(stderr, "cannot write \"%s\": %s\n", path, support::error_text(reason));
}

// The largest chunk the point set makes, in bytes, worked out in 64 bits: the file states
// counts as signed 32-bit values, and one that wrapped would make a file that cannot be read.
int64_t largest_chunk(const kyvPoints& points, int& tag)
{
    const int64_t n = points.number_of_points;
    const std::pair<int, int64_t> chunks[] = {
        {1, n * 12},
        {5, points.bytes ? (n + 3) / 4 * 4 : 0},
        {2, points.normals ? n * 12 : 0},
        {4, points.pairs ? n * 8 : 0},
        {7, points.areas ? n * 4 : 0},
        {3, points.vectors ? n * 12 : 0},
        {9, points.values ? n * 4 : 0},
        {6, static_cast<int64_t>(names_block_size(points.material_names))},
    };
    const auto largest =
        std::max_element(std::begin(chunks), std::end(chunks),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    tag = largest->first;
    return largest->second;
}
} // namespace

bool write_kyv_points(const kyvPoints& points, const char* path)
{
    if (!points.positions || points.number_of_points <= 0)
    {
        std::fputs("Cannot write kyvP file without any points\n", stderr);
        return false;
    }
    int tag = 0;
    if (const int64_t bytes = largest_chunk(points, tag); bytes > INT_MAX)
    {
        std::fprintf(stderr,
                     "Cannot write \"%s\": the point set (%d points) is too large for the kyvP "
                     "file format: tag %d would take %lld bytes\n",
                     path, points.number_of_points, tag, static_cast<long long>(bytes));
        return false;
    }
    // The file takes the place of path only when it is complete: a failed write leaves the
    // older file as it was, and a link there is replaced, never written through. A folder,
    // device or pipe is refused before anything is made.
    support::ReplacingFile file;
    const int problem = support::replacement_problem(path);
    if (problem != 0 || !file.open(path))
    {
        std::fprintf(stderr, "Failed opening \"%s\" for writing!\n", path);
        print_reason(path, problem != 0 ? problem : file.error());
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
        print_reason(path, file.error());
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
    {
        std::fputs("Failed writing tag data\n", stderr);
        print_reason(path, file.error());
    }
    return ok;
}

} // namespace kyvgeo
