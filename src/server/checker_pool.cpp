/*
 * Runs tape checks in child processes and talks to each over two pipes. check takes a worker slot,
 * waiting in a bounded queue if need be, lets exchange send the tape and read back a report, and
 * returns the slot. A slot holds a process only once start has filled it, and stop empties it when
 * an exchange fails, so the next tape gets a new process. mutex_ guards the slots and counters,
 * not the exchange: a taken slot belongs to one thread until giveBack. runCheckWorker is the loop
 * on the child's side.
 */
#include "server/checker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace brixfall::server {
namespace {

// Messages between the server and a worker: a 4-byte little-endian length, then the bytes.
constexpr std::size_t messageLimit = 1 << 21;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeMessage(int fd, std::string_view bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // A message of 300 bytes, 0x12c, is announced as 2c 01 00 00.
    const std::array<char, 4> length{static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
                                     static_cast<char>((size >> 16) & 0xff), static_cast<char>(size >> 24)};
    return writeAll(fd, length.data(), length.size()) && writeAll(fd, bytes.data(), bytes.size());
}

// Reads exactly `size` bytes, giving up at `deadline` (none when `deadline` is max).
bool readAll(int fd, char* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            // The time left is worked out anew each round, so a slow trickle of bytes cannot
            // stretch the deadline; it is held at 0 or more because poll takes a negative timeout
            // as no limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                return false;
            }
        }
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool readMessage(int fd, std::string& bytes, std::chrono::steady_clock::time_point deadline) {
    std::array<unsigned char, 4> length{};
    if (!readAll(fd, reinterpret_cast<char*>(length.data()), length.size(), deadline)) {
        return false;
    }
    const std::uint32_t size =
        length[0] | (length[1] << 8) | (length[2] << 16) | (std::uint32_t{length[3]} << 24);
    // Checked before the resize: a garbled length could otherwise ask for almost 4 GiB, while the
    // limit is 2 MiB.
    if (size > messageLimit) {
        return false;
    }
    bytes.resize(size);
    return readAll(fd, bytes.data(), size, deadline);
}

// Arms a one-shot timer, as it_interval stays zero: 2.5 becomes 2 seconds and 500000 microseconds,
// and 0 disarms it. ITIMER_PROF counts the process's CPU time, not time spent waiting.
void armCpuTimer(double seconds) {
    itimerval timer{};
    const auto whole = static_cast<long>(seconds);
    timer.it_value.tv_sec = whole;
    timer.it_value.tv_usec = static_cast<long>((seconds - static_cast<double>(whole)) * 1e6);
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

CheckReport refusal(CheckVerdict verdict, std::string message) {
    CheckReport report;
    report.verdict = verdict;
    report.message = std::move(message);
    return report;
}

}  // namespace

ProcessCheckerPool::ProcessCheckerPool(CheckerPoolOptions options) : options_(std::move(options)) {
    // A worker that dies while being written to must not take the server with it.
    std::signal(SIGPIPE, SIG_IGN);
    // The slots start without a process, pid -1; at least one is made, since with none a check
    // could only wait forever or be refused.
    idle_.resize(static_cast<std::size_t>(std::max(options_.workers, 1)));
}

ProcessCheckerPool::~ProcessCheckerPool() {
    std::unique_lock lock(mutex_);
    for (Worker& worker : idle_) {
        stop(worker);
    }
}

int ProcessCheckerPool::workersStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int ProcessCheckerPool::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

ProcessCheckerPool::Worker ProcessCheckerPool::takeWorker(bool& refused) {
    std::unique_lock lock(mutex_);
    refused = false;
    if (idle_.empty()) {
        // With 2 workers and a queue of 8, the eleventh check at the same time is turned away.
        if (waiting_ >= options_.queueLimit) {
            refused = true;
            return {};
        }
        ++waiting_;
        freed_.wait(lock, [this] { return !idle_.empty(); });
        --waiting_;
    }
    Worker worker = idle_.back();
    idle_.pop_back();
    return worker;
}

void ProcessCheckerPool::giveBack(Worker worker) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(worker);
    }
    freed_.notify_one();
}

bool ProcessCheckerPool::start(Worker& worker) {
    std::array<int, 2> toWorker{-1, -1};
    std::array<int, 2> fromWorker{-1, -1};
    // O_CLOEXEC keeps these ends out of workers spawned by other threads, which would hold the
    // pipe open after its own users are gone; the copies dup2 makes at 0 and 1 survive the exec.
    if (::pipe2(toWorker.data(), O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(fromWorker.data(), O_CLOEXEC) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toWorker[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromWorker[1], 1);
    std::vector<char*> argv;
    for (std::string& part : options_.command) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The child's ends are closed next: with fromWorker[1] still open here, the server would not
    // see the end of the pipe when the worker dies.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    if (failed != 0) {
        ::close(toWorker[1]);
        ::close(fromWorker[0]);
        return false;
    }
    worker = Worker{pid, toWorker[1], fromWorker[0]};
    std::lock_guard lock(mutex_);
    ++started_;
    return true;
}

bool ProcessCheckerPool::stop(Worker& worker) {
    if (worker.pid < 0) {
        return false;
    }
    ::close(worker.toWorker);
    ::close(worker.fromWorker);
    ::kill(worker.pid, SIGKILL);
    int status = 0;
    // Reaps the child so it does not stay a zombie; one that had already died keeps its own status
    // despite the kill, which is how SIGPROF can still be told.
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {}
    worker = Worker{};
    // Ended by SIGPROF (its CPU cap) or by the SIGKILL above (still busy past the wall-clock cap).
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGKILL);
}

CheckReport ProcessCheckerPool::exchange(Worker& worker, std::string_view tape) {
    if (worker.pid < 0 && !start(worker)) {
        return refusal(CheckVerdict::Busy, "no checker could be started");
    }
    // Two CPU seconds allow 2 x 3000 + 1000 = 7000 ms by the wall clock, leaving room for the
    // worker's own cap to strike first.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long long>(options_.cpuSeconds * 3000) + 1000);
    std::string reply;
    if (!writeMessage(worker.toWorker, tape) || !readMessage(worker.fromWorker, reply, deadline)) {
        // Over its CPU time, stuck, or broken by the tape: a fresh worker next time.
        if (stop(worker)) {
            return refusal(CheckVerdict::TooLong, "the check of this tape ran over its time");
        }
        return refusal(CheckVerdict::Unreadable, "the check of this tape failed");
    }
    return reportFromJson(reply);
}

CheckReport ProcessCheckerPool::check(std::string_view tape) {
    bool refused = false;
    Worker worker = takeWorker(refused);
    if (refused) {
        return refusal(CheckVerdict::Busy, "every checker is busy; try again later");
    }
    CheckReport report = exchange(worker, tape);
    // Given back even when stop has emptied it, or the pool would shrink with each failure.
    giveBack(worker);
    return report;
}

int runCheckWorker(int in, int out, double cpuSeconds, CheckFunction check) {
    // SIGPROF's own action ends the process: the server sees the pipe close.
    std::signal(SIGPROF, SIG_DFL);
    std::string tape;
    // An idle worker waits here without a time limit; the server closing the pipe ends the loop.
    while (readMessage(in, tape, std::chrono::steady_clock::time_point::max())) {
        armCpuTimer(cpuSeconds);
        const CheckReport report = check(tape);
        // Writing the report and reading the next tape must not run on this check's allowance.
        armCpuTimer(0);
        if (!writeMessage(out, reportToJson(report))) {
            return 1;
        }
    }
    return 0;
}

}  // namespace brixfall::server
