/*
 * Checks what support::prepare_program changes in the process that calls it: its standard streams
 * and its handling of SIGXFSZ. Each scenario runs in a forked child, because closed descriptors, a
 * lowered limit or a changed signal disposition would otherwise stay with the test runner. The
 * child reports through its exit code, 0 for success and another number for the step that failed,
 * and the parent asserts on it. What an exit code cannot carry goes through a file in a temporary
 * folder.
 */
#include "support/ProgramStart.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// Runs check in a child process and gives its exit code (-1: it did not exit).
template <typename Check> int inChild(Check check)
{
    const pid_t child = ::fork();
    // _exit keeps the child from returning into the test framework and from running exit handlers
    // or flushing stdio buffers copied from the parent.
    if (child == 0)
        ::_exit(check());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string target(int fd)
{
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator, so the string is cut to the returned length; a descriptor that
    // is not open gives an empty string.
    const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
    return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

} // namespace

// A program started with standard streams closed finds them on /dev/null, so that the first
// file it opens never takes a stream's number.
TEST(ProgramStart, ClosedStandardStreamsAreOpenedOnTheNullDevice)
{
    const support::TempFolder folder("support-start-");
    const std::string output = folder.path() + "/out.obj";
    // Bit n stands for descriptor n: 0b110 closes 1 and 2 and leaves 0 open.
    for (const int closed : {0b001, 0b100, 0b110, 0b111})
    {
        SCOPED_TRACE(closed);
        const int code = inChild(
            [&]
            {
                for (int fd = 0; fd <= 2; ++fd)
                    if (closed & (1 << fd))
                        ::close(fd);
                support::prepare_program();
                const int opened = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                // open hands out the lowest free number, so 2 or less means a stream was left
                // closed; a failed open (-1) lands here too.
                if (opened <= 2)
                    return 1;
                for (int fd = 0; fd <= 2; ++fd)
                    if ((closed & (1 << fd)) && target(fd) != "/dev/null")
                        return 2;
                return 0;
            });
        EXPECT_EQ(code, 0);
    }
}

// Past a file-size limit a write fails with EFBIG instead of ending the process, and a program
// it starts begins with SIGXFSZ at its default again (not ignored).
TEST(ProgramStart, AFileSizeLimitFailsAWriteAndIsNotPassedOnAsIgnored)
{
    const support::TempFolder folder("support-start-");
    const std::string output = folder.path() + "/out.obj";
    const std::string status = folder.path() + "/status";
    const int code = inChild(
        [&]
        {
            ::signal(SIGXFSZ, SIG_DFL);
            support::prepare_program();
            // Only the soft limit drops to 16 bytes; the hard one stays unlimited so that the soft
            // one can be raised again below.
            const rlimit small = {16, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &small);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const std::string text(64, 'v');
            // Of 64 bytes the first write stores the 16 that fit; the second starts at the limit
            // and can store none.
            const ssize_t first = ::write(fd, text.data(), text.size());
            const ssize_t second = ::write(fd, text.data(), text.size());
            if (first != 16 || second != -1 || errno != EFBIG)
                return 1;
            ::close(fd);
            // Limits are inherited, so cat's own output would otherwise be cut off at 16 bytes.
            const rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, status.c_str(), O_WRONLY | O_CREAT, 0600);
            // cat opens /proc/self itself, so the file describes the started program and not this
            // child.
            const char* argv[] = {"/bin/cat", "/proc/self/status", nullptr};
            pid_t cat = 0;
            if (posix_spawn(&cat, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) !=
                0)
                return 2;
            int catStatus = 0;
            ::waitpid(cat, &catStatus, 0);
            return 0;
        });
    ASSERT_EQ(code, 0);
    const std::string text = support::test::read_text(status);
    const std::size_t at = text.find("SigIgn:");
    ASSERT_NE(at, std::string::npos);
    // The mask is hexadecimal with signal n at bit n - 1; stoull skips the blank after the label
    // and stops at the line's end.
    const unsigned long long ignored = std::stoull(text.substr(at + 7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u);
}
