#include "update/tests/LoopbackServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace update::test
{

LoopbackServer::LoopbackServer()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kyv-www-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;

    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = PYTHON3_EXECUTABLE;
    std::string script = LOOPBACK_SERVER_SCRIPT;
    char* argv[] = {python.data(), script.data(), m_root.data(), nullptr};
    const int spawned = ::posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    if (spawned != 0)
    {
        ::close(out[0]);
        throw std::runtime_error(std::string("cannot start the test server: ") +
                                 std::strerror(spawned));
    }

    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    // Python starts in well under a second; a busy machine may take many, and only a server
    // that never comes up takes a minute.
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 60000) > 0)
    {
        char buffer[64];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    m_port = std::atoi(line.c_str());
    if (m_port <= 0)
        throw std::runtime_error("the test server did not report its port");
}

LoopbackServer::~LoopbackServer()
{
    ::close(m_stdin); // the server ends when its input closes
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::WriteFile(const std::string& name, const std::string& content) const
{
    std::ofstream file(m_root + "/" + name, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file.flush())
        throw std::runtime_error("cannot write " + name);
}

} // namespace update::test
