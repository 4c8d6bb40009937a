#pragma once
// The check that every archive operation stops at its first failing call: a write and a read
// of the object are run with a failure at each of their calls in turn.
#include "core/tests/support/MemoryArchive.h"

#include <gtest/gtest.h>

namespace quorin::test
{

template <class Object> void expectEveryArchiveFailureStops(Object& object)
{
    MemoryArchive full;
    ASSERT_TRUE(object.Write(full));
    const int calls = countArchiveCalls([&](CQuorinArchive& a) { object.Write(a); });
    ASSERT_EQ(calls, static_cast<int>(full.values().size()));
    for (int failAt = 1; failAt <= calls; ++failAt)
    {
        MemoryArchive sink;
        FailingArchive failingWrite(sink, failAt);
        EXPECT_FALSE(object.Write(failingWrite));
        EXPECT_EQ(failingWrite.callsAfterFailure(), 0);

        full.rewind();
        FailingArchive failingRead(full, failAt);
        EXPECT_FALSE(object.Read(failingRead));
        EXPECT_EQ(failingRead.callsAfterFailure(), 0);
    }
}

} // namespace quorin::test
