#include "platform/opennurbs/ONX_Model.h"

#include <map>
#include <set>

namespace
{

// Audit nesting depth beyond which a chain of references is declared unresolvable.
constexpr int kMaxIDefNesting = 1000;

// Maps each stored index to its table position when the two differ anywhere.
template <typename Table, typename StoredIndex>
std::map<int, int> StoredIndexMap(const Table& table, StoredIndex storedIndex)
{
    std::map<int, int> remap;
    bool differs = false;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        differs = differs || storedIndex(table[i]) != static_cast<int>(i);
        remap.emplace(storedIndex(table[i]), static_cast<int>(i));
    }
    if (!differs)
        remap.clear();
    return remap;
}

int Remap(int value, const std::map<int, int>& remap, std::size_t count, int fallback)
{
    if (!remap.empty())
    {
        auto it = remap.find(value);
        if (it != remap.end())
            value = it->second;
    }
    return value >= 0 && static_cast<std::size_t>(value) < count ? value : fallback;
}

} // namespace

void ONX_Model::Destroy()
{
    m_object_table.clear();
    m_layer_table.clear();
    m_material_table.clear();
    m_idef_table.clear();
    m_settings = ON_3dmSettings();
    m_archive_version = 0;
    m_opennurbs_version = 0;
    m_sStartSectionComments.clear();
    m_objectIndex.clear();
    m_idefIndex.clear();
}

void ONX_Model::Polish()
{
    if (m_layer_table.empty())
    {
        ON_Layer layer;
        layer.m_name = L"Layer_01";
        layer.m_layer_index = 0;
        m_layer_table.push_back(layer);
    }
    const auto layerMap =
        StoredIndexMap(m_layer_table, [](const ON_Layer& l) { return l.m_layer_index; });
    const auto materialMap =
        StoredIndexMap(m_material_table, [](const ON_Material& m) { return m.m_material_index; });
    for (std::size_t i = 0; i < m_layer_table.size(); ++i)
        m_layer_table[i].m_layer_index = static_cast<int>(i);
    for (std::size_t i = 0; i < m_material_table.size(); ++i)
        m_material_table[i].m_material_index = static_cast<int>(i);

    for (ON_Material& material : m_material_table)
        if (material.m_material_id.IsNil())
            material.m_material_id = ON_CreateUuid();
    for (ON_Layer& layer : m_layer_table)
        if (layer.m_layer_id.IsNil())
            layer.m_layer_id = ON_CreateUuid();
    for (ON_InstanceDefinition& idef : m_idef_table)
        if (idef.m_uuid.IsNil())
            idef.m_uuid = ON_CreateUuid();
    for (ONX_Model_Object& object : m_object_table)
        if (object.m_attributes.m_uuid.IsNil())
            object.m_attributes.m_uuid = ON_CreateUuid();

    // The current layer must be one that can be drawn on.
    int& current = m_settings.m_current_layer_index;
    current = Remap(current, layerMap, m_layer_table.size(), 0);
    ON_Layer& currentLayer = m_layer_table[static_cast<std::size_t>(current)];
    currentLayer.m_bVisible = true;
    currentLayer.m_bLocked = false;

    // No linetypes are kept, so every linetype index falls back to "none".
    for (ON_Layer& layer : m_layer_table)
    {
        layer.m_material_index =
            Remap(layer.m_material_index, materialMap, m_material_table.size(), -1);
        layer.m_linetype_index = -1;
    }
    for (ONX_Model_Object& object : m_object_table)
    {
        ON_3dmObjectAttributes& a = object.m_attributes;
        a.m_layer_index = Remap(a.m_layer_index, layerMap, m_layer_table.size(), current);
        a.m_material_index = Remap(a.m_material_index, materialMap, m_material_table.size(), -1);
        a.m_linetype_index = -1;
    }

    m_objectIndex.clear();
    m_idefIndex.clear();
    for (std::size_t i = 0; i < m_object_table.size(); ++i)
        m_objectIndex.emplace(m_object_table[i].m_attributes.m_uuid, static_cast<int>(i));
    for (std::size_t i = 0; i < m_idef_table.size(); ++i)
        m_idefIndex.emplace(m_idef_table[i].m_uuid, static_cast<int>(i));
}

int ONX_Model::ObjectIndex(ON_UUID objectUuid) const
{
    auto it = m_objectIndex.find(objectUuid);
    return it == m_objectIndex.end() ? -1 : it->second;
}

int ONX_Model::IDefIndex(ON_UUID idefUuid) const
{
    auto it = m_idefIndex.find(idefUuid);
    return it == m_idefIndex.end() ? -1 : it->second;
}

int ONX_Model::GetRenderMaterial(const ON_3dmObjectAttributes& attributes,
                                 ON_Material& material) const
{
    int index = -1;
    switch (attributes.MaterialSource())
    {
    case ON::material_from_layer:
        if (attributes.m_layer_index >= 0 &&
            static_cast<std::size_t>(attributes.m_layer_index) < m_layer_table.size())
            index =
                m_layer_table[static_cast<std::size_t>(attributes.m_layer_index)].m_material_index;
        break;
    case ON::material_from_object:
    case ON::material_from_parent:
        index = attributes.m_material_index;
        break;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_material_table.size())
    {
        material = ON_Material();
        return -1;
    }
    material = m_material_table[static_cast<std::size_t>(index)];
    return index;
}

ON_Color ONX_Model::WireframeColor(const ON_3dmObjectAttributes& attributes) const
{
    ON_Color colour(ON_Color::UnsetColor);
    switch (attributes.ColorSource())
    {
    case ON::color_from_layer:
        if (attributes.m_layer_index >= 0 &&
            static_cast<std::size_t>(attributes.m_layer_index) < m_layer_table.size())
            colour = m_layer_table[static_cast<std::size_t>(attributes.m_layer_index)].Color();
        break;
    case ON::color_from_object:
    case ON::color_from_parent:
        colour = attributes.m_color;
        break;
    case ON::color_from_material:
    {
        ON_Material material;
        GetRenderMaterial(attributes, material);
        colour = material.m_diffuse;
        break;
    }
    }
    if (colour.Value() == ON_Color::UnsetColor)
        colour = ON_Color(128, 128, 128);
    return colour;
}

int ONX_Model::UsesIDef(const ON_InstanceRef& reference, ON_UUID idefUuid) const
{
    if (idefUuid.IsNil())
        return 0;
    if (reference.m_instance_definition_uuid == idefUuid)
        return 1;
    const int first = IDefIndex(reference.m_instance_definition_uuid);
    if (first < 0)
        return -1;
    // The references among a definition's members (found, with geometry, of reference type).
    auto memberReferences = [&](const ON_InstanceDefinition& idef)
    {
        std::vector<const ON_InstanceRef*> references;
        for (const ON_UUID& member : idef.m_object_uuid)
        {
            const int index = ObjectIndex(member);
            if (index < 0)
                continue;
            const ON_Object* geometry =
                m_object_table[static_cast<std::size_t>(index)].m_object.get();
            if (geometry && geometry->ObjectType() == ON::instance_reference)
                references.push_back(static_cast<const ON_InstanceRef*>(geometry));
        }
        return references;
    };
    std::vector<const ON_InstanceRef*> level =
        memberReferences(m_idef_table[static_cast<std::size_t>(first)]);
    for (const ON_InstanceRef* r : level)
        if (r->m_instance_definition_uuid == idefUuid)
            return 2;
    int depth = 3;
    while (!level.empty() && depth < kMaxIDefNesting)
    {
        // One reference per definition and level: references to the same definition lead to
        // the same members, and keeping them all doubles the list at every level of a cycle
        // whose definitions hold two references each.
        std::vector<const ON_InstanceRef*> next;
        std::set<ON_UUID> nextDefinitions;
        for (const ON_InstanceRef* r : level)
        {
            const int index = IDefIndex(r->m_instance_definition_uuid);
            if (index < 0)
                continue;
            for (const ON_InstanceRef* inner :
                 memberReferences(m_idef_table[static_cast<std::size_t>(index)]))
            {
                if (inner->m_instance_definition_uuid == idefUuid)
                    return depth;
                if (nextDefinitions.insert(inner->m_instance_definition_uuid).second)
                    next.push_back(inner);
            }
        }
        level = std::move(next);
        ++depth;
    }
    return level.empty() ? 0 : -2;
}

int ONX_Model::Audit(bool, int* repairCount, ON_TextLog* log, std::vector<int>*) const
{
    if (repairCount)
        *repairCount = 0;
    int warnings = 0;
    for (const ON_InstanceDefinition& idef : m_idef_table)
    {
        for (const ON_UUID& member : idef.m_object_uuid)
        {
            const int index = ObjectIndex(member);
            if (index < 0)
            {
                ++warnings;
                continue;
            }
            const ONX_Model_Object& object = m_object_table[static_cast<std::size_t>(index)];
            if (object.m_attributes.Mode() != ON::idef_object || !object.m_object)
            {
                ++warnings;
                continue;
            }
            if (object.m_object->ObjectType() != ON::instance_reference)
                continue;
            const int uses =
                UsesIDef(static_cast<const ON_InstanceRef&>(*object.m_object), idef.m_uuid);
            if (uses != 0)
            {
                if (log)
                    log->Print("3dm: instance definition %s has a circular or unresolvable member "
                               "reference\n",
                               ON_UuidToString(idef.m_uuid).c_str());
                return -1;
            }
        }
    }
    return warnings;
}

bool ONX_Model::IsValid(ON_TextLog* log) const
{
    return Audit(false, nullptr, log, nullptr) >= 0;
}
