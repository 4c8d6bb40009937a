#include "CrtGeometry.h"

#include <algorithm>

CrtGeometry::CrtGeometry()
    : m_positions(3 * kInitialCapacity), m_normals(3 * kInitialCapacity),
      m_texCoords(2 * kInitialCapacity), m_sourceIndices(kInitialCapacity)
{
}

void CrtGeometry::Reserve(std::size_t additional)
{
    const std::size_t wanted = m_vertexCount + additional;
    if (wanted < m_capacity)
        return;
    m_capacity = m_capacity * (wanted / m_capacity + 1);
    m_positions.resize(3 * m_capacity);
    m_normals.resize(3 * m_capacity);
    m_texCoords.resize(2 * m_capacity);
    m_sourceIndices.resize(m_capacity);
}
