/*
 * Cleans up the tables of a 3DM model and answers questions about them: which material or
 * wireframe colour an object gets, and whether instance definitions nest inside themselves. Polish
 * has to run once the tables are filled, because it makes stored indices equal table positions and
 * builds the UUID maps that ObjectIndex and IDefIndex search. UsesIDef walks the nesting for one
 * reference, level by level. Audit asks the same question of a whole model, so it first computes
 * the chain length of each definition and then settles each member reference from those lengths.
 */
#include "platform/opennurbs/ONX_Model.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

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
        // emplace leaves an existing key alone, so when rows share a stored index the earliest
        // position wins.
        remap.emplace(storedIndex(table[i]), static_cast<int>(i));
    }
    // An empty map tells Remap that stored values already are positions. Stored indices 5 and 7
    // give {5:0, 7:1}, while 0 and 1 give an empty map.
    if (!differs)
        remap.clear();
    return remap;
}

// Translates a stored index into a table position and checks its range. A value the map lacks is
// kept and read as a position: with {5:0, 7:1} and two rows, 7 becomes 1, 1 stays 1, and 9 yields
// the fallback.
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
    // The maps hold positions in the tables cleared above, so they have to be emptied with them.
    m_objectIndex.clear();
    m_idefIndex.clear();
}

void ONX_Model::Polish()
{
    // The current layer falls back to position 0 and is then dereferenced, so the table must not
    // be empty from here on.
    if (m_layer_table.empty())
    {
        ON_Layer layer;
        layer.m_name = L"Layer_01";
        layer.m_layer_index = 0;
        m_layer_table.push_back(layer);
    }
    // Both maps must be taken before the loops below renumber the rows; after that the old
    // numbering is lost and references to it could no longer be translated.
    const auto layerMap =
        StoredIndexMap(m_layer_table, [](const ON_Layer& l) { return l.m_layer_index; });
    const auto materialMap =
        StoredIndexMap(m_material_table, [](const ON_Material& m) { return m.m_material_index; });
    for (std::size_t i = 0; i < m_layer_table.size(); ++i)
        m_layer_table[i].m_layer_index = static_cast<int>(i);
    for (std::size_t i = 0; i < m_material_table.size(); ++i)
        m_material_table[i].m_material_index = static_cast<int>(i);

    // Nil UUIDs are replaced before the lookups are built, since rows left nil would all compete
    // for a single key.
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
        // An object whose layer cannot be resolved moves to the current layer, which by now is
        // remapped, visible and unlocked. A material that cannot be resolved becomes -1, meaning
        // none.
        a.m_layer_index = Remap(a.m_layer_index, layerMap, m_layer_table.size(), current);
        a.m_material_index = Remap(a.m_material_index, materialMap, m_material_table.size(), -1);
        a.m_linetype_index = -1;
    }

    // The lookups store positions, so adding, removing or reordering rows afterwards leaves them
    // out of date. If two rows share a UUID, emplace keeps the first, and the later one cannot be
    // reached by UUID.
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

// Picks a table index according to the material source, then resolves it in one place. A parent
// source reads the object's own index, as no parent is known here.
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
    // Catches a layer index out of range, an index of -1 and one past the table. The output is
    // overwritten here too, so a caller can use it without looking at the return value.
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
        // The result can be ignored: when nothing resolves, the material is the default one and
        // its diffuse colour is used.
        GetRenderMaterial(attributes, material);
        colour = material.m_diffuse;
        break;
    }
    }
    // Reached with the unset colour when the layer index is out of range or the chosen source
    // itself holds no colour; mid grey stands in for it.
    if (colour.Value() == ON_Color::UnsetColor)
        colour = ON_Color(128, 128, 128);
    return colour;
}

// Breadth-first search through nested definitions, so the value returned is the shallowest depth
// at which the definition appears. If A holds a reference to B and B one to C, a reference to A
// gives 1 for A, 2 for B and 3 for C.
int ONX_Model::UsesIDef(const ON_InstanceRef& reference, ON_UUID idefUuid) const
{
    if (idefUuid.IsNil())
        return 0;
    if (reference.m_instance_definition_uuid == idefUuid)
        return 1;
    // Only a missing definition at this first step gives -1; further down, a reference without a
    // definition just ends its branch.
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
            // The type test is what makes the downcast valid. The pointers are borrowed from the
            // object table, which must not change during the walk.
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
    // An empty level means every branch ended without a match. A level still filled means the
    // depth limit stopped the walk, as happens on a cycle that does not contain the definition.
    return level.empty() ? 0 : -2;
}

namespace
{

// Marks a chain that enters a cycle. It exceeds any nesting limit, so one comparison in
// UsesIDefFromChains covers both cycles and chains that are merely too long.
constexpr long long kUnboundedChain = std::numeric_limits<long long>::max();

} // namespace

// Lists the table positions a definition's members refer to, repeats included. A reference to a
// definition not in the table stays in the list as -1, because it still counts as one level of
// nesting; members that are not found are dropped.
std::vector<int> ONX_Model::MemberReferenceTargets(const ON_InstanceDefinition& idef) const
{
    std::vector<int> targets;
    for (const ON_UUID& member : idef.m_object_uuid)
    {
        const int index = ObjectIndex(member);
        if (index < 0)
            continue;
        const ON_Object* geometry = m_object_table[static_cast<std::size_t>(index)].m_object.get();
        if (geometry && geometry->ObjectType() == ON::instance_reference)
            targets.push_back(IDefIndex(
                static_cast<const ON_InstanceRef*>(geometry)->m_instance_definition_uuid));
    }
    return targets;
}

// Gives, per definition, the largest number of references that can be followed in a row from it.
// If 0 places 1, 1 places 2 and 2 places nothing, the lengths are 2, 1 and 0.
std::vector<long long> ONX_Model::ReferenceChainLengths() const
{
    // The definitions each definition's member references place, with the same members
    // UsesIDef looks at.
    const std::size_t count = m_idef_table.size();
    std::vector<std::vector<int>> targets(count);
    for (std::size_t d = 0; d < count; ++d)
        targets[d] = MemberReferenceTargets(m_idef_table[d]);

    // Depth first without recursion, since chains may be as long as the file allows; a
    // definition met again while its own walk is open closes a cycle.
    enum : char
    {
        kNew,
        kOpen,
        kDone
    };
    std::vector<char> state(count, kNew);
    std::vector<long long> length(count, 0);
    // The unbounded value is passed on unchanged, since adding 1 to it would overflow; being the
    // maximum, it also survives later, shorter branches.
    const auto longer = [](long long& into, long long below)
    { into = std::max(into, below == kUnboundedChain ? kUnboundedChain : below + 1); };
    std::vector<std::pair<int, std::size_t>> open;
    for (std::size_t root = 0; root < count; ++root)
    {
        if (state[root] != kNew)
            continue;
        state[root] = kOpen;
        open.emplace_back(static_cast<int>(root), 0);
        while (!open.empty())
        {
            // These names refer into the vector's last element, and the emplace_back below may
            // move it. That is why the position is copied to d, and why neither name is used after
            // the push.
            auto& [definition, next] = open.back();
            const auto d = static_cast<std::size_t>(definition);
            if (next < targets[d].size())
            {
                // The cursor advances before any push, so the walk resumes at the following target
                // once the nested definition is finished.
                const int target = targets[d][next++];
                if (target < 0)
                    longer(length[d], 0);
                else if (state[static_cast<std::size_t>(target)] == kOpen)
                    length[d] = kUnboundedChain;
                else if (state[static_cast<std::size_t>(target)] == kDone)
                    longer(length[d], length[static_cast<std::size_t>(target)]);
                else
                {
                    state[static_cast<std::size_t>(target)] = kOpen;
                    open.emplace_back(target, 0);
                }
                continue;
            }
            state[d] = kDone;
            open.pop_back();
            // The definition below on the stack pushed this one without counting it, so the
            // finished length is added there now.
            if (!open.empty())
                longer(length[static_cast<std::size_t>(open.back().first)], length[d]);
        }
    }
    return length;
}

// Returns -1 at the first circular or unresolvable member reference, otherwise the number of
// warnings. Members that are missing, lack geometry or are not in idef_object mode only add to
// that count.
int ONX_Model::Audit(bool, int* repairCount, ON_TextLog* log, std::vector<int>*) const
{
    if (repairCount)
        *repairCount = 0;
    // Whether a member reference uses its own definition is answered from the lengths of the
    // reference chains, found once for the whole model: asking UsesIDef for every member
    // walks a definition's members once per reference placing it, which a file of a few
    // thousand references turns into minutes.
    const std::vector<long long> chains = ReferenceChainLengths();
    // Filled on demand by UsesIDefFromChains and kept for the whole audit, so definitions sharing
    // a UUID do not repeat the reverse walk.
    std::map<int, std::vector<char>> reachingCanonical;
    int warnings = 0;
    for (std::size_t idefIndex = 0; idefIndex < m_idef_table.size(); ++idefIndex)
    {
        const ON_InstanceDefinition& idef = m_idef_table[idefIndex];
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
            const auto& reference = static_cast<const ON_InstanceRef&>(*object.m_object);
            if (UsesIDefFromChains(reference, static_cast<int>(idefIndex), chains,
                                   reachingCanonical))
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

// True exactly where UsesIDef would return something other than 0 for a member of the definition
// at idefIndex. The chain lengths and the cache must come from the same, unchanged tables.
bool ONX_Model::UsesIDefFromChains(const ON_InstanceRef& reference, int idefIndex,
                                   const std::vector<long long>& chains,
                                   std::map<int, std::vector<char>>& reachingCanonical) const
{
    const ON_UUID idefUuid = m_idef_table[static_cast<std::size_t>(idefIndex)].m_uuid;
    if (idefUuid.IsNil())
        return false;
    const int target = IDefIndex(reference.m_instance_definition_uuid);
    if (reference.m_instance_definition_uuid == idefUuid || target < 0)
        return true;
    // UsesIDef gives up on cycles anywhere down the chain and on chains of its nesting limit.
    if (chains[static_cast<std::size_t>(target)] >= kMaxIDefNesting - 2)
        return true;
    // The member places its own definition's target, so a chain from the target that meets
    // the definition is a cycle, found above. A definition sharing its UUID with an earlier
    // one is met where the earlier one is: whether the target reaches that one is asked of
    // the definitions that reach it, found once per such UUID.
    const int canonical = IDefIndex(idefUuid);
    if (canonical == idefIndex)
        return false;
    // Example: definitions 0 and 3 share a UUID, 3 places 2, and 2 places that UUID. The lookup
    // resolves it to 0, so no cycle shows in the chains, yet 2 is flagged as reaching 0 and the
    // reference in 3 counts as circular.
    auto [reaching, first] = reachingCanonical.try_emplace(canonical);
    if (first)
    {
        reaching->second.assign(m_idef_table.size(), 0);
        // Reverses the references so one walk from the canonical definition finds everything that
        // leads to it.
        std::vector<std::vector<int>> placedBy(m_idef_table.size());
        for (std::size_t d = 0; d < m_idef_table.size(); ++d)
            for (int placed : MemberReferenceTargets(m_idef_table[d]))
                if (placed >= 0)
                    placedBy[static_cast<std::size_t>(placed)].push_back(static_cast<int>(d));
        std::vector<int> pending{canonical};
        while (!pending.empty())
        {
            const int placed = pending.back();
            pending.pop_back();
            for (int by : placedBy[static_cast<std::size_t>(placed)])
                if (!reaching->second[static_cast<std::size_t>(by)])
                {
                    // Flagging before pushing keeps a definition from being queued again when
                    // several paths lead to it.
                    reaching->second[static_cast<std::size_t>(by)] = 1;
                    pending.push_back(by);
                }
        }
    }
    return reaching->second[static_cast<std::size_t>(target)] != 0;
}

// Warnings do not make a model invalid; only a negative audit result does.
bool ONX_Model::IsValid(ON_TextLog* log) const
{
    return Audit(false, nullptr, log, nullptr) >= 0;
}
