#pragma once
// What a benchmark says of the threads on each side of a comparison: every row is labelled
// with the threads that did its work, so that a figure of ours on every processor is never
// read as one against a peer on one.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <string>
#include <thread>

namespace bench_threads
{

// The processors this process may run on: what the OBJ writer's default of "every processor"
// comes to (taskset narrows it).
inline int Available()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The threads of an OBJ writer given SetThreadCount(setting): 0 means every processor.
inline int Writer(int setting)
{
    return setting > 0 ? setting : Available();
}

inline std::string Count(int threads)
{
    return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// "ours: read 1 thread, write 8 threads"
inline void Label(benchmark::State& state, const std::string& text)
{
    state.SetLabel(text);
}

} // namespace bench_threads
