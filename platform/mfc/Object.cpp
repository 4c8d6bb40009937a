/*
 * Ends the chain of class information at CObject and serves creation and kind tests by following
 * the pointers each class information holds.
 */
#include "platform/mfc/Object.h"

namespace mfc
{

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// A class counts as derived from itself. A null base gives false, because the walk stops before
// null is compared.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass)
        if (cls == base)
            return true;
    return false;
}

void CObject::Serialize(CArchive&) {}

} // namespace mfc
