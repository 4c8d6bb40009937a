/*
 * Makes input files for the tests and loads scenes from them. A test writes text or bytes to a
 * temporary file, or keeps the bytes in memory, and hands them to LoadedScene, which runs the
 * import in its constructor and records the outcome instead of throwing. The cache builders return
 * bytes or XML text that can be written the same way: the POINTCACHE2 layout is little-endian, the
 * Maya layout is big-endian and nests chunks inside groups. Nodes found through a LoadedScene
 * belong to its scene, so it has to stay alive while they are used.
 */
#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>

namespace fbxtest
{

std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + name;
    // Binary mode keeps line ends and other bytes as given, and trunc replaces an earlier file of
    // the same name. The stream closes when the function returns, so the caller can open the path
    // at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string WriteTempFile(const std::string& name, const std::string& text)
{
    return WriteTempFile(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Whether opening and importing worked is kept in two flags, so that a test can tell a file that
// was refused at once from one that failed during the import.
LoadedScene::LoadedScene(const std::string& path) : manager(KFbxSdkManager::Create())
{
    scene = KFbxScene::Create(manager.get(), "");
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    initialized = importer->Initialize(path.c_str());
    // Import runs only if Initialize succeeded; otherwise the scene stays as created and ok is
    // false.
    ok = initialized && importer->Import(scene);
    // The error has to be read before Destroy, because the importer is gone afterwards.
    errorId = importer->GetLastErrorID();
    error = importer->GetLastErrorString();
    importer->Destroy();
}

// Same steps as for a path, but the bytes go straight to the importer without touching the disk.
LoadedScene::LoadedScene(const std::vector<std::uint8_t>& bytes) : manager(KFbxSdkManager::Create())
{
    scene = KFbxScene::Create(manager.get(), "");
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    initialized = importer->InitializeFromBytes(bytes, "memory");
    ok = initialized && importer->Import(scene);
    errorId = importer->GetLastErrorID();
    error = importer->GetLastErrorString();
    importer->Destroy();
}

void LoadedScene::ConvertToZUp()
{
    KFbxAxisSystem(KFbxAxisSystem::eMax).ConvertScene(scene);
}

// Searches depth first from the root and returns the first node of that name, so with duplicates
// the earlier one in tree order wins. It returns null when there is none, and callers that use the
// result directly rely on the name being present.
KFbxNode* LoadedScene::FindNode(const std::string& name) const
{
    std::vector<KFbxNode*> pending{scene->GetRootNode()};
    while (!pending.empty())
    {
        KFbxNode* node = pending.back();
        pending.pop_back();
        // A node without an object behind it can't match, but its children are still searched.
        if (node->GetObject() && name == node->GetName())
            return node;
        // Pushed last to first, so the first child is on top of the stack and is visited next.
        for (int i = node->GetChildCount(); i-- > 0;)
            pending.push_back(node->GetChild(i));
    }
    return nullptr;
}

namespace
{

// Lowest byte first: 258 (0x0102) becomes 02 01 00 00.
void PutLittle32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Highest byte first, limited to the lowest bytes of the value: 258 in four bytes becomes 00 00 01
// 02.
void PutBig(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Tag, (MCX: four padding bytes,) size, data.
void PutTagged(std::vector<std::uint8_t>& out, bool mcx, const char* tag,
               const std::vector<std::uint8_t>& data)
{
    // Copies exactly four characters, so the tag must have at least that many; its terminator is
    // not written.
    out.insert(out.end(), tag, tag + 4);
    if (mcx)
        PutBig(out, 0, 4);
    // The size is that of the data alone, without tag, size field or later padding. It takes 8
    // bytes in MCX and 4 otherwise.
    PutBig(out, data.size(), mcx ? 8 : 4);
    out.insert(out.end(), data.begin(), data.end());
}

// A chunk, its data padded with zeros to 4 (MCX: 8) bytes.
void PutChunk(std::vector<std::uint8_t>& out, bool mcx, const char* tag,
              const std::vector<std::uint8_t>& data)
{
    PutTagged(out, mcx, tag, data);
    const std::size_t alignment = mcx ? 8 : 4;
    // Padding goes by the length of the whole vector, which works because chunks are built in a
    // vector that starts empty. A 9-byte name without MCX ends at 4 + 4 + 9 = 17 and is filled up
    // to 20, while its size field still says 9.
    while ((out.size() % alignment) != 0)
        out.push_back(0);
}

// Times and counts are four bytes in both layouts; in MCX the padding fills the rest of the eight.
std::vector<std::uint8_t> Small(std::uint32_t value)
{
    std::vector<std::uint8_t> data;
    PutBig(data, value, 4);
    return data;
}

// A group: FOR4 / FOR8 holding its type and content.
void PutGroup(std::vector<std::uint8_t>& out, bool mcx, const char* type,
              const std::vector<std::uint8_t>& content)
{
    // The type is part of the group's data, so the group's size covers those four bytes too. The
    // content is already padded chunk by chunk.
    std::vector<std::uint8_t> data(type, type + 4);
    data.insert(data.end(), content.begin(), content.end());
    PutTagged(out, mcx, mcx ? "FOR8" : "FOR4", data);
}

} // namespace

// A 32-byte header, 12 bytes of signature and five 4-byte fields, followed by 12 bytes for each
// position. The counts are written as given and not compared with positions, so header and data
// can be made to disagree.
std::vector<std::uint8_t> PointCacheBytes(int pointCount, float startFrame, float sampleRate,
                                          int sampleCount,
                                          const std::vector<std::array<float, 3>>& positions)
{
    std::vector<std::uint8_t> out{'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
    PutLittle32(out, 1);
    PutLittle32(out, static_cast<std::uint32_t>(pointCount));
    // Writes the bit pattern of the float, not its rounded value: 1.0 is 0x3F800000 and becomes 00
    // 00 80 3F.
    PutLittle32(out, std::bit_cast<std::uint32_t>(startFrame));
    PutLittle32(out, std::bit_cast<std::uint32_t>(sampleRate));
    PutLittle32(out, static_cast<std::uint32_t>(sampleCount));
    for (const auto& position : positions)
        for (float value : position)
            PutLittle32(out, std::bit_cast<std::uint32_t>(value));
    return out;
}

// Writes one CACH group with the version and time range, then one MYCH group for each sample. Each
// group's content is built in its own vector first, because its size has to be written ahead of
// it.
std::vector<std::uint8_t> MayaCacheBytes(bool mcx, bool doubles, std::int32_t startTime,
                                         std::int32_t endTime,
                                         const std::vector<MayaCacheSample>& samples)
{
    std::vector<std::uint8_t> header;
    PutChunk(header, mcx, "VRSN", {'0', '.', '1', 0});
    // The cast keeps negative times in two's complement: -1 becomes FF FF FF FF.
    PutChunk(header, mcx, "STIM", Small(static_cast<std::uint32_t>(startTime)));
    PutChunk(header, mcx, "ETIM", Small(static_cast<std::uint32_t>(endTime)));
    std::vector<std::uint8_t> out;
    PutGroup(out, mcx, "CACH", header);
    for (const MayaCacheSample& sample : samples)
    {
        std::vector<std::uint8_t> content;
        // A sample without a time gets no TIME chunk at all, rather than one holding zero.
        if (sample.time)
            PutChunk(content, mcx, "TIME", Small(static_cast<std::uint32_t>(*sample.time)));
        for (const auto& [name, points] : sample.channels)
        {
            std::vector<std::uint8_t> text(name.begin(), name.end());
            // The terminating zero counts as data, so the chunk's size is the length of the name
            // plus one.
            text.push_back(0);
            PutChunk(content, mcx, "CHNM", text);
            // Counts points, not bytes: three points give 3, while their values take 36 bytes as
            // floats or 72 as doubles.
            PutChunk(content, mcx, "SIZE", Small(static_cast<std::uint32_t>(points.size())));
            std::vector<std::uint8_t> values;
            for (const auto& point : points)
                for (double value : point)
                {
                    // Without doubles the value is narrowed to float before its bits are taken;
                    // cutting a double's bits down to 32 would give a different number.
                    if (doubles)
                        PutBig(values, std::bit_cast<std::uint64_t>(value), 8);
                    else
                        PutBig(values, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
                }
            PutChunk(content, mcx, doubles ? "DVCA" : "FVCA", values);
        }
        PutGroup(out, mcx, "MYCH", content);
    }
    return out;
}

// Describes the channels of a cache as XML. The strings are inserted without escaping, so they
// must not contain quotes, ampersands or angle brackets.
std::string MayaCacheXml(const std::string& type, const std::string& format, int rangeStart,
                         int rangeEnd, int timePerFrame,
                         const std::vector<MayaCacheChannelText>& channels)
{
    std::string text = "<?xml version=\"1.0\"?>\n<Autodesk_Cache_File>\n  <cacheType Type=\"" +
                       type + "\" Format=\"" + format + "\"/>\n  <time Range=\"" +
                       std::to_string(rangeStart) + "-" + std::to_string(rangeEnd) +
                       "\"/>\n  <cacheTimePerFrame TimePerFrame=\"" + std::to_string(timePerFrame) +
                       "\"/>\n  <cacheVersion Version=\"2.0\"/>\n  <Channels>\n";
    // The element names carry the position in the list, channel0, channel1 and so on, so the order
    // of channels decides them. An empty list leaves an empty Channels element.
    for (std::size_t i = 0; i < channels.size(); ++i)
        text += "    <channel" + std::to_string(i) + " ChannelName=\"" + channels[i].name +
                "\" ChannelType=\"FloatVectorArray\" ChannelInterpretation=\"positions\" "
                "SamplingType=\"Regular\" SamplingRate=\"" +
                std::to_string(channels[i].rate) + "\" StartTime=\"" +
                std::to_string(channels[i].start) + "\" EndTime=\"" +
                std::to_string(channels[i].end) + "\"/>\n";
    return text + "  </Channels>\n</Autodesk_Cache_File>\n";
}

} // namespace fbxtest
