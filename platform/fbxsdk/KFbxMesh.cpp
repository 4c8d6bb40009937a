/*
 * Turns a geometry record into mesh data and answers questions about single polygon corners from
 * it. Read goes in a fixed order, control points, polygons, layer elements, layers, because each
 * step is checked against the counts of the ones before. Polygons lie end to end in
 * polygonVertices; polygonStarts holds a leading 0 and then the end of each polygon, and the
 * lookups depend on that leading 0. A mesh can also be filled by hand with InitControlPoints,
 * AddPolygon and EndPolygon, which keep the same arrangement.
 */
#include "platform/fbxsdk/KFbxMesh.h"

#include "platform/fbxsdk/KFbxSdkManager.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

using fbxsdk::Record;

namespace
{

// The three spellings of the first test mean the same mapping. An unknown word gives eNONE, which,
// like eBY_EDGE, the corner lookups below answer with no value.
KFbxLayerElement::EMappingMode MappingFromWord(const std::string& word)
{
    if (word == "ByVertice" || word == "ByVertex" || word == "ByControlPoint")
        return KFbxLayerElement::eBY_CONTROL_POINT;
    if (word == "ByPolygonVertex")
        return KFbxLayerElement::eBY_POLYGON_VERTEX;
    if (word == "ByPolygon")
        return KFbxLayerElement::eBY_POLYGON;
    if (word == "ByEdge")
        return KFbxLayerElement::eBY_EDGE;
    if (word == "AllSame")
        return KFbxLayerElement::eALL_SAME;
    return KFbxLayerElement::eNONE;
}

KFbxLayerElement::EReferenceMode ReferenceFromWord(const std::string& word)
{
    if (word == "IndexToDirect")
        return KFbxLayerElement::eINDEX_TO_DIRECT;
    if (word == "Index")
        return KFbxLayerElement::eINDEX;
    return KFbxLayerElement::eDIRECT;
}

// A value that does not fit becomes -1 instead of being cut down: 4294967296 would otherwise turn
// into 0 and name a real item.
int ToIndex(std::int64_t value)
{
    return value >= -0x7fffffffLL && value <= 0x7fffffffLL ? static_cast<int>(value) : -1;
}

// A child that is absent leaves the element's own default in place. The index array's name differs
// by kind of element, so the caller passes it.
void ReadCommon(const Record& record, const char* indexName, KFbxLayerElement& element)
{
    if (const Record* name = record.Find("Name"))
        element.SetName(name->GetString());
    if (const Record* mapping = record.Find("MappingInformationType"))
        element.SetMappingMode(MappingFromWord(mapping->GetString()));
    if (const Record* reference = record.Find("ReferenceInformationType"))
        element.SetReferenceMode(ReferenceFromWord(reference->GetString()));
    if (const Record* index = record.Find(indexName))
    {
        const std::vector<std::int64_t> values = index->GetInts();
        auto& array = element.GetIndexArray().Values();
        array.reserve(values.size());
        for (std::int64_t value : values)
            array.push_back(ToIndex(value));
    }
}

bool IsTextureChannel(std::string_view name)
{
    constexpr std::string_view prefix = "LayerElement";
    constexpr std::string_view suffix = "Textures";
    // The strict comparison demands something between prefix and suffix:
    // "LayerElementBumpTextures" passes with 24 characters against 20, "LayerElementTextures" does
    // not. "LayerElementTexture" lacks the suffix and is tested by itself.
    return name == "LayerElementTexture" || (name.size() > prefix.size() + suffix.size() &&
                                             name.substr(0, prefix.size()) == prefix &&
                                             name.substr(name.size() - suffix.size()) == suffix);
}

// Number of items an element's mapping names for the mesh; 0 for mappings the layer gives no
// value per corner for.
std::size_t MappedItems(const KFbxMeshData& data, KFbxLayerElement::EMappingMode mapping)
{
    // For a square cut into two triangles the counts are 4 by control point, 6 by polygon vertex,
    // 2 by polygon and 1 for all the same.
    switch (mapping)
    {
    case KFbxLayerElement::eBY_CONTROL_POINT:
        return data.controlPoints.size();
    case KFbxLayerElement::eBY_POLYGON_VERTEX:
        return data.polygonVertices.size();
    case KFbxLayerElement::eBY_POLYGON:
        // Does not wrap below zero, because polygonStarts keeps its leading 0 even without
        // polygons.
        return data.polygonStarts.size() - 1;
    case KFbxLayerElement::eALL_SAME:
        return 1;
    default:
        return 0;
    }
}

// Whether an index of the element, among those its mapping uses, names no item of its direct
// array (an index past 32 bits is read as -1, so it is among them).
bool NamesMissingItem(const KFbxMeshData& data, const KFbxLayerElement& element, int directCount)
{
    if (element.GetReferenceMode() != KFbxLayerElement::eINDEX_TO_DIRECT)
        return false;
    const auto& index = element.GetIndexArray().Values();
    // Only entries that exist are looked at: with 4 indices for 6 corners, 4 are tested. The
    // shortage itself is left to Covers.
    const std::size_t items = std::min(MappedItems(data, element.GetMappingMode()), index.size());
    for (std::size_t i = 0; i < items; ++i)
        if (index[i] < 0 || index[i] >= directCount)
            return true;
    return false;
}

// Mesh data set aside is said once per mesh, as the polygons of a corner it does not have are.
void WarnOfMissingItems(const KFbxMeshData& data, const KFbxLayerElement& element, int directCount,
                        const char* item)
{
    if (NamesMissingItem(data, element, directCount))
        std::fprintf(stderr, "FBX: a mesh names a %s it does not have; its %ss are left out\n",
                     item, item);
}

} // namespace

// Tells whether every item the mapping names can be looked up. A negative directCount means that
// the indices name things outside the element, so only their number is checked. With 6 corners and
// the indices 0 1 2 2 1 3 an element needs at least 4 direct values; with 3 the last index fails
// and the element is refused. Surplus values or indices do no harm.
bool KFbxMeshBuilder::Covers(const KFbxMeshData& data, const KFbxLayerElement& element,
                             int directCount)
{
    const std::size_t items = MappedItems(data, element.GetMappingMode());
    if (element.GetReferenceMode() == KFbxLayerElement::eDIRECT)
        return directCount < 0 || static_cast<std::size_t>(directCount) >= items;
    const auto& index = element.GetIndexArray().Values();
    if (index.size() < items)
        return false;
    if (directCount < 0)
        return true;
    for (std::size_t i = 0; i < items; ++i)
        if (index[i] < 0 || index[i] >= directCount)
            return false;
    return true;
}

std::shared_ptr<KFbxMeshData> KFbxMeshBuilder::Read(const Record& record)
{
    auto data = std::make_shared<KFbxMeshData>();
    if (const Record* vertices = record.Find("Vertices"))
    {
        const std::vector<double> reals = vertices->GetReals();
        data->controlPoints.reserve(reals.size() / 3);
        // One or two numbers left over at the end make no point and are dropped.
        for (std::size_t i = 0; i + 2 < reals.size(); i += 3)
            data->controlPoints.emplace_back(reals[i], reals[i + 1], reals[i + 2], 1.0);
    }
    if (const Record* polygons = record.Find("PolygonVertexIndex"))
    {
        const std::vector<std::int64_t> corners = polygons->GetInts();
        // Kept in 64 bits so that a corner is compared as stored, before it is narrowed to int.
        const auto count = static_cast<std::int64_t>(data->controlPoints.size());
        data->polygonVertices.reserve(corners.size());
        bool valid = true;
        for (std::int64_t corner : corners)
        {
            // The last corner of each polygon is stored bitwise negated.
            const bool last = corner < 0;
            // Complement and not minus, so that control point 0 can end a polygon too: -1 gives 0
            // and -4 gives 3. The list 0 1 2 -4 is one polygon of the corners 0 1 2 3, and
            // polygonStarts becomes 0 4. The result is never negative, so testing the upper bound
            // is enough.
            const std::int64_t index = last ? ~corner : corner;
            if (index >= count)
            {
                valid = false;
                break;
            }
            data->polygonVertices.push_back(static_cast<int>(index));
            if (last)
                data->polygonStarts.push_back(static_cast<int>(data->polygonVertices.size()));
        }
        // A list that does not end with a negated corner ends its last polygon anyway.
        if (valid &&
            static_cast<std::size_t>(data->polygonStarts.back()) != data->polygonVertices.size())
            data->polygonStarts.push_back(static_cast<int>(data->polygonVertices.size()));
        // One bad corner costs the mesh all its polygons, while its control points stay. Elements
        // are matched to corners and polygons by position, so leaving out a single polygon would
        // shift the values of those after it. Corner counts beyond int are refused as well, since
        // polygonStarts holds ints.
        if (!valid || data->polygonVertices.size() > 0x7fffffffu)
        {
            std::fprintf(stderr, "FBX: a mesh names a control point it does not have; its "
                                 "polygons are left out\n");
            data->polygonVertices.clear();
            data->polygonStarts.assign(1, 0);
        }
        // These polygons are only reported, once per mesh, and stay in the list, so that values
        // stored by polygon or by corner keep their positions.
        for (std::size_t p = 1; p < data->polygonStarts.size(); ++p)
            if (data->polygonStarts[p] - data->polygonStarts[p - 1] < 3)
            {
                std::fprintf(stderr, "FBX: a mesh has polygons of fewer than three corners; "
                                     "they make no faces\n");
                break;
            }
    }

    // Elements by kind, in file order; a kind's element k is the one of typed index k.
    std::map<std::string, std::vector<std::pair<std::int64_t, KFbxLayerElement*>>> byKind;
    // The mesh data owns the element whether it is usable or not. An unusable one is still
    // entered, as null, so that the elements after it keep their place in the list; the case
    // without Layer blocks goes by that place. A record without a typed index counts as 0.
    auto keep = [&](const Record& child, std::unique_ptr<KFbxLayerElement> element, bool usable)
    {
        KFbxLayerElement* raw = element.get();
        data->elements.push_back(std::move(element));
        // An element whose arrays do not cover the mesh is not put in any layer.
        byKind[child.name].emplace_back(child.GetInt(0), usable ? raw : nullptr);
    };
    for (const Record& child : record.children)
    {
        if (child.name == "LayerElementNormal")
        {
            auto element = std::make_unique<KFbxLayerElementNormal>();
            ReadCommon(child, "NormalsIndex", *element);
            if (const Record* normals = child.Find("Normals"))
            {
                // Normals get 0 as fourth component where control points get 1: they are
                // directions, not positions.
                const std::vector<double> reals = normals->GetReals();
                auto& values = element->GetDirectArray().Values();
                for (std::size_t i = 0; i + 2 < reals.size(); i += 3)
                    values.emplace_back(reals[i], reals[i + 1], reals[i + 2], 0.0);
            }
            const int count = element->GetDirectArray().GetCount();
            WarnOfMissingItems(*data, *element, count, "normal");
            // Worked out before the call to keep, because the element is moved away there and the
            // order in which arguments are evaluated is not fixed.
            const bool usable = KFbxMeshBuilder::Covers(*data, *element, count);
            keep(child, std::move(element), usable);
        }
        else if (child.name == "LayerElementUV")
        {
            auto element = std::make_unique<KFbxLayerElementUV>();
            ReadCommon(child, "UVIndex", *element);
            if (const Record* uvs = child.Find("UV"))
            {
                const std::vector<double> reals = uvs->GetReals();
                auto& values = element->GetDirectArray().Values();
                for (std::size_t i = 0; i + 1 < reals.size(); i += 2)
                    values.push_back(KFbxVector2{reals[i], reals[i + 1]});
            }
            const int count = element->GetDirectArray().GetCount();
            WarnOfMissingItems(*data, *element, count, "UV");
            const bool usable = KFbxMeshBuilder::Covers(*data, *element, count);
            keep(child, std::move(element), usable);
        }
        else if (child.name == "LayerElementMaterial")
        {
            auto element = std::make_unique<KFbxLayerElementMaterial>();
            ReadCommon(child, "Materials", *element);
            // The indices name the node's materials, whatever the reference type says.
            element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
            // How many materials the node has is not known here, so -1 asks only for enough
            // indices; an index without a material has to be handled by whoever uses it.
            const bool usable = KFbxMeshBuilder::Covers(*data, *element, -1);
            keep(child, std::move(element), usable);
        }
        else if (IsTextureChannel(child.name))
        {
            // Texture channels bypass keep: they enter no layer and do not add to the layer count,
            // but are listed in textureElements under their channel name.
            auto element = std::make_unique<KFbxLayerElement>();
            ReadCommon(child, "TextureId", *element);
            element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
            // The plain pointer stays good after the move below, which passes on ownership without
            // moving the element itself.
            if (KFbxMeshBuilder::Covers(*data, *element, -1))
                data->textureElements.emplace_back(child.name, element.get());
            data->elements.push_back(std::move(element));
        }
    }

    // The first element with the typed index wins. If that one was unusable the answer is null,
    // even when a later one carries the same number.
    auto find = [&](const std::string& kind, std::int64_t typedIndex) -> KFbxLayerElement*
    {
        const auto list = byKind.find(kind);
        if (list == byKind.end())
            return nullptr;
        for (const auto& [index, element] : list->second)
            if (index == typedIndex)
                return element;
        return nullptr;
    };
    // The first element of a kind keeps its slot in the layer and later ones are ignored. The
    // casts hold because kind is the record name under which keep filed the element, and each name
    // is built as one type.
    auto place = [&](KFbxLayer& layer, const std::string& kind, KFbxLayerElement* element)
    {
        if (!element)
            return;
        if (kind == "LayerElementNormal" && !layer.m_normals)
            layer.m_normals = static_cast<KFbxLayerElementNormal*>(element);
        else if (kind == "LayerElementUV" && !layer.m_uvs)
            layer.m_uvs = static_cast<KFbxLayerElementUV*>(element);
        else if (kind == "LayerElementMaterial" && !layer.m_materials)
            layer.m_materials = element;
    };

    std::vector<const Record*> layerRecords;
    for (const Record& child : record.children)
        if (child.name == "Layer")
            layerRecords.push_back(&child);
    if (!layerRecords.empty())
    {
        // Layers are numbered from 0; a number beyond the count of Layer blocks is ignored.
        data->layers.resize(layerRecords.size());
        for (const Record* layerRecord : layerRecords)
        {
            // A block without a number reads as -1 and is skipped. With two blocks numbered 0 and
            // 2 there are two layers: the first is filled, the second stays empty.
            const std::int64_t number = layerRecord->GetInt(-1);
            if (number < 0 || static_cast<std::size_t>(number) >= layerRecords.size())
                continue;
            for (const Record& entry : layerRecord->children)
            {
                if (entry.name != "LayerElement")
                    continue;
                const Record* type = entry.Find("Type");
                const Record* typedIndex = entry.Find("TypedIndex");
                if (!type || !typedIndex)
                    continue;
                const std::string kind = type->GetString();
                place(data->layers[static_cast<std::size_t>(number)], kind,
                      find(kind, typedIndex->GetInt(-1)));
            }
        }
    }
    else
    {
        // Without Layer blocks, element k of each kind belongs to layer k.
        std::size_t count = 0;
        for (const auto& [kind, list] : byKind)
            count = std::max(count, list.size());
        // As many layers as the longest list: with one normal element and two UV elements, layer 0
        // gets both kinds and layer 1 only UVs.
        data->layers.resize(count);
        for (const auto& [kind, list] : byKind)
            for (std::size_t k = 0; k < list.size(); ++k)
                place(data->layers[k], kind, list[k].second);
    }
    return data;
}

// m_data is never null after this, so the other methods use it unchecked. The data is shared and
// not copied: a change through one mesh shows in any other built on the same data.
KFbxMesh::KFbxMesh(const fbxsdk::Object* object, const Record* record,
                   std::shared_ptr<KFbxMeshData> data, KFbxNode* node)
    : KFbxGeometry(eMESH, object), m_record(record),
      m_data(data ? std::move(data) : std::make_shared<KFbxMeshData>()), m_node(node)
{
}

KFbxMesh* KFbxMesh::Create(KFbxSdkManager* manager, const char*)
{
    if (!manager)
        return nullptr;
    KFbxMesh* mesh = manager->CreateMesh();
    mesh->m_manager = manager;
    return mesh;
}

// Does nothing for a mesh without a manager; Create is what sets one.
void KFbxMesh::Destroy()
{
    if (m_manager)
        m_manager->DestroyMesh(this);
}

int KFbxMesh::GetPolygonSize(int polygon) const
{
    if (polygon < 0 || polygon >= GetPolygonCount())
        return -1;
    const auto p = static_cast<std::size_t>(polygon);
    // The difference between neighbouring starts: with polygonStarts 0 4 7, polygon 0 has 4
    // corners and polygon 1 has 3.
    return m_data->polygonStarts[p + 1] - m_data->polygonStarts[p];
}

// Gives the position of the polygon's first corner in polygonVertices, not a control point; -1 for
// a polygon out of range.
int KFbxMesh::GetPolygonVertexIndex(int polygon) const
{
    if (polygon < 0 || polygon >= GetPolygonCount())
        return -1;
    return m_data->polygonStarts[static_cast<std::size_t>(polygon)];
}

int KFbxMesh::GetPolygonVertex(int polygon, int corner) const
{
    // For a polygon out of range the size is -1, so no corner passes the next test and the polygon
    // needs no check of its own.
    const int size = GetPolygonSize(polygon);
    if (corner < 0 || corner >= size)
        return -1;
    return m_data
        ->polygonVertices[static_cast<std::size_t>(GetPolygonVertexIndex(polygon) + corner)];
}

KFbxLayer* KFbxMesh::GetLayer(int index)
{
    return index >= 0 && index < GetLayerCount() ? &m_data->layers[static_cast<std::size_t>(index)]
                                                 : nullptr;
}

const KFbxLayer* KFbxMesh::GetLayer(int index) const
{
    // The cast lets both overloads share one body; the other one changes nothing itself.
    return const_cast<KFbxMesh*>(this)->GetLayer(index);
}

// Looks in layer 0 only. On false, normal is left as the caller had it.
bool KFbxMesh::GetPolygonVertexNormal(int polygon, int corner, KFbxVector4& normal) const
{
    const KFbxLayer* layer = GetLayer(0);
    const KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    // Looked up even for mappings that do not use it, because its -1 also rules out a wrong
    // polygon or corner before an item is computed from them.
    const int controlPoint = GetPolygonVertex(polygon, corner);
    if (!element || controlPoint < 0)
        return false;
    int item = -1;
    switch (element->GetMappingMode())
    {
    case KFbxLayerElement::eBY_CONTROL_POINT:
        item = controlPoint;
        break;
    case KFbxLayerElement::eBY_POLYGON_VERTEX:
        // With polygonStarts 0 4 7, corner 2 of polygon 1 is item 4 + 2 = 6.
        item = GetPolygonVertexIndex(polygon) + corner;
        break;
    case KFbxLayerElement::eBY_POLYGON:
        item = polygon;
        break;
    case KFbxLayerElement::eALL_SAME:
        item = 0;
        break;
    default:
        return false;
    }
    if (element->GetReferenceMode() == KFbxLayerElement::eINDEX_TO_DIRECT)
        item = element->GetIndexArray().GetAt(item);
    else if (element->GetReferenceMode() != KFbxLayerElement::eDIRECT)
        return false;
    // Tests the final item, whether it came straight from the mapping or through the index array.
    if (item < 0 || item >= element->GetDirectArray().GetCount())
        return false;
    normal = element->GetDirectArray().GetAt(item);
    return true;
}

// Returns a position among the element's direct UVs, or -1 for none. Only mappings by corner and
// by control point are served; by polygon and all the same give -1. The index is not compared with
// the number of UVs here, as Read puts only elements that Covers accepted into layers.
int KFbxMesh::GetTextureUVIndex(int polygon, int corner, int type) const
{
    const KFbxLayer* layer = GetLayer(0);
    const KFbxLayerElementUV* element = layer ? layer->GetUVs(type) : nullptr;
    const int controlPoint = GetPolygonVertex(polygon, corner);
    if (!element || controlPoint < 0)
        return -1;
    int item = -1;
    if (element->GetMappingMode() == KFbxLayerElement::eBY_POLYGON_VERTEX)
        item = GetPolygonVertexIndex(polygon) + corner;
    else if (element->GetMappingMode() == KFbxLayerElement::eBY_CONTROL_POINT)
        item = controlPoint;
    else
        return -1;
    if (element->GetReferenceMode() == KFbxLayerElement::eINDEX_TO_DIRECT)
        return element->GetIndexArray().GetAt(item);
    return element->GetReferenceMode() == KFbxLayerElement::eDIRECT ? item : -1;
}

// Has to come before AddPolygon, which accepts only indices of existing control points. A negative
// count gives none; the new points lie at the origin with a fourth component of 1.
void KFbxMesh::InitControlPoints(int count)
{
    m_data->controlPoints.assign(static_cast<std::size_t>(count > 0 ? count : 0),
                                 KFbxVector4(0, 0, 0, 1));
}

// Nothing to prepare: the open polygon is whatever polygonVertices holds beyond the last entry of
// polygonStarts.
void KFbxMesh::BeginPolygon(int, int, int, bool) {}

// An index outside the control points is skipped without a sign, which leaves the polygon one
// corner shorter.
void KFbxMesh::AddPolygon(int index, int)
{
    if (index >= 0 && index < GetControlPointsCount())
        m_data->polygonVertices.push_back(index);
}

// Closes the open polygon: after corners 0 1 2 on an empty mesh, polygonStarts goes from 0 to 0 3.
// Without new corners nothing is added, so no empty polygon arises. If the call is left out, the
// corners run on into the next polygon.
void KFbxMesh::EndPolygon()
{
    if (static_cast<std::size_t>(m_data->polygonStarts.back()) != m_data->polygonVertices.size())
        m_data->polygonStarts.push_back(static_cast<int>(m_data->polygonVertices.size()));
}
