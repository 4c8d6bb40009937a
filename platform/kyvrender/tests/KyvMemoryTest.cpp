/*
 * Checks the allocation functions through the library's count of live blocks, and its switch for
 * making allocations fail. Each test compares with the count at its start, so blocks that are
 * already live do not matter.
 */
#include "platform/kyvrender/kyvMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(KyvMemory, CountsLiveBlocksThroughReallocAndFree)
{
    long before = kyvrender::live_blocks();
    void* a = kyv_malloc(16);
    void* b = kyv_malloc2(32, 8);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(kyvrender::live_blocks(), before + 2);

    std::memset(a, 0x5a, 16);
    a = kyv_realloc(a, 1 << 20); // moving a block keeps the count
    ASSERT_TRUE(a);
    EXPECT_EQ(static_cast<unsigned char*>(a)[15], 0x5a);
    EXPECT_EQ(kyvrender::live_blocks(), before + 2);

    void* c = kyv_realloc(nullptr, 8); // realloc of null allocates
    EXPECT_EQ(kyvrender::live_blocks(), before + 3);
    kyv_free(a);
    kyv_free(b);
    kyv_free(c);
    kyv_free(nullptr);
    EXPECT_EQ(kyvrender::live_blocks(), before);
}

TEST(KyvMemory, FailsAfterTheGivenNumberOfAllocations)
{
    long before = kyvrender::live_blocks();
    // The first two allocations succeed; from then on both malloc and realloc fail until -1 turns
    // the limit off.
    kyvrender::fail_allocations_after(2);
    void* a = kyv_malloc(8);
    void* b = kyv_malloc(8);
    void* c = kyv_malloc(8);
    void* grown = kyv_realloc(a, 64); // a failed realloc leaves the old block alive
    kyvrender::fail_allocations_after(-1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(grown, nullptr);
    // Only a and b are live: c was never allocated, and the failed realloc neither freed nor
    // replaced a.
    EXPECT_EQ(kyvrender::live_blocks(), before + 2);
    void* d = kyv_malloc(8);
    EXPECT_NE(d, nullptr);
    kyv_free(a);
    kyv_free(b);
    kyv_free(d);
    EXPECT_EQ(kyvrender::live_blocks(), before);
}
