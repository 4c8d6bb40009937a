// Frames written in pieces (large arrays straight from where they are) and read field by field
// from a stream, against bytes worked out from the frame layout.
#include "platform/protoolkit/RemoteFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace protoolkit::remote;

// Little-endian bytes of a value, byte by byte.
template <class T> void Put(std::vector<std::uint8_t>& out, T value)
{
    // The value must be at most 8 bytes wide. Clearing bits first leaves zeros above a narrower
    // one, and on a little-endian host memcpy fills the low bytes: -3 as a 32-bit int becomes
    // 0xFFFFFFFD and goes out as FD FF FF FF.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    for (std::size_t i = 0; i < sizeof value; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A pipe or a socket pair: [0] is read, [1] written.
struct Channel
{
    // -1 marks an end that is closed or was not opened, which the destructor skips.
    int fds[2] = {-1, -1};
    explicit Channel(bool socket)
    {
        const int made = socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds);
        EXPECT_EQ(made, 0);
    }
    ~Channel()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    // Lets the reader meet the end of the stream after the bytes already queued. The -1 keeps the
    // destructor from closing the same number twice.
    void CloseWriting()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

// Large enough to be referred to and to need several writes through a pipe.
struct Arrays
{
    std::vector<double> doubles;
    std::vector<int> ints;
    std::vector<float> floats{0.5f, -2.0f}; // small: copied
    Arrays()
    {
        for (int i = 0; i < 30000; ++i)
            doubles.push_back(i * 0.25 - 7);
        // The largest value, 69999 * 7919 - 1000000 = 553322081, still fits an int.
        for (int i = 0; i < 70000; ++i)
            ints.push_back(i * 7919 - 1000000);
    }
    // Expected() repeats this order by hand, so the two must change together. The single byte from
    // U8 puts the ints at offset 240025 of the payload, which is not a multiple of four.
    void Write(FrameWriter& frame) const
    {
        frame.I32(-3).Doubles(doubles).Floats(floats).U8(9).Ints(ints);
    }
    std::vector<std::uint8_t> Expected() const
    {
        std::vector<std::uint8_t> payload;
        Put<std::int32_t>(payload, -3);
        Put<std::uint32_t>(payload, 30000);
        for (double v : doubles)
            Put(payload, v);
        Put<std::uint32_t>(payload, 2);
        for (float v : floats)
            Put(payload, v);
        payload.push_back(9);
        Put<std::uint32_t>(payload, 70000);
        for (int v : ints)
            Put(payload, v);
        std::vector<std::uint8_t> frame;
        // The length counts the payload without its own four bytes, so it is known once the
        // payload is complete.
        Put(frame, static_cast<std::uint32_t>(payload.size()));
        frame.insert(frame.end(), payload.begin(), payload.end());
        return frame;
    }
};

TEST(RemoteFrames, ArraysReferredToAreWrittenInPlaceAndReadBackWhole)
{
    const Arrays arrays;
    const std::vector<std::uint8_t> expected = arrays.Expected();
    // In order: the length, -3, count and values of the doubles, count and values of the floats,
    // the byte 9, count and values of the ints; 520029 bytes together.
    ASSERT_EQ(expected.size(), 4 + 4 + 4 + 240000 + 4 + 8 + 1 + 4 + 280000u);
    for (bool socket : {false, true})
    {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        Channel channel(socket);
        FrameWriter frame;
        frame.ReferToArrays();
        for (int round = 0; round < 2; ++round) // the second after Clear, with the room kept
        {
            frame.Clear();
            arrays.Write(frame);
            std::vector<std::uint8_t> got(expected.size());
            // The frame is larger than a pipe's usual capacity, so WriteTo would block if nobody
            // read at the same time.
            std::thread reader(
                [&]
                {
                    std::size_t have = 0;
                    // One read may return less than was asked for, so pieces are added up until
                    // the buffer is full or the stream ends or fails.
                    for (ssize_t n;
                         have < got.size() &&
                         (n = ::read(channel.fds[0], got.data() + have, got.size() - have)) > 0;)
                        have += static_cast<std::size_t>(n);
                    // Cutting the buffer to what arrived makes a short frame differ by its size as
                    // well.
                    got.resize(have);
                });
            EXPECT_TRUE(frame.WriteTo(channel.fds[1]));
            // The reader thread writes to got until it is joined, so the comparison has to wait
            // for this.
            reader.join();
            EXPECT_EQ(got, expected);
        }
        // In one piece, the arrays copied in.
        EXPECT_EQ(frame.Finish(), expected);
        // Without ReferToArrays the bytes are the same: the setting must not change the layout.
        FrameWriter copied;
        arrays.Write(copied);
        EXPECT_EQ(copied.Finish(), expected);
    }
}

TEST(RemoteFrames, WritingToAClosedSocketFails)
{
    Channel channel(true);
    ::close(channel.fds[0]);
    channel.fds[0] = -1;
    FrameWriter frame;
    frame.ReferToArrays();
    Arrays().Write(frame);
    EXPECT_FALSE(frame.WriteTo(channel.fds[1])); // and no SIGPIPE ends the test
}

// The stream reader on a frame put whole into a socket beforehand.
class StreamedFrame : public ::testing::Test
{
protected:
    Channel channel{true};
    // Needs no second thread, because the frames sent here are small enough for the socket's
    // buffer. Closing afterwards makes a read past the sent bytes end instead of waiting for more.
    void Send(const std::vector<std::uint8_t>& bytes, bool thenClose = true)
    {
        ASSERT_TRUE(WriteAll(channel.fds[1], bytes.data(), bytes.size()));
        if (thenClose)
            channel.CloseWriting();
    }
};

TEST_F(StreamedFrame, ReadsFieldsAndArraysInOrder)
{
    std::vector<std::uint8_t> frame;
    // The -5, a count and two doubles, a zero count, a count and one int, then three loose bytes:
    // 39 in all.
    Put<std::uint32_t>(frame, 4 + 4 + 16 + 4 + 4 + 4 + 3);
    Put<std::int32_t>(frame, -5);
    Put<std::uint32_t>(frame, 2);
    Put(frame, 1.5);
    Put(frame, -0.125);
    Put<std::uint32_t>(frame, 0); // no floats
    Put<std::uint32_t>(frame, 1);
    Put<std::int32_t>(frame, 77);
    frame.insert(frame.end(), {'a', 'b', 'c'});
    Send(frame);

    FrameStream in(channel.fds[0]);
    ASSERT_EQ(in.Begin(), FrameRead::Ok);
    EXPECT_EQ(in.I32(), -5);
    // The vectors start with other sizes than the arrays to come (four for two, one for none, none
    // for one), so a read that appended or left old values would show.
    std::vector<double> doubles{9, 9, 9, 9};
    std::vector<float> floats{1};
    std::vector<int> ints;
    in.Doubles(doubles);
    in.Floats(floats);
    in.Ints(ints);
    EXPECT_EQ(doubles, (std::vector<double>{1.5, -0.125}));
    EXPECT_TRUE(floats.empty());
    EXPECT_EQ(ints, std::vector<int>{77});
    EXPECT_FALSE(in.AtEnd());
    std::vector<std::uint8_t> rest;
    const auto tail = in.Rest(rest);
    EXPECT_EQ(std::vector<std::uint8_t>(tail.begin(), tail.end()),
              (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_TRUE(in.AtEnd());
    // An end of the stream between two frames is an answer of Begin, not an exception.
    EXPECT_EQ(in.Begin(), FrameRead::Closed) << "no next frame";
}

TEST_F(StreamedFrame, RefusesWhatRunsPastTheFrameOrTheStream)
{
    struct Case
    {
        const char* what;
        std::uint32_t length;   // the frame's length field
        std::uint32_t count;    // the array's count
        std::size_t valueBytes; // bytes of values actually sent
    };
    // Twenty bytes of frame hold the count and two doubles, so a count of 3 needs 8 bytes too
    // many. 0x40000000 doubles take 2^33 bytes, which would wrap to 0 in 32-bit arithmetic. In the
    // last case four count bytes are in the stream, but the frame owns two of them.
    const Case cases[] = {
        {"a count past the frame", 4 + 16, 3, 16},
        {"a count far past the frame", 4 + 16, 0x40000000, 16},
        {"a count with its frame, but the stream ends", 4 + 24, 3, 16},
        {"a frame shorter than its count field", 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Hides the fixture's channel, which stays unused until the oversized frame after the
        // loop.
        Channel channel(true);
        std::vector<std::uint8_t> frame;
        Put(frame, c.length);
        Put(frame, c.count);
        frame.resize(frame.size() + c.valueBytes, 0);
        ASSERT_TRUE(WriteAll(channel.fds[1], frame.data(), frame.size()));
        channel.CloseWriting();
        FrameStream in(channel.fds[0]);
        ASSERT_EQ(in.Begin(), FrameRead::Ok);
        std::vector<double> out;
        EXPECT_THROW(in.Doubles(out), support::ByteReadError);
        // Three is allowed because in the third case the frame does have room for the count, and
        // the failure shows when the values run out.
        EXPECT_LE(out.size(), 3u) << "nothing allocated for a count the frame cannot hold";
    }
    std::vector<std::uint8_t> oversized;
    // The smallest refused length. Nothing follows it, so the answer has to come from the length
    // field alone.
    Put<std::uint32_t>(oversized, kMaxFrame + 1);
    Send(oversized);
    EXPECT_EQ(FrameStream(channel.fds[0]).Begin(), FrameRead::TooLarge);
}

// A peer that claims the largest frame (and an array filling it) and then sends a few bytes and
// stops: every reader fails, and none took room for what was only claimed.
TEST(RemoteFrames, ClaimedSizesAreNotAllocatedBeforeTheBytesArrive)
{
    constexpr std::size_t kBounded = 1 << 20; // the claims are a thousand times larger
    enum class Reader
    {
        WholeFrame,
        Array,
        Rest,
    };
    const struct
    {
        const char* what;
        Reader reader;
    } cases[] = {
        {"a whole frame", Reader::WholeFrame},
        {"an array of the frame", Reader::Array},
        {"the rest of the frame", Reader::Rest},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Channel channel(true);
        std::vector<std::uint8_t> frame;
        Put<std::uint32_t>(frame, kMaxFrame);
        // The four bytes of the count are taken off before dividing by the size of a double. The
        // same bytes serve all three readers: as raw payload, or as a count with its first two
        // values.
        Put<std::uint32_t>(frame, (kMaxFrame - 4) / 8); // as a count: doubles filling the frame
        Put(frame, 1.5);
        Put(frame, 2.5);
        ASSERT_TRUE(WriteAll(channel.fds[1], frame.data(), frame.size()));
        channel.CloseWriting();
        std::vector<double> doubles;
        std::vector<std::uint8_t> bytes;
        // ReadFrame reports the cut-off frame as Closed, while the stream reader has already
        // answered Ok for the length and can only throw later.
        if (c.reader == Reader::WholeFrame)
            EXPECT_EQ(ReadFrame(channel.fds[0], bytes), FrameRead::Closed);
        else
        {
            FrameStream in(channel.fds[0]);
            ASSERT_EQ(in.Begin(), FrameRead::Ok);
            if (c.reader == Reader::Array)
                EXPECT_THROW(in.Doubles(doubles), support::ByteReadError);
            else
                EXPECT_THROW(in.Rest(bytes), support::ByteReadError);
        }
        // Capacity is measured, not size, since a buffer shrunk after the failure would still hold
        // the room it once took.
        EXPECT_LT(doubles.capacity() * sizeof(double), kBounded);
        EXPECT_LT(bytes.capacity(), kBounded);
    }
}

// Frames of several megabytes, written in parts by another thread, arrive whole, read into
// fresh buffers and again into the same ones.
TEST(RemoteFrames, LargeFramesArriveWholeIntoFreshAndReusedBuffers)
{
    std::vector<double> doubles(300001);
    std::vector<int> ints(500003);
    for (std::size_t i = 0; i < doubles.size(); ++i)
        doubles[i] = static_cast<double>(i) * 0.5 - 3;
    // The product is formed as size_t because it outgrows an int: 500002 * 7919 = 3959515838,
    // which the cast turns into a negative value on the usual platforms.
    for (std::size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<int>(i * 7919) - 11;
    FrameWriter writer;
    writer.I32(0).Doubles(doubles).Ints(ints);
    const std::vector<std::uint8_t> frame = writer.Finish();
    // ReadFrame hands back the payload without the length, so the four length bytes are dropped
    // here.
    const std::vector<std::uint8_t> payload(frame.begin() + 4, frame.end());

    Channel channel(true);
    std::thread sender(
        [&]
        {
            // Four frames, because each of the two rounds below takes one through FrameStream and
            // one through ReadFrame. A frame of 4400036 bytes goes out in 45 parts, the last of 36
            // bytes.
            for (int round = 0; round < 4; ++round)
                for (std::size_t at = 0; at < frame.size(); at += 100000)
                    WriteAll(channel.fds[1], frame.data() + at,
                             std::min<std::size_t>(100000, frame.size() - at));
        });
    std::vector<double> gotDoubles;
    std::vector<int> gotInts;
    std::vector<std::uint8_t> gotPayload;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // A new stream on the same descriptor, followed by ReadFrame, works only if the stream
        // takes no byte beyond its own frame.
        FrameStream in(channel.fds[0]);
        ASSERT_EQ(in.Begin(), FrameRead::Ok);
        EXPECT_EQ(in.I32(), 0);
        in.Doubles(gotDoubles);
        in.Ints(gotInts);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_TRUE(gotDoubles == doubles);
        EXPECT_TRUE(gotInts == ints);
        ASSERT_EQ(ReadFrame(channel.fds[0], gotPayload), FrameRead::Ok);
        EXPECT_TRUE(gotPayload == payload);
    }
    sender.join();
}

} // namespace
