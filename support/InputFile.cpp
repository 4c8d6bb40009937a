#include "support/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{

namespace
{

// A stream is read in blocks of this size; the first few only touch what they receive.
constexpr std::size_t kStreamBlock = std::size_t{16} << 20;

std::string LowerFirst(std::string text)
{
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

std::string OpenFailureReason(int error)
{
    return error == ENOENT ? "no such file" : LowerFirst(std::strerror(error));
}

std::string SizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    if (bytes >= kGiB && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// What an open descriptor reads from; reason is set for a folder (Folder) and for a descriptor
// that cannot be described (Missing). size is the length of a regular file.
InputKind KindOf(int fd, std::string& reason, std::uint64_t* size = nullptr)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
    {
        reason = LowerFirst(std::strerror(errno));
        return InputKind::Missing;
    }
    if (S_ISDIR(info.st_mode))
    {
        reason = "it is a folder";
        return InputKind::Folder;
    }
    if (size)
        *size = static_cast<std::uint64_t>(info.st_size);
    return S_ISREG(info.st_mode) ? InputKind::Regular : InputKind::Stream;
}

// Reads up to count bytes at data; returns what was read (short only at the end), or -1 with
// errno set.
long long ReadFully(int fd, char* data, std::size_t count)
{
    std::size_t used = 0;
    while (used < count)
    {
        const ssize_t got = ::read(fd, data + used, count - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(used);
}

// Reads a stream to its end through readSome(data, count), which returns the bytes it read
// (0 at the end) or -1 with errno set. Refused once it passes limit.
template <class ReadSome, class Bytes>
bool ReadStream(ReadSome readSome, Bytes& bytes, std::string& reason, std::uint64_t limit)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    std::uint64_t total = 0;
    std::size_t lastUsed = kStreamBlock;
    for (;;)
    {
        if (lastUsed == kStreamBlock)
        {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(kStreamBlock));
            lastUsed = 0;
        }
        const long long got = readSome(blocks.back().get() + lastUsed, kStreamBlock - lastUsed);
        if (got < 0)
        {
            reason = LowerFirst(std::strerror(errno));
            return false;
        }
        if (got == 0)
            break;
        lastUsed += static_cast<std::size_t>(got);
        total += static_cast<std::uint64_t>(got);
        if (total > limit)
        {
            reason = stream_too_long_reason(limit);
            return false;
        }
    }
    // Block by block, each freed once moved, so the input is held about once.
    bytes.reserve(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const std::size_t used = i + 1 == blocks.size() ? lastUsed : kStreamBlock;
        const char* data = blocks[i].get();
        bytes.insert(bytes.end(), data, data + used);
        blocks[i].reset();
    }
    return true;
}

// Reads the input into bytes; Bytes is std::string or std::vector<std::uint8_t>.
template <class Bytes>
bool ReadInput(const std::string& path, Bytes& bytes, std::string& reason, std::uint64_t limit)
{
    bytes.clear();
    reason.clear();
    // Blocking on purpose: a named pipe waits for its writer, as any reader of one does.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
    {
        reason = OpenFailureReason(errno);
        return false;
    }
    std::uint64_t size = 0;
    const InputKind kind = KindOf(file.get(), reason, &size);
    if (kind == InputKind::Missing || kind == InputKind::Folder)
        return false;
    if (kind == InputKind::Regular)
    {
        // By its size: a file that grows while it is read is taken as it was when opened.
        bytes.resize(static_cast<std::size_t>(size));
        const long long got =
            ReadFully(file.get(), reinterpret_cast<char*>(bytes.data()), bytes.size());
        if (got < 0)
        {
            reason = LowerFirst(std::strerror(errno));
            bytes.clear();
            return false;
        }
        bytes.resize(static_cast<std::size_t>(got));
        return true;
    }

    return ReadStream(
        [&file](char* data, std::size_t count) -> long long
        {
            for (;;)
            {
                const ssize_t got = ::read(file.get(), data, count);
                if (got >= 0 || errno != EINTR)
                    return got;
            }
        },
        bytes, reason, limit);
}

} // namespace

InputKind inspect_input(const std::string& path, std::string& reason, std::uint64_t* size)
{
    reason.clear();
    // Without blocking: a pipe with no writer is seen for what it is at once.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
    {
        reason = OpenFailureReason(errno);
        return InputKind::Missing;
    }
    return KindOf(file.get(), reason, size);
}

std::string stream_too_long_reason(std::uint64_t limit)
{
    return "not a regular file, and longer than " + SizeText(limit);
}

bool read_input_file(const std::string& path, std::string& bytes, std::string& reason,
                     std::uint64_t limit)
{
    return ReadInput(path, bytes, reason, limit);
}

bool read_input_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason,
                     std::uint64_t limit)
{
    return ReadInput(path, bytes, reason, limit);
}

InputStream::~InputStream()
{
    close();
}

void InputStream::close()
{
    if (m_file && !m_borrowed)
        std::fclose(m_file);
    m_file = nullptr;
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_fromMemory = false;
    m_borrowed = false;
}

bool InputStream::open(const std::string& path, std::string& reason, std::uint64_t limit)
{
    close();
    const InputKind kind = inspect_input(path, reason);
    if (kind == InputKind::Missing || kind == InputKind::Folder)
        return false;
    if (kind == InputKind::Regular)
    {
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file)
            reason = OpenFailureReason(errno);
        return m_file != nullptr;
    }
    if (!read_input_file(path, m_bytes, reason, limit))
        return false;
    return serve_from_memory(reason);
}

bool InputStream::open_standard_input(std::string& reason, std::uint64_t limit)
{
    close();
    reason.clear();
    const InputKind kind = KindOf(fileno(stdin), reason);
    if (kind == InputKind::Missing || kind == InputKind::Folder)
        return false;
    if (kind == InputKind::Regular)
    {
        m_file = stdin;
        m_borrowed = true;
        return true;
    }
    // Through stdin's own buffer, which may already hold the first bytes.
    const auto readSome = [](char* data, std::size_t count) -> long long
    {
        for (;;)
        {
            const std::size_t got = std::fread(data, 1, count, stdin);
            if (got > 0 || !std::ferror(stdin))
                return static_cast<long long>(got);
            if (errno != EINTR)
                return -1;
            std::clearerr(stdin);
        }
    };
    if (!ReadStream(readSome, m_bytes, reason, limit))
        return false;
    return serve_from_memory(reason);
}

bool InputStream::serve_from_memory(std::string& reason)
{
    m_file = fmemopen(m_bytes.data(), m_bytes.size(), "rb");
    if (!m_file)
    {
        reason = LowerFirst(std::strerror(errno));
        m_bytes.clear();
        return false;
    }
    m_fromMemory = true;
    return true;
}

} // namespace support
