/*
 * Opens a compound file from a path or from bytes in memory and loads its allocation tables and
 * directory up front into one FileState. Loading runs in a fixed order: the header gives the
 * sector size, the FAT is needed to follow the directory's chain, and the directory's root entry
 * locates the mini stream. Reads during loading go through ReadAt, which checks them against the
 * file size, and chains go through Chain, which rejects loops and bad sector numbers. Damaged
 * structure ends in an Error thrown by `fail`, so no half-loaded file is returned.
 */
#include "platform/cfb/CompoundFile.h"

#include "platform/cfb/FileState.h"
#include "support/ByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cfb
{

namespace
{

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
// These 4-byte entries start at offset 76 and fill the header exactly: 76 + 4 * 109 = 512.
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;

// Rounds up without first adding to `bytes`, which could overflow for a huge size. With 512-byte
// sectors, 513 bytes need 2 sectors and 0 bytes need none.
std::uint64_t sectorsFor(std::uint64_t bytes, std::uint32_t sectorSize)
{
    return bytes / sectorSize + (bytes % sectorSize != 0 ? 1 : 0);
}

// Reads whole sectors of a chain into one buffer.
std::vector<std::uint8_t> readSectors(const FileState& file,
                                      const std::vector<std::uint32_t>& sectors)
{
    // Sectors land in chain order, whatever their place in the file. Each is read whole, so a
    // chain that uses a cut-off last sector fails in ReadAt.
    std::vector<std::uint8_t> bytes(sectors.size() * static_cast<std::size_t>(file.sectorSize));
    for (std::size_t i = 0; i < sectors.size(); ++i)
        file.ReadAt(file.SectorOffset(sectors[i]), bytes.data() + i * file.sectorSize,
                    file.sectorSize);
    return bytes;
}

std::vector<std::uint32_t> toTable(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint32_t> table(bytes.size() / 4);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = support::load_u32_le(bytes.data() + 4 * i);
    return table;
}

struct Header
{
    std::uint32_t fatSectors = 0;
    std::uint32_t firstDirectorySector = kEndOfChain;
    std::uint32_t firstMiniFatSector = kEndOfChain;
    std::uint32_t firstDifatSector = kEndOfChain;
    std::uint32_t difatSectors = 0;
    std::uint32_t difat[kHeaderDifatEntries] = {};
};

Header readHeader(FileState& file)
{
    if (file.fileSize < kHeaderSize)
        fail("file shorter than a compound-file header");
    std::uint8_t raw[kHeaderSize];
    file.ReadAt(0, raw, kHeaderSize);
    const support::ByteReader fields(raw);
    if (std::memcmp(raw, kSignature, sizeof kSignature) != 0)
        fail("no compound-file signature");
    if (fields.u16_at(28) != 0xFFFE)
        fail("unknown byte order mark");
    // Only 512-byte (shift 9) and 4096-byte (shift 12) sectors pass. This keeps the shift below in
    // range and makes a sector hold a whole number of table and directory entries.
    const std::uint16_t sectorShift = fields.u16_at(30);
    if (sectorShift != 9 && sectorShift != 12)
        fail("unsupported sector size");
    if (fields.u16_at(32) != 6)
        fail("unsupported mini sector size");

    file.sectorShift = sectorShift;
    file.sectorSize = 1u << sectorShift;
    // The header takes up one full sector's space, so it is subtracted first: a 1537-byte file
    // with 512-byte sectors counts 3, the last one partial.
    const std::uint64_t sectors = file.fileSize > file.sectorSize
                                      ? sectorsFor(file.fileSize - file.sectorSize, file.sectorSize)
                                      : 0;
    // Sector numbers run from 0 to kMaxRegularSector, so the count is capped one above it. `1ull`
    // keeps that addition in 64 bits.
    file.sectorCount =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, kMaxRegularSector + 1ull));
    file.miniCutoff = fields.u32_at(56);

    Header header;
    header.fatSectors = fields.u32_at(44);
    header.firstDirectorySector = fields.u32_at(48);
    header.firstMiniFatSector = fields.u32_at(60);
    header.firstDifatSector = fields.u32_at(68);
    header.difatSectors = fields.u32_at(72);
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
        header.difat[i] = fields.u32_at(76 + 4 * i);
    return header;
}

// The FAT's own sectors come from the header's list and then from the DIFAT chain.
void loadFat(FileState& file, const Header& header)
{
    // Checked before the reserve below, so a damaged count cannot ask for more entries than the
    // file has sectors.
    if (header.fatSectors > file.sectorCount)
        fail("more FAT sectors than the file holds");
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(header.fatSectors);
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < header.fatSectors; ++i)
        fatSectors.push_back(header.difat[i]);

    // The last word of a DIFAT sector links to the next one, leaving 127 entries in a 512-byte
    // sector. A FAT of 300 sectors takes 109 from the header, 127 from the first DIFAT sector and
    // 64 from the second.
    const std::uint32_t perDifatSector = file.sectorSize / 4 - 1;
    std::uint32_t difatSector = header.firstDifatSector;
    std::vector<bool> seen(file.sectorCount);
    std::vector<std::uint8_t> raw(file.sectorSize);
    // The number of FAT sectors still needed ends the walk, not an end mark. `seen` stops a chain
    // that returns to a sector already read.
    while (fatSectors.size() < header.fatSectors)
    {
        if (difatSector >= file.sectorCount)
            fail("DIFAT chain ends before listing every FAT sector");
        if (seen[difatSector])
            fail("DIFAT chain loops");
        seen[difatSector] = true;
        file.ReadAt(file.SectorOffset(difatSector), raw.data(), raw.size());
        for (std::uint32_t i = 0; i < perDifatSector && fatSectors.size() < header.fatSectors; ++i)
            fatSectors.push_back(support::load_u32_le(raw.data() + 4 * i));
        difatSector = support::load_u32_le(raw.data() + 4 * perDifatSector);
    }
    // Covers entries from both sources, before any of them is turned into a file offset.
    for (std::uint32_t sector : fatSectors)
        if (sector >= file.sectorCount)
            fail("FAT sector out of range");
    // The listing order matters: entry n of the joined table gives the sector that follows sector
    // n.
    file.fat = toTable(readSectors(file, fatSectors));
}

DirectoryEntry parseEntry(std::span<const std::uint8_t, kEntrySize> raw)
{
    const support::ByteReader fields(raw);
    DirectoryEntry entry;
    // The stored length is in bytes and counts the terminating zero: "Root Entry" has 22. It is
    // limited to the 64-byte name field, and the loop ignores an odd last byte.
    const std::size_t nameBytes = std::min<std::size_t>(fields.u16_at(64), 64);
    for (std::size_t i = 0; i + 1 < nameBytes; i += 2)
    {
        const char16_t c = fields.u16_at(i);
        if (c == 0)
            break;
        entry.name.push_back(c);
    }
    entry.type = raw[66];
    entry.left = fields.u32_at(68);
    entry.right = fields.u32_at(72);
    entry.child = fields.u32_at(76);
    entry.start = fields.u32_at(116);
    entry.size = fields.u64_at(120);
    return entry;
}

void loadDirectory(FileState& file, const Header& header)
{
    // The directory's length is not known beforehand, so its chain is followed to the end mark.
    const std::vector<std::uint8_t> raw = readSectors(
        file, file.Chain(header.firstDirectorySector, file.fat, file.sectorCount, nullptr));
    const std::size_t count = raw.size() / kEntrySize;
    if (count == 0)
        fail("empty directory");
    // Entries are kept in file order, unused ones included, because they refer to each other by
    // position.
    file.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        DirectoryEntry entry =
            parseEntry(std::span(raw).subspan(i * kEntrySize).first<kEntrySize>());
        // Files with 512-byte sectors keep only 32 bits of a stream size; writers are known
        // to leave garbage in the upper half.
        if (file.sectorShift == 9)
            entry.size &= 0xFFFFFFFFu;
        file.entries.push_back(std::move(entry));
    }
    // loadMiniStream and Root both take entry 0 to be the root.
    if (file.entries[0].type != kEntryRoot)
        fail("first directory entry is not the root");
}

void loadMiniStream(FileState& file, const Header& header)
{
    if (header.firstMiniFatSector != kEndOfChain)
        file.miniFat = toTable(readSectors(
            file, file.Chain(header.firstMiniFatSector, file.fat, file.sectorCount, nullptr)));

    // The root entry's start and size describe the mini stream, which itself lies in ordinary
    // sectors.
    const DirectoryEntry& root = file.entries[0];
    if (root.size > file.fileSize)
        fail("mini stream larger than the file");
    // A size of 0 gives 0 sectors, and Chain then returns an empty list without looking at
    // `root.start`.
    const std::uint64_t wanted = sectorsFor(root.size, file.sectorSize);
    file.miniStreamSectors = file.Chain(root.start, file.fat, file.sectorCount, &wanted);
    file.miniStreamSize = root.size;
}

// If a step throws, the last owner of the state goes away and its destructor closes the
// descriptor.
std::shared_ptr<FileState> load(std::shared_ptr<FileState> file)
{
    const Header header = readHeader(*file);
    loadFat(*file, header);
    loadDirectory(*file, header);
    loadMiniStream(*file, header);
    return file;
}

} // namespace

// Does not return, so callers carry on after their check without an else.
void fail(const std::string& what)
{
    throw Error("compound file: " + what);
}

// A negative descriptor marks a file held in memory, which has nothing to close.
FileState::~FileState()
{
    if (fd >= 0)
        ::close(fd);
}

void FileState::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const
{
    // Compares with the bytes left instead of adding offset and count, since that sum could wrap.
    // In a 1000-byte file, 200 bytes at offset 900 fail because only 100 remain.
    if (offset > fileSize || count > fileSize - offset)
        fail("structure reaches beyond the end of the file");
    if (fd < 0)
    {
        std::memcpy(buffer, memory.data() + offset, count);
        return;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0)
    {
        // pread takes its own offset and leaves the descriptor's position alone, so readers
        // sharing this state do not disturb each other. It may return fewer bytes than asked,
        // hence the loop.
        const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file, which can still happen after the size check if the file was
        // shortened since it was opened.
        if (got <= 0)
            fail(got < 0 ? std::string("read failed: ") + std::strerror(errno)
                         : "file shrank while reading");
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
}

// Follows `table` from `start`. With `wanted` null it runs to the end mark; otherwise it collects
// exactly that many sectors and ignores any link after them. For links 0 to 1 to 2 to end, null
// gives 0, 1, 2 and a wanted count of 2 gives 0, 1.
std::vector<std::uint32_t> FileState::Chain(std::uint32_t start,
                                            const std::vector<std::uint32_t>& table,
                                            std::uint64_t limit, const std::uint64_t* wanted) const
{
    std::vector<std::uint32_t> sectors;
    if (wanted != nullptr)
    {
        // A chain cannot visit more sectors than the table has entries, so a larger count is
        // refused before memory is reserved for it.
        if (*wanted > table.size())
            fail("stream needs more sectors than the allocation table has");
        sectors.reserve(static_cast<std::size_t>(*wanted));
    }
    std::vector<bool> seen(table.size());
    std::uint32_t sector = start;
    while (wanted == nullptr || sectors.size() < *wanted)
    {
        if (sector == kEndOfChain)
        {
            if (wanted != nullptr)
                fail("sector chain shorter than its stream");
            break;
        }
        // The table bound protects the lookup of the next link, and `limit` rejects sectors the
        // caller's storage does not have. Special marks other than the end mark also fail here if
        // they are beyond either bound.
        if (sector >= table.size() || sector >= limit)
            fail("sector number out of range");
        // Without this a looping chain with no wanted count would never end.
        if (seen[sector])
            fail("sector chain loops");
        seen[sector] = true;
        sectors.push_back(sector);
        sector = table[sector];
    }
    return sectors;
}

// Only the signature is compared, so Open can still throw on a file accepted here. A path that
// cannot be opened or a file that is too short gives false, not an error.
bool CompoundFile::IsCompoundFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::uint8_t start[sizeof kSignature];
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof start) &&
           std::memcmp(start, kSignature, sizeof start) == 0;
}

bool CompoundFile::IsCompoundFile(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

CompoundFile CompoundFile::Open(const std::string& path)
{
    auto file = std::make_shared<FileState>();
    // The state owns the descriptor from here on, so the failures below close it too.
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0)
        fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat info;
    // Loading relies on a fixed size and on reads at any offset, which pipes and directories do
    // not offer.
    if (::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode))
        fail(path + " is not a regular file");
    file->fileSize = static_cast<std::uint64_t>(info.st_size);
    return CompoundFile(load(std::move(file)));
}

CompoundFile CompoundFile::FromBytes(std::vector<std::uint8_t> bytes)
{
    auto file = std::make_shared<FileState>();
    file->memory = std::move(bytes);
    // The size is taken from `memory`, because `bytes` has been moved from by now.
    file->fileSize = file->memory.size();
    return CompoundFile(load(std::move(file)));
}

Storage CompoundFile::Root() const
{
    return Storage(m_file, {0});
}

std::uint32_t CompoundFile::SectorSize() const
{
    return m_file->sectorSize;
}

} // namespace cfb
