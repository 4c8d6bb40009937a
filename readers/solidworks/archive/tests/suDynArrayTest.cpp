// The exported dynamic-array functions and their growth rule.
#include "readers/solidworks/archive/suDynArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// An int32 array of the given settings holding 0, 1, ..., count - 1 with capacity == count.
void* Filled(int count, int growStep, int type)
{
    // The special allocation sets the count to the capacity at once, so the elements can be stored
    // directly and the next add has no room left.
    void* array = suDynArrayAllocSpecial(count, growStep, type, 4);
    for (int i = 0; i < count; ++i)
        static_cast<std::int32_t*>(array)[i] = i;
    return array;
}

// Copies the counted elements out, so the result can still be compared after the array has grown
// or been freed.
std::vector<std::int32_t> Contents(const void* array)
{
    const auto* first = static_cast<const std::int32_t*>(array);
    return std::vector<std::int32_t>(first, first + amDynamicArrayCount(array));
}

TEST(DynArray, AllocationRefusesBadSettings)
{
    struct Case
    {
        int capacity, growStep, type, elementSize;
        bool allocated;
    };
    // The refused rows cover element sizes of 0, below 0 and 40000, a negative step, types 0 and 3
    // and a negative capacity. The last row asks for 0x7FFFFFFF x 0x7FFF bytes, about 70
    // terabytes, a product that does not fit in 32 bits.
    const Case cases[] = {
        {4, 2, 1, 4, true},      {0, 0, 2, 8, true},
        {4, 2, 1, 0, false},     {4, 2, 1, -4, false},
        {4, -1, 1, 4, false},    {4, 2, 0, 4, false},
        {4, 2, 3, 4, false},     {-1, 2, 1, 4, false},
        {4, 2, 1, 40000, false}, {0x7FFFFFFF, 1, 1, 0x7FFF, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.capacity << " " << c.growStep << " " << c.type << " " << c.elementSize);
        void* plain = suDynArrayAlloc(c.capacity, c.growStep, c.type, c.elementSize);
        void* special = suDynArrayAllocSpecial(c.capacity, c.growStep, c.type, c.elementSize);
        EXPECT_EQ(plain != nullptr, c.allocated);
        EXPECT_EQ(special != nullptr, c.allocated);
        if (plain)
        {
            // The two allocations differ in the count alone: plain starts empty, special starts
            // full.
            EXPECT_EQ(amDynamicArrayCount(plain), 0);
            EXPECT_EQ(amDynamicArrayCount(special), c.capacity);
            EXPECT_EQ(suDynArrayCapacity(plain), c.capacity);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain) % 8, 0u);
        }
        // Refused rows pass null here, which the free function accepts.
        amDynamicArrayFree(plain);
        amDynamicArrayFree(special);
    }

    void* model = suDynArrayAlloc(1, 7, 2, 12);
    // Step, type and element size come from the model, the capacity from the argument: 5, not the
    // model's 1.
    void* like = suDynArrayAlloc1(5, model);
    int step = 0, type = 0, size = 0;
    EXPECT_EQ(suDynamicGetStats(like, &step, &type, &size), 12);
    EXPECT_EQ(step, 7);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(suDynArrayCapacity(like), 5);
    EXPECT_EQ(suDynArrayAlloc1(-1, model), nullptr);
    EXPECT_EQ(suDynArrayAlloc1(5, nullptr), nullptr);
    EXPECT_EQ(suDynamicGetStats(nullptr, &step, &type, &size), 0);
    EXPECT_EQ(amDynamicArrayCount(nullptr), 0);
    amDynamicArrayFree(model);
    amDynamicArrayFree(like);
}

TEST(DynArray, AddGrowsByTheGrowthRule)
{
    struct Case
    {
        const char* name;
        int count, growStep, type;
        int capacityAfter; // 0: the add fails and the array stays as it was
    };
    // Type 1 adds the step: 2 + 3 = 5. Type 2 adds the step while the capacity is below it, 2 + 4
    // = 6, and doubles from there on, 4 to 8 and 8 to 16. With step 0 type 2 doubles at once, 3 to
    // 6, but twice 0 is still 0, so an empty array cannot grow.
    const Case cases[] = {
        {"type 1 grows by the step", 2, 3, 1, 5},
        {"type 1 with step 0 cannot grow", 3, 0, 1, 0},
        {"type 2 below the step grows by the step", 2, 4, 2, 6},
        {"type 2 at the step doubles", 4, 4, 2, 8},
        {"type 2 past the step doubles", 8, 4, 2, 16},
        {"type 2 with step 0 doubles", 3, 0, 2, 6},
        {"empty type 2 with step 0 cannot grow", 0, 0, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filled leaves no spare capacity, so this single add has to grow the array.
        void* array = Filled(c.count, c.growStep, c.type);
        // Taken before the add, since a successful add may replace the block and end the old
        // handle.
        std::vector<std::int32_t> expected = Contents(array);
        const std::int32_t added = 99;
        void* result = amDynamicArrayAdd(array, &added);
        // A failed add returns null but leaves the old block alive, so the caller still has to
        // free it. After a success the result is the handle to use and free.
        if (c.capacityAfter == 0)
        {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(suDynArrayCapacity(array), c.count);
            EXPECT_EQ(Contents(array), expected);
            amDynamicArrayFree(array);
            continue;
        }
        ASSERT_NE(result, nullptr);
        expected.push_back(99);
        EXPECT_EQ(suDynArrayCapacity(result), c.capacityAfter);
        EXPECT_EQ(Contents(result), expected);
        amDynamicArrayFree(result);
    }
}

TEST(DynArray, AddCopiesAnElementOfTheArrayItselfBeforeGrowing)
{
    void* array = Filled(3, 1, 1);
    // The source lies in the block that growth replaces, so its value, 1, has to be saved before
    // the old block goes.
    array = amDynamicArrayAdd(array, static_cast<std::int32_t*>(array) + 1);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 1, 2, 1}));
    amDynamicArrayFree(array);
}

TEST(DynArray, InsertAtBounds)
{
    const std::int32_t value = 7;
    void* array = suDynArrayAlloc(4, 2, 1, 4);
    array = amDynamicArrayInsertAt(array, 0, &value); // into the empty array
    const std::int32_t eight = 8;
    array = amDynamicArrayInsertAt(array, 1, &eight); // at count: appends
    const std::int32_t six = 6;
    array = amDynamicArrayInsertAt(array, 0, &six); // at the front: tail moves up
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{6, 7, 8}));
    // The count is 3, so index 3 would append and 4 is out of range. The result is not assigned to
    // array, because the null would lose the only handle.
    EXPECT_EQ(amDynamicArrayInsertAt(array, 4, &value), nullptr); // count + 1
    EXPECT_EQ(amDynamicArrayInsertAt(array, -1, &value), nullptr);
    EXPECT_EQ(suDynArrayCapacity(array), 4);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{6, 7, 8}));

    // The source, 8 at index 2, lies in the tail that moves up, so it has to be saved before the
    // move: 6, 7, 8 becomes 6, 8, 7, 8.
    array = amDynamicArrayInsertAt(array, 1, static_cast<std::int32_t*>(array) + 2); // fills it
    // Four elements fill capacity 4, so the step of 2 brings it to 6, and the source in the old
    // block must survive the change.
    array = amDynamicArrayInsertAt(array, 1, static_cast<std::int32_t*>(array));     // grows by 2
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(suDynArrayCapacity(array), 6);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{6, 6, 8, 7, 8}));
    amDynamicArrayFree(array);
}

TEST(DynArray, SetRemoveAndResizeStayInsideTheCount)
{
    void* array = Filled(5, 1, 1);
    const std::int32_t source[] = {40, 41};
    // Start 3 plus 2 elements ends exactly at count 5; start 4 would end at 6 and is refused as a
    // whole, without writing the one element that fits.
    EXPECT_EQ(amDynamicArraySetAt(array, source, 3, 2), array);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 1, 2, 40, 41}));
    EXPECT_EQ(amDynamicArraySetAt(array, source, 4, 2), nullptr);
    EXPECT_EQ(amDynamicArraySetAt(array, source, -1, 1), nullptr);
    EXPECT_EQ(amDynamicArraySetAt(array, source, 0, 0), nullptr);

    // Removal answers a bad range with the unchanged array, where SetAt answers with null. 4 + 2
    // passes the count of 5, so not even element 4 is removed.
    EXPECT_EQ(amDynamicArrayRemoveAt(array, 4, 2), array); // past the count: nothing
    EXPECT_EQ(amDynamicArrayRemoveAt(array, 1, 0), array);
    EXPECT_EQ(amDynamicArrayRemoveAt(array, -1, 1), array);
    EXPECT_EQ(amDynamicArrayCount(array), 5);
    EXPECT_EQ(amDynamicArrayRemoveAt(array, 1, 2), array);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 40, 41}));

    // Resize can lower the count but not raise it: 9 and -2 change nothing, 1 cuts the array down.
    // The capacity stays 5 throughout.
    EXPECT_EQ(amDynamicArrayResize(array, 3), array);
    EXPECT_EQ(amDynamicArrayResize(array, 9), array);
    EXPECT_EQ(amDynamicArrayResize(array, -2), array);
    EXPECT_EQ(amDynamicArrayCount(array), 3);
    amDynamicArrayResize(array, 1);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(suDynArrayCapacity(array), 5);
    amDynamicArrayFree(array);
}

TEST(DynArray, AppendGrowsAtLeastByWhatItAdds)
{
    void* array = Filled(2, 1, 1);
    void* second = Filled(3, 1, 1);
    // One step of 1 would give capacity 3, too little for 2 + 3 elements, so the array grows to 5.
    // The second array is copied from and still has to be freed by the caller.
    array = amDynamicArrayAppend(array, second);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(suDynArrayCapacity(array), 5);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 1, 0, 1, 2}));
    EXPECT_EQ(amDynamicArrayAppend(array, nullptr), array);

    // Source and target are the same block, which has to grow from 5 elements to 10, so the source
    // must stay readable until it has been copied.
    array = amDynamicArrayAppend(array, array); // onto itself
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 1, 0, 1, 2, 0, 1, 0, 1, 2}));

    void* wide = suDynArrayAllocSpecial(1, 1, 1, 8);
    EXPECT_EQ(amDynamicArrayAppend(array, wide), nullptr); // element sizes differ
    EXPECT_EQ(amDynamicArrayCount(array), 10);
    amDynamicArrayFree(wide);
    amDynamicArrayFree(second);
    amDynamicArrayFree(array);
}

TEST(DynArray, ReallocFreeExtraAndCopy)
{
    void* array = Filled(2, 3, 1);
    EXPECT_EQ(amDynArrayRealloc(array, 2), array);
    // Growth goes in whole steps: 2 + 2 x 3 = 8, the first capacity that reaches 7.
    array = amDynArrayRealloc(array, 7); // 5 missing: two steps of 3
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(suDynArrayCapacity(array), 8);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 1}));

    void* fixed = Filled(2, 0, 1);
    // With step 0 no number of steps reaches 3, so the call fails and the old block stays valid.
    EXPECT_EQ(amDynArrayRealloc(fixed, 3), nullptr);
    EXPECT_EQ(suDynArrayCapacity(fixed), 2);

    // Flag 0 keeps the capacity of 8, flag 1 trims the copy to its 2 elements.
    void* loose = amDynamicArrayCopy(array, 0);
    void* exact = amDynamicArrayCopy(array, 1);
    EXPECT_EQ(suDynArrayCapacity(loose), 8);
    EXPECT_EQ(suDynArrayCapacity(exact), 2);
    EXPECT_EQ(Contents(exact), Contents(array));
    static_cast<std::int32_t*>(exact)[0] = 5;
    EXPECT_EQ(Contents(array)[0], 0);
    EXPECT_EQ(amDynamicArrayCopy(nullptr, 1), nullptr);

    // The spare room is given up when capacity x (1 - fraction) exceeds the count: 8 x 0.2 = 1.6
    // does not exceed 2, while 8 x 0.5 = 4 does.
    EXPECT_EQ(amDynamicArrayFreeExtra(array, 0.8), array); // 8 x 0.2 is not above 2
    array = amDynamicArrayFreeExtra(array, 0.5);
    EXPECT_EQ(suDynArrayCapacity(array), 2);
    EXPECT_EQ(Contents(array), (std::vector<std::int32_t>{0, 1}));

    for (void* a : {array, fixed, loose, exact})
        amDynamicArrayFree(a);
}

TEST(DynArray, FreeIgnoresStaleAndRepeatedHandles)
{
    void* array = Filled(1, 1, 1);
    const std::int32_t value = 3;
    // The array is full, so the add moves the elements to a new block and the old handle goes
    // stale.
    void* grown = amDynamicArrayAdd(array, &value);
    ASSERT_NE(grown, array);
    amDynamicArrayFree(array); // superseded by the grown block: nothing happens
    EXPECT_EQ(Contents(grown), (std::vector<std::int32_t>{0, 3}));
    amDynamicArrayFree(grown);
    amDynamicArrayFree(grown); // second free: nothing happens
    amDynamicArrayFree(nullptr);
}

} // namespace
