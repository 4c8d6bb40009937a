#pragma once
// Helpers for the mesh's renderer-allocated arrays: owning buffers for building new arrays
// before they replace old ones (so a failed allocation leaves the mesh as it was), and the
// remapping of every per-vertex or per-triangle array at once.
#include "platform/kyvrender/kyvMemory.h"

#include <cstddef>
#include <cstring>
#include <memory>

class kyvTrimesh;

namespace kyvgeo
{

struct KyvFree
{
    void operator()(void* block) const { kyv_free(block); }
};

template <typename T> using KyvBuffer = std::unique_ptr<T[], KyvFree>;

// An uninitialised array of n entries; null when memory runs out. A zero-length request
// still gives a block, so null always means failure.
template <typename T> KyvBuffer<T> kyv_array(size_t n)
{
    return KyvBuffer<T>(static_cast<T*>(kyv_malloc2(n * sizeof(T), 8)));
}

template <typename T> KyvBuffer<T> kyv_zeroed_array(size_t n)
{
    KyvBuffer<T> a = kyv_array<T>(n);
    if (a)
        std::memset(static_cast<void*>(a.get()), 0, n * sizeof(T));
    return a;
}

template <typename T> void release(T*& array)
{
    kyv_free(array);
    array = nullptr;
}

// Frees the array and takes the buffer's contents in its place.
template <typename T> void replace(T*& array, KyvBuffer<T>& buffer)
{
    kyv_free(array);
    array = buffer.release();
}

// A copy of n entries, or null when src is null or memory runs out (check `src` to tell).
template <typename T> T* copy_array(const T* src, size_t n)
{
    if (!src)
        return nullptr;
    T* copy = static_cast<T*>(kyv_malloc2(n * sizeof(T), 8));
    if (copy && n)
        std::memcpy(static_cast<void*>(copy), src, n * sizeof(T));
    return copy;
}

// A kyv_malloc copy of a zero-terminated text, or null.
char* copy_text(const char* text);

// Entry counts of the arrays whose length is not simply the vertex or triangle count.
int normal_count(const kyvTrimesh& mesh);      // entries of vnormals
size_t uv_float_count(const kyvTrimesh& mesh); // floats of uv_tex

// Replaces every per-vertex array by one of `count` entries where entry i copies the old
// entry source[i] (zeros where source[i] is -1); sets number_of_vertices. Triangles are
// not touched. False, with the mesh unchanged, when memory runs out.
bool remap_vertex_arrays(kyvTrimesh& mesh, const int* source, int count);

// The same for every per-triangle array (neighbour codes are released, since they name
// triangles by position); sets number_of_triangles.
bool remap_triangle_arrays(kyvTrimesh& mesh, const int* source, int count);

} // namespace kyvgeo
