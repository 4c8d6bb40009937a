// Unpacking compressed display-list streams.
//
// "__ZLB": ~50 MB decoded, in blocks of 1 MiB, through our block decoder; the peer is zlib's
// own inflate of the same bytes as one stream, in the same process and into a buffer of the
// same kind, sized in advance. That is the fairer peer: it leaves only what our container
// handling adds. With QUORIN_BENCH_PEERS the zlib-flate program also runs on that stream (started
// with posix_spawn, input from a file, output to /dev/null), which adds its process start and I/O.
//
// Implode: ~20 MB decoded, made by a small greedy encoder below (binary literals, 4096-byte
// dictionary); the peer is libstorm's explode with memory callbacks that append to a buffer
// with the same room ours starts with (neither knows the decoded size in advance).
// Threads: ours and every peer decode on one thread; each row's label says so.
#include "BenchThreads.h"
#include "ZlibBlocks.h"
#include "readers/solidworks/storage/CPRawCodec.h"
#include "readers/solidworks/storage/suImplodeDecoder.h"
#include "readers/solidworks/storage/suZlibBlockDecoder.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef QUORIN_HAVE_LIBSTORM
// Declared by hand, so the signature has to match the linked library exactly: with C linkage the
// linker would not notice a difference.
extern "C" unsigned int explode(unsigned int (*readBuffer)(char*, unsigned int*, void*),
                                void (*writeBuffer)(char*, unsigned int*, void*), char* work,
                                void* param);
#endif

extern char** environ;

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Something like a display-list stream: records of coordinates on a coarse grid with noise,
// small integers, and names that repeat.
Bytes makeDisplayLists(std::size_t size)
{
    Bytes out;
    out.reserve(size + 256);
    // An xorshift generator with a fixed seed, so each call repeats the same sequence and a
    // shorter stream is a prefix of a longer one. The seed must not be 0, because the three steps
    // would then return 0 for good.
    std::uint32_t state = 2463534242u;
    auto next = [&]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    static const char* names[] = {"moFace_c", "moBody_c", "uiLineFont_c", "moVisualProperties_c",
                                  "gcXhatch_c"};
    while (out.size() < size)
    {
        const char* name = names[next() % 5];
        out.insert(out.end(), name, name + std::strlen(name));
        const unsigned count = 8 + next() % 64;
        for (unsigned i = 0; i < count; ++i)
        {
            // A multiple of 0.125 from 0 to 511.875 plus 0, 0.0001 or 0.0002: the grid makes byte
            // patterns recur, and the noise keeps the low bytes from being all alike.
            const float value =
                static_cast<float>(next() % 4096) * 0.125f + static_cast<float>(next() % 3) * 1e-4f;
            std::uint8_t raw[4];
            std::memcpy(raw, &value, 4);
            out.insert(out.end(), raw, raw + 4);
            // At most 70 + 3 = 73, stored as four little-endian bytes, which gives the compressors
            // short runs of zeros.
            const std::uint32_t index = i + next() % 4;
            out.insert(out.end(), {static_cast<std::uint8_t>(index),
                                   static_cast<std::uint8_t>(index >> 8), 0, 0});
        }
    }
    // The last record usually runs past the size asked for and is cut here, so the stream may end
    // in the middle of a record.
    out.resize(size);
    return out;
}

using benchzlib::makeZlibBlocks;
using benchzlib::zlibCompress;

// A greedy PKWARE DCL implode encoder, enough to make benchmark input.
class ImplodeEncoder
{
public:
    // Walks the input once, writing either a literal or a copy from the last 4096 bytes at each
    // position. This resets m_out but not the bit buffer, so each stream needs a new encoder, as
    // in Inputs. Empty input gives just the header and the end code.
    Bytes encode(const Bytes& in)
    {
        m_out = {0, 6}; // binary literals, 4096-byte dictionary
        // The latest position at which each hash of three bytes was seen, or -1. Positions inside
        // a copy are not entered, which can miss a later match but cannot make the output wrong.
        std::vector<std::int64_t> last(1 << 16, -1);
        std::size_t i = 0;
        while (i < in.size())
        {
            std::size_t bestLength = 0;
            std::size_t bestDistance = 0;
            if (i + 3 <= in.size())
            {
                const unsigned h = (in[i] << 8 ^ in[i + 1] << 4 ^ in[i + 2]) & 0xFFFF;
                const std::int64_t candidate = last[h];
                last[h] = static_cast<std::int64_t>(i);
                // The sign test has to come first: the subtraction is unsigned, so a candidate of
                // -1 would look like a distance of i + 1. 4096 is the farthest that copy can
                // express, as 63 in the distance code and 63 in the low bits.
                if (candidate >= 0 && i - candidate <= 4096)
                {
                    std::size_t n = 0;
                    // 518 is the longest real copy, since 519 is the end mark. The match may run
                    // past i into the bytes being matched, which is how a short repeat becomes one
                    // long copy.
                    const std::size_t limit = std::min<std::size_t>(518, in.size() - i);
                    while (n < limit && in[candidate + n] == in[i + n])
                        ++n;
                    // Different triples can share a hash slot, so only the byte comparison shows
                    // that there is a match.
                    if (n >= 3)
                    {
                        bestLength = n;
                        bestDistance = i - candidate;
                    }
                }
            }
            if (bestLength == 0)
            {
                bits(0, 1);
                bits(in[i], 8);
                ++i;
                continue;
            }
            copy(bestLength, bestDistance);
            i += bestLength;
        }
        bits(1, 1);
        code(m_lengthCodes, 15);
        bits(255, 8); // length 519: the end
        // Fewer than 8 bits can be left; they go out as one last byte with zeros above them.
        if (m_count > 0)
            m_out.push_back(static_cast<std::uint8_t>(m_buffer));
        return m_out;
    }

private:
    struct Code
    {
        unsigned bits;
        unsigned length;
    };

    // Codes as they go into the stream: first bit lowest, every bit inverted.
    template <std::size_t N> static std::vector<Code> canonical(const std::uint8_t (&compact)[N])
    {
        // Each byte stands for a run of symbols: the high four bits plus one are how many, the low
        // four bits their code length. For example, 0x34 would be four symbols of 4 bits. The two
        // tables must expand to 16 and 64 symbols, the ranges that copy indexes.
        std::vector<unsigned> lengths;
        for (std::uint8_t run : compact)
            lengths.insert(lengths.end(), (run >> 4) + 1u, run & 15u);
        std::array<unsigned, 16> count{}, next{};
        for (unsigned len : lengths)
            ++count[len];
        // The first code of each length follows from the shorter ones. With lengths 2, 3, 3 the
        // 2-bit code is 00, and the 3-bit codes start at (0 + 1) << 1 = 2, giving 010 and 011.
        for (unsigned len = 1, c = 0; len < 16; ++len)
            next[len] = c = (c + count[len - 1]) << 1;
        std::vector<Code> codes;
        for (unsigned len : lengths)
        {
            const unsigned value = next[len]++;
            // Reverses and inverts the code, because bits() sends the lowest bit first. 011
            // becomes the pattern 001, sent as 1, 0, 0.
            unsigned pattern = 0;
            for (unsigned i = 0; i < len; ++i)
                pattern |= (((value >> (len - 1 - i)) & 1u) ^ 1u) << i;
            codes.push_back({pattern, len});
        }
        return codes;
    }

    // Appends the low n bits of value, lowest first. Value must have nothing set above bit n, or
    // it would spoil the bits that follow; n may be 0 if value is 0. Fewer than 8 bits stay
    // pending on return.
    void bits(unsigned value, unsigned n)
    {
        m_buffer |= static_cast<std::uint64_t>(value) << m_count;
        m_count += n;
        while (m_count >= 8)
        {
            m_out.push_back(static_cast<std::uint8_t>(m_buffer));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }

    void code(const std::vector<Code>& codes, unsigned symbol)
    {
        bits(codes[symbol].bits, codes[symbol].length);
    }

    // Takes a length of 3 to 518 and a distance of 1 to 4096. Length 20 with distance 100 becomes
    // symbol 10 (16 to 23) with 4 in three extra bits, then d = 99 as distance code 1 and low bits
    // 35.
    void copy(std::size_t length, std::size_t distance)
    {
        static constexpr unsigned base[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                              10, 12, 16, 24, 40, 72, 136, 264};
        static constexpr unsigned extra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        unsigned symbol = 0;
        // Both ends are tested because the bases are not in order: symbol 0 is length 3 and symbol
        // 1 is length 2. The search has no bound of its own and relies on the length being in
        // range.
        while (!(length >= base[symbol] && length < base[symbol] + (1u << extra[symbol])))
            ++symbol;
        bits(1, 1);
        code(m_lengthCodes, symbol);
        bits(static_cast<unsigned>(length - base[symbol]), extra[symbol]);
        const std::size_t d = distance - 1;
        code(m_distanceCodes, static_cast<unsigned>(d >> 6));
        // Six low bits go with the 4096-byte dictionary in the header. The format uses only two
        // for a copy of length 2, which encode does not produce.
        bits(static_cast<unsigned>(d & 63), 6);
    }

    static constexpr std::uint8_t kLengthLengths[] = {2, 35, 36, 53, 38, 23};
    static constexpr std::uint8_t kDistanceLengths[] = {2, 20, 53, 230, 247, 151, 248};
    std::vector<Code> m_lengthCodes = canonical(kLengthLengths);
    std::vector<Code> m_distanceCodes = canonical(kDistanceLengths);
    Bytes m_out;
    std::uint64_t m_buffer = 0;
    unsigned m_count = 0;
};

// Members are initialised in the order declared, and the packed forms read the data above them, so
// the order must stay.
struct Inputs
{
    Bytes zlibData = makeDisplayLists(50u << 20);
    Bytes zlibBlocks = makeZlibBlocks(zlibData, 1u << 20);
    Bytes zlibStream = zlibCompress(zlibData.data(), zlibData.size());
    Bytes implodeData = makeDisplayLists(20u << 20);
    Bytes imploded = ImplodeEncoder().encode(implodeData);
};

// Built once, on the first call. Each benchmark calls this before its loop, so the encoding is not
// timed.
const Inputs& inputs()
{
    static const Inputs made;
    return made;
}

void BM_ZlbBlocks_Ours(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    const Inputs& in = inputs();
    // A new output and codec for each run, so the time includes allocating and freeing the buffer.
    auto decode = [&]
    {
        solidworks::DecodedBytes out;
        CPRawCodecZLib codec;
        solidworks::decodeZlibBlocks(in.zlibBlocks, out, codec);
        return out;
    };
    // Checked once before the loop, so the comparison is not timed; after an error the loop runs
    // no iterations.
    if (!std::ranges::equal(decode(), in.zlibData))
        state.SkipWithError("block decoding gave other bytes");
    for (auto _ : state)
        benchmark::DoNotOptimize(decode().data());
    // Counted in decoded bytes, as in the peers' rows, so that rates compare whatever the packed
    // sizes are.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.zlibData.size()));
}

void BM_ZlbBlocks_PeerZlibInflate(benchmark::State& state)
{
    bench_threads::Label(state, "zlib, 1 thread");
    const Inputs& in = inputs();
    for (auto _ : state)
    {
        // The same room as our decoder takes, so that only the decoding differs.
        solidworks::DecodedBytes out;
        out.resize(in.zlibData.size());
        // Holds the room on entry and the bytes produced on return, so it is set again for each
        // run.
        uLongf length = out.size();
        if (uncompress(out.data(), &length, in.zlibStream.data(), in.zlibStream.size()) != Z_OK ||
            length != in.zlibData.size())
            state.SkipWithError("zlib inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.zlibData.size()));
}

BENCHMARK(BM_ZlbBlocks_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlbBlocks_PeerZlibInflate)->Unit(benchmark::kMillisecond);

#ifdef QUORIN_ZLIB_FLATE
void BM_ZlbBlocks_PeerZlibFlateProgram(benchmark::State& state)
{
    bench_threads::Label(state, "zlib-flate, 1 thread");
    const Inputs& in = inputs();
    const support::TempFolder folder("swstorage-bench-");
    const int fd = folder.createFile("stream.zlib");
    if (::write(fd, in.zlibStream.data(), in.zlibStream.size()) !=
        static_cast<ssize_t>(in.zlibStream.size()))
        state.SkipWithError("cannot write the input file");
    ::close(fd);
    const std::string input = folder.pathOf("stream.zlib");
    // Arrays rather than literals because argv takes pointers to non-const char. posix_spawn does
    // not search PATH, so the macro has to give a path to the program.
    char program[] = QUORIN_ZLIB_FLATE;
    char option[] = "-uncompress";
    char* argv[] = {program, option, nullptr};
    for (auto _ : state)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int status = 0;
        // The order matters: wait only for a child that started, and read the exit code only if it
        // exited normally. The wait also makes the timing cover the child's whole run.
        if (posix_spawn(&child, program, &actions, nullptr, argv, environ) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("zlib-flate failed");
        posix_spawn_file_actions_destroy(&actions);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.zlibData.size()));
}
// Real time, because the work is done in the child and this process's CPU time would leave it out.
BENCHMARK(BM_ZlbBlocks_PeerZlibFlateProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_Implode_Ours(benchmark::State& state)
{
    bench_threads::Label(state, "ours, 1 thread");
    const Inputs& in = inputs();
    auto decode = [&](solidworks::ImplodeStatus& status)
    {
        solidworks::DecodedBytes out;
        status = solidworks::decodeImploded(in.imploded, out);
        return out;
    };
    solidworks::ImplodeStatus status;
    // The left side runs first and sets status, which has no value before that.
    if (!std::ranges::equal(decode(status), in.implodeData) ||
        status != solidworks::ImplodeStatus::Complete)
        state.SkipWithError("implode decoding gave other bytes");
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(status).data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.implodeData.size()));
}

BENCHMARK(BM_Implode_Ours)->Unit(benchmark::kMillisecond);

#ifdef QUORIN_HAVE_LIBSTORM
// The state behind explode's callbacks. It owns neither buffer, and read moves forward through the
// input, so each run needs a fresh one.
struct StormIo
{
    const Bytes* in;
    std::size_t read = 0;
    solidworks::DecodedBytes* out;
};

// Hands over at most *size bytes and returns how many; 0 tells explode that the input is used up.
unsigned int stormRead(char* buffer, unsigned int* size, void* param)
{
    auto* io = static_cast<StormIo*>(param);
    const std::size_t n = std::min<std::size_t>(*size, io->in->size() - io->read);
    std::memcpy(buffer, io->in->data() + io->read, n);
    io->read += n;
    return static_cast<unsigned int>(n);
}

void stormWrite(char* buffer, unsigned int* size, void* param)
{
    // Appended like our decoder's output: neither side knows the decoded size in advance.
    auto* io = static_cast<StormIo*>(param);
    io->out->insert(io->out->end(), buffer, buffer + *size);
}

void BM_Implode_PeerLibstormExplode(benchmark::State& state)
{
    bench_threads::Label(state, "libstorm, 1 thread");
    const Inputs& in = inputs();
    // Scratch memory for explode, kept across runs so that allocating it is not timed.
    std::vector<char> work(1 << 16);
    auto decode = [&]
    {
        solidworks::DecodedBytes out;
        out.reserve(in.imploded.size() * 4 + (256 << 10)); // as ours does
        StormIo io{&in.imploded, 0, &out};
        explode(stormRead, stormWrite, work.data(), &io);
        return out;
    };
    // Comparing the whole output also covers a failed explode, whose return value is not read.
    if (!std::ranges::equal(decode(), in.implodeData))
        state.SkipWithError("libstorm's explode gave other bytes");
    for (auto _ : state)
        benchmark::DoNotOptimize(decode().data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.implodeData.size()));
}
BENCHMARK(BM_Implode_PeerLibstormExplode)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
