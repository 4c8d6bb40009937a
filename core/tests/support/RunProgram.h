#pragma once
// Runs a converter program as the host application would: its own process, an argument list
// and no shell. Tests of the converter programs share it.
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quorin::test
{

struct ProgramRedirects
{
    // Each empty string leaves that part of the test's own process as it is.
    std::string workingFolder;
    std::string standardOutput;
    std::string standardError;
    // Above 0: no file of the program grows past this many bytes (`ulimit -f`), with SIGXFSZ at
    // its default as a shell leaves it: the program itself must take a write past it as failed.
    rlim_t fileSizeLimit = 0;
    // Bit n set: the program starts without descriptor n, as a shell's `n>&-` leaves it.
    unsigned closedStreams = 0;
    // "NAME=value" entries; empty: the test's own environment.
    std::vector<std::string> environment = {};
};

// The test's own environment with the given variables set, or removed where they have no value.
inline std::vector<std::string>
EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    return entries;
}

// Starts the program (arguments[0]) as a shell would: every signal at its default action and
// none blocked, whatever the test's own process inherited (a run in the background has SIGINT
// ignored; a test runner may ignore SIGPIPE). Its process id, or -1 when it could not be started.
inline pid_t StartProgram(const std::vector<std::string>& arguments,
                          const ProgramRedirects& redirects = {})
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!redirects.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, redirects.workingFolder.c_str());
    if (!redirects.standardOutput.empty())
        posix_spawn_file_actions_addopen(&actions, 1, redirects.standardOutput.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!redirects.standardError.empty())
        posix_spawn_file_actions_addopen(&actions, 2, redirects.standardError.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (int stream = 0; stream <= 2; ++stream)
        if ((redirects.closedStreams & (1u << stream)) != 0)
            posix_spawn_file_actions_addclose(&actions, stream);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The limit is inherited: set in this process for the moment of the start only.
    rlimit old = {};
    const bool limited = redirects.fileSizeLimit > 0 && ::getrlimit(RLIMIT_FSIZE, &old) == 0;
    if (limited)
    {
        rlimit limit = old;
        limit.rlim_cur = std::min(old.rlim_max, redirects.fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> envp;
    for (const std::string& entry : redirects.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                                    redirects.environment.empty() ? environ : envp.data());
    if (limited)
        ::setrlimit(RLIMIT_FSIZE, &old);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The program's exit code, or -1 when it could not be started or did not end normally.
inline int RunProgram(const std::vector<std::string>& arguments,
                      const ProgramRedirects& redirects = {})
{
    const pid_t pid = StartProgram(arguments, redirects);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace quorin::test
