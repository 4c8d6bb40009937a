#include "support/BufferedOutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace support
{

BufferedOutputFile::~BufferedOutputFile()
{
    close();
}

bool BufferedOutputFile::open(const std::string& path, Mode mode)
{
    close();
    m_error = 0;
    m_buffer.clear();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    flags |= mode == Mode::CreateNew ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    do
        m_fd = ::open(path.c_str(), flags, 0666);
    while (m_fd < 0 && errno == EINTR);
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
