/*
 * Makes the file executable, starts it without arguments in this program's environment and polls
 * for its end until the wait is over. An installer still running then is left alone, with started
 * set and ended not.
 */
#include "update/InstallerLauncher.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace update
{

InstallerRun StartInstaller(const std::string& path, std::chrono::milliseconds wait)
{
    InstallerRun run;
    if (::chmod(path.c_str(), 0700) != 0)
    {
        run.error = std::string("cannot make it executable: ") + std::strerror(errno);
        return run;
    }
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    // posix_spawn rather than QProcess: a QProcess kills its running child when it is
    // destroyed, and a long installer must outlive the dialog.
    const int result = ::posix_spawn(&run.pid, path.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0)
    {
        // posix_spawn returns the error number itself and may leave the pid undefined.
        run.pid = -1;
        run.error = std::string("cannot start it: ") + std::strerror(result);
        return run;
    }
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        // WNOHANG gives 0 while the child runs; even a zero wait looks once.
        const pid_t done = ::waitpid(run.pid, &run.status, WNOHANG);
        if (done == run.pid)
        {
            run.ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // A wait of 120 ms is thus noticed as over at about 150 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return run;
}

} // namespace update
