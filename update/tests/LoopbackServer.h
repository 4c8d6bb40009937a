#pragma once
// The tests' HTTP server: tests/loopback_server.py started as a child process on 127.0.0.1,
// serving the files of a private folder that the test fills.
#include <string>
#include <sys/types.h>

namespace update::test
{

class LoopbackServer
{
public:
    // Starts the server; throws std::runtime_error when it does not come up.
    LoopbackServer();
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path (which starts with "/").
    std::string Url(const std::string& path) const;
    // Writes a file that "/files/<name>" and "/chunked/<name>" serve.
    void WriteFile(const std::string& name, const std::string& content) const;
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

} // namespace update::test
