// Dynamic arrays in their stream form.
#include "readers/solidworks/archive/suDynArray.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/tests/ArchiveFailure.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using mfc::CArchive;
using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;

// Dynamic arrays name no classes in the stream, so an empty registry is enough.
const mfc::CClassRegistry kNoClasses;

TEST(DynArrayRead, ArraysOfBothTypes)
{
    const std::vector<std::uint8_t> bytes =
        {
            0x04, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x00, 0x00, 0x03, 0x00, 0x00, 0x00, // 4-byte, step 10, type 1, 3
            0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF,
            0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
            0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // 2-byte, step 4, type 2, 2
            0x34, 0x12, 0x78, 0x56,
        };
    // Both arrays lie back to back in one archive, so the second reads correctly only if the first
    // consumed exactly its 16 header bytes and 12 element bytes.
    CArchive ar(bytes, kNoClasses);
    const suDynArrayOwner ints = suDynArrayRead(ar);
    ASSERT_NE(ints, nullptr);
    int step = 0, type = 0, size = 0;
    EXPECT_EQ(suDynamicGetStats(ints.get(), &step, &type, &size), 4);
    EXPECT_EQ(step, 10);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(amDynamicArrayCount(ints.get()), 3);
    // The reader passes the count as capacity, which leaves no spare room: the next add has to
    // grow the block.
    EXPECT_EQ(suDynArrayCapacity(ints.get()), 3);
    std::int32_t values[3];
    // The handle points at the first element, so the values can be copied straight from it.
    std::memcpy(values, ints.get(), sizeof values);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], -1);

    const suDynArrayOwner shorts = suDynArrayRead(ar);
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(suDynamicGetStats(shorts.get(), &step, &type, &size), 2);
    EXPECT_EQ(step, 4);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(amDynamicArrayCount(shorts.get()), 2);
    std::uint16_t halves[2];
    std::memcpy(halves, shorts.get(), sizeof halves);
    // Stored as 34 12, low byte first.
    EXPECT_EQ(halves[0], 0x1234);
    EXPECT_EQ(halves[1], 0x5678);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

// Each form must give no array and still leave the archive at the next field. The first three stop
// in the header with a byte count of 0. The last two have a usable header that the allocator
// refuses, so 2 x 2 = 4 bytes and 1 x 1 = 1 byte have to be skipped.
TEST(DynArrayRead, NoArrayForms)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes; // followed by one 0xAB byte that must come next
    };
    const Case cases[] = {
        {"element size 0: one int32", {0x00, 0x00, 0x00, 0x00}},
        {"count 0: four int32",
         {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        {"negative count: nothing follows",
         {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
          0xFF}},
        {"type 3 refused: elements skipped",
         {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00,
          0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 1,    2,    3,    4}},
        {"negative grow step refused: elements skipped",
         {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
          0x00, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto bytes = c.bytes;
        bytes.push_back(0xAB);
        CArchive ar(bytes, kNoClasses);
        EXPECT_EQ(suDynArrayRead(ar), nullptr);
        // Reading the marker byte proves the position: a reader that took too little or too much
        // would meet another value or the end.
        EXPECT_EQ(ar.ReadValue<std::uint8_t>(), 0xAB);
    }
}

TEST(DynArrayRead, TruncationAndOversizedCountsFailWithEndOfFile)
{
    const std::vector<std::uint8_t> full = {
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    };
    // Cuts 0 to 15 end inside the header. From 16 on the header is whole and announces 2 x 4 = 8
    // bytes, of which at most 7 are left, so the size check fails before anything is allocated or
    // copied.
    for (std::size_t cut = 0; cut < full.size(); ++cut)
    {
        const std::vector<std::uint8_t> part(full.begin(),
                                             full.begin() + static_cast<std::ptrdiff_t>(cut));
        CArchive ar(part, kNoClasses);
        EXPECT_EQ(ArchiveFailureOf([&] { suDynArrayRead(ar); }), CArchiveException::endOfFile)
            << "cut at " << cut;
    }
    // 0x7FFFFFFF elements of 0x7FFF bytes announced: refused before anything is allocated.
    const std::vector<std::uint8_t> huge = {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                            0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};
    // 16 of the 17 bytes are the header, so one byte stands against the announced product.
    CArchive ar(huge, kNoClasses);
    EXPECT_EQ(ArchiveFailureOf([&] { suDynArrayRead(ar); }), CArchiveException::endOfFile);
}

} // namespace
