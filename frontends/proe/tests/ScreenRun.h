#pragma once
// Front ends as programs on a real X server: an X server in memory for the life of an object,
// and a program started as a shell starts it (every signal at its default), with chosen
// standard descriptors closed, waited for with a bound that only a program that waits for good
// reaches.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace frontends::testing
{

// Far beyond what a start takes on a busy machine with the sanitizers.
constexpr std::chrono::seconds kScreenBound{120};

// An X server that keeps its screen in memory, reached through a local socket only.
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

// Starts the program with the test's environment changed by the given variables (nothing
// removes one) and the standard descriptors given closed; its process id, or -1.
inline pid_t StartOnScreen(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& variables,
                           const std::vector<int>& closed)
{
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& [name, value] : variables)
        if (value)
            environment[name] = *value;
        else
            environment.erase(name);
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> line = arguments;
    std::vector<char*> argv;
    for (std::string& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int descriptor : closed)
        posix_spawn_file_actions_addclose(&actions, descriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until the process ends or the condition holds, each until the bound. The exit code
// when it ended (-1 when not normally), nothing otherwise.
template <typename Condition>
std::optional<int> WaitForEndOr(pid_t pid, Condition condition, bool* held = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + kScreenBound;
    for (;;)
    {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (condition())
        {
            if (held != nullptr)
                *held = true;
            return std::nullopt;
        }
        if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Ends a program that is still running and waits for it.
inline void EndProgram(pid_t pid)
{
    if (::waitpid(pid, nullptr, WNOHANG) == 0)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace frontends::testing
