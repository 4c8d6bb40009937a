/*
 * Wraps the C heap with two atomic counters, one for live blocks and one for allocations still
 * permitted. Allocating and resizing both use up a permit first; only a new block raises the live
 * count, and kyv_free lowers it.
 */
#include "platform/kyvrender/kyvMemory.h"

#include <atomic>
#include <cstdlib>

namespace
{
std::atomic<long> g_live{0};
std::atomic<long> g_allowed{-1}; // allocations left before failing; -1: unlimited

bool allocation_allowed()
{
    long left = g_allowed.load(std::memory_order_relaxed);
    while (left >= 0)
    {
        if (left == 0)
            return false;
        // A failed exchange reloads left, so the loop tests it afresh: when two threads compete
        // for the last permit, one gets it and the other sees 0.
        if (g_allowed.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}
} // namespace

void* kyv_malloc(unsigned long bytes)
{
    if (!allocation_allowed())
        return nullptr;
    // Asking for at least one byte keeps null as a sign of failure only.
    void* block = std::malloc(bytes ? bytes : 1);
    if (block)
        g_live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* kyv_malloc2(unsigned long bytes, int)
{
    return kyv_malloc(bytes);
}

void* kyv_realloc(void* block, unsigned long bytes)
{
    if (!block)
        return kyv_malloc(bytes);
    if (!allocation_allowed())
        return nullptr;
    // On failure the old block stays valid and counted, as with realloc.
    return std::realloc(block, bytes ? bytes : 1);
}

void kyv_free(void* block)
{
    if (!block)
        return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

namespace kyvrender
{
long live_blocks()
{
    return g_live.load(std::memory_order_relaxed);
}

void fail_allocations_after(long count)
{
    g_allowed.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}
} // namespace kyvrender
