#include "server/checker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>

extern char** environ;

namespace brixfall::server {
namespace {

// Messages between the server and a worker: a 4-byte little-endian length, then the bytes.
constexpr std::size_t messageLimit = 1 << 21;

// Moves all `size` bytes at `data` by steps of `step` (a read or a write of
// what is left), again after a signal; false at an error or the end.
template <class Byte, class Step>
bool moveAll(Byte* data, std::size_t size, Step step) {
    while (size > 0) {
        const ssize_t moved = step(data, size);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return false;
        }
        data += moved;
        size -= static_cast<std::size_t>(moved);
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    return moveAll(data, size, [fd](const char* at, std::size_t left) { return ::write(fd, at, left); });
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
    return moveAll(data, size, [fd, deadline](char* at, std::size_t left) -> ssize_t {
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            // Rounded up: a poll that times out has reached the deadline, as the caller reads it.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
            if (polled <= 0) {
                return polled;  // a signal (tried again), an error or the deadline
            }
        }
        return ::read(fd, at, left);
    });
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
        end(worker);
    }
}

int ProcessCheckerPool::workersStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

long long ProcessCheckerPool::restarts() const { return restarts_.load(); }

// A tape that is none: a worker that reads and answers it is alive.
bool ProcessCheckerPool::answers() {
    constexpr std::string_view probe = "not a tape: does a checker answer?";
    std::optional<Worker> worker;
    {
        // Never waits in the queue: a probe must answer at once, and busy checkers are working.
        std::lock_guard lock(mutex_);
        if (idle_.empty()) {
            return true;
        }
        worker = idle_.back();
        idle_.pop_back();
        grant(networks_["readiness probe"]);
    }
    CheckReport report;
    const bool answered = (worker->pid >= 0 || start(*worker)) && !exchange(*worker, probe, report);
    giveBack(*worker, "readiness probe");
    return answered;
}

int ProcessCheckerPool::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

// The queue is full: the newest tape of the network with the most waiting
// gives up its place, unless that network would still have no more than this one.
bool ProcessCheckerPool::makeRoom(const Network& mine) {
    Network* longest = nullptr;
    for (auto& [key, network] : networks_) {
        if (longest == nullptr || network.waiting.size() > longest->waiting.size()) {
            longest = &network;
        }
    }
    if (longest == nullptr || longest->waiting.size() <= mine.waiting.size() + 1) {
        return false;
    }
    longest->waiting.back()->evicted = true;
    longest->waiting.pop_back();
    --waiting_;
    return true;
}

void ProcessCheckerPool::grant(Network& network) {
    ++network.checking;
    network.lastTurn = ++turns_;
}

// Round robin between networks: the one checking the fewest tapes goes next,
// among those the one served longest ago, and its tape that waited longest.
ProcessCheckerPool::Ticket* ProcessCheckerPool::nextInTurn() {
    Network* chosen = nullptr;
    const auto before = [](const Network& a, const Network& b) {
        return std::tuple(a.checking, a.lastTurn, a.waiting.front()->order) <
               std::tuple(b.checking, b.lastTurn, b.waiting.front()->order);
    };
    for (auto& [key, network] : networks_) {
        if (!network.waiting.empty() && (chosen == nullptr || before(network, *chosen))) {
            chosen = &network;
        }
    }
    if (chosen == nullptr) {
        return nullptr;
    }
    Ticket* next = chosen->waiting.front();
    chosen->waiting.pop_front();
    --waiting_;
    grant(*chosen);
    return next;
}

void ProcessCheckerPool::forgetIfIdle(const std::string& network) {
    const auto found = networks_.find(network);
    if (found != networks_.end() && found->second.waiting.empty() && found->second.checking <= 0) {
        networks_.erase(found);
    }
}

std::optional<ProcessCheckerPool::Worker> ProcessCheckerPool::takeWorker(const std::string& network) {
    std::unique_lock lock(mutex_);
    Network& mine = networks_[network];
    if (!idle_.empty()) {
        Worker worker = idle_.back();
        idle_.pop_back();
        grant(mine);
        return worker;
    }
    if (static_cast<int>(mine.waiting.size()) >= options_.networkQueueLimit ||
        (waiting_ >= options_.queueLimit && !makeRoom(mine))) {
        forgetIfIdle(network);
        return std::nullopt;
    }
    Ticket ticket;
    ticket.network = network;
    ticket.order = nextOrder_++;
    mine.waiting.push_back(&ticket);
    ++waiting_;
    changed_.notify_all();  // an evicted ticket learns it here
    changed_.wait(lock, [&] { return ticket.granted || ticket.evicted; });
    if (ticket.evicted) {
        forgetIfIdle(network);
        return std::nullopt;
    }
    return ticket.worker;
}

void ProcessCheckerPool::giveBack(Worker worker, const std::string& network) {
    {
        std::lock_guard lock(mutex_);
        --networks_[network].checking;
        forgetIfIdle(network);
        if (Ticket* next = nextInTurn()) {
            next->worker = worker;
            next->granted = true;
        } else {
            idle_.push_back(worker);
        }
    }
    changed_.notify_all();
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

std::pair<int, double> ProcessCheckerPool::end(Worker& worker) {
    if (worker.pid < 0) {
        return {0, 0.0};
    }
    ::close(worker.toWorker);
    ::close(worker.fromWorker);
    ::kill(worker.pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(worker.pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    worker = Worker{};
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {status, cpu};
}

// Ends the worker and says how it had ended: by its own CPU timer, held up
// past the wall-clock cap (over its CPU time there, or starved of the CPU or
// stopped), crashed by the tape, or killed from outside (a signal from the
// operator, the kernel's out-of-memory killer).
ProcessCheckerPool::Ending ProcessCheckerPool::stop(Worker& worker, bool timedOut) {
    ++restarts_;  // the next check starts a fresh worker
    const auto [status, cpu] = end(worker);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (signal == SIGPROF || (timedOut && cpu >= options_.cpuSeconds * 0.9)) {
        return Ending::OverTime;
    }
    if (timedOut) {
        return Ending::HeldUp;
    }
    constexpr std::array crashes{SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGSYS};
    if (signal == 0 || std::find(crashes.begin(), crashes.end(), signal) != crashes.end()) {
        return Ending::Crashed;
    }
    std::fprintf(stderr, "brixfall-server: a checker was ended by signal %d (%s) during a check\n", signal,
                 strsignal(signal));
    return Ending::Killed;
}

// The report, or how the worker ended without one (it is then stopped: a fresh one next time).
std::optional<ProcessCheckerPool::Ending> ProcessCheckerPool::exchange(Worker& worker, std::string_view tape,
                                                                       CheckReport& report) {
    const double wallSeconds = options_.wallSeconds > 0 ? options_.wallSeconds : options_.cpuSeconds * 3 + 1;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(wallSeconds * 1000));
    std::string reply;
    if (!writeMessage(worker.toWorker, tape) || !readMessage(worker.fromWorker, reply, deadline)) {
        return stop(worker, std::chrono::steady_clock::now() >= deadline);
    }
    report = reportFromJson(reply);
    return std::nullopt;
}

// A worker killed from outside says nothing of the tape: it is checked again
// on a fresh worker. Only a tape that crashes both is refused for it; any
// other second end is the server's trouble (Busy), never the tape's.
CheckReport ProcessCheckerPool::checkOn(Worker& worker, std::string_view tape) {
    std::optional<Ending> first;
    for (;;) {
        if (worker.pid < 0 && !start(worker)) {
            return refusal(CheckVerdict::Busy, "no checker could be started");
        }
        CheckReport report;
        const std::optional<Ending> ending = exchange(worker, tape, report);
        if (!ending) {
            return report;
        }
        if (*ending == Ending::OverTime) {
            return refusal(CheckVerdict::TooLong, "the check of this tape ran over its time");
        }
        if (*ending == Ending::HeldUp) {
            return refusal(CheckVerdict::Busy, "the checker was held up; try again later");
        }
        if (!first) {
            first = ending;
            continue;
        }
        if (*first == Ending::Crashed && *ending == Ending::Crashed) {
            return refusal(CheckVerdict::Unreadable, "the check of this tape failed");
        }
        return refusal(CheckVerdict::Busy, "the checker was stopped before it finished; try again later");
    }
}

CheckReport ProcessCheckerPool::check(std::string_view tape, const std::string& network) {
    std::optional<Worker> worker = takeWorker(network);
    if (!worker) {
        return refusal(CheckVerdict::Busy, "every checker is busy; try again later");
    }
    CheckReport report = checkOn(*worker, tape);
    giveBack(*worker, network);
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
