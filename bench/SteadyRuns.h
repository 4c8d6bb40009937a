#pragma once
// The median of steady runs: a few untimed runs first (the first write into a folder, the
// first touch of a buffer and a cold cache cost what a steady run does not), then runs timed
// one by one. A benchmark that uses it runs one iteration with manual time, which is set to
// the median; the fastest and slowest timed runs are reported beside it. The CPU column of
// such a row covers every run, warm and timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace steady_runs
{

struct Options
{
    int warmRuns = 2;
    int minRuns = 5;
    int maxRuns = 21;
    double minSeconds = 2.0; // runs go on until both minRuns and this much time are reached
};

// Registers a benchmark for MedianOf: one iteration, its time set by hand.
inline void OneMedian(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Runs run() (which returns false on failure) and returns the median seconds of the timed
// runs, or a negative number when a run failed.
template <class Run> double MedianOf(benchmark::State& state, Run run, Options options = {})
{
    using Clock = std::chrono::steady_clock;
    double median = -1;
    for (auto _ : state)
    {
        for (int i = 0; i < options.warmRuns; ++i)
            if (!run())
            {
                state.SkipWithError("a warming run failed");
                return -1;
            }
        std::vector<double> seconds;
        double total = 0;
        while (static_cast<int>(seconds.size()) < options.maxRuns &&
               (static_cast<int>(seconds.size()) < options.minRuns || total < options.minSeconds))
        {
            const auto start = Clock::now();
            const bool ok = run();
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok)
            {
                state.SkipWithError("a timed run failed");
                return -1;
            }
            seconds.push_back(elapsed);
            total += elapsed;
        }
        std::sort(seconds.begin(), seconds.end());
        const std::size_t n = seconds.size();
        median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
        state.SetIterationTime(median);
        state.counters["runs"] = static_cast<double>(n);
        state.counters["min_ms"] = seconds.front() * 1e3;
        state.counters["max_ms"] = seconds.back() * 1e3;
    }
    return median;
}

} // namespace steady_runs
