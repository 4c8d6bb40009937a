#pragma once
// Read-only access to OLE compound files (structured storage): a small file system of
// storages and streams inside one file. Every structure read from the file is checked
// before it is trusted; anything inconsistent raises cfb::Error instead of reading
// outside the file, looping or allocating what the file merely claims.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cfb
{

// A file that is not a well-formed compound file, or a read that failed.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class ElementType
{
    Storage,
    Stream,
};

struct Element
{
    std::u16string name;
    ElementType type = ElementType::Stream;
    std::uint64_t size = 0; // bytes of a stream; 0 for a storage
};

// Element names compare the way the format orders them: code unit by code unit after
// upper-casing, so "Contents" and "CONTENTS" name the same element.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

struct FileState; // shared by a file and everything opened in it

class Stream
{
public:
    std::uint64_t Length() const { return m_size; }
    std::uint64_t Position() const { return m_position; }
    void Seek(std::uint64_t position) { m_position = position; }

    // Reads up to `count` bytes at the current position and advances it; fewer only at the
    // end of the stream. Throws Error when the file turns out shorter than its structures say.
    std::size_t Read(void* buffer, std::size_t count);

    // The whole stream from its start.
    std::vector<std::uint8_t> ReadAll();

private:
    friend class Storage;
    Stream(std::shared_ptr<const FileState> file, std::vector<std::uint32_t> sectors, bool mini,
           std::uint64_t size);

    std::shared_ptr<const FileState> m_file;
    std::vector<std::uint32_t> m_sectors; // regular or mini sectors, in stream order
    bool m_mini = false;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};

class Storage
{
public:
    // Children in directory order (the order of the sibling tree), at most maxCount of them.
    std::vector<Element>
    Elements(std::size_t maxCount = std::numeric_limits<std::size_t>::max()) const;

    // A child storage or stream by name (case-insensitive); empty when there is none of that
    // kind. Throws Error when the directory is corrupt.
    std::optional<Storage> OpenStorage(std::u16string_view name) const;
    std::optional<Stream> OpenStream(std::u16string_view name) const;

private:
    friend class CompoundFile;
    Storage(std::shared_ptr<const FileState> file, std::vector<std::uint32_t> path);
    std::optional<std::uint32_t> FindChild(std::u16string_view name, bool wantStorage) const;

    std::shared_ptr<const FileState> m_file;
    std::vector<std::uint32_t> m_path; // directory entries from the root down to this storage
};

class CompoundFile
{
public:
    // True when the file exists and starts with the compound-file signature.
    static bool IsCompoundFile(const std::string& path);
    // True when the bytes start with the compound-file signature.
    static bool IsCompoundFile(std::span<const std::uint8_t> bytes);

    // Opens the file read-only and checks its header, allocation tables and directory.
    // Throws Error when the file cannot be read or is not a well-formed compound file.
    static CompoundFile Open(const std::string& path);

    // The same for a compound file held in memory.
    static CompoundFile FromBytes(std::vector<std::uint8_t> bytes);

    Storage Root() const;

    // 512 or 4096.
    std::uint32_t SectorSize() const;

private:
    explicit CompoundFile(std::shared_ptr<const FileState> file) : m_file(std::move(file)) {}
    std::shared_ptr<const FileState> m_file;
};

} // namespace cfb
