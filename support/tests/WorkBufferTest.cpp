#include "support/WorkBuffer.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

// Small room comes from calloc, large room from fresh pages on a huge-page boundary; both must
// be zero when new and keep their values as the buffer grows from one kind into the other.
TEST(WorkBuffer, NewRoomIsZeroAndGrowthKeepsTheValues)
{
    for (std::size_t count : {std::size_t{0}, std::size_t{10}, std::size_t{1} << 20})
    {
        SCOPED_TRACE(count);
        support::WorkBuffer<std::uint32_t> buffer(count);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto v) { return v == 0; }));
        const bool large = count >= (std::size_t{1} << 20);
        EXPECT_TRUE(!large ||
                    reinterpret_cast<std::uintptr_t>(buffer.data()) % (std::size_t{2} << 20) == 0);
    }
    support::WorkBuffer<std::uint32_t> growing;
    for (std::uint32_t i = 0; i < 300000; ++i)
        growing.push_back(i * 7);
    for (std::uint32_t i = 0; i < 300000; ++i)
        ASSERT_EQ(growing[i], i * 7);
    growing.resize(growing.size() + 100000);
    EXPECT_TRUE(
        std::all_of(growing.begin() + 300000, growing.end(), [](auto v) { return v == 0; }));
}
