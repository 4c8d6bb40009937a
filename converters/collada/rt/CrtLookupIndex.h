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

// Follows a list of the scene that only grows between clearings: the items appended since the
// last call are handed to take (with their position), and a list that was emptied or replaced
// is taken in anew after forget.
template <class T> class CrtListFollower
{
public:
    template <class Forget, class Take>
    void Follow(const std::vector<std::unique_ptr<T>>& list, Forget forget, Take take)
    {
        if (list.size() < m_taken || (m_taken > 0 && list[m_taken - 1].get() != m_last))
        {
            forget();
            m_taken = 0;
        }
        for (; m_taken < list.size(); ++m_taken)
        {
            take(m_taken, *list[m_taken]);
            m_last = list[m_taken].get();
        }
    }

    void Clear()
    {
        m_taken = 0;
        m_last = nullptr;
    }

private:
    std::size_t m_taken = 0;
    const T* m_last = nullptr;
};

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
        // The first of equal keys stays: a later one is never found, as in a search.
        m_follower.Follow(
            list, [this] { m_byKey.clear(); },
            [this](std::size_t, T& item)
            { m_byKey.emplace(CrtLookupKey(item.m_id, item.m_documentUri), &item); });
        const auto found = m_byKey.find(CrtLookupKey(id, documentUri));
        return found == m_byKey.end() ? nullptr : found->second;
    }

    void Clear()
    {
        m_byKey.clear();
        m_follower.Clear();
    }

private:
    mutable std::unordered_map<std::string, T*> m_byKey;
    mutable CrtListFollower<T> m_follower;
};
