// ONX_Model::Read: the header, the start section and the tables of a 3DM archive.
#include "platform/opennurbs/ArchiveReader.h"
#include "platform/opennurbs/ClassReaders.h"
#include "platform/opennurbs/ONX_Model.h"
#include "support/InputFile.h"

#include <cstring>

using namespace quorin::opennurbs;

namespace
{

constexpr char kMagic[] = "3D Geometry File Format ";
// Length of the text without its terminating null, so comparing this many bytes leaves the null
// out. The eight bytes after it, up to kHeaderSize, hold the version digits.
constexpr std::size_t kMagicSize = 24;
constexpr std::size_t kHeaderSize = 32;
// Upper bound in bytes, 16777215, on the start section, tested before its text is copied into the
// model.
constexpr std::size_t kMaxStartSection = 0x00FFFFFF;
constexpr int kSupportedArchiveVersions[] = {2, 3, 4, 5, 50, 60, 70, 80};
// Instance definitions have their table from this archive and this writer on.
constexpr int kFirstArchiveWithIdefTable = 3;
constexpr std::uint64_t kFirstVersionWithIdefTable = 200205110;

// The archive version from the header's last eight bytes: spaces, then digits; a final X
// (written by early writers) stands for 2. 0 when they are anything else.
int ParseArchiveVersion(const std::uint8_t* digits)
{
    // Leading spaces are skipped and the rest is read as a decimal number. Six spaces and "50"
    // give 5, then 5 * 10 + 0 = 50; seven spaces and "X" give 2. A space after the first digit, or
    // an X anywhere but in the last byte, gives 0.
    std::size_t i = 0;
    while (i < 8 && digits[i] == ' ')
        ++i;
    if (i == 8)
        return 0;
    int version = 0;
    for (; i < 8; ++i)
    {
        int digit;
        if (digits[i] >= '0' && digits[i] <= '9')
            digit = digits[i] - '0';
        else if (digits[i] == 'X' && i == 7)
            digit = 2;
        else
            return 0;
        // At most eight digits get here, so the largest value is 99999999 and the int cannot
        // overflow.
        version = version * 10 + digit;
    }
    // A well-formed number is still refused unless it is listed: "51" parses to 51 but returns 0,
    // which Read reports as an unsupported version.
    for (int supported : kSupportedArchiveVersions)
        if (version == supported)
            return version;
    return 0;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Reads the chunks of a table up to its end mark, handing each record of `recordType` to
// `readRecord`, which returns false to end the table. False when the table is cut or broken.
template <typename ReadRecord>
bool ReadTableRecords(Chunk& table, ArchiveContext& context, std::uint32_t recordType,
                      ReadRecord readRecord)
{
    // The try block also covers readRecord, so an ArchiveError that escapes a callback ends this
    // table with a log line instead of ending the whole read.
    try
    {
        while (!table.data.AtEnd())
        {
            Chunk record = ReadChunk(table.data, context);
            if (record.typecode == tcode::kEndOfTable)
                return true;
            // Records of other types are passed over unopened; ReadChunk has already moved
            // table.data beyond them.
            if (record.typecode != recordType)
                continue;
            // No message is logged here, so a callback that ends the table has to log its own
            // reason.
            if (!readRecord(record))
                return false;
        }
    }
    catch (const ArchiveError& error)
    {
        context.Problem("table " + Hex(table.typecode) + ": " + error.what());
        return false;
    }
    context.Problem("table " + Hex(table.typecode) + " has no end mark");
    return false;
}

// Throws ArchiveError instead of returning a status. ONX_Model::Read catches it, empties the model
// and gives up, whereas a damaged material, layer or object table leaves the rest of the model in
// place.
void ReadProperties(Chunk& table, ArchiveContext& context, ONX_Model& model)
{
    bool ended = false;
    while (!table.data.AtEnd() && !ended)
    {
        Chunk record = ReadChunk(table.data, context);
        if (record.typecode == tcode::kOpenNurbsVersion)
            model.m_opennurbs_version = static_cast<std::uint32_t>(record.value);
        ended = record.typecode == tcode::kEndOfTable;
        // A short chunk carries its content in record.value and has no data to finish. The end
        // mark goes through this step too, because the loop condition is tested only afterwards.
        if (!record.IsShort())
            FinishChunk(record, context);
    }
    if (!ended)
        throw ArchiveError("properties have no end mark");
    // Read needs this after its table loop, to decide whether the absence of an instance
    // definition table counts as damage.
    context.openNurbsVersion = model.m_opennurbs_version;
}

// Fills either the ordinary or the named views, depending on the vector passed in. Errors are not
// caught here: they pass through ReadSettings to ONX_Model::Read and end the whole read.
void ReadViewList(Chunk& list, ArchiveContext& context, std::vector<ON_3dmView>& views)
{
    const std::size_t count = list.data.Count(list.data.I32(), 2 * context.ValueSize());
    for (std::size_t i = 0; i < count; ++i)
    {
        Chunk record = ReadChunk(list.data, context);
        if (record.typecode != tcode::kViewRecord)
            throw ArchiveError("view list holds something else");
        ON_3dmView view;
        // The parts of a view may come in any order, and unknown ones are finished without being
        // used. The loop is left at the end mark or by an exception, not by a test for remaining
        // data.
        for (;;)
        {
            Chunk part = ReadChunk(record.data, context);
            if (part.typecode == tcode::kEndOfTable)
                break;
            if (part.typecode == tcode::kViewViewport)
                ReadViewport(part.data, view.m_vp);
            else if (part.typecode == tcode::kViewName)
                view.m_name = part.data.WString();
            if (!part.IsShort())
                FinishChunk(part, context);
        }
        // Chunks are finished from the inside out: the parts, then this record, then the list. The
        // view is appended only once its record has finished without an exception.
        FinishChunk(record, context);
        views.push_back(std::move(view));
    }
    FinishChunk(list, context);
}

void ReadSettings(Chunk& table, ArchiveContext& context, ONX_Model& model)
{
    bool ended = false;
    while (!table.data.AtEnd() && !ended)
    {
        Chunk record = ReadChunk(table.data, context);
        switch (record.typecode)
        {
        case tcode::kCurrentLayerIndex:
            // The range keeps the cast to int lossless and lets -1 through. A value outside it is
            // ignored, and the setting keeps what it had.
            if (record.value >= -1 && record.value <= 0x7FFFFFFF)
                model.m_settings.m_current_layer_index = static_cast<int>(record.value);
            break;
        case tcode::kViewList:
            ReadViewList(record, context, model.m_settings.m_views);
            break;
        case tcode::kNamedViewList:
            ReadViewList(record, context, model.m_settings.m_named_views);
            break;
        case tcode::kEndOfTable:
            ended = true;
            break;
        default:
            break;
        }
    }
    if (!ended)
        throw ArchiveError("settings have no end mark");
}

// The single class record a table record holds, as the class the table expects.
template <typename T> std::unique_ptr<T> ReadTableObject(Chunk& record, ArchiveContext& context)
{
    try
    {
        ClassRecord object = ReadClassRecord(record.data, context);
        // A readable object of another class fails the dynamic_cast and ends in the same null
        // result as a record that cannot be read. That case logs nothing here, so callers write
        // their own message on null.
        if (object.status == ClassRecordStatus::Object && dynamic_cast<T*>(object.object.get()))
        {
            // Done before release(): if it throws, `object` still owns the instance and frees it,
            // and the caller gets null.
            FinishChunk(record, context);
            return std::unique_ptr<T>(static_cast<T*>(object.object.release()));
        }
    }
    catch (const ArchiveError& error)
    {
        context.Problem(std::string("table record: ") + error.what());
    }
    return nullptr;
}

// A table whose first record that cannot be read ends it (the records after it are lost).
template <typename T>
bool ReadTableUntilBroken(Chunk& table, ArchiveContext& context, std::uint32_t recordType,
                          std::vector<T>& out, const char* what)
{
    // Ending at the first bad record, rather than skipping it, means each entry in `out` keeps the
    // position it had among the table's records. Entries read before the bad one stay in the
    // model, while the false result makes Read return false.
    return ReadTableRecords(table, context, recordType,
                            [&](Chunk& record)
                            {
                                auto object = ReadTableObject<T>(record, context);
                                if (!object)
                                {
                                    context.Problem(std::string(what) +
                                                    " record cannot be read; its table ends there");
                                    return false;
                                }
                                out.push_back(std::move(*object));
                                return true;
                            });
}

// One object record: false when it is corrupt. Unknown classes and nil records are skipped.
bool ReadObjectRecord(Chunk& record, ArchiveContext& context, ONX_Model& model)
{
    try
    {
        ONX_Model_Object object;
        bool haveClass = false;
        while (!record.data.AtEnd())
        {
            // Only looks ahead, since ReadClassRecord has to read the class chunk from its
            // beginning. Once geometry has been found, later chunks are handled as plain parts.
            if (!haveClass && record.data.NextBytesAre(tcode::kClass))
            {
                ClassRecord geometry = ReadClassRecord(record.data, context);
                if (geometry.status == ClassRecordStatus::Failed)
                {
                    context.Problem("object record: geometry cannot be read");
                    return false;
                }
                // Leaving with the rest of the record unread is harmless, because ReadTableRecords
                // has already taken the whole record out of the table.
                if (geometry.status != ClassRecordStatus::Object)
                    return true;
                object.m_object = std::move(geometry.object);
                haveClass = true;
                continue;
            }
            Chunk part = ReadChunk(record.data, context);
            if (part.typecode == tcode::kObjectRecordEnd)
                break;
            // Attributes count only after the geometry; an attributes chunk that comes before it
            // is passed over.
            if (part.typecode == tcode::kObjectRecordAttributes && haveClass)
            {
                ReadObjectAttributes(part.data, context, object.m_attributes);
                FinishChunk(part, context);
            }
        }
        if (!haveClass)
            return true;
        // Finishing comes before the push, so a record that throws here adds nothing to the object
        // table.
        FinishChunk(record, context);
        model.m_object_table.push_back(std::move(object));
        return true;
    }
    catch (const ArchiveError& error)
    {
        context.Problem(std::string("object record: ") + error.what());
        return false;
    }
}

} // namespace

bool ONX_Model::Read(const char* filename, ON_TextLog* log)
{
    // Emptying the model before the file is opened means that a file that cannot be read does not
    // leave the previous model behind.
    Destroy();
    m_readProblem.clear();
    // Read once, to its end: a regular file by its size, a pipe or device within the budget.
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!support::read_input_file(filename ? filename : "", bytes, reason))
    {
        // Set and logged by hand, because the ArchiveContext that reports problems is created only
        // in the overload below.
        m_readProblem = reason;
        if (log)
            log->Print("3dm: cannot read \"%s\": %s\n", filename ? filename : "", reason.c_str());
        return false;
    }
    return Read(std::span<const std::uint8_t>(bytes), log);
}

// A false result does not imply an empty model. Failures in the header, start section, properties
// or settings return early without a usable model; damage in later tables is noted in `ok`,
// reading goes on, and what could be read is kept.
bool ONX_Model::Read(std::span<const std::uint8_t> bytes, ON_TextLog* log)
{
    Destroy();
    m_readProblem.clear();
    ArchiveContext context;
    context.log = log;
    context.firstProblem = &m_readProblem;
    context.fileSize = bytes.size();
    // The size test comes first, so that the comparison and the eight version bytes read below
    // stay within the buffer.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
    {
        context.Problem("not a 3DM file");
        return false;
    }
    context.archiveVersion = ParseArchiveVersion(bytes.data() + kMagicSize);
    if (context.archiveVersion == 0)
    {
        context.Problem("unsupported archive version");
        return false;
    }
    m_archive_version = context.archiveVersion;
    ChunkCursor file(bytes.subspan(kHeaderSize));

    bool ok = true;
    bool sawEnd = false;
    bool sawIdefTable = false;
    // Tables every writer of this archive version writes: one missing means the file was cut.
    std::vector<std::uint32_t> missingTables = {tcode::kPropertiesTable, tcode::kSettingsTable,
                                                tcode::kMaterialTable, tcode::kLayerTable,
                                                tcode::kObjectTable};
    try
    {
        Chunk start = ReadChunk(file, context);
        if (start.typecode != tcode::kCommentBlock || start.data.Remaining() > kMaxStartSection)
            throw ArchiveError("no start section");
        const auto text = start.data.Bytes(start.data.Remaining());
        m_sStartSectionComments.assign(text.begin(), text.end());
        // Strips trailing null and 0x1A bytes one at a time, so "abc" followed by 0x1A and a null
        // becomes "abc". The same bytes inside the text are kept.
        while (!m_sStartSectionComments.empty() &&
               (m_sStartSectionComments.back() == '\0' || m_sStartSectionComments.back() == '\x1A'))
            m_sStartSectionComments.pop_back();
    }
    catch (const ArchiveError& error)
    {
        context.Problem(std::string("start section: ") + error.what());
        Destroy();
        return false;
    }

    while (!file.AtEnd() && !sawEnd)
    {
        bool clamped = false;
        Chunk table;
        try
        {
            table = ReadChunk(file, context, true, &clamped);
        }
        catch (const ArchiveError& error)
        {
            // Without a whole header the start of the next chunk is unknown, so the loop ends. The
            // checks after it still run and report the tables that were never reached.
            context.Problem(std::string("file cut inside a chunk header: ") + error.what());
            ok = false;
            break;
        }
        // The read goes on with the bytes that are there, so records ahead of the cut can still be
        // loaded, but the result will be false.
        if (clamped)
        {
            context.Problem("chunk " + Hex(table.typecode) + " runs past the end of the file");
            ok = false;
        }
        // Struck off before its content is read: a table that turns out to be broken is reported
        // as such, not as missing too.
        std::erase(missingTables, table.typecode);
        sawIdefTable = sawIdefTable || table.typecode == tcode::kInstanceDefinitionTable;
        switch (table.typecode)
        {
        case tcode::kPropertiesTable:
        case tcode::kSettingsTable:
            try
            {
                if (table.typecode == tcode::kPropertiesTable)
                    ReadProperties(table, context, *this);
                else
                    ReadSettings(table, context, *this);
            }
            catch (const ArchiveError& error)
            {
                context.Problem(
                    (table.typecode == tcode::kPropertiesTable ? "properties: " : "settings: ") +
                    std::string(error.what()));
                Destroy();
                return false;
            }
            break;
        case tcode::kMaterialTable:
            // The callback may set `ok` to false while the table itself ends well. That survives
            // because the right side of &= is evaluated before `ok` is read.
            ok &= ReadTableRecords(
                table, context, tcode::kMaterialRecord,
                [&](Chunk& record)
                {
                    // A material that cannot be read keeps its place as a default material.
                    auto material = ReadTableObject<ON_Material>(record, context);
                    if (!material)
                    {
                        context.Problem(
                            "material record cannot be read; a default material takes its place");
                        ok = false;
                        // Keeps later materials at their positions: if the second of three records
                        // is bad, the third still lands at index 2.
                        material = std::make_unique<ON_Material>();
                    }
                    m_material_table.push_back(std::move(*material));
                    return true;
                });
            break;
        case tcode::kLayerTable:
            ok &= ReadTableUntilBroken(table, context, tcode::kLayerRecord, m_layer_table, "layer");
            break;
        case tcode::kInstanceDefinitionTable:
            ok &= ReadTableUntilBroken(table, context, tcode::kInstanceDefinitionRecord,
                                       m_idef_table, "instance definition");
            break;
        case tcode::kObjectTable:
            ok &= ReadTableRecords(table, context, tcode::kObjectRecord,
                                   [&](Chunk& record)
                                   {
                                       // A corrupt object costs only itself. Returning true moves
                                       // on to the next record, and no placeholder is stored for
                                       // it.
                                       if (!ReadObjectRecord(record, context, *this))
                                           ok = false;
                                       return true;
                                   });
            break;
        case tcode::kEndOfFile:
            sawEnd = true;
            try
            {
                // The stored size is four or eight bytes wide, depending on the archive. The
                // four-byte form is read unsigned, so a size such as 3000000000 does not turn
                // negative before the comparison.
                const std::uint64_t stored = context.ValueSize() == 4
                                                 ? table.data.U32()
                                                 : static_cast<std::uint64_t>(table.data.I64());
                // A differing size, like an absent end-of-file mark below, is logged but leaves
                // `ok` alone.
                if (stored != bytes.size())
                    context.Problem("end-of-file mark states another file size");
            }
            catch (const ArchiveError&)
            {
                context.Problem("end-of-file mark without its size");
            }
            break;
        default:
            break;
        }
    }
    if (!sawEnd)
        context.Problem("no end-of-file mark");
    // Tested after the loop, since the writer's version is known only once the properties table
    // has been read. Archive 4 with version 200205110 requires the table; with 200205109 it does
    // not.
    if (context.archiveVersion >= kFirstArchiveWithIdefTable &&
        context.openNurbsVersion >= kFirstVersionWithIdefTable && !sawIdefTable)
        missingTables.push_back(tcode::kInstanceDefinitionTable);
    for (std::uint32_t missing : missingTables)
    {
        context.Problem("table " + Hex(missing) + " is missing");
        ok = false;
    }
    // Runs on a partly read model as well, after the last table has been loaded.
    Polish();
    // Checksum errors are counted apart from `ok`: they do not stop the loading, but a single one
    // makes the result false.
    return ok && context.crcErrors == 0;
}
