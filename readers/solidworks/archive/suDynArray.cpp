#include "readers/solidworks/archive/suDynArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace
{

// The header is padded so that elements start on an 8-byte boundary (doubles, pointers).
constexpr std::size_t kHeaderSize = (sizeof(suDynArrayHeader) + 7) & ~std::size_t(7);

// Largest element area of one array. Stream data was written by a 32-bit program, whose
// arrays never came near this; a request beyond it is refused rather than attempted.
constexpr std::uint64_t kMaxElementBytes = 0x7FFFFFFF - kHeaderSize;

// Live handles. Freeing checks membership here rather than reading a header that may
// already have been released, so a second free or the free of a superseded handle does
// nothing.
struct LiveHandles
{
    std::mutex mutex;
    std::unordered_set<const void*> handles;
};

LiveHandles& Live()
{
    static LiveHandles live;
    return live;
}

suDynArrayHeader* HeaderOf(const void* handle)
{
    return reinterpret_cast<suDynArrayHeader*>(static_cast<char*>(const_cast<void*>(handle)) -
                                               kHeaderSize);
}

char* Elements(const void* handle)
{
    return static_cast<char*>(const_cast<void*>(handle));
}

std::size_t Bytes(const suDynArrayHeader& header, std::int64_t elements)
{
    return static_cast<std::size_t>(elements) * static_cast<std::size_t>(header.elementSize);
}

// A new block with the model's settings and count, room for capacity elements and the
// first copyCount elements of source. None when the size is out of range or memory is short.
void* NewBlock(const suDynArrayHeader& model, std::int64_t capacity, const void* source,
               std::int64_t copyCount)
{
    if (capacity < 0 || capacity > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    const std::uint64_t elementBytes =
        static_cast<std::uint64_t>(capacity) * static_cast<std::uint64_t>(model.elementSize);
    if (elementBytes > kMaxElementBytes)
        return nullptr;
    void* block = std::calloc(1, kHeaderSize + static_cast<std::size_t>(elementBytes));
    if (!block)
        return nullptr;
    void* handle = static_cast<char*>(block) + kHeaderSize;
    suDynArrayHeader* header = HeaderOf(handle);
    *header = model;
    header->capacity = static_cast<std::int32_t>(capacity);
    header->handle = handle;
    if (copyCount > 0)
        std::memcpy(handle, source, Bytes(model, copyCount));
    {
        std::lock_guard lock(Live().mutex);
        Live().handles.insert(handle);
    }
    return handle;
}

void FreeBlock(void* handle)
{
    {
        std::lock_guard lock(Live().mutex);
        if (Live().handles.erase(handle) == 0)
            return;
    }
    suDynArrayHeader* header = HeaderOf(handle);
    header->handle = nullptr;
    std::free(header);
}

// Extra room when the array is grown: the grow step (at least `minimum`), or, for a
// doubling array whose count has reached that room, count x (type - 1).
std::int64_t GrowthRoom(const suDynArrayHeader& header, std::int64_t minimum)
{
    std::int64_t extra = std::max<std::int64_t>(header.growStep, minimum);
    if (header.type > 1 && header.count >= extra)
        extra = static_cast<std::int64_t>(header.count) * (header.type - 1);
    return extra;
}

// A grown copy of the array; the old block stays until the caller frees it.
void* GrownCopy(const void* array, std::int64_t extra)
{
    const suDynArrayHeader& header = *HeaderOf(array);
    if (extra <= 0)
        return nullptr;
    return NewBlock(header, static_cast<std::int64_t>(header.capacity) + extra, array,
                    header.count);
}

bool ValidSettings(int capacity, int growStep, int type, int elementSize)
{
    return capacity >= 0 && elementSize > 0 &&
           elementSize <= std::numeric_limits<std::int16_t>::max() && growStep >= 0 &&
           growStep <= std::numeric_limits<std::int16_t>::max() && (type == 1 || type == 2);
}

// Room for one more element: the array itself, a grown copy, or none.
void* WithRoomForOne(void* array)
{
    const suDynArrayHeader& header = *HeaderOf(array);
    if (header.count < header.capacity)
        return array;
    return GrownCopy(array, GrowthRoom(header, 0));
}

} // namespace

extern "C"
{

    void* suDynArrayAlloc(int capacity, int growStep, int type, int elementSize)
    {
        if (!ValidSettings(capacity, growStep, type, elementSize))
            return nullptr;
        suDynArrayHeader model{};
        model.elementSize = static_cast<std::int16_t>(elementSize);
        model.growStep = static_cast<std::int16_t>(growStep);
        model.type = static_cast<std::int16_t>(type);
        return NewBlock(model, capacity, nullptr, 0);
    }

    void* suDynArrayAllocSpecial(int capacity, int growStep, int type, int elementSize)
    {
        void* array = suDynArrayAlloc(capacity, growStep, type, elementSize);
        if (array)
            HeaderOf(array)->count = capacity;
        return array;
    }

    void* suDynArrayAlloc1(int capacity, const void* model)
    {
        if (capacity < 0 || !model)
            return nullptr;
        const suDynArrayHeader& header = *HeaderOf(model);
        return suDynArrayAlloc(capacity, header.growStep, header.type, header.elementSize);
    }

    void* amDynArrayRealloc(void* array, int n)
    {
        if (!array)
            return nullptr;
        const suDynArrayHeader& header = *HeaderOf(array);
        if (header.capacity >= n)
            return array;
        if (header.growStep == 0)
            return nullptr;
        const std::int64_t missing = static_cast<std::int64_t>(n) - header.capacity;
        const std::int64_t steps = (missing + header.growStep - 1) / header.growStep;
        void* grown = GrownCopy(array, steps * header.growStep);
        if (grown)
            FreeBlock(array);
        return grown;
    }

    int amDynamicArrayCount(const void* array)
    {
        return array ? HeaderOf(array)->count : 0;
    }

    int suDynamicGetStats(const void* array, int* growStep, int* type, int* elementSize)
    {
        const suDynArrayHeader empty{};
        const suDynArrayHeader& header = array ? *HeaderOf(array) : empty;
        if (growStep)
            *growStep = header.growStep;
        if (type)
            *type = header.type;
        if (elementSize)
            *elementSize = header.elementSize;
        return header.elementSize;
    }

    void* amDynamicArrayAdd(void* array, const void* element)
    {
        if (!array || !element)
            return nullptr;
        void* target = WithRoomForOne(array);
        if (!target)
            return nullptr;
        suDynArrayHeader& header = *HeaderOf(target);
        std::memcpy(Elements(target) + Bytes(header, header.count), element, Bytes(header, 1));
        ++header.count;
        if (target != array)
            FreeBlock(array); // after the copy: the element may have been one of the array's own
        return target;
    }

    void* amDynamicArrayAppend(void* array, const void* second)
    {
        if (!second)
            return array;
        if (!array)
            return nullptr;
        const suDynArrayHeader& source = *HeaderOf(second);
        if (source.elementSize != HeaderOf(array)->elementSize)
            return nullptr;
        const std::int64_t added = source.count;
        if (added == 0)
            return array;
        void* target = array;
        const suDynArrayHeader& header = *HeaderOf(array);
        if (static_cast<std::int64_t>(header.count) + added > header.capacity)
            target = GrownCopy(array, GrowthRoom(header, added));
        if (!target)
            return nullptr;
        suDynArrayHeader& out = *HeaderOf(target);
        std::memmove(Elements(target) + Bytes(out, out.count), second, Bytes(out, added));
        out.count += static_cast<std::int32_t>(added);
        if (target != array)
            FreeBlock(array); // the second array may be this one
        return target;
    }

    void* amDynamicArrayInsertAt(void* array, int index, const void* element)
    {
        if (!array || !element)
            return nullptr;
        if (index < 0 || index > HeaderOf(array)->count)
            return nullptr;
        const std::size_t size = Bytes(*HeaderOf(array), 1);
        // The element may lie in the part of the array that moves.
        std::vector<char> value(static_cast<const char*>(element),
                                static_cast<const char*>(element) + size);
        void* target = WithRoomForOne(array);
        if (!target)
            return nullptr;
        if (target != array)
            FreeBlock(array);
        suDynArrayHeader& header = *HeaderOf(target);
        char* at = Elements(target) + Bytes(header, index);
        std::memmove(at + size, at, Bytes(header, header.count - index));
        std::memcpy(at, value.data(), size);
        ++header.count;
        return target;
    }

    void* amDynamicArraySetAt(void* array, const void* source, int index, int n)
    {
        if (!array || !source || index < 0 || n <= 0)
            return nullptr;
        const suDynArrayHeader& header = *HeaderOf(array);
        if (static_cast<std::int64_t>(index) + n > header.count)
            return nullptr;
        std::memmove(Elements(array) + Bytes(header, index), source, Bytes(header, n));
        return array;
    }

    void* amDynamicArrayRemoveAt(void* array, int index, int n)
    {
        if (!array)
            return nullptr;
        suDynArrayHeader& header = *HeaderOf(array);
        if (n <= 0 || index < 0 || static_cast<std::int64_t>(index) + n > header.count)
            return array;
        char* at = Elements(array) + Bytes(header, index);
        std::memmove(at, at + Bytes(header, n), Bytes(header, header.count - index - n));
        header.count -= n;
        return array;
    }

    void* amDynamicArrayResize(void* array, int n)
    {
        if (array && n >= 0 && n < HeaderOf(array)->count)
            HeaderOf(array)->count = n;
        return array;
    }

    void* amDynamicArrayFreeExtra(void* array, double fraction)
    {
        if (!array)
            return nullptr;
        const suDynArrayHeader& header = *HeaderOf(array);
        if (!(header.capacity * (1.0 - fraction) > header.count))
            return array;
        void* shrunk = NewBlock(header, header.count, array, header.count);
        if (!shrunk)
            return array;
        FreeBlock(array);
        return shrunk;
    }

    void* amDynamicArrayCopy(const void* array, int exact)
    {
        if (!array)
            return nullptr;
        const suDynArrayHeader& header = *HeaderOf(array);
        return NewBlock(header, exact ? header.count : header.capacity, array, header.count);
    }

    void amDynamicArrayFree(void* array)
    {
        if (array)
            FreeBlock(array);
    }

} // extern "C"

int suDynArrayCapacity(const void* array)
{
    return array ? HeaderOf(array)->capacity : 0;
}
