/*
 * Gathers text in memory and passes it to a POSIX descriptor in blocks, with one failure flag that
 * lasts from one Open to the next.
 */
#include "core/QuorinBufferedOutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorin
{

BufferedOutputFile::~BufferedOutputFile()
{
    Close();
}

bool BufferedOutputFile::Open(const std::string& path)
{
    Close();
    m_failed = false;
    m_buffer.clear();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

void BufferedOutputFile::Flush()
{
    if (m_fd < 0)
    {
        m_buffer.clear();
        return;
    }
    const char* data = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0 && !m_failed)
    {
        ssize_t written = ::write(m_fd, data, left);
        if (written < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            m_failed = true;
            break;
        }
        // write may take only part of the block; the loop goes on with the rest.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_buffer.clear();
}

bool BufferedOutputFile::Close()
{
    if (m_fd < 0)
        return !m_failed;
    Flush();
    if (::close(m_fd) != 0)
        m_failed = true;
    m_fd = -1;
    return !m_failed;
}

} // namespace quorin
