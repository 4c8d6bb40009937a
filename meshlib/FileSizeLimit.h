#pragma once
// The file size limit (`ulimit -f`) that a save must fit under. A write past it ends the process
// by SIGXFSZ unless the host ignores that signal, and the library leaves its host's signal
// dispositions alone: a writer works out its whole file's size first and refuses a file that
// would go past the limit before anything is opened.
#include <cstdint>
#include <sys/resource.h>

namespace kyvgeo
{

// Whether a file of `bytes` bytes would go past the soft limit (one of exactly the limit fits).
inline bool past_file_size_limit(uint64_t bytes)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           bytes > limit.rlim_cur;
}

} // namespace kyvgeo
