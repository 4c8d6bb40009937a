// Reading geometries: each primitive element of a mesh becomes a group whose corners are
// appended to the geometry as vertices of their own.

#include "CrtDriver.h"
#include "CrtInputSet.h"
#include "CrtScene.h"

#include <algorithm>

using namespace quorin::collada;

namespace
{

// Building a std::string from a null pointer is undefined, so null text becomes the fallback.
const char* TextOr(const char* text, const char* fallback = "")
{
    return text ? text : fallback;
}

// The input layout of a primitive element, or none (with a message) when its corners cannot
// have positions.
template <class Element>
bool ReadInputs(CrtInputSet& inputs, Element* element, const CrtGeometry* geometry)
{
    // Must come first: the checks below rely on the defaults of the set, offset -1 and null
    // values, still standing for whatever Read did not find.
    inputs.Read(element, element->getInput_array());
    if (inputs.m_positionOffset < 0)
    {
        CrtPrint("\tCrtScene::Item %s has a <%s> without a VERTEX input, skipped it.\n",
                 geometry->m_id.c_str(), element->getElementName());
        return false;
    }
    if (!inputs.m_positions.m_values)
    {
        CrtPrint("\tCrtScene::Item %s has no POSITION source for its <%s>, skipped it.\n",
                 geometry->m_id.c_str(), element->getElementName());
        return false;
    }
    return true;
}

// The group keeps a plain pointer to its geometry, through which AddPrimitive later appends
// vertices. The geometry lives on the heap, so the pointer still holds once the scene's list takes
// it over.
template <class Group, class Element>
std::unique_ptr<Group> NewGroup(CrtGeometry* geometry, Element* element)
{
    auto group = std::make_unique<Group>();
    group->m_materialSymbol = TextOr(element->getMaterial());
    group->m_geometry = geometry;
    return group;
}

// Primitives of a fixed corner count (lines, triangles) from one index list. The count
// attribute is only believed as far as the list holds whole primitives.
template <class Group, class Element>
std::unique_ptr<CrtPolyGroup> ReadFixedGroup(CrtGeometry* geometry, Element* element,
                                             std::size_t corners)
{
    auto group = NewGroup<Group>(geometry, element);
    CrtInputSet inputs;
    // Without an index list no group is made at all, whereas the strip and polygon readers return
    // an empty group.
    if (!ReadInputs(inputs, element, geometry) || !element->getP())
        return nullptr;
    group->m_hasNormals = inputs.m_normalOffset >= 0 && inputs.m_normals.m_values;
    const domListOfUInts& p = element->getP()->getValue();
    // Both divisions round down: 20 indices at stride 2 are 10 vertices, which hold 3 whole
    // triangles; the tenth vertex is ignored.
    const std::size_t available = inputs.VertexCount(p) / corners;
    // The smaller value is taken before the cast, so a huge count attribute cannot be cut to a
    // misleading size: the result is at most available.
    const std::size_t count =
        static_cast<std::size_t>(std::min<domUint>(element->getCount(), available));
    geometry->Reserve(corners * count);
    group->m_indices.reserve(corners * count);
    for (std::size_t primitive = 0; primitive < count; ++primitive)
    {
        // A corner whose position is not in the source drops its primitive.
        if (!inputs.HasPositions(p, primitive * corners, corners))
            continue;
        // k counts vertices, not single indices: triangle 2 covers vertices 6 to 8. All its
        // positions were checked before the first AddVertex, so a dropped primitive leaves no
        // stray vertices in the geometry.
        for (std::size_t k = primitive * corners; k < (primitive + 1) * corners; ++k)
            group->m_indices.push_back(inputs.AddVertex(geometry, p, k));
        // Counts the primitives kept, which can be fewer than the element's count attribute says.
        ++group->m_primitiveCount;
    }
    return group;
}

// Appends vertices first .. first + count - 1 of a list as one primitive of the group, when
// all their positions exist.
void AddPrimitive(CrtVariablePolyGroup* group, const CrtInputSet& inputs, const domListOfUInts& p,
                  std::size_t first, std::size_t count)
{
    // All or nothing: one bad corner drops the whole polygon, strip or fan, before any vertex is
    // appended. The callers take first and count from VertexCount, so the range lies within the
    // list.
    if (!inputs.HasPositions(p, first, count))
        return;
    std::vector<int> indices;
    indices.reserve(count);
    for (std::size_t k = first; k < first + count; ++k)
        indices.push_back(inputs.AddVertex(group->m_geometry, p, k));
    group->m_primitives.push_back(std::move(indices));
    ++group->m_primitiveCount;
}

// Strips and fans: one primitive per p element, room for `reserveFactor` times its vertices.
template <class Group, class Element>
std::unique_ptr<CrtPolyGroup> ReadStripGroup(CrtGeometry* geometry, Element* element,
                                             std::size_t reserveFactor)
{
    // A strip or fan stays one entry of m_primitives with its vertices in list order; it is not
    // split into triangles here. An element without p lists gives an empty group rather than none.
    auto group = NewGroup<Group>(geometry, element);
    CrtInputSet inputs;
    if (!ReadInputs(inputs, element, geometry))
        return nullptr;
    const domP_Array& lists = element->getP_array();
    for (std::size_t i = 0; i < lists.getCount(); ++i)
    {
        const domListOfUInts& p = lists[i]->getValue();
        const std::size_t count = inputs.VertexCount(p);
        geometry->Reserve(reserveFactor * count);
        AddPrimitive(group.get(), inputs, p, 0, count);
    }
    return group;
}

} // namespace

CrtGeometry* CrtScene::ReadGeometry(domGeometry* element)
{
    // The key is the id together with the document URI, so equal ids in two documents stay apart.
    // A geometry read before is returned as it is, and several instances then point to the same
    // object.
    const std::optional<CrtElementKey> key = CrtElementKey::Of(element);
    if (!key)
        return nullptr;
    if (CrtGeometry* known = FindGeometry(key->m_id, key->m_documentUri))
        return known;
    const std::string& id = key->m_id;
    CrtPrint("Add new Geometry %s \n", id.c_str());
    // These branches only report, and name the first match at most: a geometry with an <asset> and
    // a <mesh> still has its mesh read. What ends the reading is a missing mesh, below.
    if (element->getAsset())
        CrtPrint("\tCrtScene::Item %s has an <asset> which RT doesn't support reading, skipped "
                 "it.\n",
                 id.c_str());
    else if (element->getConvex_mesh())
        CrtPrint("\tCrtScene::Item %s has an <convex_mesh> which RT doesn't support reading, "
                 "skipped it.\n",
                 id.c_str());
    else if (element->getExtra_array().getCount() > 0)
        CrtPrint("\tCrtScene::Item %s has an <extra> which RT doesn't support reading, skipped "
                 "it.\n",
                 id.c_str());
    else if (element->getSpline())
        CrtPrint("\tCrtScene::Item %s has an <spline> which RT doesn't support reading, skipped "
                 "it.\n",
                 id.c_str());
    if (!element->getMesh())
        return nullptr;
    // ReadMesh sets the id and document URI before the geometry joins m_geometries, so a later
    // search meets a finished entry. The unique_ptr keeps the address fixed while the list grows,
    // which the groups and instances holding plain pointers depend on.
    auto geometry = std::make_unique<CrtGeometry>();
    ReadMesh(geometry.get(), element->getMesh());
    m_geometries.push_back(std::move(geometry));
    return m_geometries.back().get();
}

void CrtScene::ReadMesh(CrtGeometry* geometry, domMesh* mesh)
{
    if (const domGeometry* owner = daeSafeCast<domGeometry>(mesh->getParent()))
        geometry->m_id = TextOr(owner->getId());
    geometry->m_documentUri = DocumentUriOf(mesh);
    // The readers return null for an element they cannot use; such elements leave no gap in
    // m_groups.
    auto add = [geometry](std::unique_ptr<CrtPolyGroup> group)
    {
        if (group)
            geometry->m_groups.push_back(std::move(group));
    };
    // Groups follow the order of the kinds below, not that of the document: a <triangles> written
    // before a <polylist> still comes after it, and so do its vertices.
    for (std::size_t i = 0; i < mesh->getPolylist_array().getCount(); ++i)
        add(ReadPolylist(geometry, mesh->getPolylist_array()[i]));
    for (std::size_t i = 0; i < mesh->getPolygons_array().getCount(); ++i)
        add(ReadPolygons(geometry, mesh->getPolygons_array()[i]));
    for (std::size_t i = 0; i < mesh->getTriangles_array().getCount(); ++i)
        add(ReadTriangles(geometry, mesh->getTriangles_array()[i]));
    for (std::size_t i = 0; i < mesh->getTristrips_array().getCount(); ++i)
        add(ReadTriStrips(geometry, mesh->getTristrips_array()[i]));
    for (std::size_t i = 0; i < mesh->getTrifans_array().getCount(); ++i)
        add(ReadTriFans(geometry, mesh->getTrifans_array()[i]));
    for (std::size_t i = 0; i < mesh->getLines_array().getCount(); ++i)
        add(ReadLines(geometry, mesh->getLines_array()[i]));
    for (std::size_t i = 0; i < mesh->getLinestrips_array().getCount(); ++i)
        add(ReadLinestrips(geometry, mesh->getLinestrips_array()[i]));
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadTriangles(CrtGeometry* geometry, domTriangles* element)
{
    return ReadFixedGroup<CrtTriangles>(geometry, element, 3);
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadLines(CrtGeometry* geometry, domLines* element)
{
    return ReadFixedGroup<CrtLines>(geometry, element, 2);
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadTriStrips(CrtGeometry* geometry, domTristrips* element)
{
    // A strip of 5 vertices makes 3 triangles with 9 corners, within the 15 that the factor 3
    // allows.
    return ReadStripGroup<CrtTriStrips>(geometry, element, 3);
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadTriFans(CrtGeometry* geometry, domTrifans* element)
{
    return ReadStripGroup<CrtTriFans>(geometry, element, 3);
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadLinestrips(CrtGeometry* geometry,
                                                       domLinestrips* element)
{
    // Two ends per segment: 5 vertices make 4 segments with 8 ends, within the 10 that the factor
    // 2 allows.
    return ReadStripGroup<CrtLinestrips>(geometry, element, 2);
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadPolylist(CrtGeometry* geometry, domPolylist* element)
{
    auto group = NewGroup<CrtPolygons>(geometry, element);
    CrtInputSet inputs;
    if (!ReadInputs(inputs, element, geometry))
        return nullptr;
    // The group is still returned, empty, so ReadMesh lists it.
    if (!element->getP() || !element->getVcount())
        return group;
    const domListOfUInts& p = element->getP()->getValue();
    const domListOfUInts& counts = element->getVcount()->getValue();
    const std::size_t available = inputs.VertexCount(p);
    // Start of the next polygon, in vertices. It stays at or below available, so the subtraction
    // in the loop cannot wrap, and comparing with the remainder avoids a sum that could overflow.
    // With 10 vertices and counts 4 4 4, the third polygon finds 2 left and ends the loop. It ends
    // rather than skips because each start depends on the counts before it.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < counts.getCount(); ++i)
    {
        // Only polygons whose corners the list holds in full.
        if (counts[i] > available - offset)
            break;
        const std::size_t count = static_cast<std::size_t>(counts[i]);
        geometry->Reserve(count);
        AddPrimitive(group.get(), inputs, p, offset, count);
        // Moves on even when AddPrimitive dropped the polygon, or the following ones would start
        // at the wrong corner.
        offset += count;
    }
    return group;
}

std::unique_ptr<CrtPolyGroup> CrtScene::ReadPolygons(CrtGeometry* geometry, domPolygons* element)
{
    auto group = NewGroup<CrtPolygons>(geometry, element);
    CrtInputSet inputs;
    if (!ReadInputs(inputs, element, geometry))
        return nullptr;
    std::size_t total = 0;
    const domP_Array& lists = element->getP_array();
    for (std::size_t i = 0; i < lists.getCount(); ++i)
    {
        // Each p is one polygon and its length gives the corner count: 13 indices at stride 3 make
        // 4 corners, and the last index is ignored.
        const domListOfUInts& p = lists[i]->getValue();
        const std::size_t count = inputs.VertexCount(p);
        geometry->Reserve(total + count);
        AddPrimitive(group.get(), inputs, p, 0, count);
        total += count;
    }
    return group;
}
