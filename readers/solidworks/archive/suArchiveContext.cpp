/*
 * Keeps the contexts in one map keyed by archive address, which the registration object fills on
 * construction and clears of its entry on destruction. The map owns the contexts, so a pointer
 * from Register or Lookup lasts only until its entry is replaced, unregistered or reset.
 */
#include "readers/solidworks/archive/suArchiveContext.h"

#include <memory>
#include <unordered_map>

namespace
{

using ContextMap = std::unordered_map<const mfc::CArchive*, std::unique_ptr<suArchiveContext>>;

ContextMap& Contexts()
{
    static ContextMap contexts;
    return contexts;
}

} // namespace

suArchiveContext* suArchiveContext::Register(const mfc::CArchive& archive)
{
    auto& slot = Contexts()[&archive];
    slot = std::make_unique<suArchiveContext>(&archive);
    return slot.get();
}

void suArchiveContext::Unregister(const mfc::CArchive& archive)
{
    Contexts().erase(&archive);
}

suArchiveContext* suArchiveContext::Lookup(const mfc::CArchive& archive)
{
    const auto it = Contexts().find(&archive);
    return it == Contexts().end() ? nullptr : it->second.get();
}

std::uint32_t suArchiveContext::FileVersionOf(const mfc::CArchive& archive)
{
    const suArchiveContext* context = Lookup(archive);
    // A registered version of 0 also gives the default, through GetVersion, so 0 and no context
    // both read as 4100.
    return context ? context->GetVersion() : kDefaultVersion;
}

void suArchiveContext::ResetAll()
{
    Contexts().clear();
}

suArchiveRegistration::suArchiveRegistration(const mfc::CArchive& archive,
                                             std::uint32_t fileVersion)
    : m_archive(archive)
{
    suArchiveContext::Register(archive)->SetVersion(fileVersion);
}

suArchiveRegistration::~suArchiveRegistration()
{
    suArchiveContext::Unregister(m_archive);
}
