#pragma once
// A set of IDs held by value (the users of a transform, a geometry, a table; the instances
// of a document). Entries are keyed by the value they had when inserted, so a target that
// dies (which nulls the entry's index) never changes a key inside the set. Entries are
// copies and therefore owner-deleted: a user set never keeps its members alive.
#include "core/QuorinID.h"

#include <cstddef>
#include <map>

class CQuorinArchive;

class CQuorinIDSet
{
    using Map = std::map<CQuorinIDKey, CQuorinID>;

public:
    class const_iterator
    {
    public:
        using value_type = CQuorinID;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        explicit const_iterator(Map::const_iterator it) : m_it(it) {}
        const CQuorinID& operator*() const { return m_it->second; }
        const CQuorinID* operator->() const { return &m_it->second; }
        const_iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_it;
            return old;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        Map::const_iterator m_it;
    };

    // Inserts a copy of the ID; false when an entry with its value is already there (an
    // entry whose target has died since is replaced).
    bool Insert(const CQuorinID& id);
    // Removes the entry with the ID's value; false when there is none.
    bool Erase(const CQuorinID& id);
    bool Contains(const CQuorinID& id) const;
    std::size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    void Clear() { m_entries.clear(); }

    const_iterator begin() const { return const_iterator(m_entries.begin()); }
    const_iterator end() const { return const_iterator(m_entries.end()); }

    // The number of entries (those with index 0 left out when skipNull) and the entries in
    // set order, each in the ID's archive form.
    bool Write(CQuorinArchive& archive, bool skipNull) const;
    // Reads a count and that many IDs, inserting them (IDs with index 0 only when keepNull).
    // A negative count fails; nothing is allocated from the count itself.
    bool Read(CQuorinArchive& archive, bool keepNull);

private:
    Map m_entries;
};
