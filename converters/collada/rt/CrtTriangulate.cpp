// Conditioning of the DOM before it is read: polygons and polylists become triangle fans.

#include "CrtInputSet.h"
#include "CrtScene.h"

#include <vector>

using namespace quorin::collada;

namespace
{

// A triangles element after the mesh's others, with the material and copies of the inputs
// of the element it replaces.
template <class Element> domTriangles* NewTrianglesFor(Element* element)
{
    domMesh* mesh = daeSafeCast<domMesh>(element->getParent());
    if (!mesh)
        return nullptr;
    domTriangles* triangles = daeSafeCast<domTriangles>(mesh->add(COLLADA_ELEMENT_TRIANGLES));
    if (!triangles)
        return nullptr;
    if (element->getMaterial())
        triangles->setMaterial(element->getMaterial());
    const domInputLocalOffset_Array& inputs = element->getInput_array();
    for (std::size_t i = 0; i < inputs.getCount(); ++i)
        triangles->placeElement(inputs[i]->clone());
    triangles->add(COLLADA_ELEMENT_P);
    return triangles;
}

// Collects the fan triangles of polygons given as (first vertex, corner count) of a list.
class FanBuilder
{
public:
    explicit FanBuilder(std::size_t stride) : m_stride(stride) {}

    // Triangles (0, k + 1, k + 2) around the polygon's first corner.
    void AddPolygon(const domListOfUInts& source, std::size_t first, std::size_t corners)
    {
        for (std::size_t k = 0; k + 2 < corners; ++k)
        {
            CopyCorner(source, first);
            CopyCorner(source, first + k + 1);
            CopyCorner(source, first + k + 2);
            ++m_triangles;
        }
    }

    void Store(domTriangles* triangles)
    {
        domListOfUInts& target = triangles->getP()->getValue();
        target.setCount(m_indices.size());
        for (std::size_t i = 0; i < m_indices.size(); ++i)
            target[i] = m_indices[i];
        triangles->setCount(m_triangles);
    }

private:
    void CopyCorner(const domListOfUInts& source, std::size_t vertex)
    {
        for (std::size_t i = 0; i < m_stride; ++i)
            m_indices.push_back(source[vertex * m_stride + i]);
    }

    std::size_t m_stride;
    std::vector<domUint> m_indices;
    std::size_t m_triangles = 0;
};

template <class Element> void RemoveAll(domMesh* mesh, daeTArray<daeSmartRef<Element>>& array)
{
    while (array.getCount() > 0)
    {
        const std::size_t before = array.getCount();
        mesh->removeChildElement(array[before - 1]);
        if (array.getCount() == before)
            break; // the DOM would not let go of it; never loop
    }
}

} // namespace

void CrtTriangulatePolylist(domPolylist* polylist)
{
    domTriangles* triangles = NewTrianglesFor(polylist);
    if (!triangles)
        return;
    static const domListOfUInts kEmpty;
    const domListOfUInts& p = polylist->getP() ? polylist->getP()->getValue() : kEmpty;
    const std::size_t stride = CrtInputStride(polylist->getInput_array());
    const std::size_t available = p.getCount() / stride;
    FanBuilder fans(stride);
    if (polylist->getVcount())
    {
        const domListOfUInts& counts = polylist->getVcount()->getValue();
        std::size_t offset = 0;
        for (std::size_t i = 0; i < counts.getCount(); ++i)
        {
            // A list cut short gives its whole polygons only.
            if (counts[i] > available - offset)
                break;
            const std::size_t corners = static_cast<std::size_t>(counts[i]);
            fans.AddPolygon(p, offset, corners);
            offset += corners;
        }
    }
    fans.Store(triangles);
}

void CrtTriangulatePolygons(domPolygons* polygons)
{
    domTriangles* triangles = NewTrianglesFor(polygons);
    if (!triangles)
        return;
    const std::size_t stride = CrtInputStride(polygons->getInput_array());
    const domP_Array& lists = polygons->getP_array();
    FanBuilder fans(stride);
    for (std::size_t i = 0; i < lists.getCount(); ++i)
    {
        // Each p is one polygon; one that does not hold whole corners, or fewer than three,
        // gives none.
        const domListOfUInts& p = lists[i]->getValue();
        if (p.getCount() % stride != 0 || p.getCount() / stride < 3)
            continue;
        fans.AddPolygon(p, 0, p.getCount() / stride);
    }
    fans.Store(triangles);
}

void CrtTriangulateScene(DAE* dom)
{
    if (!dom || !dom->getDatabase())
        return;
    const std::vector<domGeometry*> geometries = dom->getDatabase()->typeLookup<domGeometry>();
    for (domGeometry* geometry : geometries)
    {
        domMesh* mesh = geometry->getMesh();
        if (!mesh)
            continue;
        // The arrays grow while triangles are added: walk copies of what was there.
        std::vector<domPolygons*> polygons;
        for (std::size_t i = 0; i < mesh->getPolygons_array().getCount(); ++i)
            polygons.push_back(mesh->getPolygons_array()[i]);
        std::vector<domPolylist*> polylists;
        for (std::size_t i = 0; i < mesh->getPolylist_array().getCount(); ++i)
            polylists.push_back(mesh->getPolylist_array()[i]);
        for (domPolygons* element : polygons)
            CrtTriangulatePolygons(element);
        for (domPolylist* element : polylists)
            CrtTriangulatePolylist(element);
        RemoveAll(mesh, mesh->getPolygons_array());
        RemoveAll(mesh, mesh->getPolylist_array());
    }
}
