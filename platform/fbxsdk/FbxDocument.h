#pragma once
// The document model shared by 6.1 and 7.x files: objects with their property blocks and
// templates, and the connections between them in file order. 6.1 files name objects by
// "Class::name"; they get numeric ids here so that both generations look the same above.
#include "platform/fbxsdk/FbxRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fbxsdk
{

// The id of the scene root: 0 in 7.x, "Model::Scene" in 6.1.
constexpr std::int64_t kRootId = 0;
constexpr int kFirstVersion7 = 7000;

struct Object
{
    std::int64_t id = 0;
    std::string kind;      // the record name: "Model", "Geometry", "Material", ...
    std::string name;      // the name part of the name-and-class value
    std::string className; // its class part
    std::string subtype;   // "Mesh", "Null", "Camera", ...
    const Record* record = nullptr;
    const Record* properties = nullptr;         // Properties70 / Properties60
    const Record* templateProperties = nullptr; // the 7.x template's block
};

struct Connection
{
    std::string type; // "OO", "OP", "PO", "PP"
    std::int64_t source = 0;
    std::int64_t destination = 0;
    std::string property; // the destination property of "OP"
};

// One property record found in an object's block or its template, with the position of its
// first value.
struct PropertyRef
{
    const Record* record = nullptr;
    std::size_t firstValue = 0;

    explicit operator bool() const { return record != nullptr; }
    std::size_t ValueCount() const;
    const Value* GetValue(std::size_t index) const;
    double GetDouble(std::size_t index = 0, double fallback = 0.0) const;
    std::int64_t GetInt(std::size_t index = 0, std::int64_t fallback = 0) const;
    std::string GetString(std::string_view fallback = {}) const;
};

class Document
{
public:
    // Takes over the file's records and builds objects, templates and connections.
    explicit Document(File file);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int GetVersion() const { return m_file.version; }
    bool IsBinary() const { return m_file.binary; }
    bool IsVersion7() const { return m_file.version >= kFirstVersion7; }
    const Record& GetRoot() const { return m_file.root; }

    const std::vector<Object>& GetObjects() const { return m_objects; }
    const Object* FindObject(std::int64_t id) const;
    const std::vector<Connection>& GetConnections() const { return m_connections; }

    // The property of the object's own block, else of its template (7.x).
    PropertyRef FindProperty(const Object& object, std::string_view name) const;
    // The same for a block without an object (GlobalSettings).
    PropertyRef FindProperty(const Record* properties, std::string_view name) const;

    double GetDouble(const Object& object, std::string_view name, double fallback) const;
    std::int64_t GetInt(const Object& object, std::string_view name, std::int64_t fallback) const;
    std::array<double, 3> GetVector(const Object& object, std::string_view name,
                                    const std::array<double, 3>& fallback) const;

    // The property block of GlobalSettings (top level in 7.x, an object in 6.1), or null.
    const Record* GetGlobalSettings() const { return m_globalSettings; }
    // The current take: 6.1 Takes/Current; 7.x the active stack, else the current take, else
    // the first stack. Empty when the file has none.
    const std::string& GetCurrentTakeName() const { return m_currentTake; }
    // Whether the file says it is protected by a password.
    bool IsPasswordProtected(const Record* trailer) const;

    // Name and class of a name-and-class value: "name\0\1Class" in binary files,
    // "Class::name" in ASCII files.
    static void SplitNameClass(std::string_view value, bool binary, std::string& name,
                               std::string& className);

private:
    void ReadTemplates();
    void ReadObjects();
    void ReadConnections();
    void ReadCurrentTake();
    const Record* FindTemplate(const std::string& kind, const std::string& subtype) const;

    File m_file;
    std::vector<Object> m_objects;
    std::unordered_map<std::int64_t, std::size_t> m_objectById;
    std::vector<Connection> m_connections;
    // ObjectType name -> (template class, its block), in file order.
    std::unordered_map<std::string, std::vector<std::pair<std::string, const Record*>>> m_templates;
    const Record* m_globalSettings = nullptr;
    std::string m_currentTake;
    // 6.1 identities: "Class\n name" -> id.
    std::unordered_map<std::string, std::int64_t> m_idByName;
};

} // namespace fbxsdk
