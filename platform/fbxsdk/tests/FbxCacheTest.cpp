// Vertex caches of our FBX layer: PC2 point caches and Maya caches (one data file or one per
// frame, MCC and MCX), written here from their documented layouts; where the files are
// found; and caches cut short or damaged.
#include "platform/fbxsdk/FbxCacheFiles.h"
#include "platform/fbxsdk/FbxRecord.h"
#include "platform/fbxsdk/KFbxCache.h"
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using fbxtest::MayaCacheSample;

constexpr std::int64_t kFrame = 1539538600LL; // 1/30 s

// A fresh folder under the test's temporary folder.
std::string Folder(const std::string& name)
{
    const fs::path folder = fs::path(testing::TempDir()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void Write(const std::string& path, const std::string& text)
{
    Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Two points moving along X: point 0 at (s, 0, 0) and point 1 at (s, 1, -s) in sample s.
std::vector<std::array<float, 3>> Moving(int samples)
{
    std::vector<std::array<float, 3>> points;
    for (int s = 0; s < samples; ++s)
    {
        const auto x = static_cast<float>(s);
        points.push_back({x, 0.0f, 0.0f});
        points.push_back({x, 1.0f, -x});
    }
    return points;
}

std::vector<std::array<double, 3>> MovingAt(double x)
{
    return {{x, 0.0, 0.0}, {x, 1.0, -x}};
}

void ExpectMovingAt(const double* values, double x)
{
    const double expected[6] = {x, 0.0, 0.0, x, 1.0, -x};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6) << "value " << i;
}

TEST(FbxCacheTest, PointCacheSamplesAreFoundBesideTheFileAndReadWhole)
{
    const std::string folder = Folder("pc2");
    fs::create_directories(folder + "/caches");
    // 32 header bytes, then 3 samples of 2 points: 32 + 3 · 24 bytes.
    const auto bytes = fbxtest::PointCacheBytes(2, 5.0f, 1.0f, 3, Moving(3));
    ASSERT_EQ(bytes.size(), 104u);
    Write(folder + "/caches/blob.pc2", bytes);

    // The stored name is relative to the FBX file's folder, with Windows separators; the
    // absolute name from another machine does not exist here.
    KFbxCache cache("caches\\blob.pc2", "C:\\exports\\caches\\blob.pc2", KFbxCache::ePC2, folder);
    ASSERT_TRUE(cache.OpenFileForRead()) << cache.GetLastError();
    EXPECT_EQ(cache.GetOpenedPath(), folder + "/caches/blob.pc2");
    double values[6];
    for (unsigned int s = 0; s < 3; ++s)
    {
        ASSERT_TRUE(cache.Read(s, values, 2));
        ExpectMovingAt(values, s);
    }
    // Past its samples, no error; another point count, an error.
    EXPECT_FALSE(cache.Read(3, values, 2));
    EXPECT_TRUE(cache.GetLastError().empty());
    EXPECT_FALSE(cache.Read(0, values, 3));
    EXPECT_NE(cache.GetLastError().find("holds 2 points, not 3"), std::string::npos);
    // Maya reads do not apply to a PC2 cache.
    EXPECT_EQ(cache.GetChannelIndex("blob"), -1);
    EXPECT_FALSE(cache.Read(0, KTime(0), values, 2));

    // Cut inside the third sample: the first two stay readable.
    Write(folder + "/caches/blob.pc2",
          std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
    KFbxCache cut("caches/blob.pc2", "", KFbxCache::ePC2, folder);
    ASSERT_TRUE(cut.OpenFileForRead());
    EXPECT_TRUE(cut.Read(1, values, 2));
    EXPECT_FALSE(cut.Read(2, values, 2));
    EXPECT_NE(cut.GetLastError().find("ends before sample 2"), std::string::npos);

    // The absolute name when the relative one is not there; only it for a file from memory.
    KFbxCache absolute("elsewhere.pc2", folder + "/caches/blob.pc2", KFbxCache::ePC2, folder);
    EXPECT_TRUE(absolute.OpenFileForRead());
    KFbxCache memory("caches/blob.pc2", "", KFbxCache::ePC2, "");
    EXPECT_FALSE(memory.OpenFileForRead());
    EXPECT_NE(memory.GetLastError().find("no such file"), std::string::npos);
}

TEST(FbxCacheTest, CachesThatAreNoRegularFilesOrOfNoKnownFormatAreNotOpened)
{
    const std::string folder = Folder("special");
    fs::create_directories(folder + "/folder.pc2");
    ASSERT_EQ(mkfifo((folder + "/pipe.pc2").c_str(), 0600), 0);
    Write(folder + "/blob.pc2", fbxtest::PointCacheBytes(2, 0.0f, 1.0f, 1, Moving(1)));
    const struct
    {
        const char* name;
        int format;
    } cases[] = {
        {"folder.pc2", KFbxCache::ePC2},
        {"pipe.pc2", KFbxCache::ePC2}, // reading would wait for a writer
        {"blob.pc2", KFbxCache::eUNKNOWN},
        {"blob.pc2", 7},
    };
    for (const auto& c : cases)
    {
        KFbxCache cache(c.name, "", c.format, folder);
        EXPECT_FALSE(cache.OpenFileForRead()) << c.name;
        EXPECT_FALSE(cache.IsOpen());
    }
}

// The sample times of a Maya cache at 30 frames a second: 200 Maya ticks a frame.
constexpr std::int32_t kMayaFrame = 200;

TEST(FbxCacheTest, MayaOneFileCachesReadTheirChannelBetweenSamples)
{
    const std::string folder = Folder("maya");
    for (const bool mcx : {false, true})
        for (const bool doubles : {false, true})
        {
            SCOPED_TRACE(std::string(mcx ? "mcx" : "mcc") + (doubles ? " doubles" : " floats"));
            // Samples at frames 1, 2 and 3; each holds the normals channel first.
            std::vector<MayaCacheSample> samples;
            for (int s = 1; s <= 3; ++s)
                samples.push_back(MayaCacheSample{
                    s * kMayaFrame,
                    {{"blob_normals", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}}, {"blob", MovingAt(s)}}});
            const std::string format = mcx ? "mcx" : "mcc";
            Write(folder + "/blob.xml",
                  fbxtest::MayaCacheXml("OneFile", format, kMayaFrame, 3 * kMayaFrame, kMayaFrame,
                                        {{"blob_normals", kMayaFrame, kMayaFrame, 3 * kMayaFrame},
                                         {"blob", kMayaFrame, kMayaFrame, 3 * kMayaFrame}}));
            Write(folder + (mcx ? "/blob.mcx" : "/blob.mc"),
                  fbxtest::MayaCacheBytes(mcx, doubles, kMayaFrame, 3 * kMayaFrame, samples));
            KFbxCache cache("blob.xml", "", KFbxCache::eMC, folder);
            ASSERT_TRUE(cache.OpenFileForRead()) << cache.GetLastError();
            const int channel = cache.GetChannelIndex("blob");
            ASSERT_EQ(channel, 1);
            EXPECT_EQ(cache.GetChannelIndex("other"), -1);
            double values[6];
            // Before the cache starts: its first pose.
            ASSERT_TRUE(cache.Read(channel, KTime(0), values, 2)) << cache.GetLastError();
            ExpectMovingAt(values, 1.0);
            ASSERT_TRUE(cache.Read(channel, KTime(3 * kFrame), values, 2));
            ExpectMovingAt(values, 3.0);
            // Half way between frames 1 and 2.
            ASSERT_TRUE(cache.Read(channel, KTime(3 * kFrame / 2), values, 2));
            ExpectMovingAt(values, 1.5);
            // After the last sample; another point count.
            EXPECT_FALSE(cache.Read(channel, KTime(4 * kFrame), values, 2));
            EXPECT_FALSE(cache.Read(channel, KTime(kFrame), values, 3));
            EXPECT_FALSE(cache.Read(2, KTime(kFrame), values, 2));
            EXPECT_FALSE(cache.Read(0u, values, 2)); // no PC2 read
        }
}

TEST(FbxCacheTest, MayaCachesOfOneFilePerFrameReadEachFrameFile)
{
    const std::string folder = Folder("perframe");
    // 24 frames a second: 250 ticks a frame; samples at frames 1 to 3, each in its own file
    // without a TIME chunk, and a half-frame sample between frames 2 and 3.
    for (int frame = 1; frame <= 3; ++frame)
        Write(folder + "/blobFrame" + std::to_string(frame) + ".mcx",
              fbxtest::MayaCacheBytes(true, false, frame * 250, frame * 250,
                                      {{std::nullopt, {{"blob", MovingAt(frame)}}}}));
    Write(folder + "/blobFrame2Tick125.mcx",
          fbxtest::MayaCacheBytes(true, false, 625, 625,
                                  {{std::nullopt, {{"blob", MovingAt(20.0)}}}}));
    Write(folder + "/blob.xml", fbxtest::MayaCacheXml("OneFilePerFrame", "mcx", 250, 750, 250,
                                                      {{"blob", 250, 250, 750}}));
    KFbxCache cache("blob.xml", "", KFbxCache::eMC, folder);
    ASSERT_TRUE(cache.OpenFileForRead()) << cache.GetLastError();
    double values[6];
    // Frame 2 at 30 frames a second is tick 400: 0.6 of the way from frame 1 (250) to 2.
    ASSERT_TRUE(cache.Read(0, KTime(2 * kFrame), values, 2)) << cache.GetLastError();
    ExpectMovingAt(values, 1.6);
    ASSERT_TRUE(cache.Read(0, KTime(0), values, 2));
    ExpectMovingAt(values, 1.0);
    EXPECT_FALSE(cache.Read(0, KTime(4 * kFrame), values, 2)); // tick 800, after the end

    // Sampled every half frame, the sample at tick 625 lies in "Frame2Tick125".
    Write(folder + "/blob.xml", fbxtest::MayaCacheXml("OneFilePerFrame", "mcx", 250, 750, 250,
                                                      {{"blob", 125, 250, 750}}));
    KFbxCache halves("blob.xml", "", KFbxCache::eMC, folder);
    ASSERT_TRUE(halves.OpenFileForRead());
    // Tick 625 is between frames 93 and 94 at 30 a second: exactly 625 · 7697693 FBX ticks.
    ASSERT_TRUE(halves.Read(0, KTime(625LL * 7697693LL), values, 2)) << halves.GetLastError();
    ExpectMovingAt(values, 20.0);
    // Tick 375 needs "Frame1Tick125", which is missing.
    EXPECT_FALSE(halves.Read(0, KTime(375LL * 7697693LL), values, 2));
    EXPECT_NE(halves.GetLastError().find("blobFrame1Tick125.mcx"), std::string::npos);
}

// Channel times anywhere in the 64-bit range: the grid of samples is still found without
// overflowing, and a last sample with no room for a next one is read on its own.
TEST(FbxCacheTest, MayaChannelTimesAtTheEndsOfTheRangeFindTheirSamples)
{
    const std::string folder = Folder("extremes");
    struct Case
    {
        const char* rate;
        const char* start;
        std::int64_t tick;
        const char* file; // the frame file that holds the sample at tick
    };
    // -2^63 is 192 modulo 250, so its grid of 250 ticks passes through tick 192 (frame 0 and
    // 192 ticks at 250 a frame); from 100, a step of 2^63 - 1 has no second sample.
    const Case cases[] = {
        {"250", "-9223372036854775808", 192, "blobFrame0Tick192.mcx"},
        {"9223372036854775807", "100", 100, "blobFrame0Tick100.mcx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Write(folder + "/" + c.file,
              fbxtest::MayaCacheBytes(true, false, static_cast<std::int32_t>(c.tick),
                                      static_cast<std::int32_t>(c.tick),
                                      {{std::nullopt, {{"blob", MovingAt(5.0)}}}}));
        Write(folder + "/blob.xml",
              std::string("<?xml version=\"1.0\"?><Autodesk_Cache_File>"
                          "<cacheType Type=\"OneFilePerFrame\" Format=\"mcx\"/>"
                          "<cacheTimePerFrame TimePerFrame=\"250\"/><Channels>"
                          "<c ChannelName=\"blob\" SamplingRate=\"") +
                  c.rate + "\" StartTime=\"" + c.start +
                  "\" EndTime=\"9223372036854775807\"/></Channels></Autodesk_Cache_File>");
        KFbxCache cache("blob.xml", "", KFbxCache::eMC, folder);
        ASSERT_TRUE(cache.OpenFileForRead()) << cache.GetLastError();
        double values[6];
        // 7697693 FBX ticks to a Maya tick.
        ASSERT_TRUE(cache.Read(0, KTime(c.tick * 7697693LL), values, 2)) << cache.GetLastError();
        ExpectMovingAt(values, 5.0);
        fs::remove(folder + "/" + c.file);
    }
}

TEST(FbxCacheTest, DamagedCachesFailCleanlyAndKeepTheSamplesBeforeTheFault)
{
    // PC2 headers cut short or with negative counts.
    const auto pc2 = fbxtest::PointCacheBytes(2, 0.0f, 1.0f, 3, Moving(3));
    for (std::size_t length = 0; length < fbxsdk::kPointCacheHeaderSize; ++length)
        EXPECT_THROW(fbxsdk::ReadPointCacheHeader(pc2.data(), length), fbxsdk::FormatError);
    auto negative = pc2;
    negative[16 + 3] = 0x80;
    EXPECT_THROW(fbxsdk::ReadPointCacheHeader(negative.data(), negative.size()),
                 fbxsdk::FormatError);

    // Maya data cut anywhere: a damaged header throws; otherwise the whole samples before the
    // cut are kept, never more than were written.
    for (const bool mcx : {false, true})
    {
        std::vector<MayaCacheSample> samples;
        for (int s = 0; s < 3; ++s)
            samples.push_back(MayaCacheSample{s * kMayaFrame, {{"blob", MovingAt(s)}}});
        const auto bytes = fbxtest::MayaCacheBytes(mcx, false, 0, 2 * kMayaFrame, samples);
        std::size_t lastCount = 0;
        for (std::size_t length = 0; length <= bytes.size(); ++length)
        {
            try
            {
                const auto data = fbxsdk::ReadMayaCacheData(bytes.data(), length, mcx);
                EXPECT_GE(data.samples.size(), lastCount);
                EXPECT_LE(data.samples.size(), 3u);
                if (length == bytes.size())
                {
                    EXPECT_TRUE(data.damage.empty()) << data.damage;
                }
                lastCount = data.samples.size();
                double values[6];
                for (const auto& sample : data.samples)
                    for (const auto& entry : sample.entries)
                    {
                        fbxsdk::ReadMayaCacheEntry(bytes.data(), length, entry, values);
                        ExpectMovingAt(values, static_cast<double>(sample.time) / kMayaFrame);
                    }
            }
            catch (const fbxsdk::FormatError&)
            {
                EXPECT_EQ(lastCount, 0u) << length;
            }
        }
        EXPECT_EQ(lastCount, 3u);
        // Every byte changed in turn: read or refused, never past the data.
        for (std::size_t at = 0; at < bytes.size(); ++at)
        {
            auto damaged = bytes;
            damaged[at] ^= 0xA5;
            try
            {
                const auto data = fbxsdk::ReadMayaCacheData(damaged.data(), damaged.size(), mcx);
                double values[6];
                for (const auto& sample : data.samples)
                    for (const auto& entry : sample.entries)
                        if (entry.pointCount == 2)
                            fbxsdk::ReadMayaCacheEntry(damaged.data(), damaged.size(), entry,
                                                       values);
            }
            catch (const fbxsdk::FormatError&)
            {
            }
        }
    }

    // Descriptions that are no XML, no cache description, or of an unknown type.
    const std::string descriptions[] = {
        "",
        "<Autodesk_Cache_File><cacheType Type=\"OneFile\"",
        "<?xml version=\"1.0\"?><Other/>",
        "<Autodesk_Cache_File><cacheType Type=\"Many\" Format=\"mcc\"/></Autodesk_Cache_File>",
        "<Autodesk_Cache_File><Channels/></Autodesk_Cache_File>",
    };
    for (const std::string& text : descriptions)
        EXPECT_THROW(fbxsdk::ReadMayaCacheDescription(
                         reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     fbxsdk::FormatError)
            << text;
    // A description without numbers where they belong reads them as 0.
    const std::string loose =
        "<Autodesk_Cache_File><cacheType Type=\"OneFilePerFrame\" Format=\"mcx\"/>"
        "<time Range=\"x-y\"/><Channels><c ChannelName=\"a\" SamplingRate=\"fast\"/></Channels>"
        "</Autodesk_Cache_File>";
    const auto description = fbxsdk::ReadMayaCacheDescription(
        reinterpret_cast<const std::uint8_t*>(loose.data()), loose.size());
    EXPECT_TRUE(description.oneFilePerFrame);
    EXPECT_TRUE(description.mcx);
    ASSERT_EQ(description.channels.size(), 1u);
    EXPECT_EQ(description.channels[0].samplingRate, 0);
    EXPECT_EQ(description.rangeStart, 0);
}

} // namespace
