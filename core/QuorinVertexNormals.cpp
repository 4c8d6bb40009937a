#include "core/QuorinVertexNormals.h"

#include "core/QuorinPolygonsTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

// Sums of unit normals shorter than this cancelled out: their direction is rounding noise.
constexpr double kVanishingSum = 1e-12;

std::uint64_t Bits(double value)
{
    if (value == 0.0)
        value = 0.0; // -0 and +0 are equal, so they must hash alike
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The six coordinates as bit patterns: vertices are equal when these are (0 and -0 alike).
// Comparing bits rather than values keeps equality an equivalence also for NaN, so runs of
// broken vertices cannot make the weld quadratic.
struct VertexBits
{
    std::uint64_t words[6];

    VertexBits(const CQuorin3DVertex& position, const CQuorin3DVertex& normal)
        : words{Bits(position.GetX()), Bits(position.GetY()), Bits(position.GetZ()),
                Bits(normal.GetX()),   Bits(normal.GetY()),   Bits(normal.GetZ())}
    {
    }
    bool operator==(const VertexBits& other) const = default;

    std::uint32_t Hash() const
    {
        std::uint64_t hash = 0;
        for (std::uint64_t word : words)
        {
            hash = std::rotl(hash, 23) ^ word;
            hash *= 0x9E3779B97F4A7C15ull;
        }
        return static_cast<std::uint32_t>((hash ^ (hash >> 29)) >> 32);
    }
};

struct HashedVertex
{
    std::uint32_t hash;
    int index;
};

// Sorts by hash, three 11-bit digits from the lowest; stable, so equal hashes stay in index
// order. Sequential passes instead of a hash table's random probes: this is what keeps the
// weld fast on large meshes.
void SortByHash(std::vector<HashedVertex>& items, std::vector<HashedVertex>& scratch)
{
    constexpr int kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    scratch.resize(items.size());
    for (int shift = 0; shift < 32; shift += kDigitBits)
    {
        std::size_t offsets[kBuckets] = {};
        for (const HashedVertex& item : items)
            ++offsets[(item.hash >> shift) & (kBuckets - 1)];
        std::size_t total = 0;
        for (std::size_t& offset : offsets)
            total += std::exchange(offset, total);
        for (const HashedVertex& item : items)
            scratch[offsets[(item.hash >> shift) & (kBuckets - 1)]++] = item;
        items.swap(scratch);
    }
}

// Working memory of the normals pass, kept per thread between calls: on large meshes,
// touching freshly mapped pages on every call costs more than the computation itself.
struct Scratch
{
    std::vector<int> representative;
    std::vector<HashedVertex> items;
    std::vector<HashedVertex> sorted;
    std::vector<int> groups;
};

Scratch& ThreadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

// Gives every used vertex (representative[i] >= 0) the index of the first used vertex equal
// to it in position and normal. Linear in the number of vertices: a radix sort by hash, then
// a scan of the runs of equal hash.
void WeldVertices(std::span<const CQuorin3DVertex> positions,
                  std::span<const CQuorin3DVertex> normals, std::size_t usedCount,
                  std::vector<int>& representative, Scratch& scratch)
{
    std::vector<HashedVertex>& items = scratch.items;
    items.clear();
    items.reserve(usedCount);
    for (std::size_t i = 0; i < representative.size(); ++i)
        if (representative[i] >= 0)
            items.push_back({VertexBits(positions[i], normals[i]).Hash(), static_cast<int>(i)});
    SortByHash(items, scratch.sorted);

    std::vector<int>& groups = scratch.groups; // first vertex of each distinct group within one run
    for (std::size_t begin = 0; begin < items.size();)
    {
        std::size_t end = begin + 1;
        while (end < items.size() && items[end].hash == items[begin].hash)
            ++end;
        if (end - begin == 1)
        {
            // A hash of its own: nothing to compare, and no visit to the coordinates.
            begin = end;
            continue;
        }
        groups.clear();
        for (std::size_t k = begin; k < end; ++k)
        {
            const int index = items[k].index;
            const VertexBits bits(positions[static_cast<std::size_t>(index)],
                                  normals[static_cast<std::size_t>(index)]);
            auto same = std::find_if(
                groups.begin(), groups.end(),
                [&](int first)
                {
                    return VertexBits(positions[static_cast<std::size_t>(first)],
                                      normals[static_cast<std::size_t>(first)]) == bits;
                });
            if (same == groups.end())
                groups.push_back(index);
            else
                representative[static_cast<std::size_t>(index)] = *same;
        }
        begin = end;
    }
}

// The unit normal of a triangle or quad, or false for a face without area.
bool FaceNormal(std::span<const CQuorin3DVertex> positions, std::span<const int> corners,
                CQuorin3DVertex& normal)
{
    const CQuorin3DVertex& v0 = positions[static_cast<std::size_t>(corners[0])];
    const CQuorin3DVertex& v1 = positions[static_cast<std::size_t>(corners[1])];
    const CQuorin3DVertex& v2 = positions[static_cast<std::size_t>(corners[2])];
    if (corners.size() == 3)
    {
        normal = CQuorin3DVertex::Cross(CQuorin3DVertex::Subtract(v1, v0),
                                        CQuorin3DVertex::Subtract(v2, v0));
    }
    else
    {
        const CQuorin3DVertex& v3 = positions[static_cast<std::size_t>(corners[3])];
        normal = CQuorin3DVertex::Cross(CQuorin3DVertex::Subtract(v2, v0),
                                        CQuorin3DVertex::Subtract(v3, v1));
    }
    const double length = normal.Length();
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    normal = CQuorin3DVertex::Scaled(normal, 1.0 / length);
    return true;
}

} // namespace

namespace quorin
{

void ComputeVertexNormals(std::span<const CQuorin3DVertex> positions,
                          const CQuorinPolygonsTable& polygons, std::span<CQuorin3DVertex> normals)
{
    const std::size_t count = std::min(positions.size(), normals.size());
    if (count == 0 || polygons.GetPolygonsCount() == 0)
        return;
    auto isFace = [count](std::span<const int> corners)
    {
        return (corners.size() == 3 || corners.size() == 4) &&
               std::all_of(corners.begin(), corners.end(),
                           [count](int index)
                           { return index >= 0 && static_cast<std::size_t>(index) < count; });
    };

    // Pass 1: which vertices the faces use (-1: none).
    Scratch& scratch = ThreadScratch();
    std::vector<int>& representative = scratch.representative;
    representative.assign(count, -1);
    std::size_t usedCount = 0;
    for (const CQuorinPolygon& polygon : polygons.GetPolygons())
    {
        const std::span<const int> corners = polygon.GetIndices();
        if (!isFace(corners))
            continue;
        for (int index : corners)
            if (representative[static_cast<std::size_t>(index)] < 0)
            {
                representative[static_cast<std::size_t>(index)] = index;
                ++usedCount;
            }
    }
    // Pass 2: equal vertices share the first of them, which always comes first in index order.
    WeldVertices(positions, normals, usedCount, representative, scratch);

    // Pass 3: the sums are gathered in place of the normals of the representatives; the
    // input normals are not needed once the vertices are welded.
    for (std::size_t i = 0; i < count; ++i)
        if (representative[i] == static_cast<int>(i))
            normals[i] = CQuorin3DVertex();
    for (const CQuorinPolygon& polygon : polygons.GetPolygons())
    {
        const std::span<const int> corners = polygon.GetIndices();
        if (!isFace(corners))
            continue;
        CQuorin3DVertex normal;
        if (!FaceNormal(positions, corners, normal))
            continue;
        // A face adds its normal once to each distinct vertex it touches, also when corners
        // were welded together or repeat an index.
        int touched[4];
        std::size_t touchedCount = 0;
        for (int index : corners)
        {
            const int vertex = representative[static_cast<std::size_t>(index)];
            if (std::find(touched, touched + touchedCount, vertex) != touched + touchedCount)
                continue;
            touched[touchedCount++] = vertex;
            CQuorin3DVertex& sum = normals[static_cast<std::size_t>(vertex)];
            sum.Set(sum.GetX() + normal.GetX(), sum.GetY() + normal.GetY(),
                    sum.GetZ() + normal.GetZ());
        }
    }

    // Pass 4: representatives normalise their sums; the vertices welded to them, which come
    // later, copy the result.
    for (std::size_t i = 0; i < count; ++i)
    {
        const int vertex = representative[i];
        if (vertex < 0)
            continue;
        if (vertex != static_cast<int>(i))
        {
            normals[i] = normals[static_cast<std::size_t>(vertex)];
            continue;
        }
        const CQuorin3DVertex sum = normals[i];
        const double length = sum.Length();
        // A vanished sum stays zero: the faces around the vertex point both ways (the two
        // sides of a sheet) or have no area, so no direction would be right, and any chosen
        // one would make the writer's facing test turn one side of a sheet over.
        normals[i] =
            length > kVanishingSum ? CQuorin3DVertex::Scaled(sum, 1.0 / length) : CQuorin3DVertex();
    }
}

} // namespace quorin
