#pragma once
// The vertex-cache files an FBX scene may name, read from bytes in memory with the same bounds
// checks as FBX files: 3ds Max point caches (PC2) and Maya caches (an XML description with
// MCC or MCX data files). Faults throw FormatError with the offset where reading stopped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbxsdk
{

// PC2: a 32-byte header, then sample after sample of pointCount (x, y, z) floats.
constexpr std::size_t kPointCacheHeaderSize = 32;

struct PointCacheHeader
{
    std::int32_t version = 0;
    std::int32_t pointCount = 0;
    float startFrame = 0.0f;
    float sampleRate = 0.0f; // frames per sample
    std::int32_t sampleCount = 0;

    std::uint64_t SampleSize() const { return 12ULL * static_cast<std::uint32_t>(pointCount); }
    std::uint64_t SampleOffset(std::uint32_t sample) const
    {
        return kPointCacheHeaderSize + SampleSize() * sample;
    }
};

// The header of the first bytes of a PC2 file; counts below 0 are refused.
PointCacheHeader ReadPointCacheHeader(const std::uint8_t* data, std::size_t size);
// One sample's points from its bytes into out, three doubles a point.
void ReadPointCacheSample(const std::uint8_t* data, std::size_t size, std::size_t pointCount,
                          double* out);

// Maya cache description (the .xml file).
struct MayaCacheChannel
{
    std::string name;
    std::string type;           // FloatVectorArray, DoubleVectorArray, ...
    std::string interpretation; // positions, normals, ...
    // Maya ticks (6000 a second); 0 when the description leaves them out.
    std::int64_t samplingRate = 0;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
};

struct MayaCacheDescription
{
    bool oneFilePerFrame = false;
    bool mcx = false; // 64-bit chunk sizes (.mcx) rather than 32-bit ones (.mc)
    std::int64_t rangeStart = 0;
    std::int64_t rangeEnd = 0;
    std::int64_t timePerFrame = 0;
    std::vector<MayaCacheChannel> channels;
};

MayaCacheDescription ReadMayaCacheDescription(const std::uint8_t* data, std::size_t size);

// Maya cache data (one .mc/.mcx file): its samples and where each channel's values lie.
struct MayaCacheEntry
{
    std::string channel;
    std::uint32_t pointCount = 0;
    bool doubles = false;   // DVCA rather than FVCA
    std::size_t offset = 0; // of the first value; the values lie within the file
};

struct MayaCacheSample
{
    std::int64_t time = 0; // Maya ticks
    std::vector<MayaCacheEntry> entries;
};

struct MayaCacheData
{
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    std::vector<MayaCacheSample> samples;
    // Why the samples end early: empty for a whole file, else the fault after the last whole
    // sample (the samples before it are kept).
    std::string damage;
};

// Reads the data file's header group and its sample groups; a damaged header throws, a
// damaged sample ends the list.
MayaCacheData ReadMayaCacheData(const std::uint8_t* data, std::size_t size, bool mcx);
// The entry's pointCount (x, y, z) values into out, three doubles a point.
void ReadMayaCacheEntry(const std::uint8_t* data, std::size_t size, const MayaCacheEntry& entry,
                        double* out);

} // namespace fbxsdk
