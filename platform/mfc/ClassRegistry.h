#pragma once
// The list of classes an archive may create by the name stored in a stream. A library
// fills one registry with its record classes before the first stream is read and hands
// it to every archive it opens.
#include "platform/mfc/Object.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mfc
{

class CClassRegistry
{
public:
    CClassRegistry() = default;
    CClassRegistry(std::initializer_list<const CRuntimeClass*> classes);

    // A later registration under the same name replaces the earlier one.
    void Register(const CRuntimeClass* cls);

    const CRuntimeClass* FromName(std::string_view name) const;
    std::size_t GetCount() const { return m_byName.size(); }

private:
    std::unordered_map<std::string, const CRuntimeClass*> m_byName;
};

} // namespace mfc
