/*
 * Decodes two vertex-cache formats from memory buffers and opens no file itself. A point cache is
 * read in two steps: the header gives the counts, which let a caller cut out the bytes of one
 * sample and have them widened to doubles. For Maya caches, the XML description says how the data
 * files are laid out, and its mcx flag is what the chunk reader needs to pick a header form. The
 * data pass records only where each channel's array lies; ReadMayaCacheEntry later fetches the
 * values from the same bytes.
 */
#include "platform/fbxsdk/FbxCacheFiles.h"

#include "platform/fbxsdk/FbxByteReader.h"
#include "support/NumberText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

namespace fbxsdk
{

namespace
{

constexpr char kPointCacheMagic[] = "POINTCACHE2"; // with its NUL: 12 bytes
constexpr std::size_t kPointSize = 12;             // three f32

} // namespace

// Consumes 12 bytes of magic and five 4-byte fields, which makes up the 32 of
// kPointCacheHeaderSize. The fields have to be read in this order, since each read moves the
// reader on.
PointCacheHeader ReadPointCacheHeader(const std::uint8_t* data, std::size_t size)
{
    ByteReader reader(data, size);
    if (std::memcmp(reader.Take(sizeof(kPointCacheMagic)), kPointCacheMagic,
                    sizeof(kPointCacheMagic)) != 0)
        throw FormatError(0, "not a PC2 point cache");
    PointCacheHeader header;
    header.version = static_cast<std::int32_t>(reader.U32());
    header.pointCount = static_cast<std::int32_t>(reader.U32());
    header.startFrame = reader.F32();
    header.sampleRate = reader.F32();
    header.sampleCount = static_cast<std::int32_t>(reader.U32());
    // The counts are stored as 32 raw bits, so FF FF FF FF arrives here as -1. SampleSize() casts
    // pointCount back to unsigned and would turn that into a huge size, hence the refusal. A count
    // of 0 passes.
    if (header.pointCount < 0 || header.sampleCount < 0)
        throw FormatError(16, "negative point or sample count");
    return header;
}

void ReadPointCacheSample(const std::uint8_t* data, std::size_t size, std::size_t pointCount,
                          double* out)
{
    ByteReader reader(data, size);
    // Dividing the size avoids the overflow that pointCount * 12 could run into. With 30 bytes, 30
    // / 12 gives 2, so 2 points pass and 3 throw before anything is written to out.
    if (pointCount > size / kPointSize)
        throw FormatError(0,
                          "the sample holds fewer than " + std::to_string(pointCount) + " points");
    for (std::size_t i = 0; i < 3 * pointCount; ++i)
        out[i] = reader.F32();
}

namespace
{

// Lets unique_ptr free the libxml2 tree on every way out of ReadMayaCacheDescription, including
// its throws.
struct XmlDocumentDeleter
{
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string Attribute(xmlNode* node, const char* name)
{
    // xmlGetProp hands back an allocated copy that the caller owns, so it is copied into a string
    // and released with xmlFree. A missing attribute gives null and becomes an empty string, the
    // same as an attribute that is present but empty.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::int64_t TicksAttribute(xmlNode* node, const char* name)
{
    // Text that does not parse counts as 0, so a caller cannot tell a bad attribute from a real 0.
    const auto value = support::parse_int(Attribute(node, name));
    return value ? *value : 0;
}

bool IsElement(xmlNode* node, const char* name)
{
    // The type is tested first because a child list also holds text and comment nodes, such as the
    // whitespace between elements.
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

} // namespace

MayaCacheDescription ReadMayaCacheDescription(const std::uint8_t* data, std::size_t size)
{
    // xmlReadMemory takes its length as an int, so a larger size would not survive the cast below.
    if (size > static_cast<std::size_t>(INT_MAX))
        throw FormatError(0, "the cache description is too large");
    // No network, no entity expansion, no messages of the parser's own.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, XmlDocumentDeleter> document(
        xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), "cache.xml",
                      nullptr, options));
    if (!document)
        throw FormatError(0, "the cache description is not well-formed XML");
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !IsElement(root, "Autodesk_Cache_File"))
        throw FormatError(0, "not a Maya cache description");

    MayaCacheDescription description;
    // Set once a valid cacheType element is seen. Without it the two format flags would be mere
    // defaults, so the function throws at the end if it is still false.
    bool typed = false;
    for (xmlNode* node = root->children; node; node = node->next)
    {
        if (IsElement(node, "cacheType"))
        {
            const std::string type = Attribute(node, "Type");
            const std::string format = Attribute(node, "Format");
            // Both attributes must be known values; a missing one comes back empty and is refused
            // here too.
            if ((type != "OneFile" && type != "OneFilePerFrame") ||
                (format != "mcc" && format != "mcx"))
                throw FormatError(0,
                                  "unknown cache type \"" + type + "\", format \"" + format + "\"");
            description.oneFilePerFrame = type == "OneFilePerFrame";
            description.mcx = format == "mcx";
            typed = true;
        }
        else if (IsElement(node, "time"))
        {
            // "start-end", either of which may be negative.
            const std::string range = Attribute(node, "Range");
            // The search starts at index 1 so that a leading minus is not taken for the separator.
            // "-10-20" splits at index 3 into -10 and 20, and "-10--5" into -10 and -5.
            const std::size_t dash = range.find('-', 1);
            const auto start = support::parse_int(std::string_view(range).substr(0, dash));
            const auto end = dash == std::string::npos
                                 ? std::nullopt
                                 : support::parse_int(std::string_view(range).substr(dash + 1));
            // Both halves must parse, otherwise the range keeps its earlier value, 0 to 0 by
            // default. A bad range is not an error.
            if (start && end)
            {
                description.rangeStart = *start;
                description.rangeEnd = *end;
            }
        }
        else if (IsElement(node, "cacheTimePerFrame"))
            description.timePerFrame = TicksAttribute(node, "TimePerFrame");
        else if (IsElement(node, "Channels"))
            for (xmlNode* channel = node->children; channel; channel = channel->next)
            {
                // Skips text and comments only. The element's name is not checked, so every
                // element under Channels becomes a channel, in document order.
                if (channel->type != XML_ELEMENT_NODE)
                    continue;
                MayaCacheChannel made;
                made.name = Attribute(channel, "ChannelName");
                made.type = Attribute(channel, "ChannelType");
                made.interpretation = Attribute(channel, "ChannelInterpretation");
                made.samplingRate = TicksAttribute(channel, "SamplingRate");
                made.startTime = TicksAttribute(channel, "StartTime");
                made.endTime = TicksAttribute(channel, "EndTime");
                description.channels.push_back(std::move(made));
            }
    }
    if (!typed)
        throw FormatError(0, "the cache description names no cache type");
    return description;
}

namespace
{

// The IFF-like chunks of Maya cache data, big-endian: MCC with 32-bit sizes and 4-byte
// alignment, MCX with 64-bit sizes and 8-byte alignment.
class ChunkReader
{
public:
    ChunkReader(const std::uint8_t* data, std::size_t size, bool mcx)
        : m_reader(data, size, true), m_data(data), m_mcx(mcx)
    {
    }

    struct Chunk
    {
        char tag[5] = {};
        std::size_t start = 0; // of the data
        std::size_t end = 0;   // of the data, before padding
        bool group = false;
        char type[5] = {}; // of a group
    };

    // Compared with >= so that a header reaching past the end still stops the loop.
    bool AtEnd(std::size_t end) const { return m_reader.Position() >= end; }
    std::size_t Position() const { return m_reader.Position(); }

    // The next chunk or group header, ending no later than end.
    Chunk Next(std::size_t end)
    {
        Chunk chunk;
        const std::size_t at = m_reader.Position();
        std::memcpy(chunk.tag, m_reader.Take(4), 4);
        std::uint64_t size = 0;
        if (m_mcx)
        {
            // The 64-bit form has 4 filler bytes between tag and size, so its header takes 16
            // bytes against 8 in the 32-bit form.
            m_reader.Take(4); // padding
            size = m_reader.U64();
        }
        else
            size = m_reader.U32();
        // Compares with the bytes left before end, taken as 0 when the header itself ran past it,
        // so the subtraction cannot wrap. With end 100 and the position at 92, a size of 8 passes
        // and 12 throws. The test is made in 64 bits, so the cast that follows loses nothing.
        if (size > end - std::min(end, m_reader.Position()))
            throw FormatError(at, std::string("chunk \"") + chunk.tag + "\" runs past its end");
        chunk.start = m_reader.Position();
        chunk.end = chunk.start + static_cast<std::size_t>(size);
        chunk.group = std::strcmp(chunk.tag, m_mcx ? "FOR8" : "FOR4") == 0;
        if (chunk.group)
        {
            // The type counts towards the group's size, and start stays in front of it. After this
            // read the reader stands at the group's first child, ready for another Next.
            if (size < 4)
                throw FormatError(at, "group without a type");
            std::memcpy(chunk.type, m_reader.Take(4), 4);
        }
        return chunk;
    }

    // Past the chunk's data and its padding (which the end of the file may leave out); a
    // group's size covers all it holds.
    void Skip(const Chunk& chunk, std::size_t end)
    {
        const std::size_t alignment = m_mcx ? 8 : 4;
        const std::size_t length = chunk.end - chunk.start;
        // Lengths round up to the alignment: 5 bytes take 8 in MCC, and 12 bytes take 16 in MCX.
        // The seek is absolute, so it works however much of the chunk was read, and it is capped
        // at end so that padding never leads out of the enclosing group.
        const std::size_t padded =
            chunk.group ? chunk.end
                        : chunk.start + (length + alignment - 1) / alignment * alignment;
        m_reader.Seek(std::min(padded, end));
    }

    // A chunk's first four bytes as a signed number (small values are 32 bits in both forms).
    std::int64_t Small(const Chunk& chunk) const
    {
        if (chunk.end - chunk.start < 4)
            throw FormatError(chunk.start, std::string("chunk \"") + chunk.tag + "\" is too short");
        // The cast to 32 bits comes before the widening to keep the sign: FF FF FF FA becomes -6
        // and not 4294967290.
        return static_cast<std::int32_t>(ByteReader::LoadAt(m_data + chunk.start, 4, true));
    }
    // A chunk's text up to its first NUL.
    std::string Text(const Chunk& chunk) const
    {
        const char* text = reinterpret_cast<const char*>(m_data + chunk.start);
        // The length is bounded by the chunk, so text that fills it without a NUL ends at the
        // chunk's end.
        return std::string(text, strnlen(text, chunk.end - chunk.start));
    }

private:
    ByteReader m_reader;
    const std::uint8_t* m_data;
    bool m_mcx;
};

// Walks one group, whose header the caller has just read. A channel is spread over three chunks:
// CHNM with its name, SIZE with its point count, then the array. The two flags make sure that an
// array is paired only with a name and count of its own.
MayaCacheSample ReadSample(ChunkReader& reader, const ChunkReader::Chunk& group,
                           std::int64_t startTime)
{
    MayaCacheSample sample;
    sample.time = startTime; // single-frame files leave TIME out
    std::string channel;
    bool named = false;
    std::uint32_t count = 0;
    bool counted = false;
    while (!reader.AtEnd(group.end))
    {
        const ChunkReader::Chunk chunk = reader.Next(group.end);
        const std::string_view tag(chunk.tag);
        if (tag == "TIME")
            sample.time = reader.Small(chunk);
        else if (tag == "CHNM")
        {
            channel = reader.Text(chunk);
            named = true;
            // A new name cancels the earlier count, so SIZE has to follow CHNM.
            counted = false;
        }
        else if (tag == "SIZE")
        {
            count = static_cast<std::uint32_t>(reader.Small(chunk));
            counted = true;
        }
        else if ((tag == "FVCA" || tag == "DVCA") && named && counted)
        {
            const bool doubles = tag == "DVCA";
            // Computed in 64 bits, since a 32-bit product could wrap. For 100 points FVCA needs
            // 1200 bytes and DVCA 2400. A negative SIZE turns into a huge count and fails this
            // test.
            const std::uint64_t needed = 3ULL * count * (doubles ? 8 : 4);
            if (needed > chunk.end - chunk.start)
                throw FormatError(chunk.start, "channel \"" + channel + "\" holds fewer than " +
                                                   std::to_string(count) + " points");
            // The start is counted from the beginning of the file's bytes, not of the group, so
            // ReadMayaCacheEntry can seek straight to it.
            sample.entries.push_back(MayaCacheEntry{channel, count, doubles, chunk.start});
            // Clearing both flags means a further array without its own CHNM and SIZE is skipped.
            named = counted = false;
        }
        reader.Skip(chunk, group.end);
    }
    return sample;
}

} // namespace

MayaCacheData ReadMayaCacheData(const std::uint8_t* data, std::size_t size, bool mcx)
{
    ChunkReader reader(data, size, mcx);
    MayaCacheData result;
    const ChunkReader::Chunk header = reader.Next(size);
    if (!header.group || std::strcmp(header.type, "CACH") != 0)
        throw FormatError(0, "not Maya cache data");
    // The header group comes first because its STIM value is the default time handed to each
    // ReadSample below.
    while (!reader.AtEnd(header.end))
    {
        const ChunkReader::Chunk chunk = reader.Next(header.end);
        if (std::strcmp(chunk.tag, "STIM") == 0)
            result.startTime = reader.Small(chunk);
        else if (std::strcmp(chunk.tag, "ETIM") == 0)
            result.endTime = reader.Small(chunk);
        reader.Skip(chunk, header.end);
    }
    reader.Skip(header, size);
    try
    {
        while (!reader.AtEnd(size))
        {
            const ChunkReader::Chunk group = reader.Next(size);
            // A sample is appended only once ReadSample has returned, so one that throws halfway
            // leaves no partial entry. Other chunks and groups are passed over.
            if (group.group && std::strcmp(group.type, "MYCH") == 0)
                result.samples.push_back(ReadSample(reader, group, result.startTime));
            reader.Skip(group, size);
        }
    }
    catch (const FormatError& error)
    {
        result.damage = error.what();
    }
    return result;
}

// The entry must come from ReadMayaCacheData over these same bytes, as its offset is used as it
// stands. The caller provides room for 3 * pointCount doubles in out.
void ReadMayaCacheEntry(const std::uint8_t* data, std::size_t size, const MayaCacheEntry& entry,
                        double* out)
{
    ByteReader reader(data, size, true);
    reader.Seek(entry.offset);
    const std::size_t values = 3 * static_cast<std::size_t>(entry.pointCount);
    reader.Need(values * (entry.doubles ? 8 : 4));
    for (std::size_t i = 0; i < values; ++i)
        out[i] = entry.doubles ? reader.F64() : reader.F32();
}

} // namespace fbxsdk
