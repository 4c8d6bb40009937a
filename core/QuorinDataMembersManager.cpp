/*
 * Supplies the base of the property protocol, an object with no members, and the wrappers that
 * reach a derived class through the virtual GetDataMember.
 */
#include "core/QuorinDataMembersManager.h"

void* CQuorinDataMembersManager::GetDataMember(int index, EQuorinDataMemberKind&, CQuorinString&,
                                               bool)
{
    if (index == kCountQuery)
        m_dataMembersCount = 0;
    return nullptr;
}

int CQuorinDataMembersManager::GetDataMembersCount()
{
    EQuorinDataMemberKind kind;
    CQuorinString name;
    GetDataMember(kCountQuery, kind, name, false);
    return m_dataMembersCount;
}

void* CQuorinDataMembersManager::GetDataMemberAt(int index, EQuorinDataMemberKind* kind,
                                                 CQuorinString* name, bool apply)
{
    if (index == kCountQuery)
    {
        m_dataMembersCount = 0;
        return nullptr;
    }
    // The override writes into these locals, so a null kind or name from the caller never reaches
    // a reference parameter.
    EQuorinDataMemberKind kindValue = EQuorinDataMemberKind::String;
    CQuorinString nameValue;
    void* address = GetDataMember(index, kindValue, nameValue, apply);
    if (kind)
        *kind = kindValue;
    if (name)
        *name = nameValue;
    return address;
}
