#include "meshlib/PointFile.h"

#include "meshlib/FileSizeLimit.h"
#include "meshlib/NamesBlock.h"
#include "platform/kyvrender/kyvPoints.h"
#include "support/BufferedOutputFile.h"
#include "support/ByteReader.h"
#include "support/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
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

constexpr int kHeaderBytes = 36;

// A chunk the point set makes: its tag and its byte count, worked out in 64 bits, since the file
// states counts as signed 32-bit values and one that wrapped would make a file that cannot be
// read.
struct ChunkSize
{
    int tag;
    int64_t bytes;
};

// The chunks written for the point set, in the file's order.
std::vector<ChunkSize> chunk_sizes(const kyvPoints& points)
{
    const int64_t n = points.number_of_points;
    std::vector<ChunkSize> chunks{{1, n * 12}};
    const auto add = [&](bool present, ChunkSize chunk)
    {
        if (present)
            chunks.push_back(chunk);
    };
    add(points.bytes != nullptr, {5, (n + 3) / 4 * 4});
    add(points.normals != nullptr, {2, n * 12});
    add(points.pairs != nullptr, {4, n * 8});
    add(points.areas != nullptr, {7, n * 4});
    add(points.vectors != nullptr, {3, n * 12});
    add(points.values != nullptr, {9, n * 4});
    const int64_t names = static_cast<int64_t>(names_block_size(points.material_names));
    add(names > 0, {6, names});
    return chunks;
}
} // namespace

bool write_kyv_points(const kyvPoints& points, const char* path)
{
    if (!points.positions || points.number_of_points <= 0)
    {
        std::fputs("Cannot write kyvP file without any points\n", stderr);
        return false;
    }
    const std::vector<ChunkSize> chunks = chunk_sizes(points);
    const ChunkSize largest =
        *std::max_element(chunks.begin(), chunks.end(),
                          [](const ChunkSize& a, const ChunkSize& b) { return a.bytes < b.bytes; });
    if (largest.bytes > INT_MAX)
    {
        std::fprintf(stderr,
                     "Cannot write \"%s\": the point set (%d points) is too large for the kyvP "
                     "file format: tag %d would take %lld bytes\n",
                     path, points.number_of_points, largest.tag,
                     static_cast<long long>(largest.bytes));
        return false;
    }
    // The whole file, each chunk with its tag and count: one that the file size limit would cut
    // is refused as an open that failed for it, before anything is made.
    int64_t fileBytes = kHeaderBytes;
    for (const ChunkSize& chunk : chunks)
        fileBytes += 8 + chunk.bytes;
    if (past_file_size_limit(static_cast<uint64_t>(fileBytes)))
    {
        std::fprintf(stderr, "Failed opening \"%s\" for writing!\n", path);
        print_reason(path, EFBIG);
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
    unsigned char header[kHeaderBytes] = {'k', 'y', 'v', 'P', 0, 0, 0, 0};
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
