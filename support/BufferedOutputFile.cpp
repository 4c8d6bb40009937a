#include "support/BufferedOutputFile.h"

#include <cerrno>
#include <fcntl.h>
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

int openRetrying(const std::string& path, int flags)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// An append never creates through a link and never writes into anything but a regular file:
// the file is opened without blocking (a pipe would wait for a reader), checked, and only then
// made blocking again.
int openForAppend(const std::string& path, int& error)
{
    constexpr int kExisting = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        int fd = openRetrying(path, kExisting);
        if (fd < 0 && errno == ENOENT)
        {
            fd = openRetrying(path, kExisting | O_CREAT | O_EXCL);
            if (fd < 0 && errno == EEXIST)
                continue; // made by someone else in between: open what is there now
        }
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
        return fd;
    }
    error = EEXIST;
    return -1;
}

} // namespace

bool BufferedOutputFile::open(const std::string& path, Mode mode)
{
    close();
    m_error = 0;
    m_buffer.clear();
    switch (mode)
    {
    case Mode::CreateNew:
        m_fd = openRetrying(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_EXCL | O_NOFOLLOW);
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
    const char* data = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0 && m_error == 0)
    {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            m_error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_buffer.clear();
}

bool BufferedOutputFile::close()
{
    if (m_fd < 0)
        return m_error == 0;
    flush();
    // A failed close may mean that data never reached the disk; EINTR is not retried on
    // Linux, where the descriptor is gone either way.
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

void BufferedOutputFile::abandon()
{
    m_buffer.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace support
