#include "readers/solidworks/storage/suImplodeDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace solidworks
{

namespace
{

constexpr unsigned kMaxCodeBits = 13;
constexpr unsigned kEndLength = 519;
constexpr std::uint16_t kNoCode = 0xFFFF;

// The format's fixed Huffman codes, given as code lengths in a run-length form: each byte
// holds a length in its low nibble and (repeat count - 1) in its high nibble.
constexpr std::uint8_t kLiteralLengths[] = {
    11, 124, 8,   7,   28,  7,   188, 13, 76, 4,  10, 8,  12, 10, 12, 10, 8,  23, 8,  9,
    7,  6,   7,   8,   7,   6,   55,  8,  23, 24, 12, 11, 7,  9,  11, 12, 6,  7,  22, 5,
    7,  24,  6,   11,  9,   6,   7,   22, 7,  11, 38, 7,  9,  8,  25, 11, 8,  11, 9,  12,
    8,  12,  5,   38,  5,   38,  5,   11, 7,  5,  6,  21, 6,  10, 53, 8,  7,  24, 10, 27,
    44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr std::uint8_t kLengthLengths[] = {2, 35, 36, 53, 38, 23};
constexpr std::uint8_t kDistanceLengths[] = {2, 20, 53, 230, 247, 151, 248};

// Copy lengths: base value and number of extra bits of each length symbol.
constexpr std::uint16_t kLengthBase[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                           10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// A lookup table indexed by the next `bits` bits of input (first bit in the lowest place);
// each entry holds the symbol in its low byte and the code length above it.
struct CodeTable
{
    unsigned bits = 0;
    std::vector<std::uint16_t> entries;
};

template <std::size_t N> CodeTable buildTable(const std::uint8_t (&compact)[N])
{
    std::vector<std::uint8_t> lengths;
    for (std::uint8_t run : compact)
        lengths.insert(lengths.end(), (run >> 4) + 1u, static_cast<std::uint8_t>(run & 15));

    CodeTable table;
    table.bits = *std::max_element(lengths.begin(), lengths.end());
    table.entries.assign(std::size_t{1} << table.bits, kNoCode);

    // Canonical codes: shorter codes first, symbols in order within a length. The stream
    // carries each code starting from its top bit, with every bit inverted.
    std::array<unsigned, kMaxCodeBits + 2> count{};
    for (std::uint8_t len : lengths)
        ++count[len];
    std::array<unsigned, kMaxCodeBits + 2> next{};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
    {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
    {
        const unsigned len = lengths[symbol];
        if (len == 0)
            continue;
        const unsigned value = next[len]++;
        unsigned pattern = 0;
        for (unsigned i = 0; i < len; ++i)
            pattern |= (((value >> (len - 1 - i)) & 1u) ^ 1u) << i;
        for (unsigned fill = pattern; fill < table.entries.size(); fill += 1u << len)
            table.entries[fill] = static_cast<std::uint16_t>(symbol | len << 8);
    }
    return table;
}

struct Tables
{
    CodeTable literal = buildTable(kLiteralLengths);
    CodeTable length = buildTable(kLengthLengths);
    CodeTable distance = buildTable(kDistanceLengths);
};

const Tables& tables()
{
    static const Tables built;
    return built;
}

// Least-significant-bit-first reader that tells when the input has run out.
class BitReader
{
public:
    explicit BitReader(std::span<const std::uint8_t> in)
        : m_next(in.data()), m_end(in.data() + in.size())
    {
    }

    // Tops the buffer up to at least 56 bits while input lasts.
    void refill()
    {
        if (m_end - m_next >= 8)
        {
            std::uint64_t word;
            std::memcpy(&word, m_next, 8);
            word = littleEndian(word);
            m_buffer |= word << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count <= 56 && m_next < m_end)
        {
            m_buffer |= static_cast<std::uint64_t>(*m_next++) << m_count;
            m_count += 8;
        }
    }

    bool has(unsigned n) const { return m_count >= n; }
    unsigned peek(unsigned n) const
    {
        return static_cast<unsigned>(m_buffer & ((std::uint64_t{1} << n) - 1));
    }
    void drop(unsigned n)
    {
        m_buffer >>= n;
        m_count -= n;
    }
    unsigned take(unsigned n)
    {
        const unsigned v = peek(n);
        drop(n);
        return v;
    }

private:
    static std::uint64_t littleEndian(std::uint64_t v)
    {
        if constexpr (std::endian::native == std::endian::big)
            return __builtin_bswap64(v);
        return v;
    }

    const std::uint8_t* m_next;
    const std::uint8_t* m_end;
    std::uint64_t m_buffer = 0;
    unsigned m_count = 0;
};

enum class Step
{
    Ok,
    InputEnded,
    BadCode,
};

Step decodeSymbol(BitReader& bits, const CodeTable& table, unsigned& symbol)
{
    const std::uint16_t entry = table.entries[bits.peek(table.bits)];
    const unsigned len = entry >> 8;
    if (entry == kNoCode)
        return bits.has(table.bits) ? Step::BadCode : Step::InputEnded;
    if (!bits.has(len))
        return Step::InputEnded;
    bits.drop(len);
    symbol = entry & 0xFF;
    return Step::Ok;
}

ImplodeStatus statusOf(Step step)
{
    return step == Step::InputEnded ? ImplodeStatus::InputEnded : ImplodeStatus::BadCode;
}

} // namespace

ImplodeStatus decodeImploded(std::span<const std::uint8_t> in, DecodedBytes& out)
{
    if (in.size() < 2)
        return ImplodeStatus::InputEnded;
    const unsigned codedLiterals = in[0];
    const unsigned dictionaryBits = in[1];
    if (codedLiterals > 1 || dictionaryBits < 4 || dictionaryBits > 6)
        return ImplodeStatus::BadHeader;

    const Tables& t = tables();
    BitReader bits(in.subspan(2));
    const std::size_t start = out.size();
    std::size_t size = start;
    // The room is a guess at a usual ratio, so that growing (and moving the bytes already
    // decoded) is rare; unused room is never touched. The output is extended in modest steps
    // with slack, so that copies can run eight bytes at a time.
    constexpr std::size_t kSlack = kEndLength + 8;
    constexpr std::size_t kStep = 256 * 1024;
    out.reserve(start + in.size() * 4 + kStep);
    out.resize(start + kStep);
    ImplodeStatus status = ImplodeStatus::InputEnded;

    for (;;)
    {
        if (out.size() - size < kSlack)
            out.resize(out.size() + kStep);
        bits.refill();
        if (!bits.has(1))
            break;
        if (bits.take(1) == 0)
        {
            unsigned literal = 0;
            if (codedLiterals)
            {
                const Step step = decodeSymbol(bits, t.literal, literal);
                if (step != Step::Ok)
                {
                    status = statusOf(step);
                    break;
                }
            }
            else if (bits.has(8))
                literal = bits.take(8);
            else
                break;
            out[size++] = static_cast<std::uint8_t>(literal);
            continue;
        }

        unsigned symbol = 0;
        Step step = decodeSymbol(bits, t.length, symbol);
        if (step != Step::Ok)
        {
            status = statusOf(step);
            break;
        }
        if (!bits.has(kLengthExtra[symbol]))
            break;
        const unsigned length = kLengthBase[symbol] + bits.take(kLengthExtra[symbol]);
        if (length == kEndLength)
        {
            status = ImplodeStatus::Complete;
            break;
        }
        // Two-byte copies reach at most 256 bytes back and carry two low distance bits.
        const unsigned lowBits = length == 2 ? 2 : dictionaryBits;
        step = decodeSymbol(bits, t.distance, symbol);
        if (step != Step::Ok)
        {
            status = statusOf(step);
            break;
        }
        if (!bits.has(lowBits))
            break;
        const std::size_t distance = ((std::size_t{symbol} << lowBits) | bits.take(lowBits)) + 1;
        if (distance > size - start)
        {
            status = ImplodeStatus::DistanceTooFar;
            break;
        }
        std::uint8_t* to = out.data() + size;
        const std::uint8_t* from = to - distance;
        if (distance >= 8)
        {
            for (unsigned done = 0; done < length; done += 8)
                std::memcpy(to + done, from + done, 8);
        }
        else
        {
            for (unsigned i = 0; i < length; ++i)
                to[i] = from[i];
        }
        size += length;
    }
    out.resize(size);
    return status;
}

} // namespace solidworks
