#pragma once
// Reading a 3DM archive: a bounds-checked cursor over a chunk's bytes that keeps the CRC of the
// bytes it reads, the chunk headers, and the readers of the class records inside them.
#include "platform/opennurbs/ON_3dmObjectAttributes.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_TextLog.h"
#include "platform/opennurbs/ON_Viewport.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace quorin::opennurbs
{

// Thrown when a read leaves its chunk or meets a value that cannot be right.
class ArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace tcode
{
inline constexpr std::uint32_t kShort = 0x80000000u;
inline constexpr std::uint32_t kCrc = 0x00008000u;
inline constexpr std::uint32_t kCommentBlock = 0x00000001u;
inline constexpr std::uint32_t kEndOfFile = 0x00007FFFu;
inline constexpr std::uint32_t kEndOfTable = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMaterialTable = 0x10000010u;
inline constexpr std::uint32_t kLayerTable = 0x10000011u;
inline constexpr std::uint32_t kObjectTable = 0x10000013u;
inline constexpr std::uint32_t kPropertiesTable = 0x10000014u;
inline constexpr std::uint32_t kSettingsTable = 0x10000015u;
inline constexpr std::uint32_t kInstanceDefinitionTable = 0x10000021u;
inline constexpr std::uint32_t kOpenNurbsVersion = 0xA0000026u;
inline constexpr std::uint32_t kNamedViewList = 0x20008036u;
inline constexpr std::uint32_t kViewList = 0x20008037u;
inline constexpr std::uint32_t kCurrentLayerIndex = 0xA0000038u;
inline constexpr std::uint32_t kViewRecord = 0x2000803Bu;
inline constexpr std::uint32_t kViewViewport = 0x2000823Bu;
inline constexpr std::uint32_t kViewName = 0x20008A3Bu;
inline constexpr std::uint32_t kMaterialRecord = 0x20008040u;
inline constexpr std::uint32_t kLayerRecord = 0x20008050u;
inline constexpr std::uint32_t kObjectRecord = 0x20008070u;
inline constexpr std::uint32_t kObjectRecordType = 0x82000071u;
inline constexpr std::uint32_t kObjectRecordAttributes = 0x02008072u;
inline constexpr std::uint32_t kObjectRecordEnd = 0x8200007Fu;
inline constexpr std::uint32_t kInstanceDefinitionRecord = 0x20008076u;
inline constexpr std::uint32_t kAnonymousChunk = 0x40008000u;
inline constexpr std::uint32_t kModelAttributesChunk = 0x40008002u;
inline constexpr std::uint32_t kClass = 0x00027FFAu;
inline constexpr std::uint32_t kClassUuid = 0x0002FFFBu;
inline constexpr std::uint32_t kClassData = 0x0002FFFCu;
inline constexpr std::uint32_t kClassUserData = 0x00027FFDu;
inline constexpr std::uint32_t kClassUserDataHeader = 0x0002FFF9u;
inline constexpr std::uint32_t kClassEnd = 0x80027FFFu;
} // namespace tcode

// Archive versions: chunk values are 8 bytes from this one on.
inline constexpr int kFirstArchiveWithLongValues = 50;
// Nested class records (meshes in B-reps, curves in curves) deeper than this are refused.
inline constexpr int kMaxClassDepth = 16;

// What every reader of one archive needs to know, and the problems met so far.
struct ArchiveContext
{
    int archiveVersion = 0;
    std::uint64_t openNurbsVersion = 0;
    std::size_t fileSize = 0;
    int classDepth = 0;
    int crcErrors = 0;
    int problems = 0;
    ON_TextLog* log = nullptr;
    // Takes the text of the first problem, when set.
    std::string* firstProblem = nullptr;

    std::size_t ValueSize() const { return archiveVersion < kFirstArchiveWithLongValues ? 4 : 8; }
    void Problem(const std::string& text);
};

// Reads little-endian values from one chunk's data. Bytes read through it count towards the
// chunk's CRC; nested chunks are taken whole and count only towards their own.
class ChunkCursor
{
public:
    ChunkCursor() = default;
    explicit ChunkCursor(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t Remaining() const { return m_data.size() - m_pos; }
    bool AtEnd() const { return m_pos == m_data.size(); }
    std::uint32_t Crc() const { return m_crc; }
    // The bytes still to read, without reading them.
    std::span<const std::uint8_t> Rest() const { return m_data.subspan(m_pos); }

    std::uint8_t U8();
    bool Bool() { return U8() != 0; }
    std::int16_t I16();
    std::int32_t I32();
    std::uint32_t U32();
    std::int64_t I64();
    float F32();
    double F64();
    ON_UUID Uuid();
    ON_Color Color() { return ON_Color(U32()); }
    ON_3dPoint Point();
    ON_Interval Interval();
    ON_Xform Xform();
    std::span<const std::uint8_t> Bytes(std::size_t count);
    void Skip(std::size_t count) { Bytes(count); }
    // UTF-16 text with its count of code units (terminating zero included).
    std::wstring WString();
    // A count of elements of `elementSize` bytes each that must fit in the bytes left.
    std::size_t Count(std::int64_t count, std::size_t elementSize);
    // Takes bytes that belong to a nested chunk: not part of this chunk's CRC.
    std::span<const std::uint8_t> TakeNested(std::size_t count);
    // The first bytes still to read, without reading them.
    bool NextBytesAre(std::uint32_t value) const;

private:
    const std::uint8_t* Need(std::size_t count);

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::uint32_t m_crc = 0;
};

struct Chunk
{
    std::uint32_t typecode = 0;
    // A short chunk's value (sign-extended from 4 bytes in old archives).
    std::int64_t value = 0;
    ChunkCursor data;
    bool hasCrc = false;
    std::uint32_t storedCrc = 0;

    bool IsShort() const { return (typecode & tcode::kShort) != 0; }
};

// Reads the next chunk header from `parent` and takes the chunk's bytes. With `clampToParent`
// a long chunk that claims more bytes than are left gets what is left (a cut file keeps the
// records before the cut); otherwise such a chunk is an error.
Chunk ReadChunk(ChunkCursor& parent, const ArchiveContext& context, bool clampToParent = false,
                bool* wasClamped = nullptr);
// Checks the CRC of a chunk once its reader is done with it. The bytes of a chunk left early
// are run through the CRC as well, so damage where the reader stopped is not missed.
void FinishChunk(const Chunk& chunk, ArchiveContext& context);
// A long chunk of the given typecode whose data starts with i32 major and minor versions.
Chunk ReadVersionedChunk(ChunkCursor& parent, ArchiveContext& context, std::uint32_t typecode,
                         int& major, int& minor);

enum class ClassRecordStatus
{
    Object,  // read; `object` holds it
    Nil,     // a record standing for no object
    Unknown, // a class this layer does not read; skipped whole
    Failed,  // the record is corrupt
};

struct ClassRecord
{
    ClassRecordStatus status = ClassRecordStatus::Failed;
    std::unique_ptr<ON_Object> object;
};

// Reads one class record (a chunk holding the class UUID, the class data and its user data).
ClassRecord ReadClassRecord(ChunkCursor& parent, ArchiveContext& context);

bool ReadObjectAttributes(ChunkCursor& data, ArchiveContext& context,
                          ON_3dmObjectAttributes& attributes);
void ReadViewport(ChunkCursor& data, ON_Viewport& viewport);

} // namespace quorin::opennurbs
