#pragma once
// Starts a downloaded installer: no arguments, no shell, and a bounded wait for it to end.
#include <chrono>
#include <string>
#include <sys/types.h>

namespace update
{

struct InstallerRun
{
    bool started = false;
    pid_t pid = -1;
    bool ended = false; // ended within the wait; the child is reaped
    int status = 0;     // waitpid status when ended
    std::string error;  // why it was not started
};

// Makes the file executable for its owner only (0700), starts it and polls for its end for
// at most wait; one still running then is left running.
InstallerRun StartInstaller(const std::string& path, std::chrono::milliseconds wait);

} // namespace update
