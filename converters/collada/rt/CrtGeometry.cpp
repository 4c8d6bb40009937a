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

int CrtGeometry::AppendVertex(const float position[3], const float normal[3],
                              const float texCoord[2], int sourceIndex)
{
    if (m_vertexCount >= m_capacity)
        Reserve(1);
    const std::size_t n = m_vertexCount++;
    std::copy(position, position + 3, &m_positions[3 * n]);
    std::copy(normal, normal + 3, &m_normals[3 * n]);
    std::copy(texCoord, texCoord + 2, &m_texCoords[2 * n]);
    m_sourceIndices[n] = sourceIndex;
    return static_cast<int>(n);
}
