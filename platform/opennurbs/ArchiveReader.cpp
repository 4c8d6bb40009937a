/*
 * Reads the length-framed chunks of a 3dm archive and turns class records into objects. ReadChunk
 * cuts a chunk out of its parent and gives it a cursor of its own, whose typed reads check bounds
 * and feed a running CRC. FinishChunk compares that CRC with the stored one, so it has to come
 * after the chunk's reader; bytes left unread are first searched for nested chunks, which the CRC
 * leaves out. Malformed framing throws ArchiveError, which ReadClassRecord turns into a failed
 * status once it is inside a record. ArchiveContext carries the problem counts and the nesting
 * depth through all of this.
 */
#include "platform/opennurbs/ArchiveReader.h"

#include "platform/opennurbs/ClassReaders.h"
#include "support/ByteReader.h"
#include "support/TextConversion.h"

#include <libdeflate.h>

#include <bit>
#include <cstring>
#include <limits>

namespace quorin::opennurbs
{

// Counts every problem but keeps only the first text: once the string is not empty, later ones go
// to the log alone. Both firstProblem and log may be null.
void ArchiveContext::Problem(const std::string& text)
{
    ++problems;
    if (firstProblem && firstProblem->empty())
        *firstProblem = text;
    if (log)
        log->Print("3dm: %s\n", text.c_str());
}

// Compares with what is left before moving, so m_pos cannot overflow and a failed read leaves the
// cursor where it was. The CRC is not touched here; that is what separates Bytes from TakeNested.
const std::uint8_t* ChunkCursor::Need(std::size_t count)
{
    if (count > Remaining())
        throw ArchiveError("read past the end of a chunk");
    const std::uint8_t* at = m_data.data() + m_pos;
    m_pos += count;
    return at;
}

// The typed reads all come through here, so the CRC covers the chunk's own bytes in stream order.
std::span<const std::uint8_t> ChunkCursor::Bytes(std::size_t count)
{
    const std::uint8_t* at = Need(count);
    m_crc = libdeflate_crc32(m_crc, at, count);
    return {at, count};
}

// Moves on without feeding the CRC, because a chunk's CRC leaves out the headers and contents of
// the chunks nested in it.
std::span<const std::uint8_t> ChunkCursor::TakeNested(std::size_t count)
{
    return {Need(count), count};
}

// Looks ahead without moving the cursor or changing the CRC. With fewer than four bytes left the
// answer is false, not an error.
bool ChunkCursor::NextBytesAre(std::uint32_t value) const
{
    if (Remaining() < 4)
        return false;
    return support::load_u32_le(m_data.data() + m_pos) == value;
}

std::uint8_t ChunkCursor::U8()
{
    return Bytes(1)[0];
}

std::int16_t ChunkCursor::I16()
{
    return static_cast<std::int16_t>(support::load_u16_le(Bytes(2).data()));
}

std::int32_t ChunkCursor::I32()
{
    return static_cast<std::int32_t>(support::load_u32_le(Bytes(4).data()));
}

std::uint32_t ChunkCursor::U32()
{
    return support::load_u32_le(Bytes(4).data());
}

std::int64_t ChunkCursor::I64()
{
    return static_cast<std::int64_t>(support::load_u64_le(Bytes(8).data()));
}

float ChunkCursor::F32()
{
    return std::bit_cast<float>(U32());
}

double ChunkCursor::F64()
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(I64()));
}

ON_UUID ChunkCursor::Uuid()
{
    const auto bytes = Bytes(16);
    ON_UUID uuid;
    // The first three fields are little-endian numbers of 4, 2 and 2 bytes, while the last eight
    // bytes are copied in stored order.
    uuid.Data1 = support::load_u32_le(bytes.data());
    uuid.Data2 = support::load_u16_le(bytes.data() + 4);
    uuid.Data3 = support::load_u16_le(bytes.data() + 6);
    std::memcpy(uuid.Data4, bytes.data() + 8, 8);
    return uuid;
}

ON_3dPoint ChunkCursor::Point()
{
    // Separate statements fix the order of the reads as x, y, z.
    ON_3dPoint p;
    p.x = F64();
    p.y = F64();
    p.z = F64();
    return p;
}

ON_Interval ChunkCursor::Interval()
{
    ON_Interval interval;
    interval.m_t[0] = F64();
    interval.m_t[1] = F64();
    return interval;
}

ON_Xform ChunkCursor::Xform()
{
    ON_Xform xform;
    for (auto& row : xform.m_xform)
        for (double& element : row)
            element = F64();
    return xform;
}

std::wstring ChunkCursor::WString()
{
    const std::uint32_t count = U32();
    if (count == 0)
        return {};
    // The count is in 16-bit units. Dividing the bytes left by 2 avoids doubling a count that has
    // not been checked yet. A count with any of bits 24 to 27 set is refused however much data is
    // left.
    if ((count & 0x0F000000u) != 0 || count > Remaining() / 2)
        throw ArchiveError("text length beyond its chunk");
    const auto bytes = Bytes(std::size_t(count) * 2);
    // The stored count includes the terminating zero; text ends at the first zero.
    std::size_t units = 0;
    // With count 3 and bytes 41 00 42 00 00 00 this stops at 2 units. The cursor has already
    // passed all three, so the next read starts after the whole text.
    while (units < count && (bytes[2 * units] | bytes[2 * units + 1]) != 0)
        ++units;
    return support::utf16le_bytes_to_wide(bytes.data(), units * 2);
}

// Checks a stored count before anything is sized by it. With 10 bytes left and elements of 4
// bytes, at most 2 are accepted. An element size of 0 skips that test and leaves only the one for
// negative counts.
std::size_t ChunkCursor::Count(std::int64_t count, std::size_t elementSize)
{
    if (count < 0)
        throw ArchiveError("negative count");
    if (elementSize != 0 && static_cast<std::uint64_t>(count) > Remaining() / elementSize)
        throw ArchiveError("count beyond the bytes left");
    return static_cast<std::size_t>(count);
}

Chunk ReadChunk(ChunkCursor& parent, const ArchiveContext& context, bool clampToParent,
                bool* wasClamped)
{
    if (wasClamped)
        *wasClamped = false;
    const std::size_t valueSize = context.ValueSize();
    // The header is a 4-byte typecode and a value of 4 or 8 bytes, depending on the archive. It is
    // taken as nested bytes so that it stays out of the parent's CRC.
    const auto header = parent.TakeNested(4 + valueSize);
    Chunk chunk;
    chunk.typecode = support::load_u32_le(header.data());
    const std::uint64_t raw = valueSize == 4 ? support::load_u32_le(header.data() + 4)
                                             : support::load_u64_le(header.data() + 4);
    if (chunk.IsShort())
    {
        // A short chunk has no contents, and the value is its data. Going through int32 keeps the
        // sign, so a stored 0xFFFFFFFF becomes -1 and not 4294967295.
        chunk.value = valueSize == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(raw))
                                     : static_cast<std::int64_t>(raw);
        return chunk;
    }
    std::uint64_t length = raw;
    if (length > parent.Remaining())
    {
        // Without clamping, a length beyond the parent is an error. With it, the chunk gets
        // whatever the parent still holds.
        if (!clampToParent)
            throw ArchiveError("chunk longer than what holds it");
        length = parent.Remaining();
        if (wasClamped)
            *wasClamped = true;
    }
    auto bytes = parent.TakeNested(static_cast<std::size_t>(length));
    // A chunk reported as clamped has lost its end, and the CRC with it, so its last four bytes
    // are kept as contents.
    chunk.hasCrc = (chunk.typecode & tcode::kCrc) != 0 && !(wasClamped && *wasClamped);
    if (chunk.hasCrc)
    {
        if (bytes.size() < 4)
            throw ArchiveError("chunk too short for its CRC");
        chunk.storedCrc = support::load_u32_le(bytes.data() + bytes.size() - 4);
        // Takes the CRC off the contents, so that AtEnd, Remaining and the count checks see only
        // what a reader should consume.
        bytes = bytes.first(bytes.size() - 4);
    }
    chunk.data = ChunkCursor(bytes);
    return chunk;
}

namespace
{

enum class RestVerdict
{
    Matches,
    Differs,
    // Too much work to tell (only crafted bytes get there): taken as whole.
    Unknown,
};

// Runs the bytes a reader left in a chunk through the chunk's CRC. The CRC leaves out the
// bytes of nested chunks, and where those stand in the rest is not known. Writers nest the
// parts of a class's data in anonymous chunks (typecodes 0x400080xx, with a CRC) and in class
// records, with user data beside them; a place holds one of those when its header frames
// bytes that check out by themselves (the chunk's own CRC, or that of a class record's or
// user-data block's first chunk). Own bytes that happen to frame such a chunk are a one in
// 2^32 event. The bytes scanned and run through CRCs are bounded.
class RestCheck
{
public:
    // The budget is shared by all levels of recursion in one check, so deeper nesting does not
    // bring fresh allowance.
    RestCheck(std::size_t valueSize, std::size_t budget) : m_valueSize(valueSize), m_budget(budget)
    {
    }

    // Continues from the CRC of the bytes already read, adding stretches of own bytes and jumping
    // over nested chunks. If 30 bytes are left and a nested chunk of 20 starts at 6, bytes 0 to 5
    // and 26 to 29 go into the CRC.
    RestVerdict Check(std::span<const std::uint8_t> bytes, std::uint32_t crc, std::uint32_t stored,
                      int depth)
    {
        const std::size_t size = bytes.size();
        // The second byte of every typecode looked for is 0x80 (anonymous chunks) or 0x7F (class
        // records, user data): only the places before those bytes are looked at.
        const auto find = [&](std::uint8_t value, std::size_t from)
        {
            const void* hit = std::memchr(bytes.data() + from, value, size - from);
            return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) -
                                                  bytes.data())
                       : size;
        };
        std::size_t next80 = 0;
        std::size_t next7F = 0;
        std::size_t pos = 0;
        while (pos < size)
        {
            std::size_t at = pos;
            std::size_t nested = 0;
            while (at + 1 < size)
            {
                // The last hit of each value is kept and searched for again only once `at` has
                // reached it, so the search passes over the data once per value however many
                // places are tried.
                if (next80 <= at)
                    next80 = find(0x80, at + 1);
                if (next7F <= at)
                    next7F = find(0x7F, at + 1);
                // The byte found is the second one of a typecode, so the candidate starts one
                // before it.
                at = std::min(next80, next7F) - 1;
                if (at + 1 >= size || (nested = NestedAt(bytes, at, depth)) != 0 || m_exhausted)
                    break;
                ++at;
            }
            // No nested chunk was found further on, so everything up to the end counts as own
            // bytes.
            if (nested == 0)
                at = size;
            // The budget is charged before the CRC is run, so the work never exceeds it.
            if (m_exhausted || !Spend(at - pos))
                return RestVerdict::Unknown;
            crc = libdeflate_crc32(crc, bytes.data() + pos, at - pos);
            pos = at + nested;
        }
        return crc == stored ? RestVerdict::Matches : RestVerdict::Differs;
    }

private:
    // Drops the low byte, so that the whole 0x400080xx family compares equal to one typecode.
    static constexpr std::uint32_t kAnonymousFamilyMask = 0xFFFFFF00u;
    // Nested chunks deeper than this are not looked into.
    static constexpr int kMaxDepth = 2 * kMaxClassDepth;

    bool Spend(std::size_t bytes)
    {
        if (bytes > m_budget)
        {
            // Stays set once the budget is refused, so every enclosing level ends as Unknown too.
            m_exhausted = true;
            return false;
        }
        m_budget -= bytes;
        return true;
    }

    // The size of the nested chunk that starts at `at`, header included; 0 when none does.
    std::size_t NestedAt(std::span<const std::uint8_t> bytes, std::size_t at, int depth)
    {
        if (bytes.size() - at < 4)
            return 0;
        const std::uint32_t typecode = support::load_u32_le(bytes.data() + at);
        if ((typecode & kAnonymousFamilyMask) == tcode::kAnonymousChunk)
            return ChunkWithCrcAt(bytes, at, depth);
        if (typecode != tcode::kClass && typecode != tcode::kClassUserData)
            return 0;
        const std::size_t header = 4 + m_valueSize;
        if (bytes.size() - at < header)
            return 0;
        const std::uint64_t length = LengthAt(bytes, at);
        // The header is known to fit at this point, so the subtraction cannot wrap, and the 64-bit
        // length is compared before it is narrowed.
        if (length > bytes.size() - at - header)
            return 0;
        auto content = bytes.subspan(at + header, static_cast<std::size_t>(length));
        // A user-data block starts with its version byte.
        if (typecode == tcode::kClassUserData && !content.empty())
            content = content.subspan(1);
        // Class records and user-data blocks are not checked by a CRC of their own here. Their
        // first chunk vouches for them: it must have the expected typecode and a matching CRC.
        const std::uint32_t first =
            typecode == tcode::kClass ? tcode::kClassUuid : tcode::kClassUserDataHeader;
        const bool framed = content.size() >= 4 && support::load_u32_le(content.data()) == first &&
                            ChunkWithCrcAt(content, 0, depth) != 0;
        // The whole record is skipped, not just the first chunk that identified it.
        return framed ? header + static_cast<std::size_t>(length) : 0;
    }

    // The size of the chunk with a CRC that starts at `at` when its bytes check out; 0 otherwise.
    std::size_t ChunkWithCrcAt(std::span<const std::uint8_t> bytes, std::size_t at, int depth)
    {
        const std::size_t header = 4 + m_valueSize;
        if (bytes.size() - at < header)
            return 0;
        const std::uint64_t length = LengthAt(bytes, at);
        // The length includes the four CRC bytes, so anything shorter cannot be such a chunk.
        if (length < 4 || length > bytes.size() - at - header)
            return 0;
        if (depth >= kMaxDepth)
        {
            // Too deep means undecided, not absent: marking the check exhausted keeps the outer
            // result from becoming Differs.
            m_exhausted = true;
            return 0;
        }
        const auto content = bytes.subspan(at + header, static_cast<std::size_t>(length) - 4);
        const std::uint32_t stored = support::load_u32_le(content.data() + content.size());
        // Starts a new CRC at 0 and looks for nested chunks inside this one in turn, since its CRC
        // leaves those out as well.
        return Check(content, 0, stored, depth + 1) == RestVerdict::Matches
                   ? header + static_cast<std::size_t>(length)
                   : 0;
    }

    std::uint64_t LengthAt(std::span<const std::uint8_t> bytes, std::size_t at) const
    {
        return m_valueSize == 4 ? support::load_u32_le(bytes.data() + at + 4)
                                : support::load_u64_le(bytes.data() + at + 4);
    }

    std::size_t m_valueSize;
    std::size_t m_budget;
    bool m_exhausted = false;
};

} // namespace

void FinishChunk(const Chunk& chunk, ArchiveContext& context)
{
    if (!chunk.hasCrc)
        return;
    // This is the final answer when the reader consumed everything. Otherwise the unread rest
    // still has to go through the CRC.
    bool matches = chunk.data.Crc() == chunk.storedCrc;
    if (!chunk.data.AtEnd())
    {
        const auto rest = chunk.data.Rest();
        // Each level of nesting scans its bytes once more; crafted nesting is cut short.
        RestCheck check(context.ValueSize(), 16 * rest.size() + (1u << 20));
        // Only a definite difference counts as an error; Unknown passes.
        matches = check.Check(rest, chunk.data.Crc(), chunk.storedCrc, 0) != RestVerdict::Differs;
    }
    if (!matches)
    {
        // A mismatch is recorded and not thrown, so the data already read is kept.
        ++context.crcErrors;
        char text[64];
        std::snprintf(text, sizeof text, "CRC mismatch in chunk 0x%08X", chunk.typecode);
        context.Problem(text);
    }
}

// The two version numbers are ordinary reads and so part of the chunk's CRC. The returned chunk
// stands just after them, and the caller has to pass it to FinishChunk when done.
Chunk ReadVersionedChunk(ChunkCursor& parent, ArchiveContext& context, std::uint32_t typecode,
                         int& major, int& minor)
{
    Chunk chunk = ReadChunk(parent, context);
    if (chunk.typecode != typecode || chunk.IsShort())
        throw ArchiveError("unexpected chunk");
    major = chunk.data.I32();
    minor = chunk.data.I32();
    return chunk;
}

namespace
{
// Counts nesting of class records for as long as one is being read.
class DepthGuard
{
public:
    explicit DepthGuard(ArchiveContext& context) : m_context(context)
    {
        if (++m_context.classDepth > kMaxClassDepth)
        {
            // A constructor that throws gets no destructor call, so the count has to be taken back
            // by hand.
            --m_context.classDepth;
            throw ArchiveError("class records nested too deeply");
        }
    }
    ~DepthGuard() { --m_context.classDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    ArchiveContext& m_context;
};
} // namespace

// The outer chunk is cut from the parent in one step, so once that has succeeded the parent stands
// after the whole record whatever the outcome, and the caller can go on to the next. A record
// whose layout is not the expected one comes back with its initial status and no object.
ClassRecord ReadClassRecord(ChunkCursor& parent, ArchiveContext& context)
{
    ClassRecord record;
    Chunk outer = ReadChunk(parent, context);
    if (outer.typecode != tcode::kClass || outer.IsShort())
        return record;
    // Stands before the try block, so an error about nesting goes to the caller and is not turned
    // into a status for this record.
    DepthGuard depth(context);
    try
    {
        Chunk uuidChunk = ReadChunk(outer.data, context);
        // ReadChunk has already removed the CRC, so exactly the 16 bytes of the identifier must be
        // left.
        if (uuidChunk.typecode != tcode::kClassUuid || uuidChunk.data.Remaining() != 16)
            return record;
        const ON_UUID classId = uuidChunk.data.Uuid();
        FinishChunk(uuidChunk, context);
        if (classId.IsNil())
        {
            record.status = ClassRecordStatus::Nil;
            return record;
        }
        const ClassKind kind = ClassKindOf(classId);
        if (kind == ClassKind::Unknown)
        {
            // Returns before the class data is looked at, because no reader is known for it.
            record.status = ClassRecordStatus::Unknown;
            return record;
        }
        Chunk data = ReadChunk(outer.data, context);
        if (data.typecode != tcode::kClassData || data.IsShort())
            return record;
        std::unique_ptr<ON_Object> object = ReadClassData(kind, data.data, context);
        if (!object)
            return record;
        // Must follow ReadClassData, whose reads build up the CRC compared here.
        FinishChunk(data, context);
        // Stops at the end marker or when the record runs out, so a missing marker is tolerated.
        // Chunks of other types are passed over, since ReadChunk has already stepped beyond them.
        while (!outer.data.AtEnd())
        {
            Chunk next = ReadChunk(outer.data, context);
            if (next.typecode == tcode::kClassEnd)
                break;
            if (next.typecode == tcode::kClassUserData)
                ReadUserData(next.data, context, *object);
        }
        // Handed over only after the user data has been read, so an ArchiveError there fails the
        // whole record and the object is dropped.
        record.object = std::move(object);
        record.status = ClassRecordStatus::Object;
    }
    catch (const ArchiveError& error)
    {
        // Only ArchiveError ends here, as a recorded problem and a Failed status; other exceptions
        // go on to the caller.
        context.Problem(std::string("class record: ") + error.what());
        record.status = ClassRecordStatus::Failed;
        record.object.reset();
    }
    return record;
}

} // namespace quorin::opennurbs
