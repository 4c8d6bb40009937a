#pragma once
// Helpers of the FBX layer's tests: fixture paths, and a scene imported the way the
// converter imports it.
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fbxtest
{

inline std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Writes the bytes to a fresh file in the test's temporary folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::string WriteTempFile(const std::string& name, const std::string& text);

struct LoadedScene
{
    explicit LoadedScene(const std::string& path);
    // Imports bytes in memory.
    explicit LoadedScene(const std::vector<std::uint8_t>& bytes);

    // The converter's axis conversion (Z up, front -Y, right-handed).
    void ConvertToZUp();
    // The first node of that name, depth first.
    KFbxNode* FindNode(const std::string& name) const;

    std::unique_ptr<KFbxSdkManager> manager;
    KFbxScene* scene = nullptr;
    bool initialized = false;
    bool ok = false;
    int errorId = 0;
    std::string error;
};

// Vertex-cache files written from their documented layouts, for the cache readers' tests.

// A PC2 point cache: the header states pointCount and sampleCount; the positions follow as
// given (fewer than stated make a file cut short).
std::vector<std::uint8_t> PointCacheBytes(int pointCount, float startFrame, float sampleRate,
                                          int sampleCount,
                                          const std::vector<std::array<float, 3>>& positions);

// One sample of Maya cache data: its time (none: left out, as single-frame files do) and
// the positions of each channel.
struct MayaCacheSample
{
    std::optional<std::int32_t> time;
    std::vector<std::pair<std::string, std::vector<std::array<double, 3>>>> channels;
};

// Maya cache data: the CACH header group with its version, start and end, then one MYCH
// group per sample; MCC (32-bit sizes) or MCX (64-bit sizes), values as FVCA floats or DVCA
// doubles.
std::vector<std::uint8_t> MayaCacheBytes(bool mcx, bool doubles, std::int32_t startTime,
                                         std::int32_t endTime,
                                         const std::vector<MayaCacheSample>& samples);

// A Maya cache description naming the channels (each with its sampling rate, start and end
// in Maya ticks).
struct MayaCacheChannelText
{
    std::string name;
    int rate = 0;
    int start = 0;
    int end = 0;
};
std::string MayaCacheXml(const std::string& type, const std::string& format, int rangeStart,
                         int rangeEnd, int timePerFrame,
                         const std::vector<MayaCacheChannelText>& channels);

} // namespace fbxtest
