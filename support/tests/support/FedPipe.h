#pragma once
// A pipe whose read end is reachable by a path, as a shell's process substitution gives one
// (/dev/fd/63), in this process and in the programs it starts meanwhile; a thread writes the
// text into it and closes it. For the tests of every module that reads its input through
// support/InputFile.h.
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace support::test
{

class FedPipe
{
public:
    explicit FedPipe(std::string text)
    {
        // A reader that stops early closes the pipe under the writer.
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        // A child started meanwhile inherits the read end, which it may open by the same path
        // (/proc/self/fd/N names its own copy); never the write end, so it sees the end.
        ::fcntl(ends[0], F_SETFD, 0);
        m_read = ends[0];
        m_writer = std::thread(
            [write = ends[1], text = std::move(text)]
            {
                std::size_t used = 0;
                while (used < text.size())
                {
                    const ssize_t put = ::write(write, text.data() + used, text.size() - used);
                    if (put <= 0)
                        break;
                    used += static_cast<std::size_t>(put);
                }
                ::close(write);
            });
    }
    ~FedPipe()
    {
        // Closing the read end first lets a writer blocked on a full pipe end.
        ::close(m_read);
        m_writer.join();
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(m_read); }

private:
    int m_read = -1;
    std::thread m_writer;
};

} // namespace support::test
