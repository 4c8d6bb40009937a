// Merging duplicate vertices, dropping unused ones, and applying a vertex map.
#include "meshlib/MeshArrays.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/WorkBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace kyvgeo;

namespace
{
// Zero-filled work arrays of plain values, in huge pages when large.
template <typename T> using WorkArray = support::WorkBuffer<T>;

// A position as stored: exact copies are told apart by bit pattern alone.
struct Bits
{
    uint32_t x, y, z;
    bool operator==(const Bits&) const = default;
};

Bits bits_of(const kyvVectorf& v)
{
    return {std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
            std::bit_cast<uint32_t>(v.z)};
}

kyvVectorf position_of(const Bits& b)
{
    return kyvVectorf(std::bit_cast<float>(b.x), std::bit_cast<float>(b.y),
                      std::bit_cast<float>(b.z));
}

// An all-ones exponent is an infinity or a NaN.
bool finite(const Bits& b)
{
    constexpr uint32_t exponent = 0x7F800000u;
    return (b.x & exponent) != exponent && (b.y & exponent) != exponent &&
           (b.z & exponent) != exponent;
}

uint64_t mix(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

uint64_t hash_of(const Bits& b)
{
    return mix((b.x | static_cast<uint64_t>(b.y) << 32) ^ b.z * 0x9E3779B97F4A7C15ull);
}

// Open-addressing table of numbered entries. A slot keeps part of the entry's hash and its
// number, and `hash_of_number` gives back the full hash of a stored number, so that slots
// stay small and more of the table stays in cache. The caller tells keys apart; the table
// only narrows the search to numbers with the same hash bits. It is kept at most half full
// and grows by doubling.
template <typename HashOfNumber> class NumberTable
{
public:
    // An all-zero slot is empty (tag 0); its number means nothing until the tag is set.
    struct Slot
    {
        uint32_t tag;
        int number;
    };

    // Sized for `expected` entries; throws std::bad_alloc.
    NumberTable(size_t expected, HashOfNumber hash_of_number) : hash_of_number_(hash_of_number)
    {
        size_t size = 1024;
        while (size < 2 * expected)
            size *= 2;
        resize(size);
    }

    void prefetch(uint64_t hash) const { __builtin_prefetch(&(*m_slots)[hash >> m_shift], 1); }

    // The slot of the number with this hash for which `same` holds, or null.
    template <typename Same> Slot* find(uint64_t hash, Same same)
    {
        const uint32_t tag = tag_of(hash);
        for (size_t i = hash >> m_shift;; i = (i + 1) & m_mask)
        {
            Slot& slot = (*m_slots)[i];
            if (slot.tag == 0)
                return nullptr;
            if (slot.tag == tag && same(slot.number))
                return &slot;
        }
    }

    // Files a number that is not in the table yet; slots found before are no longer valid.
    void add(uint64_t hash, int number)
    {
        if (2 * (m_used + 1) > m_mask + 1)
            grow();
        ++m_used;
        place(hash, number);
    }

private:
    static uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash) | 1u; }

    void place(uint64_t hash, int number)
    {
        size_t i = hash >> m_shift;
        while ((*m_slots)[i].tag != 0)
            i = (i + 1) & m_mask;
        (*m_slots)[i] = {tag_of(hash), number};
    }

    void resize(size_t size)
    {
        m_slots = std::make_unique<WorkArray<Slot>>(size);
        m_mask = size - 1;
        m_shift = 64 - std::countr_zero(size);
    }

    void grow()
    {
        std::unique_ptr<WorkArray<Slot>> old = std::move(m_slots);
        const size_t old_size = m_mask + 1;
        resize(2 * old_size);
        for (size_t o = 0; o < old_size; ++o)
            if ((*old)[o].tag != 0)
                place(hash_of_number_((*old)[o].number), (*old)[o].number);
    }

    HashOfNumber hash_of_number_;
    std::unique_ptr<WorkArray<Slot>> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_used = 0;
};

// Vertices kept lately, by exact position, in a small direct-mapped cache: the copies of a
// vertex mostly follow it closely. Holds only vertices kept as they are.
class RecentlyKept
{
public:
    // The kept vertex at exactly this position, or -1 when it is not at hand.
    int find(uint64_t hash, const Bits& bits) const
    {
        const Entry& entry = m_entries[hash >> (64 - kBits)];
        return entry.bits == bits ? entry.number_plus_one - 1 : -1;
    }
    void add(uint64_t hash, const Bits& bits, int number)
    {
        m_entries[hash >> (64 - kBits)] = {bits, number + 1};
    }
    void prefetch(uint64_t hash) const { __builtin_prefetch(&m_entries[hash >> (64 - kBits)]); }

private:
    static constexpr int kBits = 15;
    struct Entry
    {
        Bits bits;
        int number_plus_one; // 0 in an empty entry, which then answers -1 whatever its bits
    };
    WorkArray<Entry> m_entries = WorkArray<Entry>(size_t(1) << kBits);
};

// The bounds of the finite vertices; low above high when there are none. Kept out of line:
// inlined, compilers tend to lose the vector form among the caller's many values.
[[gnu::noinline]] void finite_bounds(const kyvVectorf* vertices, int nv, float* low, float* high)
{
    // Without branches and in four lanes (z twice), which compilers turn into a few vector
    // instructions a vertex: a vertex that is not finite takes part as infinities.
    constexpr float inf = std::numeric_limits<float>::infinity();
    float low4[4] = {inf, inf, inf, inf}, high4[4] = {-inf, -inf, -inf, -inf};
    for (int v = 0; v < nv; ++v)
    {
        const kyvVectorf& q = vertices[v];
        const bool use = finite(bits_of(q));
        const float lanes[4] = {q.x, q.y, q.z, q.z};
        for (int k = 0; k < 4; ++k)
        {
            low4[k] = std::min(low4[k], use ? lanes[k] : inf);
            high4[k] = std::max(high4[k], use ? lanes[k] : -inf);
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        low[k] = low4[k];
        high[k] = high4[k];
    }
}

// A vertex kept by the duplicate search, under its new number.
struct Kept
{
    Bits bits;
    int older; // the next older kept vertex of its cell, or -1
};

// The new numbering of remove_duplicate_vertices (see there), the number of vertices it
// keeps in `count`, and in `source` the highest old vertex mapped to each new one (room
// for every vertex); throws std::bad_alloc.
WorkArray<int> number_without_duplicates(const kyvTrimesh& mesh, int bins, float eps, int& count,
                                         int* source)
{
    const kyvVectorf* vertices = mesh.vertices;
    const int nv = mesh.number_of_vertices;
    WorkArray<int> map(static_cast<size_t>(nv));
    kyv_vnote("Compute extent\n");
    float low[3], high[3];
    finite_bounds(vertices, nv, low, high);
    // Cells are cubes as wide as the largest extent divided by the bins, and never narrower
    // than eps: a vertex's duplicates then lie in its own cell or the next one on each axis,
    // wherever the cell borders fall, and a mesh flat along one axis still spreads out.
    // (The extent is taken in double: that of floats far apart may not fit a float.)
    double extent = 0;
    for (int k = 0; k < 3; ++k)
        extent = std::max(extent, static_cast<double>(high[k]) - low[k]);
    if (!(extent > 0))
    {
        if (nv > 1)
            kyv_warning("All vertices have the same x coordinate?\n");
        for (int k = 0; k < 3; ++k)
            low[k] = (low[k] <= high[k] ? low[k] : 0) - 1e-5f;
        extent = 2e-5f;
    }
    kyv_vnote("Binning\n");
    kyv_vnote("Finding duplicates\n");
    count = 0;
    if (!(eps > 0))
    {
        // Nothing is closer than that.
        for (int v = 0; v < nv; ++v)
            map[v] = source[v] = v;
        count = nv;
        kyv_vnote("Vertices in new mesh = %d (before %d)\n", count, nv);
        return map;
    }
    const int cells_across = std::clamp(bins, 1, 1 << 20);
    const double last_cell = cells_across + 1.0;
    const double per_cell = 1.0 / std::max(extent / cells_across, static_cast<double>(eps));
    // eps in cell widths, a little wide: looking into a neighbour cell needlessly costs only time.
    const double reach = static_cast<double>(eps) * per_cell * (1 + 1e-6);
    // Cells are numbered from 1 on each axis, leaving 0 for reaching below the lowest.
    auto cell_of = [&](double value, int axis)
    {
        const double c = std::floor((value - low[axis]) * per_cell);
        return static_cast<int64_t>(std::clamp(c, -1.0, last_cell)) + 1;
    };
    // The same for a vertex's own coordinate, which is never below the lowest (also safe,
    // if meaningless, for one that is not finite).
    auto home_cell = [&](float value, int axis)
    {
        const double at = (static_cast<double>(value) - low[axis]) * per_cell;
        return static_cast<int64_t>(std::max(0.0, std::min(last_cell, at))) + 1;
    };
    auto key_of = [](const int64_t* c)
    {
        return static_cast<uint64_t>(c[0]) | static_cast<uint64_t>(c[1]) << 21 |
               static_cast<uint64_t>(c[2]) << 42;
    };
    auto home_key = [&](const kyvVectorf& q)
    {
        const int64_t c[3] = {home_cell(q.x, 0), home_cell(q.y, 1), home_cell(q.z, 2)};
        return key_of(c);
    };

    // A vertex duplicates the highest earlier vertex within eps on every axis that is not a
    // duplicate itself. Vertices that are not are numbered in order and filed in `kept`
    // under their new number, and by cell in `cells`, which holds the newest of a cell with
    // the older ones chained behind it. New numbers rise with the old ones, so "highest"
    // compares either. `recent` finds exact copies of the vertices kept lately.
    WorkArray<Kept> kept(static_cast<size_t>(nv));
    auto cell_hash = [&](int n) { return mix(home_key(position_of(kept[n].bits))); };
    // Meshes made from triangle soups hold a fraction of their corners as vertices.
    NumberTable<decltype(cell_hash)> cells(static_cast<size_t>(nv) / 4, cell_hash);
    RecentlyKept recent;
    auto within = [&](int s, const kyvVectorf& p)
    {
        const kyvVectorf q = position_of(kept[s].bits);
        return std::fabs(q.x - p.x) < eps && std::fabs(q.y - p.y) < eps &&
               std::fabs(q.z - p.z) < eps;
    };
    auto cell_slot = [&](uint64_t key) {
        return cells.find(mix(key),
                          [&](int n) { return home_key(position_of(kept[n].bits)) == key; });
    };
    auto newest_in = [&](uint64_t key)
    {
        const auto* slot = cell_slot(key);
        return slot ? slot->number : -1;
    };
    // Two stages ahead of the vertex at hand: the cache entries of vertices far ahead are
    // fetched, and vertices nearer that are not in the cache get their cell's slot fetched,
    // as new vertices mostly open new cells.
    constexpr int kFar = 48, kNear = 24, kRing = 64;
    uint64_t hashes[kRing];
    for (int p = 0; p < std::min(nv, kFar); ++p)
        hashes[p] = hash_of(bits_of(vertices[p]));
    for (int p = 0; p < nv; ++p)
    {
        if (p + kFar < nv)
        {
            const uint64_t far = hash_of(bits_of(vertices[p + kFar]));
            hashes[(p + kFar) % kRing] = far;
            recent.prefetch(far);
        }
        if (p + kNear < nv)
        {
            const kyvVectorf& near = vertices[p + kNear];
            if (recent.find(hashes[(p + kNear) % kRing], bits_of(near)) < 0)
                cells.prefetch(mix(home_key(near)));
        }
        const kyvVectorf& pv = vertices[p];
        const Bits bits = bits_of(pv);
        const uint64_t hash = hashes[p % kRing];
        // The common case first: an exact copy of a vertex kept lately. Nothing kept after
        // that vertex lies within eps of it (it would have merged), so it is the one.
        if (const int copied = recent.find(hash, bits); copied >= 0)
        {
            map[p] = copied;
            source[copied] = p;
            continue;
        }
        if (!finite(bits))
        {
            source[count] = p; // never merged, never a match
            map[p] = count++;
            continue;
        }
        int64_t home[3], lo[3], hi[3];
        bool alone = true; // the eps box stays inside the vertex's own cell
        for (int k = 0; k < 3; ++k)
        {
            const double at = (static_cast<double>(pv[k]) - low[k]) * per_cell,
                         floor = std::floor(at);
            home[k] = home_cell(pv[k], k);
            lo[k] = hi[k] = home[k];
            if (at - floor < reach)
                lo[k] = cell_of(static_cast<double>(pv[k]) - eps, k);
            if (floor + 1 - at <= reach)
                hi[k] = cell_of(static_cast<double>(pv[k]) + eps, k);
            alone = alone && lo[k] == home[k] && hi[k] == home[k];
        }
        int original = -1;
        if (alone)
        {
            for (int s = newest_in(key_of(home)); s >= 0; s = kept[s].older)
                if (within(s, pv))
                {
                    original = s;
                    break;
                }
        }
        else
        {
            int64_t c[3];
            for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
                for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
                    for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
                        for (int s = newest_in(key_of(c)); s > original; s = kept[s].older)
                            if (within(s, pv))
                            {
                                original = s;
                                break;
                            }
        }
        if (original >= 0)
        {
            map[p] = original;
            source[original] = p;
            continue;
        }
        const int n = map[p] = count++;
        source[n] = p;
        const uint64_t key = key_of(home);
        auto* slot = cell_slot(key);
        kept[n] = {bits, slot ? slot->number : -1};
        if (slot)
            slot->number = n;
        else
            cells.add(mix(key), n);
        recent.add(hash, bits, n);
    }
    kyv_vnote("Vertices in new mesh = %d (before %d)\n", count, nv);
    return map;
}

// Each new slot takes the data of the highest old vertex mapped to it (-1 for none).
void sources_of(const int* map, int old_count, int count, int* source)
{
    std::fill(source, source + count, -1);
    for (int v = 0; v < old_count; ++v)
        if (map[v] >= 0 && map[v] < count)
            source[map[v]] = v;
}

// compact_reduced_vertices with the old vertex behind each new one given (sources_of).
int compact_vertices(kyvTrimesh& mesh, const int* map, int count, const int* source)
{
    kyv_vnote("Compacting vertices\n");
    const int old_count = mesh.number_of_vertices;
    // Taken before anything changes; its pages are only touched when a triangle goes.
    auto kept =
        std::make_unique_for_overwrite<int[]>(static_cast<size_t>(mesh.number_of_triangles));
    if (!remap_vertex_arrays(mesh, source, count))
    {
        kyv_error("Out of memory compacting vertices\n");
        return mesh.number_of_triangles;
    }
    kyv_vnote("Compacting triangles\n");
    int kept_count = 0;
    bool dropped = false;
    for (int t = 0; t < mesh.number_of_triangles; ++t)
    {
        int* tri = mesh.triangles + 3 * t;
        for (int k = 0; k < 3; ++k)
            tri[k] = tri[k] >= 0 && tri[k] < old_count ? map[tri[k]] : -1;
        if (tri[0] >= 0 && tri[1] >= 0 && tri[2] >= 0 && tri[0] != tri[1] && tri[1] != tri[2] &&
            tri[0] != tri[2])
        {
            if (dropped)
                kept[kept_count] = t;
            ++kept_count;
        }
        else if (!dropped)
        {
            dropped = true;
            for (int k = 0; k < t; ++k)
                kept[k] = k;
        }
    }
    if (dropped)
    {
        kyv_vnote("Collapsed %d triangles\n", mesh.number_of_triangles - kept_count);
        if (!remap_triangle_arrays(mesh, kept.get(), kept_count))
            kyv_error("Out of memory compacting triangles\n");
    }
    return mesh.number_of_triangles;
}
} // namespace

void kyvTrimesh::remove_duplicate_vertices(int bins, float eps)
{
    kyv_note("Removing duplicate vertices\n");
    try
    {
        int count = 0;
        WorkArray<int> source(static_cast<size_t>(number_of_vertices));
        WorkArray<int> map = number_without_duplicates(*this, bins, eps, count, source.data());
        // compact_vertices sets both counts, and leaves them when memory runs out.
        number_of_triangles = compact_vertices(*this, map.data(), count, source.data());
        release(neighbors);
    }
    catch (const std::bad_alloc&)
    {
        kyv_error("Out of memory removing duplicate vertices\n");
    }
}

int kyvTrimesh::compact_reduced_vertices(int* map, int count)
{
    std::vector<int> source(static_cast<size_t>(std::max(count, 0)));
    sources_of(map, number_of_vertices, count, source.data());
    return compact_vertices(*this, map, count, source.data());
}

void kyvTrimesh::remove_unconnected_vertices()
{
    std::vector<int> map(static_cast<size_t>(number_of_vertices), -1);
    for (int c = 0; c < 3 * number_of_triangles; ++c)
        if (triangles[c] >= 0 && triangles[c] < number_of_vertices)
            map[triangles[c]] = 0;
    int count = 0;
    for (int& m : map)
        if (m == 0)
            m = count++;
    kyv_note("Found %d unconnected vertices\n", number_of_vertices - count);
    number_of_triangles = compact_reduced_vertices(map.data(), count);
}
