#pragma once

#include "CrtBase.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

class CrtGeometry;

// One primitive element of a mesh, de-indexed: its indices number vertices of the geometry.
class CrtPolyGroup : public CrtBase
{
public:
    enum class Kind
    {
        Lines,
        Triangles,
        Polygons,
        Linestrips,
        TriStrips,
        TriFans
    };

    explicit CrtPolyGroup(Kind kind) : m_kind(kind) {}

    Kind GetKind() const { return m_kind; }

    std::string m_materialSymbol;
    CrtGeometry* m_geometry = nullptr; // whose arrays the indices address; not owned
    std::size_t m_primitiveCount = 0;  // primitives actually read
    bool m_hasNormals = false;         // the element had a NORMAL input with a source

private:
    Kind m_kind;
};

// Lines and triangles: a fixed number of entries per primitive in one array.
class CrtLines : public CrtPolyGroup
{
public:
    CrtLines() : CrtPolyGroup(Kind::Lines) {}
    std::vector<int> m_indices; // 2 entries per line
};

class CrtTriangles : public CrtPolyGroup
{
public:
    CrtTriangles() : CrtPolyGroup(Kind::Triangles) {}
    std::vector<int> m_indices; // triangle t at entries 3t, 3t + 1, 3t + 2
};

// Kinds with a vertex count per primitive: one index array per p element or polygon.
class CrtVariablePolyGroup : public CrtPolyGroup
{
public:
    using CrtPolyGroup::CrtPolyGroup;
    std::vector<std::vector<int>> m_primitives;
};

class CrtPolygons : public CrtVariablePolyGroup
{
public:
    CrtPolygons() : CrtVariablePolyGroup(Kind::Polygons) {}
};

class CrtLinestrips : public CrtVariablePolyGroup
{
public:
    CrtLinestrips() : CrtVariablePolyGroup(Kind::Linestrips) {}
};

class CrtTriStrips : public CrtVariablePolyGroup
{
public:
    CrtTriStrips() : CrtVariablePolyGroup(Kind::TriStrips) {}
};

class CrtTriFans : public CrtVariablePolyGroup
{
public:
    CrtTriFans() : CrtVariablePolyGroup(Kind::TriFans) {}
};

// A mesh with its corners de-indexed into flat arrays: every corner of every primitive has
// a vertex of its own. The capacity is the room callers see: it starts at kInitialCapacity
// and grows by whole multiples of itself. The arrays themselves hold only what was asked for
// (a scene of many one-quad meshes would otherwise fill 36 KB of zeros per mesh) and stay in
// step.
class CrtGeometry : public CrtBase
{
public:
    static constexpr std::size_t kInitialCapacity = 1024;

    CrtGeometry() = default;

    // Room for additional more vertices. The capacity grows by whole multiples of itself, so N
    // corners are copied O(log N) times.
    void Reserve(std::size_t additional);

    // Appends a vertex and returns its number. Inline: it runs for every corner of every mesh.
    int AppendVertex(const float position[3], const float normal[3], const float texCoord[2],
                     int sourceIndex)
    {
        if (m_vertexCount >= m_capacity)
            Reserve(1);
        const std::size_t n = m_vertexCount++;
        m_positions.insert(m_positions.end(), position, position + 3);
        m_normals.insert(m_normals.end(), normal, normal + 3);
        m_texCoords.insert(m_texCoords.end(), texCoord, texCoord + 2);
        m_sourceIndices.push_back(sourceIndex);
        return static_cast<int>(n);
    }

    std::size_t GetVertexCount() const { return m_vertexCount; }
    std::size_t GetCapacity() const { return m_capacity; }

    const float* GetPosition(std::size_t vertex) const { return &m_positions[3 * vertex]; }
    const float* GetNormal(std::size_t vertex) const { return &m_normals[3 * vertex]; }
    const float* GetTexCoord(std::size_t vertex) const { return &m_texCoords[2 * vertex]; }
    int GetSourceIndex(std::size_t vertex) const { return m_sourceIndices[vertex]; }

    float* GetPosition(std::size_t vertex) { return &m_positions[3 * vertex]; }
    float* GetNormal(std::size_t vertex) { return &m_normals[3 * vertex]; }

    std::vector<std::unique_ptr<CrtPolyGroup>> m_groups;

private:
    std::size_t m_vertexCount = 0;
    std::size_t m_capacity = kInitialCapacity;
    std::vector<float> m_positions;
    std::vector<float> m_normals;
    std::vector<float> m_texCoords;
    std::vector<int> m_sourceIndices;
};
