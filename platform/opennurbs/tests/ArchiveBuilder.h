#pragma once
// Writes small 3DM archives for tests, field by field from the file layout. It shares no code
// with the reader: CRCs and compression come from zlib.
#include <cstdint>
#include <string>
#include <vector>

namespace opennurbs_test
{

using ByteVector = std::vector<std::uint8_t>;

// The data of one chunk: raw fields (counted in the chunk's CRC) and nested chunks (not).
class Body
{
public:
    Body& U8(std::uint8_t v);
    Body& I16(std::int16_t v);
    Body& I32(std::int32_t v);
    Body& U32(std::uint32_t v);
    Body& I64(std::int64_t v);
    Body& F32(float v);
    Body& F64(double v);
    Body& Uuid(const std::string& text);
    Body& WString(const std::u16string& text);
    Body& Raw(const ByteVector& bytes);
    Body& Zeros(std::size_t count);
    Body& Nest(const ByteVector& chunk);

    ByteVector bytes;
    std::uint32_t crc = 0;
    // How many of the bytes are raw fields, the ones `crc` covers.
    std::size_t rawSize = 0;
};

class ArchiveBuilder
{
public:
    explicit ArchiveBuilder(int archiveVersion = 4) : m_version(archiveVersion) {}

    int Version() const { return m_version; }
    ByteVector Long(std::uint32_t typecode, const Body& body) const;
    ByteVector Short(std::uint32_t typecode, std::int64_t value) const;
    ByteVector EndOfTable() const { return Short(0xFFFFFFFFu, 0); }
    // A table chunk holding these records and its end mark.
    ByteVector Table(std::uint32_t typecode, const std::vector<ByteVector>& records) const;
    // A class record of the class with this UUID, holding `data`.
    ByteVector ClassRecord(const std::string& classUuid, const Body& data) const;
    ByteVector NilClassRecord() const;
    // A long chunk whose data starts with i32 major and minor versions.
    ByteVector VersionedChunk(std::uint32_t typecode, int major, int minor, const Body& rest) const;

    // A whole file: header (with these version digits), start section, properties with this
    // opennurbs version, settings holding `settingsRecords`, then `tables`, then the end mark.
    ByteVector File(const std::vector<ByteVector>& tables,
                    std::uint32_t opennurbsVersion = 200612060,
                    const std::vector<ByteVector>& settingsRecords = {}, bool endMark = true,
                    const std::string& versionDigits = "") const;

private:
    int m_version;
};

// A zlib stream of `bytes`, as written into compressed buffers.
ByteVector Deflate(const ByteVector& bytes);
std::uint32_t Crc32(const ByteVector& bytes);

} // namespace opennurbs_test
