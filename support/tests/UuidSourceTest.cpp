/*
 * Checks the generator behind new_uuid() with its default source and with a counting one; the
 * installed source outlives a test, so each test puts the default in place itself.
 */
#include "support/UuidSource.h"

#include <gtest/gtest.h>

using namespace support;

TEST(UuidSource, DefaultSourceGivesDistinctRandomUuids)
{
    set_uuid_source({});
    const UuidBytes a = new_uuid();
    const UuidBytes b = new_uuid();
    EXPECT_NE(a, b);
    EXPECT_NE(a, UuidBytes{});
}

TEST(UuidSource, SequentialSourceIsDeterministicUntilReset)
{
    set_uuid_source(sequential_uuid_source(1));
    const UuidBytes first = new_uuid();
    const UuidBytes second = new_uuid();
    set_uuid_source({});

    // The counter fills the last bytes, while 0x40 and 0x80 mark version 4 and the variant.
    const UuidBytes expectedFirst = {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(first, expectedFirst);
    EXPECT_EQ(second[15], 2);
    EXPECT_EQ(second[14], 0);

    // A fresh sequence starts over; the counter carries into higher bytes.
    auto source = sequential_uuid_source(0x1FF);
    // 0x1FF ends in bytes 01 FF, the next value 0x200 in 02 00.
    EXPECT_EQ(source()[14], 1);
    const UuidBytes carried = source();
    EXPECT_EQ(carried[14], 2);
    EXPECT_EQ(carried[15], 0);
}
