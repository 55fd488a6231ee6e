/*
 * Reads the CPU time and voluntary context switches of a process's threads from /proc and adds up
 * their growth over a series of samples. readThreads takes one sample, using the two parsers on
 * each thread's files; UsageWindow::add folds samples in, in the order they were taken, and total
 * can be asked for at any point. The counters only have meaning as differences, so a single sample
 * totals zero.
 */
#include "process_usage.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace brixfall::measure {

namespace {

// Accepts a number only when it fills its field: "12 34" gives 12, while "12kB", a sign, blank
// text or a value beyond 64 bits gives none.
std::optional<std::uint64_t> leadingNumber(std::string_view text) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return std::nullopt;
    const bool wholeField = end == text.data() + text.size() || *end == ' ' || *end == '\n' || *end == '\t';
    if (!wholeField) return std::nullopt;
    return value;
}

// Reads to the end of the stream instead of asking for the size first, since files under /proc
// report a size of 0.
std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::uint64_t> schedstatCpuNs(std::string_view schedstat) { return leadingNumber(schedstat); }

std::optional<std::uint64_t> voluntarySwitches(std::string_view status) {
    constexpr std::string_view key = "voluntary_ctxt_switches:";
    for (std::size_t at = 0; at < status.size();) {
        const auto end = status.find('\n', at);
        const auto line =
            status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Matching at the start of the line matters: "nonvoluntary_ctxt_switches:" contains the
        // same words.
        if (line.starts_with(key)) return leadingNumber(line.substr(key.size()));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

ThreadSample readThreads(int pid) {
    ThreadSample sample;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // When the directory cannot be opened, the error code makes this an end iterator, so the
    // sample stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const auto name = entry.path().filename().string();
        int tid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), tid).ec != std::errc{}) continue;
        const auto schedstat = readText(entry.path() / "schedstat");
        const auto status = readText(entry.path() / "status");
        if (!schedstat || !status) continue;  // the thread ended meanwhile
        const auto cpuNs = schedstatCpuNs(*schedstat);
        const auto switches = voluntarySwitches(*status);
        if (cpuNs && switches) sample[tid] = {*cpuNs, *switches};
    }
    return sample;
}

void UsageWindow::add(const ThreadSample& sample) {
    for (const auto& [tid, counters] : sample) {
        // A new thread starts with `first` at zero, so all it has done so far counts; the next
        // line but one changes that for threads in the first sample, whose earlier work lies
        // before the window.
        auto [place, isNew] = threads_.try_emplace(tid, ThreadCounters{}, counters);
        auto& [first, last] = place->second;
        if (isNew && !started_) first = counters;
        // A thread's counters never go down, so a drop means a reused id. With CPU times 100, 250,
        // then 40, 150 is retired and the new thread adds 40: 190 in total.
        if (counters.cpuNs < last.cpuNs || counters.voluntarySwitches < last.voluntarySwitches) {
            // The id went to a new thread: keep what the old one did, count the new one from zero.
            retired_.cpuNs += last.cpuNs - first.cpuNs;
            retired_.voluntarySwitches += last.voluntarySwitches - first.voluntarySwitches;
            first = {};
        }
        last = counters;
    }
    // Set only after the loop, so that every thread of the first sample gets its baseline, not
    // just the first one.
    started_ = true;
}

// The unsigned differences cannot wrap, because add resets `first` whenever a counter falls.
// Threads missing from later samples stay in the map and still count.
ThreadCounters UsageWindow::total() const {
    ThreadCounters sum = retired_;
    for (const auto& [tid, span] : threads_) {
        const auto& [first, last] = span;
        sum.cpuNs += last.cpuNs - first.cpuNs;
        sum.voluntarySwitches += last.voluntarySwitches - first.voluntarySwitches;
    }
    return sum;
}

}  // namespace brixfall::measure
