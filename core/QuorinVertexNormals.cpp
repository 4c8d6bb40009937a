#include "core/QuorinVertexNormals.h"

#include "core/QuorinPolygonsTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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

std::uint64_t HashVertex(const CQuorin3DVertex& position, const CQuorin3DVertex& normal)
{
    const std::uint64_t words[6] = {Bits(position.GetX()), Bits(position.GetY()), Bits(position.GetZ()),
                                    Bits(normal.GetX()),   Bits(normal.GetY()),   Bits(normal.GetZ())};
    std::uint64_t hash = 0;
    for (std::uint64_t word : words)
    {
        hash = std::rotl(hash, 23) ^ word;
        hash *= 0x9E3779B97F4A7C15ull;
    }
    return hash ^ (hash >> 29);
}

// Gives every vertex the index of the first vertex equal to it in position and normal, with
// an open-addressing table sized to twice the vertex count: one pass, no allocation per
// vertex.
std::vector<int> WeldVertices(std::span<const CQuorin3DVertex> positions, std::span<const CQuorin3DVertex> normals,
                              std::size_t count)
{
    std::vector<int> representative(count);
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * count, 16));
    const int shift = 64 - std::countr_zero(capacity);
    const std::size_t mask = capacity - 1;
    std::vector<int> slots(capacity, -1);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::size_t slot = static_cast<std::size_t>(HashVertex(positions[i], normals[i]) >> shift);
        for (;;)
        {
            const int held = slots[slot];
            if (held < 0)
            {
                slots[slot] = static_cast<int>(i);
                representative[i] = static_cast<int>(i);
                break;
            }
            if (positions[held] == positions[i] && normals[held] == normals[i])
            {
                representative[i] = held;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    return representative;
}

// The unit normal of a triangle or quad, or false for a face without area.
bool FaceNormal(std::span<const CQuorin3DVertex> positions, std::span<const int> corners, CQuorin3DVertex& normal)
{
    const CQuorin3DVertex& v0 = positions[static_cast<std::size_t>(corners[0])];
    const CQuorin3DVertex& v1 = positions[static_cast<std::size_t>(corners[1])];
    const CQuorin3DVertex& v2 = positions[static_cast<std::size_t>(corners[2])];
    if (corners.size() == 3)
    {
        normal = CQuorin3DVertex::Cross(CQuorin3DVertex::Subtract(v1, v0), CQuorin3DVertex::Subtract(v2, v0));
    }
    else
    {
        const CQuorin3DVertex& v3 = positions[static_cast<std::size_t>(corners[3])];
        normal = CQuorin3DVertex::Cross(CQuorin3DVertex::Subtract(v2, v0), CQuorin3DVertex::Subtract(v3, v1));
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

void ComputeVertexNormals(std::span<const CQuorin3DVertex> positions, const CQuorinPolygonsTable& polygons,
                          std::span<CQuorin3DVertex> normals)
{
    const std::size_t count = std::min(positions.size(), normals.size());
    if (count == 0 || polygons.GetPolygonsCount() == 0)
        return;
    const std::vector<int> representative = WeldVertices(positions, normals, count);

    std::vector<CQuorin3DVertex> sums(count);
    std::vector<unsigned char> used(count, 0);
    for (const CQuorinPolygon& polygon : polygons.GetPolygons())
    {
        const std::span<const int> corners = polygon.GetIndices();
        if (corners.size() != 3 && corners.size() != 4)
            continue;
        if (!std::all_of(corners.begin(), corners.end(),
                         [count](int index) { return index >= 0 && static_cast<std::size_t>(index) < count; }))
            continue;
        for (int index : corners)
            used[static_cast<std::size_t>(index)] = 1;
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
            CQuorin3DVertex& sum = sums[static_cast<std::size_t>(vertex)];
            sum.Set(sum.GetX() + normal.GetX(), sum.GetY() + normal.GetY(), sum.GetZ() + normal.GetZ());
        }
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        if (!used[i])
            continue;
        const CQuorin3DVertex& sum = sums[static_cast<std::size_t>(representative[i])];
        const double length = sum.Length();
        normals[i] = length > kVanishingSum ? CQuorin3DVertex::Scaled(sum, 1.0 / length)
                                            : CQuorin3DVertex(0.0, 0.0, 1.0);
    }
}

} // namespace quorin
