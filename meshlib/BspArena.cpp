#include "meshlib/BspArena.h"

#include "platform/kyvrender/kyvMemory.h"
#include "platform/kyvrender/kyvMessages.h"

#include <cstdint>
#include <sys/mman.h>

namespace kyvgeo
{

namespace
{
constexpr std::size_t kBlockReserve = 1000000;
constexpr std::size_t kArenaSlack = 48; // room for the chain word and the 32-byte alignment
// Past kSmallBlocks blocks an arena holds a large tree, whose walks jump all over it: its
// further blocks are kLargeBlock bytes on a 2 MB boundary (kHugePage more are asked for) and
// ask for 2 MB pages, so that most address translations hit. Small trees keep small blocks
// and cost no large pages.
constexpr int kSmallBlocks = 4;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlock = std::size_t(8) << 20;

struct StackBlockHeader
{
    void* previous;
    std::size_t size; // usable bytes after the header
};

std::size_t round_up(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}
} // namespace

void* BspArena::allocate(std::size_t bytes)
{
    // Pieces of 32 bytes or more (node pairs) start on a 32-byte boundary, so a pair of
    // children shares one cache line.
    if (bytes >= 32)
    {
        const std::size_t skip = round_up(reinterpret_cast<std::uintptr_t>(cursor), 32) -
                                 reinterpret_cast<std::uintptr_t>(cursor);
        if (skip <= left)
        {
            cursor += skip;
            left -= skip;
        }
    }
    bytes = round_up(bytes, 8);
    if (bytes > left)
    {
        const bool large = block_count >= kSmallBlocks;
        const std::size_t size = large ? round_up(bytes + kArenaSlack, kLargeBlock) + kHugePage
                                       : bytes + kBlockReserve + kArenaSlack;
        void* block = kyv_malloc2(size, 1);
        if (!block)
            return nullptr;
        *static_cast<void**>(block) = blocks;
        blocks = block;
        ++block_count;
        const auto base = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t start = round_up(base + sizeof(void*), large ? kHugePage : 32);
        // Only a hint: without it the block works the same on small pages.
        if (large)
            (void)madvise(reinterpret_cast<void*>(start), size - (start - base), MADV_HUGEPAGE);
        cursor = reinterpret_cast<char*>(start);
        left = size - (start - base);
    }
    void* piece = cursor;
    cursor += bytes;
    left -= bytes;
    return piece;
}

void BspArena::release()
{
    while (blocks)
    {
        void* previous = *static_cast<void**>(blocks);
        kyv_free(blocks);
        blocks = previous;
    }
    cursor = nullptr;
    left = 0;
    block_count = 0;
}

void* BspListStack::allocate(std::size_t bytes)
{
    bytes = round_up(bytes, 8);
    auto* header = static_cast<StackBlockHeader*>(top);
    if (!header || header->size - fill < bytes)
    {
        const std::size_t size = bytes + kBlockReserve;
        auto* block =
            static_cast<StackBlockHeader*>(kyv_malloc2(sizeof(StackBlockHeader) + size, 1));
        if (!block)
        {
            kyv_error("Out of memory allocating temporary data\n");
            return nullptr;
        }
        block->previous = top;
        block->size = size;
        top = block;
        fill = 0;
        header = block;
    }
    void* piece = reinterpret_cast<char*>(header + 1) + fill;
    fill += bytes;
    return piece;
}

void BspListStack::push_mark()
{
    // The build never nests deeper than the clamped tree depth; past the table the older
    // marks keep their blocks until release().
    if (mark_count < kMaxMarks)
        marks[mark_count] = {top, fill};
    ++mark_count;
}

void BspListStack::pop_mark()
{
    if (mark_count <= 0)
        return;
    --mark_count;
    if (mark_count >= kMaxMarks)
        return;
    const Mark mark = marks[mark_count];
    while (top && top != mark.block)
    {
        void* previous = static_cast<StackBlockHeader*>(top)->previous;
        kyv_free(top);
        top = previous;
    }
    fill = mark.fill;
}

void BspListStack::release()
{
    while (top)
    {
        void* previous = static_cast<StackBlockHeader*>(top)->previous;
        kyv_free(top);
        top = previous;
    }
    fill = 0;
    mark_count = 0;
}

} // namespace kyvgeo
