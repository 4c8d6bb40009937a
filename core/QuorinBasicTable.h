#pragma once
// The storage behind vector and texture-coordinate tables: an ordered list of items kept by
// value in one contiguous block, so a table of a million vertices is one allocation.
//
// T is default-constructible and copyable, with bool Write(CQuorinArchive&) const and
// bool Read(CQuorinArchive&).
#include "core/QuorinArchive.h"

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

template <class T> class CQuorinBasicTable
{
public:
    CQuorinBasicTable() = default;
    CQuorinBasicTable(const CQuorinBasicTable&) = default;
    CQuorinBasicTable& operator=(const CQuorinBasicTable&) = default;
    CQuorinBasicTable(CQuorinBasicTable&&) noexcept = default;
    CQuorinBasicTable& operator=(CQuorinBasicTable&&) noexcept = default;
    virtual ~CQuorinBasicTable() = default;

    int GetCount() const { return static_cast<int>(m_items.size()); }

    // Appends a copy of the item and returns its index.
    int Add(const T& item)
    {
        m_items.push_back(item);
        return GetCount() - 1;
    }
    // Appends the item given up by the caller (a default item for null).
    int Add(std::unique_ptr<T> item) { return item ? Add(*item) : Add(T()); }

    void RemoveLast()
    {
        if (!m_items.empty())
            m_items.pop_back();
    }
    void Clear() { m_items.clear(); }
    void Reserve(int count)
    {
        if (count > 0)
            m_items.reserve(static_cast<std::size_t>(count));
    }

    // The item at the index; any index outside the table gives the shared default item.
    // Read-only, so nothing can change the item that stands for every missing one.
    const T* Get(int index) const
    {
        if (index < 0 || index >= GetCount())
            return &DefaultItem();
        return &m_items[static_cast<std::size_t>(index)];
    }
    // The item at the index for writing, or null outside the table.
    T* GetForUpdate(int index)
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        return &m_items[static_cast<std::size_t>(index)];
    }
    // Copies the value into the item at the index; false (nothing changed) outside the table.
    bool Set(int index, const T& item)
    {
        T* target = GetForUpdate(index);
        if (!target)
            return false;
        *target = item;
        return true;
    }

    std::span<const T> GetItems() const { return m_items; }
    std::span<T> GetItemsForUpdate() { return m_items; }

    // The count, then each item.
    bool Write(CQuorinArchive& archive) const
    {
        if (!archive.WriteInt(GetCount()))
            return false;
        for (const T& item : m_items)
            if (!item.Write(archive))
                return false;
        return true;
    }
    // Replaces the content by the count and items read; on failure the content is unchanged.
    // Items are appended one by one, so a bogus count fails at the end of the data instead of
    // allocating for it.
    bool Read(CQuorinArchive& archive)
    {
        int count = 0;
        if (!QuorinReadCount(archive, count))
            return false;
        std::vector<T> items;
        for (int i = 0; i < count; ++i)
        {
            T item;
            if (!item.Read(archive))
                return false;
            items.push_back(item);
        }
        m_items = std::move(items);
        return true;
    }

    static const T& DefaultItem()
    {
        static const T item{};
        return item;
    }

private:
    std::vector<T> m_items;
};
