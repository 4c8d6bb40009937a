#pragma once
// An array from the renderer's allocator that grows in whole steps while a reader fills it,
// and hands its block over once the reader is done. Entries are trivially copyable.
#include "platform/kyvrender/kyvMemory.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace kyvgeo
{

template <typename T, size_t kStep = 65536> class GrowArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowArray() = default;
    ~GrowArray() { kyv_free(m_data); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

    // False when memory runs out; the array is then unchanged.
    bool push(const T& value)
    {
        if (m_size == m_capacity && !reserve(m_size + 1))
            return false;
        m_data[m_size++] = value;
        return true;
    }

    // Grows to `count` entries, each new one set to `fill`.
    bool resize(size_t count, const T& fill)
    {
        if (count > m_capacity && !reserve(count))
            return false;
        for (size_t i = m_size; i < count; ++i)
            m_data[i] = fill;
        m_size = count;
        return true;
    }

    bool reserve(size_t count)
    {
        if (count <= m_capacity)
            return true;
        // Whole steps, at least half again as many as before: growing by one step at a time
        // copies the array once per step, which made large files quadratic.
        const size_t wanted =
            count > m_capacity + m_capacity / 2 ? count : m_capacity + m_capacity / 2;
        const size_t capacity = (wanted + kStep - 1) / kStep * kStep;
        void* block = kyv_realloc(m_data, capacity * sizeof(T));
        if (!block)
            return false;
        m_data = static_cast<T*>(block);
        m_capacity = capacity;
        return true;
    }

    // Gives the block to the caller (null when nothing was ever stored) and starts empty.
    T* release()
    {
        T* block = m_data;
        m_data = nullptr;
        m_size = m_capacity = 0;
        return block;
    }

    void clear() { m_size = 0; }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace kyvgeo
