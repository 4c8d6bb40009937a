#include "support/BufferedOutputFile.h"

#include "support/InterruptCleanup.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{

BufferedOutputFile::~BufferedOutputFile()
{
    close();
}

namespace
{

int openRetrying(const std::string& path, int flags, unsigned permissions = 0666)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Hands all of text to the system, resuming interrupted writes; afterEach is told how much each
// write took. 0, or the errno of the write that failed.
template <typename AfterEach> int writeAll(int fd, std::string_view text, AfterEach afterEach)
{
    while (!text.empty())
    {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        afterEach(written);
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// An append goes only into a regular file that is there already, never through a link: the
// file is opened without blocking (a pipe would wait for a reader), checked, and only then made
// blocking again. Appenders then take turns on the file's lock, so that one whose write fails
// can take its own bytes back without touching another's; a file system without locks still
// takes the append.
int openForAppend(const std::string& path, int& error)
{
    const int fd =
        openRetrying(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        // ELOOP is what O_NOFOLLOW gives for a link; ENXIO a pipe without a reader.
        error = errno == ENXIO ? EINVAL : errno;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
        continue;
    return fd;
}

} // namespace

bool BufferedOutputFile::open(const std::string& path, Mode mode, unsigned permissions)
{
    close();
    m_error = 0;
    m_buffer.clear();
    m_appending = mode == Mode::Append;
    switch (mode)
    {
    case Mode::CreateNew:
        m_fd = openRetrying(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_EXCL | O_NOFOLLOW,
                            permissions & 07777);
        break;
    case Mode::Append:
        m_fd = openForAppend(path, m_error);
        return m_fd >= 0;
    }
    if (m_fd < 0)
        m_error = errno;
    return m_fd >= 0;
}

void BufferedOutputFile::flush()
{
    if (m_fd < 0)
    {
        m_buffer.clear();
        return;
    }
    if (m_appending)
        return; // whole at close
    if (m_error == 0)
        m_error = writeAll(m_fd, m_buffer, [](ssize_t) {});
    m_buffer.clear();
}

bool BufferedOutputFile::close()
{
    if (m_fd < 0)
        return m_error == 0;
    if (m_appending)
        appendWhole();
    else
        flush();
    // A failed close may mean that data never reached the disk; EINTR is not retried on
    // Linux, where the descriptor is gone either way.
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

// The text goes in at the end of the file with as few writes as the system needs. Should one
// fail part way, the file is cut back to where the text began, but only when the text went in
// as one piece and the file still ends where it ended: bytes that another program appended
// without taking the lock are never cut off with ours. An interrupting signal waits meanwhile,
// so that it cannot end the process between the part written and the cut.
void BufferedOutputFile::appendWhole()
{
    const InterruptsDeferred deferred;
    // Where the text began and ended in the file: with O_APPEND, a write leaves the offset at
    // the end of what it put in.
    off_t begin = -1;
    off_t end = -1;
    bool onePiece = true;
    if (m_error == 0)
        m_error = writeAll(m_fd, m_buffer,
                           [&](ssize_t written)
                           {
                               const off_t after = ::lseek(m_fd, 0, SEEK_CUR);
                               if (after < 0 || (begin >= 0 && after - written != end))
                                   onePiece = false;
                               if (begin < 0)
                                   begin = after - written;
                               end = after;
                           });
    m_buffer.clear();
    if (m_error == 0 || begin < 0)
        return;
    struct stat info;
    if (onePiece && ::fstat(m_fd, &info) == 0 && info.st_size == end)
        while (::ftruncate(m_fd, begin) != 0 && errno == EINTR)
            continue;
}

void BufferedOutputFile::abandon()
{
    m_buffer.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace support
