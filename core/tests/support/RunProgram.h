#pragma once
// Runs a converter program as the host application would: its own process, an argument list
// and no shell. Tests of the converter programs share it.
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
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
    // Above 0: no file of the program grows past this many bytes, as on a full disk (its writes
    // fail with EFBIG rather than ending it).
    rlim_t fileSizeLimit = 0;
};

// Starts the program (arguments[0]) with the interrupting signals at their defaults, whatever
// the test's own process inherited (a run in the background has SIGINT ignored). Its process
// id, or -1 when it could not be started.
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The limit and SIGXFSZ ignored are inherited: set in this process for the moment of the
    // start only.
    rlimit old = {};
    const bool limited = redirects.fileSizeLimit > 0 && ::getrlimit(RLIMIT_FSIZE, &old) == 0;
    void (*previousHandler)(int) = SIG_DFL;
    if (limited)
    {
        rlimit limit = old;
        limit.rlim_cur = std::min(old.rlim_max, redirects.fileSizeLimit);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (limited)
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
    }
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
