#pragma once

#include "CrtDom.h"
#include "CrtGeometry.h"

#include <cstddef>
#include <cstdint>

// Values of one source, taken item by item at its accessor's stride.
struct CrtSourceValues
{
    const ColladaDOM141::domListOfFloats* m_values = nullptr;
    std::size_t m_stride = 0; // values per item
    std::size_t m_items = 0;  // whole items in the array

    bool Has(std::uint64_t index) const { return m_values && index < m_items; }
    // The first `count` components of an item; components the item lacks are zero. Inline:
    // it runs for every corner of every mesh.
    void Get(std::uint64_t index, float* out, std::size_t count) const
    {
        const std::size_t taken = count < m_stride ? count : m_stride;
        const ColladaDOM141::domFloat* item =
            &(*m_values)[0] + static_cast<std::size_t>(index) * m_stride;
        for (std::size_t i = 0; i < taken; ++i)
            out[i] = static_cast<float>(item[i]);
        for (std::size_t i = taken; i < count; ++i)
            out[i] = 0.0f;
    }
};

// How the index lists of one primitive element address its sources; lives while the
// element is read.
class CrtInputSet
{
public:
    // Fills the set from the element's inputs and its mesh's vertices element.
    void Read(daeElement* primitive, const ColladaDOM141::domInputLocalOffset_Array& inputs);

    // Whole vertices (stride indices each) that an index list holds.
    std::size_t VertexCount(const ColladaDOM141::domListOfUInts& p) const
    {
        return m_stride == 0 ? 0 : p.getCount() / m_stride;
    }
    // Whether vertex k's position index names an item of the position source.
    bool HasPosition(const ColladaDOM141::domListOfUInts& p, std::size_t k) const;
    bool HasPositions(const ColladaDOM141::domListOfUInts& p, std::size_t first,
                      std::size_t count) const;
    // Appends vertex k of the list (its position checked before) and returns its number.
    int AddVertex(CrtGeometry* geometry, const ColladaDOM141::domListOfUInts& p,
                  std::size_t k) const;

    std::size_t m_stride = 0;
    std::int64_t m_positionOffset = -1;
    std::int64_t m_normalOffset = -1;
    std::int64_t m_textureOffset = -1;
    CrtSourceValues m_positions;
    CrtSourceValues m_normals;
    CrtSourceValues m_texCoords;
};

// The largest offset of the inputs plus one, saturated so that no offset in a file can wrap
// the arithmetic; a stride past the list's length yields no vertex.
std::size_t CrtInputStride(const ColladaDOM141::domInputLocalOffset_Array& inputs);
