// Conditioning of the DOM before it is read: polygons and polylists become triangle fans.

#include "CrtInputSet.h"
#include "CrtScene.h"

#include <algorithm>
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

// Writes the fan triangles (0, k + 1, k + 2) of polygons given as (first vertex, corner
// count) of a list straight into a triangles element: every polygon is counted first, so the
// element's list is sized once and filled in place.
class FanBuilder
{
public:
    explicit FanBuilder(std::size_t stride) : m_stride(stride) {}

    void CountPolygon(std::size_t corners)
    {
        if (corners >= 3)
            m_triangles += corners - 2;
    }

    // After counting: the element's list, sized for every triangle counted.
    void Allocate(domTriangles* triangles)
    {
        domListOfUInts& target = triangles->getP()->getValue();
        target.setCount(3 * m_triangles * m_stride);
        m_next = target.getCount() > 0 ? &target[0] : nullptr;
        triangles->setCount(m_triangles);
    }

    // Polygons in the order they were counted.
    void AddPolygon(const domListOfUInts& source, std::size_t first, std::size_t corners)
    {
        if (corners < 3)
            return;
        const domUint* data = &source[0];
        for (std::size_t k = 0; k + 2 < corners; ++k)
        {
            CopyCorner(data, first);
            CopyCorner(data, first + k + 1);
            CopyCorner(data, first + k + 2);
        }
    }

private:
    void CopyCorner(const domUint* data, std::size_t vertex)
    {
        m_next = std::copy_n(data + vertex * m_stride, m_stride, m_next);
    }

    std::size_t m_stride;
    std::size_t m_triangles = 0;
    domUint* m_next = nullptr;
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

// The geometry elements under root, in document order.
std::vector<domGeometry*> GeometriesUnder(daeElement* root)
{
    std::vector<domGeometry*> geometries;
    std::vector<daeElement*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty())
    {
        daeElement* element = pending.back();
        pending.pop_back();
        if (auto* geometry = daeSafeCast<domGeometry>(element))
            geometries.push_back(geometry);
        daeTArray<daeSmartRef<daeElement>> children = element->getChildren();
        for (std::size_t i = children.getCount(); i > 0; --i)
            pending.push_back(children[i - 1]);
    }
    return geometries;
}

void TriangulateGeometries(const std::vector<domGeometry*>& geometries)
{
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

} // namespace

void CrtTriangulatePolylist(domPolylist* polylist)
{
    domTriangles* triangles = NewTrianglesFor(polylist);
    if (!triangles)
        return;
    static const domListOfUInts kEmpty;
    const domListOfUInts& p = polylist->getP() ? polylist->getP()->getValue() : kEmpty;
    static const domListOfUInts kNoCounts;
    const domListOfUInts& counts =
        polylist->getVcount() ? polylist->getVcount()->getValue() : kNoCounts;
    const std::size_t stride = CrtInputStride(polylist->getInput_array());
    const std::size_t available = p.getCount() / stride;
    // Each whole polygon in turn; a list cut short gives its whole polygons only.
    const auto forEachPolygon = [&](auto visit)
    {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < counts.getCount(); ++i)
        {
            if (counts[i] > available - offset)
                break;
            const std::size_t corners = static_cast<std::size_t>(counts[i]);
            visit(offset, corners);
            offset += corners;
        }
    };
    FanBuilder fans(stride);
    forEachPolygon([&](std::size_t, std::size_t corners) { fans.CountPolygon(corners); });
    fans.Allocate(triangles);
    forEachPolygon([&](std::size_t first, std::size_t corners)
                   { fans.AddPolygon(p, first, corners); });
}

void CrtTriangulatePolygons(domPolygons* polygons)
{
    domTriangles* triangles = NewTrianglesFor(polygons);
    if (!triangles)
        return;
    const std::size_t stride = CrtInputStride(polygons->getInput_array());
    const domP_Array& lists = polygons->getP_array();
    // Each p is one polygon; one that does not hold whole corners, or fewer than three,
    // gives none.
    const auto forEachPolygon = [&](auto visit)
    {
        for (std::size_t i = 0; i < lists.getCount(); ++i)
        {
            const domListOfUInts& p = lists[i]->getValue();
            if (p.getCount() % stride != 0 || p.getCount() / stride < 3)
                continue;
            visit(p, p.getCount() / stride);
        }
    };
    FanBuilder fans(stride);
    forEachPolygon([&](const domListOfUInts&, std::size_t corners) { fans.CountPolygon(corners); });
    fans.Allocate(triangles);
    forEachPolygon([&](const domListOfUInts& p, std::size_t corners)
                   { fans.AddPolygon(p, 0, corners); });
}

void CrtTriangulateScene(DAE* dom, daeDocument* document)
{
    if (!dom || !dom->getDatabase())
        return;
    // The database looks elements of a type up through those of every document: one document
    // is walked by itself, so that a scene of many referenced documents conditions each in
    // time of its own size.
    TriangulateGeometries(document ? GeometriesUnder(document->getDomRoot())
                                   : dom->getDatabase()->typeLookup<domGeometry>());
}

void CrtTriangulateTree(daeElement* root)
{
    TriangulateGeometries(GeometriesUnder(root));
}
