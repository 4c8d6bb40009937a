/*
 * Keeps IDs in a map under the value each had on insertion, so order and lookup do not change when
 * a target's death nulls the stored ID.
 */
#include "core/QuorinIDSet.h"

#include "core/QuorinArchive.h"

bool CQuorinIDSet::Insert(const CQuorinID& id)
{
    auto [it, inserted] = m_entries.try_emplace(id.GetKey(), id);
    // Say an entry was stored with index 7 and its target died: the key still says 7 but the
    // stored ID has index 0. A live ID with index 7 then takes over that entry and counts as
    // inserted.
    if (!inserted && it->second.IsNull() && !id.IsNull())
    {
        it->second = id;
        return true;
    }
    return inserted;
}

bool CQuorinIDSet::Erase(const CQuorinID& id)
{
    return m_entries.erase(id.GetKey()) > 0;
}

bool CQuorinIDSet::Contains(const CQuorinID& id) const
{
    return m_entries.find(id.GetKey()) != m_entries.end();
}

bool CQuorinIDSet::Write(CQuorinArchive& archive, bool skipNull) const
{
    int count = 0;
    for (const auto& entry : m_entries)
        if (!skipNull || !entry.second.IsNull())
            ++count;
    if (!archive.WriteInt(count))
        return false;
    // The filter must match the counting loop above, since Read expects exactly count IDs.
    for (const auto& entry : m_entries)
        if (!skipNull || !entry.second.IsNull())
            if (!entry.second.Write(archive))
                return false;
    return true;
}

bool CQuorinIDSet::Read(CQuorinArchive& archive, bool keepNull)
{
    int count = 0;
    if (!QuorinReadCount(archive, count))
        return false;
    // IDs are added to the entries already present, and repeated values collapse into one.
    for (int i = 0; i < count; ++i)
    {
        CQuorinID id;
        if (!id.Read(archive))
            return false;
        if (keepNull || !id.IsNull())
            Insert(id);
    }
    return true;
}
