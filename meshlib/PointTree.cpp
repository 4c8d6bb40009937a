/*
 * Collects points one at a time, rearranges them into a heap-ordered kd-tree and answers
 * nearest-neighbour queries on it. Storing appends to a 1-based array and widens the box;
 * balancing permutes that array, takes the search radius from the box and copies positions and
 * axes into arrays of their own for the queries to walk. A query finds nothing unless balance()
 * has run since the last store. Found entries point into the element array, so a later store or
 * balance can invalidate them.
 */
#include "meshlib/PointTree.h"

#include "platform/kyvrender/kyvMessages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kyvgeo
{
namespace
{
// Orders coordinates with NaN after everything else, so partitioning stays well defined.
inline float sort_key(float v)
{
    // A NaN compares false with everything, which would break the strict weak ordering
    // std::nth_element requires; as infinity it simply ties with real infinities.
    return std::isnan(v) ? std::numeric_limits<float>::infinity() : v;
}

inline int widest_axis(const kyvVectorf& low, const kyvVectorf& high)
{
    const float ex = high.x - low.x, ey = high.y - low.y, ez = high.z - low.z;
    if (ex >= ey && ex >= ez)
        return 0;
    return ey >= ez ? 1 : 2;
}

// The position, within a segment of `count` elements, of the median that keeps the tree
// left-balanced (every level full but the last, which fills from the left).
inline int left_balanced_median(int count)
{
    // The loop ends at the largest power of two not above count / 2 (1 for a count of 1). For 6
    // that is 2, and 3 * 2 <= 6 gives 4: three elements left, two right. For 5 the last line gives
    // 5 - 2 + 1 = 4: three left, one right.
    int median = 1;
    while (4 * median <= count)
        median += median;
    if (3 * median <= count)
        return 2 * median;
    return count - median + 1;
}

struct Search
{
    const kyvVectorf* positions;
    const unsigned char* axes;
    int count;
    kyvVectorf p;
    int capacity;
    PointTree::Found* found;
    const PointTree::Element* elements;
    int size = 0;
    bool heap = false;
    float bound = 0;

    // Keeps the `capacity` nearest seen so far; once full they form a max-heap on distance
    // whose top bounds the search.
    void consider(int node)
    {
        const kyvVectorf d = positions[node] - p;
        const float d2 = d.length2();
        // The negated test also rejects a NaN distance; a point exactly at the bound is left out.
        if (!(d2 < bound))
            return;
        if (size < capacity)
        {
            found[size++] = {d2, elements + node};
            if (size == capacity)
            {
                std::make_heap(found, found + size, farther);
                heap = true;
                bound = found[0].distance2;
            }
            return;
        }
        // Replace the farthest and sift the newcomer down.
        int i = 0;
        // With distances {9, 4, 7} and a newcomer at 5, the 7 moves up to the top, the 5 takes its
        // slot and the bound drops from 9 to 7.
        for (;;)
        {
            int child = 2 * i + 1;
            if (child >= size)
                break;
            if (child + 1 < size && found[child + 1].distance2 > found[child].distance2)
                ++child;
            if (found[child].distance2 <= d2)
                break;
            found[i] = found[child];
            i = child;
        }
        found[i] = {d2, elements + node};
        bound = found[0].distance2;
    }

    static bool farther(const PointTree::Found& a, const PointTree::Found& b)
    {
        return a.distance2 < b.distance2;
    }

    void visit(int node)
    {
        const int left = 2 * node;
        if (left <= count)
        {
            const int axis = axes[node];
            const float delta = p[axis] - positions[node][axis];
            const int near = delta > 0 ? left + 1 : left;
            const int far = delta > 0 ? left : left + 1;
            if (near <= count)
                visit(near);
            // The near side went first, so the bound may have shrunk by now and the far side is
            // entered only if the split plane is still closer than that.
            if (far <= count && delta * delta < bound)
                visit(far);
        }
        consider(node);
    }
};
} // namespace

void PointTree::reserve(int count)
{
    if (count > 0)
        m_elements.reserve(static_cast<size_t>(count) + 1);
}

void PointTree::store(const kyvVectorf& position, int triangle, int index)
{
    Element e;
    e.position = position;
    e.triangle = triangle;
    e.index = index;
    m_elements.push_back(e);
    for (int k = 0; k < 3; ++k)
    {
        // Two separate tests, because the first point has to set both ends; a NaN fails both and
        // leaves the box alone.
        if (position[k] < m_boxMin[k])
            m_boxMin[k] = position[k];
        if (position[k] > m_boxMax[k])
            m_boxMax[k] = position[k];
    }
    m_balanced = false;
}

void PointTree::balance()
{
    const int n = size();
    // Starting from 0 keeps the radius of an empty tree at 0, since its inverted box has negative
    // extents.
    float extent = 0;
    for (int k = 0; k < 3; ++k)
        extent = std::max(extent, m_boxMax[k] - m_boxMin[k]);
    m_maxDistance2 = extent * extent;
    kyv_vnote("Balancing kdtree map with %d points\n", n);
    if (n >= 2)
    {
        std::vector<Element> heap(static_cast<size_t>(n) + 1);
        balance_segment(heap, m_elements, 1, 1, n);
        m_elements.swap(heap);
    }
    // The hot part of each node apart, so a query touches 13 bytes a node instead of 24.
    m_positions.resize(m_elements.size());
    m_axes.resize(m_elements.size());
    for (size_t i = 1; i < m_elements.size(); ++i)
    {
        m_positions[i] = m_elements[i].position;
        m_axes[i] = static_cast<unsigned char>(m_elements[i].axis);
    }
    m_balanced = true;
}

void PointTree::balance_segment(std::vector<Element>& heap, std::vector<Element>& work, int node,
                                int start, int end)
{
    // Iterates down the right spine and recurses only into left subtrees, so a deep tree
    // never costs more stack than its height.
    for (;;)
    {
        // For the segment 5..7 the count is 3, the median is the second element and this gives 4 +
        // 2 = 6.
        const int median = start - 1 + left_balanced_median(end - start + 1);
        kyvVectorf low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (int i = start; i <= end; ++i)
            for (int k = 0; k < 3; ++k)
            {
                const float c = work[i].position[k];
                if (c < low[k])
                    low[k] = c;
                if (c > high[k])
                    high[k] = c;
            }
        const int axis = widest_axis(low, high);
        // Leaves no larger key before the median and no smaller one after it, so both children are
        // contiguous segments of work.
        std::nth_element(work.begin() + start, work.begin() + median, work.begin() + end + 1,
                         [axis](const Element& a, const Element& b)
                         { return sort_key(a.position[axis]) < sort_key(b.position[axis]); });
        heap[node] = work[median];
        heap[node].axis = axis;
        if (median > start)
        {
            // A single element is placed directly and keeps the axis it had; visit() reads the
            // axis only of nodes with a child.
            if (start < median - 1)
                balance_segment(heap, work, 2 * node, start, median - 1);
            else
                heap[2 * node] = work[start];
        }
        if (median >= end)
            return;
        if (median + 1 == end)
        {
            heap[2 * node + 1] = work[end];
            return;
        }
        node = 2 * node + 1;
        start = median + 1;
    }
}

int PointTree::locate(const kyvVectorf& p, int wanted, std::vector<Found>& found) const
{
    const int capacity = wanted - 1;
    if (capacity <= 0 || size() <= 0 || !m_balanced)
        return 0;
    // The vector only grows, so callers must go by the returned count and not by its size.
    if (static_cast<int>(found.size()) < capacity)
        found.resize(static_cast<size_t>(capacity));
    Search search{m_positions.data(), m_axes.data(), size(),           p,
                  capacity,           found.data(),  m_elements.data()};
    search.bound = m_maxDistance2;
    search.visit(1);
    return search.size;
}

} // namespace kyvgeo
