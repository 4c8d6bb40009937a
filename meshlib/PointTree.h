#pragma once
// The nearest-neighbour tree of the point sampling: a left-balanced kd-tree laid out in heap
// order (the children of node i are 2i and 2i + 1), split at each segment's median along the
// axis of its largest extent. A query looks no further than the squared largest extent of all
// stored points and, asked for m elements, returns the m - 1 nearest (callers are tuned to the
// 49 that a query for 50 gives).
#include "platform/kyvrender/kyvVector.h"

#include <vector>

namespace kyvgeo
{

class PointTree
{
public:
    struct Element
    {
        kyvVectorf position;
        int axis = 0;
        int triangle = 0;
        int index = 0;
    };

    struct Found
    {
        float distance2;
        const Element* element;
    };

    void reserve(int count);
    // Adds a point and widens the box; a point that is not a number is kept but never found.
    void store(const kyvVectorf& position, int triangle, int index);
    void balance();

    int size() const { return static_cast<int>(m_elements.size()) - 1; }
    const kyvVectorf& box_min() const { return m_boxMin; }
    const kyvVectorf& box_max() const { return m_boxMax; }
    // The square of the box's largest extent: the furthest a query looks.
    float max_distance2() const { return m_maxDistance2; }

    // Up to wanted - 1 elements nearest to p (within max_distance2), unordered, into `found`
    // (resized as needed). Returns their count; nothing before balance().
    int locate(const kyvVectorf& p, int wanted, std::vector<Found>& found) const;

private:
    void balance_segment(std::vector<Element>& heap, std::vector<Element>& work, int node,
                         int start, int end);

    std::vector<Element> m_elements{1};  // 1-based; slot 0 unused
    std::vector<kyvVectorf> m_positions; // the same positions, and the split axes, once
    std::vector<unsigned char> m_axes;   // balanced
    kyvVectorf m_boxMin{1e8f, 1e8f, 1e8f};
    kyvVectorf m_boxMax{-1e8f, -1e8f, -1e8f};
    float m_maxDistance2 = 0;
    bool m_balanced = false;
};

} // namespace kyvgeo
