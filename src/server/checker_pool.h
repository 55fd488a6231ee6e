// A bounded pool of checker processes. The game's console is one model of one
// PC with program-wide state, so one process checks one tape at a time; the
// pool runs several such processes and caps each tape's CPU time, so that a
// flood of long or hostile tapes waits here or is turned away, and never takes
// the threads that serve reads.
#pragma once

#include <sys/types.h>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/checker.h"

namespace brixfall::server {

struct CheckerPoolOptions {
    std::vector<std::string> command;  // starts one worker (brixfall-server --check-worker ...)
    int workers = 2;
    int queueLimit = 8;       // tapes waiting for a worker beyond this are answered Busy
    double cpuSeconds = 2.0;  // each worker enforces it itself; this side waits 3x it at most
};

class ProcessCheckerPool : public Checker {
public:
    explicit ProcessCheckerPool(CheckerPoolOptions options);
    ~ProcessCheckerPool() override;
    ProcessCheckerPool(const ProcessCheckerPool&) = delete;
    ProcessCheckerPool& operator=(const ProcessCheckerPool&) = delete;

    CheckReport check(std::string_view tape) override;

    // Workers started so far (each respawn counts), and tapes waiting for one.
    int workersStarted() const;
    int waiting() const;

private:
    struct Worker {
        pid_t pid = -1;
        int toWorker = -1;
        int fromWorker = -1;
    };
    Worker takeWorker(bool& refused);
    void giveBack(Worker worker);
    bool start(Worker& worker);
    // Ends the worker; true when its own CPU timer had ended it.
    static bool stop(Worker& worker);
    CheckReport exchange(Worker& worker, std::string_view tape);

    CheckerPoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Worker> idle_;
    int waiting_ = 0;
    int started_ = 0;
};

// The worker's side: reads tapes from `in`, checks each with `check` under a
// CPU-time cap, writes the reports to `out`, until `in` ends. Returns the exit status.
using CheckFunction = CheckReport (*)(std::string_view tape);
int runCheckWorker(int in, int out, double cpuSeconds, CheckFunction check);

}  // namespace brixfall::server
