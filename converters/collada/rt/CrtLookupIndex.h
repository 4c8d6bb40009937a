#pragma once

#include "CrtBase.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A key for a pair of texts compared without case as CrtEqualNoCase compares them (ASCII
// letters folded), the first one's length in front so that no two pairs share a key.
inline std::string CrtLookupKey(const std::string& first, const std::string& second)
{
    std::string key = std::to_string(first.size());
    key += ':';
    key.reserve(key.size() + first.size() + second.size());
    for (const std::string* text : {&first, &second})
        for (char c : *text)
            key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
}

// The (id, document URI) look-up of one list of the scene, both texts compared without case
// (as CrtEqualNoCase does), giving the first object of the list that matches. A scene of many
// objects looks each one up as it reads it, so a search of the list per look-up would grow
// with the square of the scene. The index follows its list: objects appended since the last
// look-up are taken in then, and a list that was emptied or replaced is indexed anew.
template <class T> class CrtLookupIndex
{
public:
    T* Find(const std::vector<std::unique_ptr<T>>& list, const std::string& id,
            const std::string& documentUri) const
    {
        if (id.empty())
            return nullptr;
        Follow(list);
        const auto found = m_byKey.find(CrtLookupKey(id, documentUri));
        return found == m_byKey.end() ? nullptr : found->second;
    }

    void Clear() { Forget(); }

private:
    void Forget() const
    {
        m_byKey.clear();
        m_indexed = 0;
        m_last = nullptr;
    }

    void Follow(const std::vector<std::unique_ptr<T>>& list) const
    {
        if (list.size() < m_indexed || (m_indexed > 0 && list[m_indexed - 1].get() != m_last))
            Forget();
        for (; m_indexed < list.size(); ++m_indexed)
        {
            T* item = list[m_indexed].get();
            // The first of equal keys stays: a later one is never found, as in a search.
            m_byKey.emplace(CrtLookupKey(item->m_id, item->m_documentUri), item);
            m_last = item;
        }
    }

    mutable std::unordered_map<std::string, T*> m_byKey;
    mutable std::size_t m_indexed = 0;
    mutable const T* m_last = nullptr;
};
