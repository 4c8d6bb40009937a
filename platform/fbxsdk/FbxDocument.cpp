/*
 * Turns a parsed record tree into objects, connections and a current take that can be looked up
 * without regard to the file's generation. The constructor does all the building in four passes,
 * each leaning on the ones before it, and the public methods afterwards only read. Objects and
 * property lookups point into the record tree held by the document, so they are valid only as long
 * as it lives. Records that make no sense are passed over rather than reported, and the getters
 * answer with the caller's fallback.
 */
#include "platform/fbxsdk/FbxDocument.h"

#include <algorithm>

namespace fbxsdk
{

namespace
{

// In 7.x the values of a P record are name, type, label, flags, values; in 6.1 a Property
// record has no label.
constexpr std::size_t kFirstValue7 = 4;
constexpr std::size_t kFirstValue6 = 3;

// Templates of these kinds apply whatever the object's subtype.
bool TemplateFitsAnySubtype(const std::string& kind)
{
    return kind == "Model" || kind == "Material" || kind == "AnimationStack" ||
           kind == "AnimationLayer";
}

// The newline keeps the two parts apart: without it class "A" with name "BC" and class "AB" with
// name "C" would share a key. Objects and connections must both build their keys here to match.
std::string IdentityKey(const std::string& className, const std::string& name)
{
    return className + '\n' + name;
}

} // namespace

std::size_t PropertyRef::ValueCount() const
{
    // The size is compared before subtracting because both are unsigned and a short record would
    // wrap around. A 7.x record with 7 values and firstValue 4 has 3. An empty reference counts 0,
    // which is what lets the getters below work without a check by the caller.
    return record && record->values.size() > firstValue ? record->values.size() - firstValue : 0;
}

const Value* PropertyRef::GetValue(std::size_t index) const
{
    return index < ValueCount() ? &record->values[firstValue + index] : nullptr;
}

double PropertyRef::GetDouble(std::size_t index, double fallback) const
{
    // A missing value and one that is not a number both give the fallback.
    const Value* value = GetValue(index);
    return value && value->IsNumber() ? value->AsDouble() : fallback;
}

std::int64_t PropertyRef::GetInt(std::size_t index, std::int64_t fallback) const
{
    // A number that is no whole one is of no use here, as text would be.
    const Value* value = GetValue(index);
    // AsInt yields nothing for a value it cannot give as an integer, and that case joins the
    // missing value in taking the fallback.
    const std::optional<std::int64_t> number = value ? value->AsInt() : std::nullopt;
    return number ? *number : fallback;
}

std::string PropertyRef::GetString(std::string_view fallback) const
{
    // Looks at the first value only; a number there is not converted to text but gives the
    // fallback.
    const Value* value = GetValue(0);
    return value && value->IsString() ? value->text : std::string(fallback);
}

Document::Document(File file) : m_file(std::move(file))
{
    // The order matters. ReadObjects looks up templates, ReadConnections resolves names and checks
    // ids against the finished objects, and ReadCurrentTake collects the animation stacks from
    // them.
    ReadTemplates();
    ReadObjects();
    ReadConnections();
    ReadCurrentTake();
}

void Document::SplitNameClass(std::string_view value, bool binary, std::string& name,
                              std::string& className)
{
    if (binary)
    {
        // The length 2 is given explicitly because the separator starts with a NUL, which would
        // otherwise end the literal at length 0.
        const std::size_t separator = value.find(std::string_view("\0\1", 2));
        if (separator == std::string_view::npos)
        {
            name.assign(value);
            className.clear();
            return;
        }
        name.assign(value.substr(0, separator));
        className.assign(value.substr(separator + 2));
        return;
    }
    // The parts stand in the opposite order to the binary form. Only the first "::" splits, so
    // "Model::a::b" gives class "Model" and name "a::b". Without a separator the whole value is
    // the name and the class is empty.
    const std::size_t separator = value.find("::");
    if (separator == std::string_view::npos)
    {
        name.assign(value);
        className.clear();
        return;
    }
    className.assign(value.substr(0, separator));
    name.assign(value.substr(separator + 2));
}

void Document::ReadTemplates()
{
    if (!IsVersion7())
        return;
    const Record* definitions = m_file.root.Find("Definitions");
    if (!definitions)
        return;
    for (const Record& type : definitions->children)
    {
        if (type.name != "ObjectType")
            continue;
        const std::string kind = type.GetString();
        for (const Record& child : type.children)
        {
            if (child.name != "PropertyTemplate")
                continue;
            // A template without a property block is left out, so each block stored in m_templates
            // is non-null.
            if (const Record* block = child.Find("Properties70"))
                m_templates[kind].emplace_back(child.GetString(), block);
        }
    }
}

// Returns the block whose defaults apply to an object, or null if there is none. Templates are
// tried in file order and the first match wins.
const Record* Document::FindTemplate(const std::string& kind, const std::string& subtype) const
{
    const auto found = m_templates.find(kind);
    if (found == m_templates.end())
        return nullptr;
    for (const auto& [className, block] : found->second)
    {
        // Tested inside the loop, so for these kinds the first template is returned whatever its
        // class.
        if (TemplateFitsAnySubtype(kind))
            return block;
        // Template classes may carry a prefix that subtypes lack: "FbxMesh" is compared as "Mesh"
        // and so fits an object of subtype "Mesh".
        const std::string_view plain = std::string_view(className).starts_with("Fbx")
                                           ? std::string_view(className).substr(3)
                                           : std::string_view(className);
        if (plain == subtype)
            return block;
    }
    return nullptr;
}

void Document::ReadObjects()
{
    const bool version7 = IsVersion7();
    const Record* objects = m_file.root.Find("Objects");
    // At this point m_globalSettings is the whole GlobalSettings record. It is swapped for its
    // property block before the function returns, on the early return as well as at the end,
    // because FindProperty expects a block.
    if (version7)
        m_globalSettings = m_file.root.Find("GlobalSettings");
    if (!objects)
    {
        if (m_globalSettings)
            m_globalSettings = m_globalSettings->Find("Properties70");
        return;
    }
    // Ids for 6.1 objects start at 1 because 0 is kRootId.
    std::int64_t nextId = 1;
    m_objects.reserve(objects->children.size());
    m_objectById.reserve(objects->children.size());
    for (const Record& record : objects->children)
    {
        if (!version7 && record.name == "GlobalSettings")
        {
            // The first GlobalSettings record is kept. None of them becomes an object.
            if (!m_globalSettings)
                m_globalSettings = &record;
            continue;
        }
        Object object;
        object.kind = record.name;
        object.record = &record;
        std::size_t nameIndex = 0;
        if (version7)
        {
            const std::optional<std::int64_t> id =
                record.values.empty() ? std::nullopt : record.values[0].AsInt();
            // Without a whole-number id a 7.x object could not be the end of any connection, so it
            // is dropped.
            if (!id)
                continue;
            object.id = *id;
            // The 7.x values are id, name and class, subtype; 6.1 has no id, so there the name is
            // at index 0 and the subtype at 1.
            nameIndex = 1;
        }
        if (record.values.size() > nameIndex && record.values[nameIndex].IsString())
            SplitNameClass(record.values[nameIndex].text, m_file.binary, object.name,
                           object.className);
        if (record.values.size() > nameIndex + 1 && record.values[nameIndex + 1].IsString())
            object.subtype = record.values[nameIndex + 1].text;
        object.properties = record.Find(version7 ? "Properties70" : "Properties60");
        if (version7)
        {
            // The root is implicit, and a repeated id keeps its first object.
            if (object.id == kRootId || m_objectById.count(object.id))
                continue;
            object.templateProperties = FindTemplate(object.kind, object.subtype);
        }
        else
        {
            // An object whose name carries no class is filed under its record name, so a Model
            // record named just "Cube" is still found by a connection to "Model::Cube".
            const std::string key =
                IdentityKey(object.className.empty() ? object.kind : object.className, object.name);
            // The first object of a given identity is kept. "Model::Scene" stands for the root,
            // which has no entry in m_objects; ReadConnections maps that name to kRootId.
            if (m_idByName.count(key) || (object.className == "Model" && object.name == "Scene"))
                continue;
            object.id = nextId++;
            m_idByName.emplace(key, object.id);
        }
        // The current size is the index the object is about to get, so this has to come before
        // push_back. It also reads the id before the object is moved from.
        m_objectById.emplace(object.id, m_objects.size());
        m_objects.push_back(std::move(object));
    }
    if (m_globalSettings)
        m_globalSettings = m_globalSettings->Find(version7 ? "Properties70" : "Properties60");
}

void Document::ReadConnections()
{
    const Record* connections = m_file.root.Find("Connections");
    if (!connections)
        return;
    const bool version7 = IsVersion7();
    m_connections.reserve(connections->children.size());
    for (const Record& record : connections->children)
    {
        if (record.name != (version7 ? "C" : "Connect") || record.values.size() < 3 ||
            !record.values[0].IsString())
            continue;
        Connection connection;
        connection.type = record.values[0].text;
        // "PO" and "PP" name a source property before the destination.
        const bool sourceProperty = connection.type == "PO" || connection.type == "PP";
        // The layouts are: "OO" source, destination; "OP" source, destination, property; "PO"
        // source, property, destination; "PP" source, property, destination, property. The
        // destination is therefore at index 2 or 3, and the size is checked again for the longer
        // form.
        const std::size_t destinationIndex = sourceProperty ? 3 : 2;
        if (record.values.size() <= destinationIndex)
            continue;
        const Value& source = record.values[1];
        const Value& destination = record.values[destinationIndex];
        if (version7)
        {
            const std::optional<std::int64_t> from = source.AsInt(), to = destination.AsInt();
            if (!from || !to)
                continue;
            connection.source = *from;
            connection.destination = *to;
        }
        else
        {
            if (!source.IsString() || !destination.IsString())
                continue;
            // Turns a 6.1 name into the id ReadObjects assigned. It returns false for a name that
            // was never registered, and the connection is then dropped.
            auto resolve = [this](const std::string& text, std::int64_t& id)
            {
                std::string name, className;
                SplitNameClass(text, m_file.binary, name, className);
                if (className == "Model" && name == "Scene")
                {
                    id = kRootId;
                    return true;
                }
                const auto found = m_idByName.find(IdentityKey(className, name));
                if (found == m_idByName.end())
                    return false;
                id = found->second;
                return true;
            };
            if (!resolve(source.text, connection.source) ||
                !resolve(destination.text, connection.destination))
                continue;
        }
        // The property name follows the destination, at index 3 for "OP" and 4 for "PP". For other
        // types the field stays empty, and a source property's name is not stored.
        if (connection.type == "OP" && record.values.size() > 3 && record.values[3].IsString())
            connection.property = record.values[3].text;
        else if (connection.type == "PP" && record.values.size() > 4 && record.values[4].IsString())
            connection.property = record.values[4].text;
        // Connections naming unknown objects are ignored.
        if ((connection.source != kRootId && !FindObject(connection.source)) ||
            (connection.destination != kRootId && !FindObject(connection.destination)))
            continue;
        // What gets here has both ends at the root or at a known object, so FindObject on either
        // id gives null only for kRootId.
        m_connections.push_back(std::move(connection));
    }
}

void Document::ReadCurrentTake()
{
    std::string takesCurrent;
    if (const Record* takes = m_file.root.Find("Takes"))
        if (const Record* current = takes->Find("Current"))
            takesCurrent = current->GetString();
    // The 6.1 name is taken as written, without checking that such a take exists. The checks below
    // apply to 7.x alone.
    if (!IsVersion7())
    {
        m_currentTake = takesCurrent;
        return;
    }
    std::vector<std::string> stacks;
    for (const Object& object : m_objects)
        if (object.kind == "AnimationStack")
            stacks.push_back(object.name);
    // A name counts only if a stack of that name exists. If the active name is "Walk" but the
    // stacks are "Run" and "Idle", the choice moves on to the take name and finally to "Run".
    auto isStack = [&stacks](const std::string& name)
    { return !name.empty() && std::find(stacks.begin(), stacks.end(), name) != stacks.end(); };
    std::string active;
    // A missing Properties70 block needs no test here: FindProperty accepts null, and the empty
    // reference gives an empty string, which isStack rejects.
    if (const Record* documents = m_file.root.Find("Documents"))
        if (const Record* document = documents->Find("Document"))
            active =
                FindProperty(document->Find("Properties70"), "ActiveAnimStackName").GetString();
    if (isStack(active))
        m_currentTake = active;
    else if (isStack(takesCurrent))
        m_currentTake = takesCurrent;
    else if (!stacks.empty())
        m_currentTake = stacks.front();
}

bool Document::IsPasswordProtected(const Record* trailer) const
{
    // Looks for Summary/PasswordProtection in the main records first and then in the trailer,
    // which may be null. Any non-zero number in either place is enough.
    for (const Record* list : {&m_file.root, trailer})
    {
        if (!list)
            continue;
        if (const Record* summary = list->Find("Summary"))
            if (const Record* password = summary->Find("PasswordProtection"))
                if (password->GetInt() != 0)
                    return true;
    }
    return false;
}

const Object* Document::FindObject(std::int64_t id) const
{
    const auto found = m_objectById.find(id);
    // The pointer leads into m_objects, which does not change after construction. The root has no
    // object, so kRootId gives null.
    return found == m_objectById.end() ? nullptr : &m_objects[found->second];
}

PropertyRef Document::FindProperty(const Record* properties, std::string_view name) const
{
    if (!properties)
        return {};
    // The block's own name decides the layout, not the file's version. Values begin at index 4 in
    // a "P" record and at 3 in a "Property" record.
    const bool version7 = properties->name == "Properties70";
    const std::string_view recordName = version7 ? "P" : "Property";
    // A name given twice: the first wins.
    for (const Record& child : properties->children)
        if (child.name == recordName && !child.values.empty() && child.values[0].IsString() &&
            child.values[0].text == name)
            return PropertyRef{&child, version7 ? kFirstValue7 : kFirstValue6};
    return {};
}

PropertyRef Document::FindProperty(const Object& object, std::string_view name) const
{
    // The object's own record wins as soon as it exists, even if it holds no usable value. In that
    // case the getters go to the caller's fallback and not to the template.
    if (PropertyRef own = FindProperty(object.properties, name))
        return own;
    return FindProperty(object.templateProperties, name);
}

double Document::GetDouble(const Object& object, std::string_view name, double fallback) const
{
    return FindProperty(object, name).GetDouble(0, fallback);
}

std::int64_t Document::GetInt(const Object& object, std::string_view name,
                              std::int64_t fallback) const
{
    return FindProperty(object, name).GetInt(0, fallback);
}

std::array<double, 3> Document::GetVector(const Object& object, std::string_view name,
                                          const std::array<double, 3>& fallback) const
{
    const PropertyRef property = FindProperty(object, name);
    // With fewer than three values the fallback is returned whole. With three or more, a component
    // that is not a number takes just its own fallback: values 1, text, 3 with fallback (0, 0, 0)
    // give (1, 0, 3).
    if (property.ValueCount() < 3)
        return fallback;
    return {property.GetDouble(0, fallback[0]), property.GetDouble(1, fallback[1]),
            property.GetDouble(2, fallback[2])};
}

} // namespace fbxsdk
