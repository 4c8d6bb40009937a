#include "CrtGeometry.h"

#include <algorithm>

void CrtGeometry::Reserve(std::size_t additional)
{
    const std::size_t wanted = m_vertexCount + additional;
    if (wanted >= m_capacity)
        m_capacity = m_capacity * (wanted / m_capacity + 1);
    // The arrays take what is wanted now, at least doubling, never past the capacity: room
    // asked for a few vertices at a time does not copy them each time.
    const std::size_t held = m_sourceIndices.capacity();
    if (wanted <= held)
        return;
    const std::size_t room = std::max(wanted, std::min(2 * held, m_capacity));
    m_positions.reserve(3 * room);
    m_normals.reserve(3 * room);
    m_texCoords.reserve(2 * room);
    m_sourceIndices.reserve(room);
}
