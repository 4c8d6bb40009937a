/*
 * Runs a child process to its end, blocking the caller, and reads files back without newline
 * translation.
 */
#include "core/tests/support/ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace quorin::test
{

int RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile, int stream)
{
    if (arguments.empty())
        return -1;
    std::vector<char*> argv;
    // The pointers borrow the strings of arguments, which outlive the spawn; the null after them
    // ends the list.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child only, so the test's own stream stays as it is.
    posix_spawn_file_actions_addopen(&actions, stream, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // No PATH search: argv[0] must be a path to the program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // exit(3) gives 3; a child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace quorin::test
