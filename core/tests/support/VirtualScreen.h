#pragma once
// An X server that keeps its screen in memory: a real screen for the tests of dialogs, reached
// through a local socket only. It runs for the life of the object.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorin::test
{

class VirtualScreen
{
public:
    VirtualScreen()
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        // The server writes its display number to descriptor 3 once it takes clients.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyDescriptor);
        std::string arguments[] = {"Xvfb",      "-displayfd", std::to_string(kReadyDescriptor),
                                   "-nolisten", "tcp",        "-screen",
                                   "0",         "640x480x24"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned =
            ::posix_spawnp(&m_server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (spawned == 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (spawned != 0)
            throw std::system_error(spawned, std::generic_category(), "cannot start Xvfb");
        if (number.empty())
            throw std::runtime_error("Xvfb ended without taking clients");
        m_display = ":" + number;
    }
    ~VirtualScreen()
    {
        ::kill(m_server, SIGTERM);
        ::waitpid(m_server, nullptr, 0);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& display() const { return m_display; }

private:
    static constexpr int kReadyDescriptor = 3;
    pid_t m_server = -1;
    std::string m_display;
};

} // namespace quorin::test
