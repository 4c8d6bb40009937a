#pragma once
// The renderer's allocators. Memory is not cleared. Every block from kyv_malloc,
// kyv_malloc2 or kyv_realloc is released with kyv_free.
#include "platform/kyvrender/kyvExport.h"

KYVRENDER_API void* kyv_malloc(unsigned long bytes);
// The second argument is a hint of the caller's use (8 for vertex and normal arrays,
// 1 for arena blocks); this implementation serves both alike.
KYVRENDER_API void* kyv_malloc2(unsigned long bytes, int hint);
KYVRENDER_API void* kyv_realloc(void* block, unsigned long bytes);
KYVRENDER_API void kyv_free(void* block);

namespace kyvrender
{
// Number of blocks handed out and not yet released (leak tests compare it before and after).
KYVRENDER_API long live_blocks();
// After `count` more successful allocations every further one fails (returns null);
// a negative count switches the failure off again.
KYVRENDER_API void fail_allocations_after(long count);
} // namespace kyvrender
