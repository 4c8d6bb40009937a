/*
 * Resolves the inputs of a mesh primitive to float sources and turns its interleaved index list
 * into vertices of a geometry. Read comes first, as it sets the stride, offsets and sources the
 * other methods use. HasPosition or HasPositions then tells whether corners have a usable
 * position, and AddVertex, which does not check that again, appends one corner.
 */
#include "CrtInputSet.h"

#include <algorithm>
#include <limits>

using namespace quorin::collada;

namespace
{

// The result points into the DOM's own float array, so it can be used only while that document
// stays loaded.
CrtSourceValues SourceValues(const daeURI& uri, std::size_t defaultStride)
{
    CrtSourceValues values;
    domSource* source = ResolveElementAs<domSource>(uri);
    if (!source || !source->getFloat_array())
        return values;
    values.m_values = &source->getFloat_array()->getValue();
    values.m_stride = defaultStride;
    const domSource::domTechnique_commonRef common = source->getTechnique_common();
    // A stride of zero leaves the default in place, since the item count below divides by it.
    if (common && common->getAccessor() && common->getAccessor()->getStride() > 0)
    {
        const domUint stride = common->getAccessor()->getStride();
        values.m_stride = static_cast<std::size_t>(
            std::min<domUint>(stride, std::numeric_limits<std::size_t>::max()));
    }
    // Only whole items count: 10 floats at stride 3 give 3 items.
    values.m_items = values.m_values->getCount() / values.m_stride;
    return values;
}

// Keeps a huge unsigned offset from turning negative in the cast, because a negative offset means
// that the input is absent.
std::int64_t OffsetOf(domUint offset)
{
    return static_cast<std::int64_t>(
        std::min<domUint>(offset, std::numeric_limits<std::int64_t>::max() - 1));
}

} // namespace

std::size_t CrtInputStride(const domInputLocalOffset_Array& inputs)
{
    domUint largest = 0;
    for (std::size_t i = 0; i < inputs.getCount(); ++i)
        largest = std::max(largest, inputs[i]->getOffset());
    // The cap keeps the added 1 from wrapping to 0. Offsets 0, 1 and 2 give a stride of 3; no
    // inputs give 1.
    const domUint cap = std::numeric_limits<std::size_t>::max() / 4;
    return static_cast<std::size_t>(std::min(largest, cap - 1) + 1);
}

void CrtInputSet::Read(daeElement* primitive, const domInputLocalOffset_Array& inputs)
{
    m_stride = CrtInputStride(inputs);
    for (std::size_t i = 0; i < inputs.getCount(); ++i)
    {
        const domInputLocalOffset* input = inputs[i];
        const std::string semantic = input->getSemantic() ? input->getSemantic() : "";
        if (semantic == "VERTEX")
        {
            m_positionOffset = OffsetOf(input->getOffset());
        }
        else if (semantic == "NORMAL")
        {
            m_normalOffset = OffsetOf(input->getOffset());
            m_normals = SourceValues(input->getSource(), 3);
        }
        else if (semantic == "TEXCOORD")
        {
            m_textureOffset = OffsetOf(input->getOffset());
            m_texCoords = SourceValues(input->getSource(), 2);
        }
    }
    domMesh* mesh = primitive ? daeSafeCast<domMesh>(primitive->getParent()) : nullptr;
    if (!mesh || !mesh->getVertices())
        return;
    const domInputLocal_Array& vertexInputs = mesh->getVertices()->getInput_array();
    for (std::size_t i = 0; i < vertexInputs.getCount(); ++i)
    {
        const domInputLocal* input = vertexInputs[i];
        const std::string semantic = input->getSemantic() ? input->getSemantic() : "";
        if (semantic == "POSITION")
        {
            m_positions = SourceValues(input->getSource(), 3);
        }
        else if (semantic == "NORMAL")
        {
            m_normals = SourceValues(input->getSource(), 3);
            // Normals of the vertices element replace those of the primitive and share the
            // position's index, so the VERTEX offset must already be known from the first loop.
            m_normalOffset = m_positionOffset;
        }
        else if (semantic == "TEXCOORD")
        {
            m_texCoords = SourceValues(input->getSource(), 2);
            m_textureOffset = m_positionOffset;
        }
    }
}

bool CrtInputSet::HasPosition(const domListOfUInts& p, std::size_t k) const
{
    if (m_positionOffset < 0)
        return false;
    // With stride 3 and offset 1, corner 2 has its position index at entry 7; a list that ends
    // before it gives false.
    const std::size_t at = k * m_stride + static_cast<std::size_t>(m_positionOffset);
    return at < p.getCount() && m_positions.Has(p[at]);
}

bool CrtInputSet::HasPositions(const domListOfUInts& p, std::size_t first, std::size_t count) const
{
    for (std::size_t k = first; k < first + count; ++k)
    {
        if (!HasPosition(p, k))
            return false;
    }
    return true;
}

int CrtInputSet::AddVertex(CrtGeometry* geometry, const domListOfUInts& p, std::size_t k) const
{
    const std::size_t base = k * m_stride;
    const domUint i = p[base + static_cast<std::size_t>(m_positionOffset)];
    float position[3];
    m_positions.Get(i, position, 3);
    // A normal or texture index outside its source counts as no input: zeros.
    float normal[3] = {0.0f, 0.0f, 0.0f};
    if (m_normalOffset >= 0)
    {
        const domUint j = p[base + static_cast<std::size_t>(m_normalOffset)];
        if (m_normals.Has(j))
            m_normals.Get(j, normal, 3);
    }
    float texCoord[2] = {0.0f, 0.0f};
    if (m_textureOffset >= 0)
    {
        const domUint m = p[base + static_cast<std::size_t>(m_textureOffset)];
        if (m_texCoords.Has(m))
            m_texCoords.Get(m, texCoord, 2);
    }
    // The source index kept is that of the position, so corners that shared a position can still
    // be matched.
    return geometry->AppendVertex(position, normal, texCoord, static_cast<int>(i));
}
