/*
 * Turns a binary FBX buffer into a tree of records. ParseBinary checks the header, picks the byte
 * order and header width from it, then lets one BinaryParser walk the bytes: ReadList gathers
 * top-level records, ReadRecord recurses into children, and ReadValue and ReadArray fill in the
 * properties. All of them advance the same reader, so each must stop exactly where its part ends.
 * Lengths in the file are checked against each other and against the bytes left before they size
 * memory, and a mismatch throws FormatError. The same parser may then read a second list behind
 * the footer.
 */
#include "platform/fbxsdk/FbxBinaryParser.h"

#include "platform/fbxsdk/FbxByteReader.h"
#include "support/ExpansionBudget.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fbxsdk
{

namespace
{

constexpr char kMagic[] = "Kaydara FBX Binary  ";
constexpr std::size_t kMagicSize = 20; // the text and its two spaces
constexpr int kWideHeaderVersion = 7500;
// Top-level records are depth 0 and depth 64 is still accepted, so 65 levels fit. The bound keeps
// ReadRecord's recursion from exhausting the stack.
constexpr int kMaxDepth = 64;
// Deflate cannot expand a stream by more than about 1032:1; a count beyond that is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint8_t kClosingMagic[16] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                            0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};

struct DecompressorDeleter
{
    // Memory from libdeflate_alloc_decompressor must go back through libdeflate's own free
    // function, not delete.
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Holds the state shared by all records of one file: read position, header width, inflate buffer
// and the running total of decoded array bytes. The caller must seek past the file header before
// the first ReadList.
class BinaryParser
{
public:
    // A record header is three words and one name-length byte: 3 * 4 + 1 = 13 bytes before version
    // 7500, 3 * 8 + 1 = 25 from it on. m_wide and m_headerSize must follow the same version test.
    BinaryParser(const std::uint8_t* data, std::size_t size, bool bigEndian, int version)
        : m_reader(data, size, bigEndian), m_wide(version >= kWideHeaderVersion),
          m_headerSize(version >= kWideHeaderVersion ? 25 : 13)
    {
    }

    ByteReader& Reader() { return m_reader; }

    // Reads records until a null record; appends them to parent.
    void ReadList(Record& parent)
    {
        // Only a null record ends the list normally; data that stops without one makes the reader
        // throw. Records read before a throw stay in parent.
        while (true)
        {
            Record record;
            if (!ReadRecord(record, 0))
                return;
            parent.children.push_back(std::move(record));
        }
    }

private:
    std::uint64_t Word() { return m_wide ? m_reader.U64() : m_reader.U32(); }

    // Peeks through a copy of the reader, so m_reader does not move. The size test comes first
    // because Seek and Take would throw near the end, where the answer is simply false.
    bool IsNullRecordAt(std::size_t position) const
    {
        if (position + m_headerSize > m_reader.Size())
            return false;
        ByteReader probe = m_reader;
        probe.Seek(position);
        const std::uint8_t* bytes = probe.Take(m_headerSize);
        return std::all_of(bytes, bytes + m_headerSize, [](std::uint8_t b) { return b == 0; });
    }

    // False for a null record (the end of the enclosing list).
    bool ReadRecord(Record& record, int depth)
    {
        if (depth > kMaxDepth)
            throw FormatError(m_reader.Position(), "records nested too deeply");
        const std::size_t start = m_reader.Position();
        const std::uint64_t endOffset = Word();
        const std::uint64_t propertyCount = Word();
        const std::uint64_t propertyBytes = Word();
        const std::uint8_t nameLength = m_reader.U8();
        // The property fields of a nameless record with end offset 0 are not looked at. The header
        // has been consumed by now, so the reader stands just behind the terminator.
        if (endOffset == 0 && nameLength == 0)
            return false;
        record.offset = start;
        const std::uint8_t* name = m_reader.Take(nameLength);
        record.name.assign(reinterpret_cast<const char*>(name), nameLength);

        if (propertyBytes > m_reader.Left())
            throw FormatError(start, "property list of \"" + record.name + "\" runs past the end");
        // Every property takes at least two bytes (its type code and a one-byte value), so a
        // count beyond half the bytes is a lie and must not size the value list.
        if (propertyCount > propertyBytes / 2)
            throw FormatError(start, "property count of \"" + record.name + "\" exceeds its bytes");
        const std::size_t propertiesStart = m_reader.Position();
        // With propertyBytes 10, for example, at most 5 values are created here.
        record.values.resize(static_cast<std::size_t>(propertyCount));
        for (Value& value : record.values)
            ReadValue(value);
        // ReadValue is held back only by the end of the file, not by propertyBytes, so a property
        // that overran the list shows up here.
        if (m_reader.Position() - propertiesStart != propertyBytes)
            throw FormatError(propertiesStart,
                              "properties of \"" + record.name + "\" disagree with their length");

        // An end offset of 0 on a named record: it ends right after its properties.
        if (endOffset == 0)
            return true;
        // End offsets count from the start of the file, not from the record. The lower bound also
        // keeps the unsigned subtraction in the loop below from wrapping.
        if (endOffset < m_reader.Position() || endOffset > m_reader.Size())
            throw FormatError(start, "end offset of \"" + record.name + "\" out of range");
        while (m_reader.Position() < endOffset)
        {
            // The terminator is recognised here without a recursive call, so a record at depth 64
            // may still close its child list; ReadRecord at depth 65 would throw before reading
            // it.
            if (endOffset - m_reader.Position() == m_headerSize &&
                IsNullRecordAt(m_reader.Position()))
            {
                m_reader.Seek(static_cast<std::size_t>(endOffset));
                break;
            }
            Record child;
            if (!ReadRecord(child, depth + 1))
                break;
            record.children.push_back(std::move(child));
        }
        // Catches a child that ran beyond its parent, since a child's end is checked only against
        // the file size, and a null record that came before the parent's end.
        if (m_reader.Position() != endOffset)
            throw FormatError(m_reader.Position(),
                              "children of \"" + record.name + "\" disagree with its end offset");
        // Growth by push_back can leave spare capacity, which would add up over a large tree.
        record.children.shrink_to_fit();
        return true;
    }

    // The stored type code tells which member holds the result: integer, real, text or the array
    // elements.
    void ReadValue(Value& value)
    {
        const std::size_t at = m_reader.Position();
        value.type = static_cast<char>(m_reader.U8());
        switch (value.type)
        {
        case 'Y':
            // The signed cast before widening keeps negatives: 0xFFFF becomes -1, not 65535. 'I'
            // below works the same way, while the one-byte codes stay 0 to 255.
            value.integer = static_cast<std::int16_t>(m_reader.U16());
            return;
        case 'C':
        case 'Z':
        case 'B':
            value.integer = m_reader.U8();
            return;
        case 'I':
            value.integer = static_cast<std::int32_t>(m_reader.U32());
            return;
        case 'L':
            value.integer = static_cast<std::int64_t>(m_reader.U64());
            return;
        case 'F':
            value.real = m_reader.F32();
            return;
        case 'D':
            value.real = m_reader.F64();
            return;
        case 'S':
        case 'R':
        {
            const std::uint32_t length = m_reader.U32();
            // Take checks the length against the bytes left before the string allocates. The text
            // is copied by length, so embedded zero bytes survive.
            const std::uint8_t* bytes = m_reader.Take(length);
            value.text.assign(reinterpret_cast<const char*>(bytes), length);
            return;
        }
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
        case 'c':
            ReadArray(value, at);
            return;
        default:
            throw FormatError(at, "unknown property type code " +
                                      std::to_string(static_cast<unsigned char>(value.type)));
        }
    }

    // at: where the property (its type code) starts, for messages.
    void ReadArray(Value& value, std::size_t at)
    {
        const std::uint32_t count = m_reader.U32();
        const std::uint32_t encoding = m_reader.U32();
        const std::uint32_t storedBytes = m_reader.U32();
        const int elementSize = value.type == 'd' || value.type == 'l'   ? 8
                                : value.type == 'f' || value.type == 'i' ? 4
                                                                         : 1;
        // Multiplied in 64 bits, as a 32-bit count times 8 can exceed 32 bits.
        const std::uint64_t byteCount =
            static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(elementSize);
        const std::uint8_t* stored = m_reader.Take(storedBytes);
        const std::uint8_t* elements = stored;
        // Counted before anything is allocated, the inflate buffer included (never larger
        // than the elements it holds).
        m_decodedBytes += static_cast<std::uint64_t>(count) * kArrayElementBytes;
        if (m_decodedBytes > support::kExpansionBudget)
            throw FormatError(at, "its arrays decode to more than " +
                                      std::to_string(support::kExpansionBudget >> 20) +
                                      " MiB, beyond what a file may expand to");
        Value::Array& out = value.Elements();
        if (encoding == 0)
        {
            if (storedBytes != byteCount)
                throw FormatError(at, "raw array length disagrees with its element count");
        }
        else if (encoding == 1)
        {
            // For 10 stored bytes the limit is 10 * 1032 + 64 = 10384, so 1298 doubles pass and
            // 1299 are refused before the buffer is resized.
            if (byteCount > static_cast<std::uint64_t>(storedBytes) * kMaxInflateRatio + 64)
                throw FormatError(at, "compressed array claims more elements than it can hold");
            // Byte elements are inflated where they are kept, without a second copy.
            std::vector<std::uint8_t>& target = elementSize == 1 ? out.bytes : m_inflated;
            target.resize(static_cast<std::size_t>(byteCount));
            if (!m_decompressor)
                m_decompressor.reset(libdeflate_alloc_decompressor());
            if (!m_decompressor)
                throw std::bad_alloc();
            // With a null size pointer libdeflate succeeds only if the output fills the target
            // exactly, so a stream that is too short fails as well as one that is too long.
            if (libdeflate_zlib_decompress(m_decompressor.get(), stored, storedBytes, target.data(),
                                           target.size(), nullptr) != LIBDEFLATE_SUCCESS)
                throw FormatError(at, "compressed array does not inflate to its element count");
            if (elementSize == 1)
                return;
            // Set after the resize, which may move the buffer. The next compressed array
            // overwrites it, so the elements are copied out below.
            elements = m_inflated.data();
        }
        else
        {
            throw FormatError(at, "unknown array encoding " + std::to_string(encoding));
        }

        const bool big = m_reader.BigEndian();
        switch (value.type)
        {
        case 'f':
            out.reals.resize(count);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                // Loading the bits as an integer applies the file's byte order; memcpy then
                // reinterprets them without breaking aliasing rules.
                const std::uint32_t bits =
                    static_cast<std::uint32_t>(ByteReader::LoadAt(elements + 4 * i, 4, big));
                float real;
                std::memcpy(&real, &bits, 4);
                out.reals[i] = real;
            }
            break;
        case 'd':
            out.reals.resize(count);
            // Little-endian doubles already have the memory layout of a little-endian host, so one
            // block copy serves; big-endian ones are swapped one by one.
            if (!big && count > 0) // an empty array has no storage to copy into
                std::memcpy(out.reals.data(), elements, byteCount);
            else
                for (std::uint32_t i = 0; i < count; ++i)
                {
                    const std::uint64_t bits = ByteReader::LoadAt(elements + 8 * i, 8, big);
                    std::memcpy(&out.reals[i], &bits, 8);
                }
            break;
        case 'l':
            out.ints.resize(count);
            for (std::uint32_t i = 0; i < count; ++i)
                out.ints[i] =
                    static_cast<std::int64_t>(ByteReader::LoadAt(elements + 8 * i, 8, big));
            break;
        case 'i':
            out.ints.resize(count);
            for (std::uint32_t i = 0; i < count; ++i)
                out.ints[i] =
                    static_cast<std::int32_t>(ByteReader::LoadAt(elements + 4 * i, 4, big));
            break;
        default: // 'b', 'c'
            out.bytes.assign(elements, elements + count);
            break;
        }
    }

    ByteReader m_reader;
    bool m_wide;
    std::size_t m_headerSize;
    // Reused from array to array, so its capacity grows to the largest one and is not allocated
    // anew each time.
    std::vector<std::uint8_t> m_inflated;
    // Created at the first compressed array and kept for the later ones.
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> m_decompressor;
    // What the file's arrays decode to so far, as kArrayElementBytes counts them.
    std::uint64_t m_decodedBytes = 0;
};

} // namespace

bool IsBinaryFbx(const std::uint8_t* data, std::size_t size)
{
    // The size test must come first, as the rest reads up to byte 22. That byte gives the byte
    // order: 0 for little-endian, 1 for big-endian.
    return size >= kBinaryHeaderSize && std::memcmp(data, kMagic, kMagicSize) == 0 &&
           data[20] == 0x00 && data[21] == 0x1A && data[22] <= 1;
}

int GetBinaryVersion(const std::uint8_t* data, std::size_t size)
{
    if (!IsBinaryFbx(data, size))
        return 0;
    const std::uint64_t version = ByteReader::LoadAt(data + 23, 4, data[22] == 1);
    // The bound keeps the cast within int. A result of 0 therefore means either no binary header
    // or a version number above 1000000.
    return version > 1000000 ? 0 : static_cast<int>(version);
}

void ParseBinary(const std::uint8_t* data, std::size_t size, File& file, Record* trailer)
{
    if (!IsBinaryFbx(data, size))
        throw FormatError(0, "not a binary FBX file");
    file.binary = true;
    file.version = GetBinaryVersion(data, size);
    // Drops records left from an earlier parse into the same File, since ReadList only appends.
    file.root = Record();
    BinaryParser parser(data, size, data[22] == 1, file.version);
    parser.Reader().Seek(kBinaryHeaderSize);
    parser.ReadList(file.root);

    if (!trailer)
        return;
    // Files of 6.1 written by the SDK carry a second record list after the closing magic of
    // the footer. Only informational records live there, so a damaged one is ignored.
    const std::uint8_t* end = data + size;
    // The search starts behind the null record that closed the main list, so matching bytes inside
    // the records cannot be mistaken for the footer.
    const std::uint8_t* footer = std::search(parser.Reader().Here(), end, std::begin(kClosingMagic),
                                             std::end(kClosingMagic));
    if (footer == end)
        return;
    const std::size_t next = static_cast<std::size_t>(footer - data) + sizeof(kClosingMagic);
    if (next >= size)
        return;
    try
    {
        // Filled locally and moved out only when the whole list was read, so a failure leaves the
        // caller's trailer as it was. Arrays here count towards the same expansion budget as those
        // of the main list.
        Record extra;
        parser.Reader().Seek(next);
        parser.ReadList(extra);
        *trailer = std::move(extra);
    }
    catch (const FormatError&)
    {
    }
}

} // namespace fbxsdk
