#pragma once
// Front ends as programs on a real X server: an X server in memory for the life of an object,
// and a program started as a shell starts it (every signal at its default), with chosen
// standard descriptors closed, waited for with a bound that only a program that waits for good
// reaches.
#include "core/tests/support/RunProgram.h"
#include "core/tests/support/VirtualScreen.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace frontends::testing
{

// Far beyond what a start takes on a busy machine with the sanitizers.
constexpr std::chrono::seconds kScreenBound{120};

using quorin::test::VirtualScreen;

// Starts the program as a shell starts it, with the test's environment changed by the given
// variables (removed where they have no value) and the standard descriptors given closed; its
// process id, or -1.
inline pid_t StartOnScreen(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& variables,
                           const std::vector<int>& closed)
{
    quorin::test::ProgramRedirects redirects;
    redirects.environment = quorin::test::EnvironmentWith(variables);
    for (const int descriptor : closed)
        redirects.closedStreams |= 1u << descriptor;
    return quorin::test::StartProgram(arguments, redirects);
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
