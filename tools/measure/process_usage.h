// What a process costs over a stretch of time, summed over all its threads:
// CPU time from /proc/PID/task/TID/schedstat (nanoseconds, where stat only has
// 10 ms ticks) and wake-ups as the threads' voluntary context switches.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace brixfall::measure {

struct ThreadCounters {
    std::uint64_t cpuNs = 0;
    std::uint64_t voluntarySwitches = 0;
};

// The first field of a schedstat line: time spent on the CPU, in nanoseconds.
std::optional<std::uint64_t> schedstatCpuNs(std::string_view schedstat);

// The value of the "voluntary_ctxt_switches:" line of a status file.
std::optional<std::uint64_t> voluntarySwitches(std::string_view status);

using ThreadSample = std::map<int, ThreadCounters>;  // by thread id

// The counters of every thread of `pid` that can be read now (threads that end
// while they are read are left out). Empty when the process is gone.
ThreadSample readThreads(int pid);

// Adds up what the threads did between the first sample and the latest one.
// Each thread counts from its first sample (a thread born later from zero) to
// its last one, so a thread that ends between samples keeps what it did
// until it was last seen.
class UsageWindow {
public:
    void add(const ThreadSample& sample);
    ThreadCounters total() const;

private:
    bool started_ = false;
    ThreadCounters retired_;  // threads whose id was taken by a later thread
    std::map<int, std::pair<ThreadCounters, ThreadCounters>> threads_;  // first, last
};

}  // namespace brixfall::measure
