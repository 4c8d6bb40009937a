#pragma once
// One run of a piece of work in a child process of its own, so that each side of a comparison
// has a peak memory of its own: the work's time, and the child's peak resident set over what
// it held when it started (getrusage's ru_maxrss less the resident set at the fork, in KiB).
// The benchmark's own memory, which every child starts with, is therefore not counted.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace child_peak
{

struct Run
{
    double seconds = -1; // negative: the work failed or the child died
    long peakKiB = 0;
};

// The resident set of this process now, in KiB.
inline long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// work() returns false on failure; it runs in the child only.
template <class Work> Run InChild(Work work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(channel[0]);
        ::close(channel[1]);
        return {};
    }
    if (child == 0)
    {
        ::close(channel[0]);
        Run run;
        const long atStart = ResidentKiB();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        run.seconds =
            ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
               : -1;
        rusage usage = {};
        ::getrusage(RUSAGE_SELF, &usage);
        run.peakKiB = usage.ru_maxrss - atStart;
        const bool sent = ::write(channel[1], &run, sizeof run) == sizeof run;
        ::_exit(ok && sent ? 0 : 1);
    }
    ::close(channel[1]);
    Run run;
    if (::read(channel[0], &run, sizeof run) != sizeof run)
        run = {};
    ::close(channel[0]);
    int status = 0;
    pid_t waited = -1;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.seconds = -1;
    return run;
}

} // namespace child_peak
