#pragma once
// Dynamic arrays of fixed-size elements, exported from the reader library under plain C
// names. An array is one heap block: a header followed by the elements. Callers hold a
// handle that points at the first element; a function that grows or shrinks the block
// returns a new handle, and the old one must not be used after that.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#define SU_DYNARRAY_EXPORT __attribute__((visibility("default")))

// Lies directly before the elements. The handle field names the element start while the
// block is live and is cleared when it is freed.
struct suDynArrayHeader
{
    std::int32_t count;       // elements in use
    std::int32_t capacity;    // elements that fit
    std::int16_t elementSize; // bytes per element, > 0
    std::int16_t growStep;    // >= 0
    std::int16_t
        type; // 1: grow by the step; 2: by the step until the count reaches it, then double
    std::int16_t unused;
    void* handle;
};

extern "C"
{

    SU_DYNARRAY_EXPORT void* suDynArrayAlloc(int capacity, int growStep, int type, int elementSize);
    SU_DYNARRAY_EXPORT void* suDynArrayAllocSpecial(int capacity, int growStep, int type,
                                                    int elementSize);
    SU_DYNARRAY_EXPORT void* suDynArrayAlloc1(int capacity, const void* model);
    SU_DYNARRAY_EXPORT void* amDynArrayRealloc(void* array, int n);
    SU_DYNARRAY_EXPORT int amDynamicArrayCount(const void* array);
    SU_DYNARRAY_EXPORT int suDynamicGetStats(const void* array, int* growStep, int* type,
                                             int* elementSize);
    SU_DYNARRAY_EXPORT void* amDynamicArrayAdd(void* array, const void* element);
    SU_DYNARRAY_EXPORT void* amDynamicArrayAppend(void* array, const void* second);
    SU_DYNARRAY_EXPORT void* amDynamicArrayInsertAt(void* array, int index, const void* element);
    SU_DYNARRAY_EXPORT void* amDynamicArraySetAt(void* array, const void* source, int index, int n);
    SU_DYNARRAY_EXPORT void* amDynamicArrayRemoveAt(void* array, int index, int n);
    SU_DYNARRAY_EXPORT void* amDynamicArrayResize(void* array, int n);
    SU_DYNARRAY_EXPORT void* amDynamicArrayFreeExtra(void* array, double fraction);
    SU_DYNARRAY_EXPORT void* amDynamicArrayCopy(const void* array, int exact);
    SU_DYNARRAY_EXPORT void amDynamicArrayFree(void* array);

} // extern "C"

// Capacity of an array (0 for none); the exported set has no query for it.
int suDynArrayCapacity(const void* array);

// Owns a dynamic array in C++ code; frees it with amDynamicArrayFree.
struct suDynArrayDeleter
{
    void operator()(void* array) const { amDynamicArrayFree(array); }
};
using suDynArrayOwner = std::unique_ptr<void, suDynArrayDeleter>;

namespace mfc
{
class CArchive;
}

// Reads a dynamic array in its stream form: int32 element size (0: no array, nothing
// more follows), int32 grow step, int32 type, int32 count, count x size raw bytes.
// A count of 0 gives no array. Header values the allocator refuses give no array, with
// the element bytes skipped so the stream stays in step.
suDynArrayOwner suDynArrayRead(mfc::CArchive& ar);

// Reads the header of a dynamic array in its stream form and checks that its elements can
// follow. Gives the bytes of the elements, 0 when the header announces no array (nothing
// more then follows).
std::size_t suDynArrayReadHeader(mfc::CArchive& ar, std::int32_t& elementSize,
                                 std::int32_t& growStep, std::int32_t& type);

// Reads the elements of a dynamic array in one copy, as consecutive values of T whatever
// element size the stream gives (12-byte points and 4-byte floats read alike). Bytes past
// the last whole value are skipped.
template <typename T> std::vector<T> suDynArrayReadValues(mfc::CArchive& ar);
