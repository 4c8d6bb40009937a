#pragma once
// Memory of the ray-intersection tree: arenas that hand out pieces of large blocks and release
// them all at once, and a stack allocator for the temporary triangle lists of a build, whose
// marks release everything allocated since they were pushed.
#include <atomic>
#include <cstddef>

namespace kyvgeo
{

// Blocks of request + 1,000,000 + 48 bytes from kyv_malloc2(..., 1), and once the arena has
// grown past a few of them, blocks of 8 MB multiples backed by 2 MB pages; pieces start on
// 32-byte boundaries inside a block and on 8-byte boundaries after one another.
struct BspArena
{
    void* blocks = nullptr; // newest first, chained through their first word
    char* cursor = nullptr;
    std::size_t left = 0;
    int block_count = 0;

    // Null when memory runs out.
    void* allocate(std::size_t bytes);
    void release();
};

struct BspListStack
{
    static constexpr int kMaxMarks = 64;
    struct Mark
    {
        void* block;
        std::size_t fill;
    };

    void* top = nullptr; // newest block, chained through its header to older ones
    std::size_t fill = 0;
    Mark marks[kMaxMarks] = {};
    int mark_count = 0;

    // Null (after "Out of memory allocating temporary data") when memory runs out.
    void* allocate(std::size_t bytes);
    void push_mark();
    // Releases every block allocated since the matching push_mark.
    void pop_mark();
    void release();
};

// How many trees share one pair of arenas; the last to go releases them.
struct BspOwners
{
    std::atomic<int> count{1};
};

} // namespace kyvgeo
