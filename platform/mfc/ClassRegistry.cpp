/*
 * Maps class names to runtime classes; the names are copied, the classes only pointed at, so they
 * must outlive the registry.
 */
#include "platform/mfc/ClassRegistry.h"

namespace mfc
{

CClassRegistry::CClassRegistry(std::initializer_list<const CRuntimeClass*> classes)
{
    for (const CRuntimeClass* cls : classes)
        Register(cls);
}

void CClassRegistry::Register(const CRuntimeClass* cls)
{
    if (cls)
        m_byName[std::string(cls->GetName())] = cls;
}

const CRuntimeClass* CClassRegistry::FromName(std::string_view name) const
{
    const auto it = m_byName.find(std::string(name));
    // The archive turns this null into badClass.
    return it == m_byName.end() ? nullptr : it->second;
}

} // namespace mfc
