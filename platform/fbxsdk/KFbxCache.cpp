/*
 * Finds a vertex cache's file, reads its description and then delivers point positions, one pose
 * per call. OpenFileForRead has to succeed first; it dispatches on the format to a PC2 or a Maya
 * opener, and each Read overload serves only its own format. A PC2 sample is fetched from disk by
 * its index. A Maya read converts the time to cache ticks, picks the samples around it and blends
 * them, taking the data from the one file loaded at opening or from per-frame files loaded on
 * demand. Failures with a reason go through Fail into m_lastError, which both Read overloads clear
 * at their start.
 */
#include "platform/fbxsdk/KFbxCache.h"

#include "platform/fbxsdk/FbxFile.h"
#include "platform/fbxsdk/FbxRecord.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

namespace
{

// FBX ticks per Maya tick: Maya caches count 6000 ticks a second.
constexpr std::int64_t kTicksPerMayaTick = KTime::kTicksPerSecond / 6000;
// Data files of a one-file-per-frame cache kept read at once: reading goes forward in time,
// a sample is needed at most for two frames in a row.
constexpr std::size_t kKeptFrameFiles = 4;

// Works on its own copy, so the stored name keeps its backslashes for GetCacheFileName.
std::string WithSlashes(std::string name)
{
    // Names written on Windows separate folders with '\'.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Rounds down for negative values too, where plain division rounds toward zero; the divisor must
// be positive. For -50 and 250 the quotient is 0, and 0 * 250 > -50 makes it -1. The remainder the
// caller takes is then 200, not -50.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

// The format comes in as a plain number; whatever is neither ePC2 nor eMC becomes eUNKNOWN, which
// OpenFileForRead later refuses with a reason.
KFbxCache::KFbxCache(std::string fileName, std::string absoluteFileName, int format,
                     std::string folder)
    : m_fileName(std::move(fileName)), m_absoluteFileName(std::move(absoluteFileName)),
      m_format(format == ePC2 || format == eMC ? static_cast<EFileFormat>(format) : eUNKNOWN),
      m_folder(std::move(folder))
{
}

// Returns false in every case so that callers can write "return Fail(...)". Until a file has been
// found m_path is empty, and the message then names the stored file name instead.
bool KFbxCache::Fail(const std::string& reason)
{
    m_lastError = "cannot read the vertex cache \"" + (m_path.empty() ? m_fileName : m_path) +
                  "\": " + reason;
    return false;
}

bool KFbxCache::OpenFileForRead()
{
    // Reopening starts from nothing: a path left from an earlier opening would pass the empty
    // check below even if no candidate exists now.
    CloseFile();
    if (m_format == eUNKNOWN)
        return Fail("the cache's file format is not known");
    std::vector<std::string> candidates;
    if (!m_folder.empty() && !m_fileName.empty())
        candidates.push_back((std::filesystem::path(m_folder) / WithSlashes(m_fileName)).string());
    if (!m_absoluteFileName.empty())
        candidates.push_back(WithSlashes(m_absoluteFileName));
    std::uint64_t size = 0;
    // The first candidate that exists wins, so a file beside the scene takes precedence over one
    // at the stored absolute name.
    for (const std::string& candidate : candidates)
        if (fbxsdk::GetRegularFileSize(candidate, size))
        {
            m_path = candidate;
            break;
        }
    if (m_path.empty())
        return Fail("no such file");
    // Kept for the bounds check that the PC2 Read makes before it fetches a sample.
    m_fileSize = size;
    // The openers let parsing errors escape as exceptions; here they become a false result with a
    // message, and m_path stays set so that the message names the file.
    try
    {
        m_open = m_format == ePC2 ? OpenPointCache() : OpenMayaCache();
    }
    catch (const fbxsdk::FormatError& error)
    {
        m_open = Fail(error.what());
    }
    catch (const std::bad_alloc&)
    {
        m_open = Fail("out of memory");
    }
    return m_open;
}

// Reads the header alone. Samples stay on disk until Read asks for them, so a short file is
// noticed only when a sample beyond its end is wanted.
bool KFbxCache::OpenPointCache()
{
    std::string reason;
    if (!fbxsdk::ReadFileRange(m_path, 0, fbxsdk::kPointCacheHeaderSize, m_scratch, reason))
        return Fail(reason);
    m_pointCache = fbxsdk::ReadPointCacheHeader(m_scratch.data(), m_scratch.size());
    return true;
}

bool KFbxCache::OpenMayaCache()
{
    std::vector<std::uint8_t> text;
    std::string reason;
    if (!fbxsdk::ReadWholeFile(m_path, text, reason))
        return Fail(reason);
    m_description = fbxsdk::ReadMayaCacheDescription(text.data(), text.size());
    // With one file per frame nothing more is opened here; a missing frame file shows up when
    // SampleFile first needs it.
    if (m_description.oneFilePerFrame)
        return true;
    // The data lies beside the description under the same name: walk.xml leads to walk.mcx or
    // walk.mc.
    const std::string dataPath =
        std::filesystem::path(m_path).replace_extension(m_description.mcx ? ".mcx" : ".mc");
    std::uint64_t size = 0;
    if (!fbxsdk::GetRegularFileSize(dataPath, size) ||
        !fbxsdk::ReadWholeFile(dataPath, m_oneFile.bytes, reason))
        return Fail("cannot read its data \"" + dataPath + "\"");
    // The bytes are kept along with the parsed index, because ReadSample later decodes entries out
    // of them.
    m_oneFile.data = fbxsdk::ReadMayaCacheData(m_oneFile.bytes.data(), m_oneFile.bytes.size(),
                                               m_description.mcx);
    return true;
}

// Drops what was read from disk but leaves m_lastError, so the reason of a failure can still be
// asked for afterwards.
void KFbxCache::CloseFile()
{
    m_open = false;
    m_path.clear();
    m_fileSize = 0;
    m_pointCache = {};
    m_description = {};
    m_oneFile = {};
    m_frameFiles.clear();
}

int KFbxCache::GetChannelIndex(const char* channelName) const
{
    if (!m_open || m_format != eMC || !channelName)
        return -1;
    // Names are compared exactly, case included; if two channels share a name, the first is found.
    for (std::size_t i = 0; i < m_description.channels.size(); ++i)
        if (m_description.channels[i].name == channelName)
            return static_cast<int>(i);
    return -1;
}

// Past the last sample the result is false with an empty m_lastError, which lets a caller tell the
// end of the cache from a read that failed.
bool KFbxCache::Read(unsigned int frameIndex, double* buffer, unsigned int pointCount)
{
    m_lastError.clear();
    if (!m_open || m_format != ePC2 || !buffer)
        return false;
    if (static_cast<std::int64_t>(pointCount) != m_pointCache.pointCount)
        return Fail("it holds " + std::to_string(m_pointCache.pointCount) + " points, not " +
                    std::to_string(pointCount));
    if (frameIndex >= static_cast<std::uint32_t>(m_pointCache.sampleCount))
        return false;
    const std::uint64_t offset = m_pointCache.SampleOffset(frameIndex);
    const std::uint64_t size = m_pointCache.SampleSize();
    // Subtracting after the first test avoids the sum offset + size, which could wrap. With a file
    // of 1000 bytes, an offset of 900 and a size of 120, 120 > 100 fails the read.
    if (offset > m_fileSize || size > m_fileSize - offset)
        return Fail("the file ends before sample " + std::to_string(frameIndex));
    std::string reason;
    try
    {
        if (!fbxsdk::ReadFileRange(m_path, offset, static_cast<std::size_t>(size), m_scratch,
                                   reason))
            return Fail(reason);
        fbxsdk::ReadPointCacheSample(m_scratch.data(), m_scratch.size(), pointCount, buffer);
    }
    catch (const fbxsdk::FormatError& error)
    {
        return Fail(error.what());
    }
    catch (const std::bad_alloc&)
    {
        return Fail("out of memory");
    }
    return true;
}

// Returns the parsed file for a time, loading it on a miss. The pointer refers into m_frameFiles
// and holds until that entry is evicted or the cache is closed, so use it before asking for
// another time.
const KFbxCache::DataFile* KFbxCache::SampleFile(std::int64_t time)
{
    const auto found = m_frameFiles.find(time);
    if (found != m_frameFiles.end())
        return &found->second;
    const std::int64_t perFrame = m_description.timePerFrame;
    if (perFrame <= 0)
        return nullptr;
    // <name>Frame<N>.mc for whole frames, <name>Frame<N>Tick<T>.mc between them.
    const std::int64_t frame = FloorDivide(time, perFrame);
    // With 250 ticks per frame, time 1100 gives frame 4 and tick 100, hence walkFrame4Tick100.mcx;
    // time 1000 gives walkFrame4.mcx.
    const std::int64_t tick = time - frame * perFrame;
    std::string name = std::filesystem::path(m_path).replace_extension("").string() + "Frame" +
                       std::to_string(frame);
    if (tick != 0)
        name += "Tick" + std::to_string(tick);
    name += m_description.mcx ? ".mcx" : ".mc";
    DataFile file;
    std::uint64_t size = 0;
    std::string reason;
    if (!fbxsdk::GetRegularFileSize(name, size) || !fbxsdk::ReadWholeFile(name, file.bytes, reason))
    {
        Fail("cannot read its data \"" + name + "\"");
        return nullptr;
    }
    file.data = fbxsdk::ReadMayaCacheData(file.bytes.data(), file.bytes.size(), m_description.mcx);
    // The map is ordered by time, so its first entry is the earliest one, which forward reading is
    // done with. Evicting before inserting keeps the new file from being the one removed.
    if (m_frameFiles.size() >= kKeptFrameFiles)
        m_frameFiles.erase(m_frameFiles.begin());
    return &m_frameFiles.emplace(time, std::move(file)).first->second;
}

// Copies one channel of one stored sample without blending. The time must match a sample exactly,
// which is why Read works out sample times first.
bool KFbxCache::ReadSample(const std::string& channel, std::int64_t time, double* buffer,
                           unsigned int pointCount)
{
    const DataFile* file = m_description.oneFilePerFrame ? SampleFile(time) : &m_oneFile;
    if (!file)
        return false;
    const auto& samples = file->data.samples;
    // A file of one frame holds one sample, whose time may be left to the header.
    const fbxsdk::MayaCacheSample* sample = nullptr;
    for (const auto& candidate : samples)
        if (candidate.time == time || (m_description.oneFilePerFrame && samples.size() == 1))
        {
            sample = &candidate;
            break;
        }
    if (!sample)
        return Fail("no sample at tick " + std::to_string(time) +
                    (file->data.damage.empty() ? "" : " (" + file->data.damage + ")"));
    // The count is checked before decoding because buffer has room only for the caller's
    // pointCount points.
    for (const fbxsdk::MayaCacheEntry& entry : sample->entries)
        if (entry.channel == channel)
        {
            if (entry.pointCount != pointCount)
                return Fail("channel \"" + channel + "\" holds " +
                            std::to_string(entry.pointCount) + " points, not " +
                            std::to_string(pointCount));
            fbxsdk::ReadMayaCacheEntry(file->bytes.data(), file->bytes.size(), entry, buffer);
            return true;
        }
    return Fail("no data of channel \"" + channel + "\" at tick " + std::to_string(time));
}

bool KFbxCache::Read(int channelIndex, KTime time, double* buffer, unsigned int pointCount)
{
    m_lastError.clear();
    if (!m_open || m_format != eMC || !buffer || channelIndex < 0 ||
        static_cast<std::size_t>(channelIndex) >= m_description.channels.size())
        return false;
    const fbxsdk::MayaCacheChannel& channel =
        m_description.channels[static_cast<std::size_t>(channelIndex)];
    // Rounding to nearest absorbs times that are a tick early: frame 1 at 30 a second is
    // 1539538600 ticks, or 200 Maya ticks, and 1539538599 still gives 200 where truncation would
    // give 199.
    const std::int64_t tick = static_cast<std::int64_t>(
        std::llround(static_cast<double>(time.Get()) / static_cast<double>(kTicksPerMayaTick)));

    // The samples at or before the time and after it.
    std::int64_t before = 0, after = 0;
    bool between = false;
    if (m_description.oneFilePerFrame)
    {
        // A channel with a sampling rate of its own uses its own range as well; otherwise rate and
        // range both come from the description, so the two sources are not mixed.
        const bool own = channel.samplingRate > 0;
        const std::int64_t rate = own ? channel.samplingRate : m_description.timePerFrame;
        const std::int64_t start = own ? channel.startTime : m_description.rangeStart;
        const std::int64_t end = own ? channel.endTime : m_description.rangeEnd;
        if (rate <= 0 || tick > end)
            return false;
        // Times are outside input and may lie anywhere in 64 bits: the distance from the start
        // is taken unsigned, and a next sample past the largest time does not exist.
        if (tick <= start)
            before = start;
        else
        {
            const std::uint64_t distance =
                static_cast<std::uint64_t>(tick) - static_cast<std::uint64_t>(start);
            const std::uint64_t step = static_cast<std::uint64_t>(rate);
            // Steps down to the sample grid counted from start. With start 0, rate 250 and tick
            // 600, the distance 600 becomes 500, so before is 500 and after is 750.
            before = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) +
                                               distance / step * step);
        }
        const bool afterExists = !__builtin_add_overflow(before, rate, &after);
        // A tick right on a sample needs no second one. Between samples the later one must lie
        // within the range: with end 700 in the example above, 750 is too late and the read
        // returns false.
        between = tick > before && afterExists && after <= end;
        if (tick > before && !between)
            return false;
    }
    else
    {
        const auto& samples = m_oneFile.data.samples;
        if (samples.empty())
            return Fail(m_oneFile.data.damage.empty() ? "the cache holds no samples"
                                                      : m_oneFile.data.damage);
        bool found = false, later = false;
        std::int64_t first = samples.front().time;
        // Finds the greatest time at or before the tick and the smallest one after it in a single
        // pass, so the samples need not be sorted.
        for (const auto& sample : samples)
        {
            first = std::min(first, sample.time);
            if (sample.time <= tick && (!found || sample.time > before))
            {
                before = sample.time;
                found = true;
            }
            if (sample.time > tick && (!later || sample.time < after))
            {
                after = sample.time;
                later = true;
            }
        }
        if (!found)
            before = first; // before the cache starts: its first pose
        else if (before != tick && !later)
            return false; // after its last sample
        between = found && before != tick;
    }
    try
    {
        // The earlier pose goes straight into buffer and is blended there. If the later sample
        // then fails, buffer already holds that pose, so its contents count only when the result
        // is true.
        if (!ReadSample(channel.name, before, buffer, pointCount))
            return false;
        if (!between)
            return true;
        m_next.resize(3 * static_cast<std::size_t>(pointCount));
        const double* next = m_next.data();
        if (!ReadSample(channel.name, after, m_next.data(), pointCount))
            return false;
        // Here before < tick < after, so the divisor is not zero. For tick 600 between 500 and
        // 750, u is 0.4, and a coordinate going from 10 to 20 becomes 14.
        const double u = static_cast<double>(tick - before) / static_cast<double>(after - before);
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(pointCount); ++i)
            buffer[i] += (next[i] - buffer[i]) * u;
    }
    catch (const fbxsdk::FormatError& error)
    {
        return Fail(error.what());
    }
    catch (const std::bad_alloc&)
    {
        return Fail("out of memory");
    }
    return true;
}
