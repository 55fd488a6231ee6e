// A bounded pool of checker processes. The game's console is one model of one
// PC with program-wide state, so one process checks one tape at a time; the
// pool runs several such processes and caps each tape's CPU time, so that a
// flood of long or hostile tapes waits here or is turned away, and never takes
// the threads that serve reads. Tapes wait in one queue per network and are
// taken in turn, so one sender's tapes cannot hold every place in the queue.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/checker.h"

namespace brixfall::server {

struct CheckerPoolOptions {
    std::vector<std::string> command;  // starts one worker (brixfall-server --check-worker ...)
    int workers = 2;
    int queueLimit = 8;         // tapes waiting for a worker, in all; beyond, Busy
    int networkQueueLimit = 2;  // tapes one network may have waiting; beyond, Busy
    double cpuSeconds = 2.0;    // each worker enforces it itself
    // How long this side waits for a report before it takes the worker as
    // held up (stopped, or starved of the CPU); 0: 3 x cpuSeconds + 1 s.
    double wallSeconds = 0;
};

class ProcessCheckerPool : public Checker {
public:
    explicit ProcessCheckerPool(CheckerPoolOptions options);
    ~ProcessCheckerPool() override;
    ProcessCheckerPool(const ProcessCheckerPool&) = delete;
    ProcessCheckerPool& operator=(const ProcessCheckerPool&) = delete;

    CheckReport check(std::string_view tape, const std::string& network) override;

    bool answers() override;
    // Workers started so far (each respawn counts), and tapes waiting for one.
    int workersStarted() const;
    int waiting() const override;
    long long restarts() const override;

private:
    struct Worker {
        pid_t pid = -1;
        int toWorker = -1;
        int fromWorker = -1;
    };
    // How a worker that gave no report ended.
    enum class Ending { OverTime, HeldUp, Crashed, Killed };
    struct Ticket {
        std::string network;
        std::uint64_t order = 0;
        bool granted = false;
        bool evicted = false;
        Worker worker;
    };

    // A sender's network: its tapes waiting, oldest first, and those checking.
    struct Network {
        std::deque<Ticket*> waiting;
        int checking = 0;
        std::uint64_t lastTurn = 0;  // when it last got a worker; 0 never
    };

    std::optional<Worker> takeWorker(const std::string& network);
    void giveBack(Worker worker, const std::string& network);
    void grant(Network& network);
    Ticket* nextInTurn();
    bool makeRoom(const Network& mine);
    void forgetIfIdle(const std::string& network);
    bool start(Worker& worker);
    // Ends the worker (SIGKILL, if it still runs); its wait status and the CPU seconds it used.
    static std::pair<int, double> end(Worker& worker);
    Ending stop(Worker& worker, bool timedOut);
    CheckReport checkOn(Worker& worker, std::string_view tape);
    std::optional<Ending> exchange(Worker& worker, std::string_view tape, CheckReport& report);

    CheckerPoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Worker> idle_;
    std::map<std::string, Network> networks_;  // those with a tape waiting or checking
    std::uint64_t nextOrder_ = 0;
    std::uint64_t turns_ = 0;
    int waiting_ = 0;
    int started_ = 0;
    std::atomic<long long> restarts_ = 0;
};

// The worker's side: reads tapes from `in`, checks each with `check` under a
// CPU-time cap, writes the reports to `out`, until `in` ends. Returns the exit status.
using CheckFunction = CheckReport (*)(std::string_view tape);
int runCheckWorker(int in, int out, double cpuSeconds, CheckFunction check);

}  // namespace brixfall::server
