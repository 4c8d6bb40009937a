#pragma once
// What an open compound file knows about itself once its header, allocation tables and
// directory have been read and checked. Private to the cfb library.
#include "platform/cfb/CompoundFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cfb
{

// Special sector numbers of the allocation tables.
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF; // "no sibling / no child"
inline constexpr std::uint32_t kMiniSectorSize = 64;

enum EntryType : std::uint8_t
{
    kEntryUnused = 0,
    kEntryStorage = 1,
    kEntryStream = 2,
    kEntryRoot = 5,
};

struct DirectoryEntry
{
    std::u16string name;
    std::uint8_t type = kEntryUnused;
    std::uint32_t left = kNoEntry;
    std::uint32_t right = kNoEntry;
    std::uint32_t child = kNoEntry;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

struct FileState
{
    FileState() = default;
    FileState(const FileState&) = delete;
    FileState& operator=(const FileState&) = delete;
    ~FileState();

    int fd = -1; // the file, or -1 when the bytes are in `memory`
    std::vector<std::uint8_t> memory;
    std::uint64_t fileSize = 0;

    std::uint32_t sectorShift = 9;
    std::uint32_t sectorSize = 512;
    std::uint32_t sectorCount = 0;   // sectors that start inside the file
    std::uint32_t miniCutoff = 4096; // streams shorter than this live in the mini stream

    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> miniFat;
    std::vector<DirectoryEntry> entries;
    std::vector<std::uint32_t> miniStreamSectors; // the mini stream's regular sectors
    std::uint64_t miniStreamSize = 0;

    // Reads exactly `count` bytes at `offset` or throws Error.
    void ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

    std::uint64_t SectorOffset(std::uint32_t sector) const
    {
        return (static_cast<std::uint64_t>(sector) + 1) << sectorShift;
    }

    // Follows a chain through `table` from `start`. With `wanted` set, stops after that many
    // sectors and fails when the chain ends first; otherwise runs to the end of the chain.
    // Every sector must be below `limit`, and none may appear twice.
    std::vector<std::uint32_t> Chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::uint64_t limit, const std::uint64_t* wanted) const;

    // Calls visit(entryIndex) for the children of a storage entry in sibling-tree order until
    // visit answers false. Throws Error on a tree that points outside the directory, at an
    // unused entry or back into itself.
    template <class Visit> void ForEachChild(std::uint32_t storage, Visit&& visit) const;
};

[[noreturn]] void fail(const std::string& what);

template <class Visit> void FileState::ForEachChild(std::uint32_t storage, Visit&& visit) const
{
    std::vector<bool> seen(entries.size());
    std::vector<std::uint32_t> pending;
    std::uint32_t node = entries.at(storage).child;
    while (node != kNoEntry || !pending.empty())
    {
        while (node != kNoEntry)
        {
            if (node >= entries.size())
                fail("directory entry number out of range");
            const DirectoryEntry& entry = entries[node];
            if (entry.type != kEntryStorage && entry.type != kEntryStream)
                fail("sibling tree names an entry that is neither storage nor stream");
            if (seen[node])
                fail("sibling tree loops");
            seen[node] = true;
            pending.push_back(node);
            node = entry.left;
        }
        node = pending.back();
        pending.pop_back();
        if (!visit(node))
            return;
        node = entries[node].right;
    }
}

} // namespace cfb
