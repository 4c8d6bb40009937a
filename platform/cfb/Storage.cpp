#include "platform/cfb/FileState.h"

#include <algorithm>

namespace cfb
{

namespace
{

// Simple upper-casing of one UTF-16 code unit for the scripts element names use in practice
// (Latin, Greek, Cyrillic); other code units compare as they are.
char16_t upper(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c < 0xE0)
        return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F)
    {
        // Latin Extended-A pairs capital and small letters; the pairs start on an even code
        // unit below U+0138 and on an odd one from U+0139 on.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        const bool isSmall = oddCapitals ? (c % 2 == 0) : (c % 2 == 1);
        return isSmall ? static_cast<char16_t>(c - 1) : c;
    }
    return c;
}

} // namespace

bool NamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

Storage::Storage(std::shared_ptr<const FileState> file, std::vector<std::uint32_t> path)
    : m_file(std::move(file)), m_path(std::move(path))
{
}

std::vector<Element> Storage::Elements(std::size_t maxCount) const
{
    std::vector<Element> found;
    if (maxCount == 0)
        return found;
    m_file->ForEachChild(
        m_path.back(),
        [&](std::uint32_t index)
        {
            const DirectoryEntry& entry = m_file->entries[index];
            const bool isStorage = entry.type == kEntryStorage;
            found.push_back({entry.name, isStorage ? ElementType::Storage : ElementType::Stream,
                             isStorage ? 0 : entry.size});
            return found.size() < maxCount;
        });
    return found;
}

std::optional<std::uint32_t> Storage::FindChild(std::u16string_view name, bool wantStorage) const
{
    // A plain walk rather than a search down the tree: a tree whose order is off still finds
    // its elements, and the walk checks the tree as it goes.
    std::optional<std::uint32_t> match;
    m_file->ForEachChild(m_path.back(),
                         [&](std::uint32_t index)
                         {
                             const DirectoryEntry& entry = m_file->entries[index];
                             if ((entry.type == kEntryStorage) == wantStorage &&
                                 NamesEqual(entry.name, name))
                                 match = index;
                             return !match;
                         });
    return match;
}

std::optional<Storage> Storage::OpenStorage(std::u16string_view name) const
{
    const auto index = FindChild(name, true);
    if (!index)
        return std::nullopt;
    // A storage listed among its own descendants would let a walk down the tree go on forever.
    if (std::find(m_path.begin(), m_path.end(), *index) != m_path.end())
        fail("storage contains itself");
    std::vector<std::uint32_t> path = m_path;
    path.push_back(*index);
    return Storage(m_file, std::move(path));
}

std::optional<Stream> Storage::OpenStream(std::u16string_view name) const
{
    const auto index = FindChild(name, false);
    if (!index)
        return std::nullopt;
    const DirectoryEntry& entry = m_file->entries[*index];
    const FileState& file = *m_file;
    if (entry.size < file.miniCutoff)
    {
        if (entry.size > file.miniStreamSize)
            fail("stream larger than the mini stream");
        const std::uint64_t wanted = (entry.size + kMiniSectorSize - 1) / kMiniSectorSize;
        const std::uint64_t miniSectors =
            (file.miniStreamSize + kMiniSectorSize - 1) / kMiniSectorSize;
        return Stream(m_file, file.Chain(entry.start, file.miniFat, miniSectors, &wanted), true,
                      entry.size);
    }
    if (entry.size > file.fileSize)
        fail("stream larger than the file");
    const std::uint64_t wanted = (entry.size + file.sectorSize - 1) / file.sectorSize;
    return Stream(m_file, file.Chain(entry.start, file.fat, file.sectorCount, &wanted), false,
                  entry.size);
}

} // namespace cfb
