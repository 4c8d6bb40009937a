#pragma once
// Reads records from streams made by the test builder: the stream is registered with its
// file version, read, and must then hold exactly the end marker that the test wrote after
// the record.
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suSerialClasses.h"
#include "readers/solidworks/records/gcReadingState.h"
#include "readers/solidworks/tests/support/SwStreamBuilder.h"

#include "core/QuorinProcessState.h"
#include "platform/mfc/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace swrecords::test
{

inline constexpr std::uint32_t kEndMarker = 0xCAFEBABE;
using CArchiveExceptionCause = mfc::CArchiveException::Cause;

inline void EndWithMarker(swtest::StreamBuilder& s)
{
    s.UInt32(kEndMarker);
}

// Runs read over the builder's bytes at a version, then checks that the marker follows.
template <typename Read>
void ReadThenMarker(const swtest::StreamBuilder& s, std::uint32_t version, Read read)
{
    const std::vector<std::uint8_t> data = s.Data();
    mfc::CArchive ar(data, suSerialClasses());
    const suArchiveRegistration registration(ar, version);
    read(ar);
    ASSERT_GE(ar.GetBytesLeft(), 4u) << "read past its record at version " << version;
    EXPECT_EQ(ar.ReadValue<std::uint32_t>(), kEndMarker) << "at version " << version;
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "at version " << version;
}

// Writes one record with the builder, ends the stream with the marker and reads the
// record back at a version.
template <typename Record, typename Write> Record ReadWritten(std::uint32_t version, Write write)
{
    swtest::StreamBuilder s;
    write(s);
    EndWithMarker(s);
    Record record;
    ReadThenMarker(s, version, [&](mfc::CArchive& ar) { record.Read(ar); });
    return record;
}

// Reads one object of class T through the archive's object reading and runs check on it
// while the archive (its owner) is alive; the marker must follow.
template <typename T, typename Check>
void ReadObjectThenMarker(const swtest::StreamBuilder& s, std::uint32_t version, Check check)
{
    ReadThenMarker(s, version,
                   [&](mfc::CArchive& ar)
                   {
                       T* object = mfc::ReadObjectOf<T>(ar);
                       ASSERT_NE(object, nullptr);
                       check(*object);
                   });
}

// Cuts the bytes at every offset short of their end and checks that read fails with the
// archive's endOfFile each time (registered at the version), then runs after(cut length)
// for checks of its own.
template <typename Read, typename After>
void ExpectEveryTruncationFails(const std::vector<std::uint8_t>& full, std::uint32_t version,
                                Read read, After after)
{
    for (std::size_t length = 0; length < full.size(); ++length)
    {
        const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + length);
        mfc::CArchive ar(prefix, suSerialClasses());
        const suArchiveRegistration registration(ar, version);
        CArchiveExceptionCause cause = CArchiveExceptionCause::none;
        try
        {
            read(ar);
        }
        catch (const mfc::CArchiveException& e)
        {
            cause = e.m_cause;
        }
        ASSERT_EQ(cause, CArchiveExceptionCause::endOfFile) << "cut at " << length;
        after(length);
    }
}

template <typename Read>
void ExpectEveryTruncationFails(const std::vector<std::uint8_t>& full, std::uint32_t version,
                                Read read)
{
    ExpectEveryTruncationFails(full, version, read, [](std::size_t) {});
}

// Every test starts from the state of a fresh process.
class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorin::ResetProcessState();
        suArchiveContext::ResetAll();
    }
    void TearDown() override { quorin::ResetProcessState(); }
};

} // namespace swrecords::test
