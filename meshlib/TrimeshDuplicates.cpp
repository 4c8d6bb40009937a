// Merging duplicate vertices, dropping unused ones, and applying a vertex map.
#include "meshlib/MeshArrays.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace kyvgeo;

namespace
{
bool finite(const kyvVectorf& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Open-addressing table from a cell key to the newest vertex filed in that cell; older
// vertices of the cell are chained behind it through `older`. A slot keeps only part of
// the key's hash and the head vertex; `key_of_vertex` gives the full key of a filed vertex,
// so that slots stay small and more of the table stays in cache. It grows as cells fill.
template <typename KeyOfVertex>
class CellTable
{
public:
    // Sized for `expected` cells at half load.
    CellTable(size_t expected, KeyOfVertex key_of_vertex) : key_of_vertex_(key_of_vertex)
    {
        size_t size = 1024;
        while (size < 2 * expected)
            size *= 2;
        slots_ = zeroed_slots(size);
        size_ = size;
    }

    // The newest vertex of the key's cell, or -1.
    int head(uint64_t key)
    {
        // Duplicates of a vertex mostly follow it closely, so recently used cells are kept
        // in a small cache in front of the table.
        Recent& recent = recent_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits)];
        if (recent.key == key)
            return recent.head;
        const size_t slot = find(key, false);
        return slot == kMissing ? -1 : slots_[slot].head;
    }

    // Makes v the newest vertex of the key's cell.
    void file(uint64_t key, int v)
    {
        Recent& recent = recent_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits)];
        const size_t slot = recent.key == key ? recent.slot : find(key, true);
        slots_[slot].head = v;
        recent = {key, static_cast<uint32_t>(slot), v};
    }

private:
    static constexpr size_t kMissing = ~size_t(0);

    // The slot of the key's cell; `create` files a new cell, otherwise kMissing if there is none.
    size_t find(uint64_t key, bool create)
    {
        if (create && 2 * (used_ + 1) > size_)
            grow();
        const uint64_t hash = key * 0x9E3779B97F4A7C15ull;
        const uint32_t tag = static_cast<uint32_t>(hash >> 32) | 1u; // 0 marks an empty slot
        const size_t mask = size_ - 1;
        for (size_t i = static_cast<size_t>(hash >> 40) & mask;; i = (i + 1) & mask)
        {
            Slot& slot = slots_[i];
            if (slot.tag == 0)
            {
                if (!create)
                    return kMissing;
                slot.tag = tag;
                ++used_;
                return i;
            }
            if (slot.tag == tag && key_of_vertex_(slot.head) == key)
                return i;
        }
    }

    // An all-zero slot is empty (tag 0); its head means nothing until the tag is set.
    struct Slot
    {
        uint32_t tag;
        int head;
    };
    struct FreeSlots
    {
        void operator()(Slot* slots) const { std::free(slots); }
    };
    using SlotArray = std::unique_ptr<Slot[], FreeSlots>;

    // Zeroed memory straight from the system costs no pass over the table.
    static SlotArray zeroed_slots(size_t n)
    {
        SlotArray slots(static_cast<Slot*>(std::calloc(n, sizeof(Slot))));
        if (!slots)
            throw std::bad_alloc();
        return slots;
    }
    struct Recent
    {
        uint64_t key = ~uint64_t(0);
        uint32_t slot = 0;
        int head = -1;
    };
    static constexpr int kRecentBits = 14;

    void grow()
    {
        std::fill(std::begin(recent_), std::end(recent_), Recent{});
        SlotArray old = std::exchange(slots_, zeroed_slots(2 * size_));
        const size_t old_size = std::exchange(size_, 2 * size_);
        const size_t mask = size_ - 1;
        for (size_t o = 0; o < old_size; ++o)
        {
            const Slot& slot = old[o];
            if (slot.tag == 0)
                continue;
            const uint64_t hash = key_of_vertex_(slot.head) * 0x9E3779B97F4A7C15ull;
            size_t i = static_cast<size_t>(hash >> 40) & mask;
            while (slots_[i].tag != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    KeyOfVertex key_of_vertex_;
    std::vector<Recent> recent_ = std::vector<Recent>(size_t(1) << kRecentBits);
    SlotArray slots_;
    size_t size_ = 0;
    size_t used_ = 0;
};
} // namespace

namespace
{
// The new numbering of remove_duplicate_vertices (see there); throws std::bad_alloc.
std::vector<int> number_without_duplicates(const kyvTrimesh& mesh, int bins, float eps, int& count)
{
    const kyvVectorf* vertices = mesh.vertices;
    kyv_vnote("Compute extent\n");
    const int nv = mesh.number_of_vertices;
    kyvVectorf low, high;
    bool any = false;
    for (int v = 0; v < nv; ++v)
        if (finite(vertices[v]))
        {
            if (!any)
                low = high = vertices[v];
            any = true;
            for (int k = 0; k < 3; ++k)
            {
                low[k] = std::min(low[k], vertices[v][k]);
                high[k] = std::max(high[k], vertices[v][k]);
            }
        }
    // Cells are cubes as wide as the largest extent divided by the bins, and never narrower
    // than eps: a vertex's duplicates then lie in its own cell or the next one on each axis,
    // wherever the cell borders fall, and a mesh flat along one axis still spreads out.
    float extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (!(extent > 0))
    {
        if (nv > 1)
            kyv_warning("All vertices have the same x coordinate?\n");
        low -= kyvVectorf(1e-5f, 1e-5f, 1e-5f);
        extent = 2e-5f;
    }
    const int cells_across = std::clamp(bins, 1, 1 << 20);
    const double cell = std::max(static_cast<double>(extent) / cells_across, static_cast<double>(eps));
    const double per_cell = 1.0 / cell;
    const double reach = std::max(static_cast<double>(eps), 0.0) * per_cell; // eps in cell widths
    auto cell_of = [&](double value, int axis) {
        double c = std::floor((value - low[axis]) * per_cell);
        return static_cast<int64_t>(std::clamp(c, -1.0, static_cast<double>(cells_across) + 1.0)) + 1;
    };
    auto key_of = [](const int64_t* c) {
        return static_cast<uint64_t>(c[0]) | static_cast<uint64_t>(c[1]) << 21 | static_cast<uint64_t>(c[2]) << 42;
    };

    kyv_vnote("Binning\n");
    kyv_vnote("Finding duplicates\n");
    // A vertex duplicates the highest earlier vertex within eps on every axis that is not a
    // duplicate itself; only such vertices are filed in the cells. While searching, `link`
    // holds for a filed vertex the next older one of its cell (or -1), and for a duplicate
    // -2 - the vertex it duplicates; afterwards it becomes the map to the new numbering.
    std::vector<int> link(static_cast<size_t>(nv), -1);
    std::vector<int>& older = link;
    auto home_key = [&](int v) {
        const int64_t c[3] = {cell_of(vertices[v].x, 0), cell_of(vertices[v].y, 1), cell_of(vertices[v].z, 2)};
        return key_of(c);
    };
    // Meshes made from triangle soups hold a fraction of their corners as vertices.
    CellTable<decltype(home_key)> cells(static_cast<size_t>(nv) / 4, home_key);
    count = 0;
    auto within = [&](int s, const kyvVectorf& p) {
        const kyvVectorf& q = vertices[s];
        return std::fabs(q.x - p.x) < eps && std::fabs(q.y - p.y) < eps && std::fabs(q.z - p.z) < eps;
    };
    for (int p = 0; p < nv; ++p)
    {
        const kyvVectorf& pv = vertices[p];
        if (!finite(pv))
            continue; // never merged, never a match
        int64_t home[3], lo[3], hi[3];
        bool alone = true; // the eps box stays inside the vertex's own cell
        for (int k = 0; k < 3; ++k)
        {
            const double at = (static_cast<double>(pv[k]) - low[k]) * per_cell, floor = std::floor(at);
            home[k] = static_cast<int64_t>(std::clamp(floor, -1.0, static_cast<double>(cells_across) + 1.0)) + 1;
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
            const uint64_t key = key_of(home);
            const int head = cells.head(key);
            for (int s = head; s >= 0 && eps > 0; s = older[s])
                if (within(s, pv))
                {
                    original = s;
                    break;
                }
            if (original < 0)
            {
                older[p] = head;
                cells.file(key, p);
            }
        }
        else
        {
            int64_t c[3];
            for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
                for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
                    for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
                        for (int s = cells.head(key_of(c)); s > original; s = older[s])
                            if (within(s, pv))
                            {
                                original = s;
                                break;
                            }
            if (original < 0)
            {
                const uint64_t key = key_of(home);
                older[p] = cells.head(key);
                cells.file(key, p);
            }
        }
        if (original >= 0)
            link[p] = -2 - original;
    }
    std::vector<int>& map = link;
    for (int p = 0; p < nv; ++p)
        map[p] = link[p] <= -2 ? map[-2 - link[p]] : count++;
    kyv_vnote("Vertices in new mesh = %d (before %d)\n", count, nv);
    return link;
}
} // namespace

void kyvTrimesh::remove_duplicate_vertices(int bins, float eps)
{
    kyv_note("Removing duplicate vertices\n");
    try
    {
        int count = 0;
        std::vector<int> map = number_without_duplicates(*this, bins, eps, count);
        // compact_reduced_vertices sets both counts, and leaves them when memory runs out.
        number_of_triangles = compact_reduced_vertices(map.data(), count);
        release(neighbors);
    }
    catch (const std::bad_alloc&)
    {
        kyv_error("Out of memory removing duplicate vertices\n");
    }
}

int kyvTrimesh::compact_reduced_vertices(int* map, int count)
{
    kyv_vnote("Compacting vertices\n");
    // Each new slot takes the data of the highest old vertex mapped to it.
    std::vector<int> source(static_cast<size_t>(count), -1);
    for (int v = 0; v < number_of_vertices; ++v)
        if (map[v] >= 0 && map[v] < count)
            source[map[v]] = v;
    const int old_count = number_of_vertices;
    if (!remap_vertex_arrays(*this, source.data(), count))
    {
        kyv_error("Out of memory compacting vertices\n");
        return number_of_triangles;
    }
    kyv_vnote("Compacting triangles\n");
    std::vector<int> kept;
    kept.reserve(static_cast<size_t>(number_of_triangles));
    for (int t = 0; t < number_of_triangles; ++t)
    {
        int* tri = triangles + 3 * t;
        for (int k = 0; k < 3; ++k)
            tri[k] = tri[k] >= 0 && tri[k] < old_count ? map[tri[k]] : -1;
        if (tri[0] >= 0 && tri[1] >= 0 && tri[2] >= 0 && tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2])
            kept.push_back(t);
    }
    const int dropped = number_of_triangles - static_cast<int>(kept.size());
    if (dropped)
    {
        kyv_vnote("Collapsed %d triangles\n", dropped);
        if (!remap_triangle_arrays(*this, kept.data(), static_cast<int>(kept.size())))
            kyv_error("Out of memory compacting triangles\n");
    }
    return number_of_triangles;
}

void kyvTrimesh::remove_unconnected_vertices()
{
    std::vector<int> map(static_cast<size_t>(number_of_vertices), -1);
    for (int c = 0; c < 3 * number_of_triangles; ++c)
        map[triangles[c]] = 0;
    int count = 0;
    for (int& m : map)
        if (m == 0)
            m = count++;
    kyv_note("Found %d unconnected vertices\n", number_of_vertices - count);
    number_of_triangles = compact_reduced_vertices(map.data(), count);
}
