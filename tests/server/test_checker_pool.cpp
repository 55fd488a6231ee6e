// The pool of checker processes, on workers that run the fake check
// (fake_worker.cpp): tapes checked side by side, the CPU cap, a worker that
// dies or is killed, the bounded queue and its fair share per network.
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <thread>

#include "databases.h"
#include "server/checker_pool.h"

namespace brixfall::server {
namespace {

CheckerPoolOptions fakeWorkers(int workers, int queue, double cpuSeconds) {
    CheckerPoolOptions options;
    options.command = {BRIXFALL_FAKE_WORKER, std::to_string(cpuSeconds)};
    options.workers = workers;
    options.queueLimit = queue;
    options.networkQueueLimit = queue;
    options.cpuSeconds = cpuSeconds;
    return options;
}

// The same, for tapes that spin until their CPU timer ends them: on a loaded
// machine a spinning worker may get its CPU time only slowly, and it must
// still end by its timer (too long), not be taken as held up (busy).
CheckerPoolOptions spinningWorkers(int workers, int queue, double cpuSeconds) {
    CheckerPoolOptions options = fakeWorkers(workers, queue, cpuSeconds);
    options.wallSeconds = 120;
    return options;
}

TEST(CheckerPoolTest, ChecksSideBySideEachTapeGettingItsOwnReport) {
    ProcessCheckerPool pool(fakeWorkers(3, 64, 5));
    const struct {
        std::string tape;
        CheckVerdict verdict;
        int score;
    } cases[] = {
        {"game Ann|0|500|5", CheckVerdict::Matches, 500},
        {"differs", CheckVerdict::Differs, 0},
        {"nonsense", CheckVerdict::Unreadable, 0},
        {std::string("game \x81\xff\x01|2|7|0"), CheckVerdict::Matches, 7},
    };
    std::vector<std::thread> threads;
    std::vector<CheckReport> reports(40);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        threads.emplace_back(
            [&, i] { reports[i] = pool.check(cases[i % 4].tape, "10.0.0." + std::to_string(i % 3)); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].verdict, cases[i % 4].verdict) << i;
        EXPECT_EQ(reports[i].score, cases[i % 4].score) << i;
    }
    EXPECT_EQ(reports[3].name, "\x81\xff\x01");  // code page 437 bytes come back as they went
    EXPECT_EQ(reports[1].reading, 1234);
    EXPECT_LE(pool.workersStarted(), 3);
}

TEST(CheckerPoolTest, ATapeOverItsTimeOrOneThatBreaksTheWorkerIsRefusedAndTheNextChecksFine) {
    ProcessCheckerPool pool(spinningWorkers(1, 4, 0.3));
    const struct {
        std::string tape;
        CheckVerdict verdict;
    } cases[] = {
        {"spin", CheckVerdict::TooLong},
        {"game Ann|0|500|5", CheckVerdict::Matches},
        {"crash", CheckVerdict::Unreadable},  // it crashed a fresh worker too: the tape's fault
        {"game Bob|0|600|5", CheckVerdict::Matches},
        // Killed by a signal (as by the operator, or the out-of-memory
        // killer), here the worker's own, again on the fresh one: never the tape's fault.
        {"term", CheckVerdict::Busy},
        {"game Cy|0|700|5", CheckVerdict::Matches},
        {"kill", CheckVerdict::Busy},
        {"game Di|0|800|5", CheckVerdict::Matches},
    };
    for (const auto& each : cases) {
        const CheckReport report = pool.check(each.tape, "10.0.0.1");
        EXPECT_EQ(report.verdict, each.verdict) << each.tape << ": " << report.message;
    }
    // The first, one after "spin", two after each of "crash", "term" and "kill".
    EXPECT_EQ(pool.workersStarted(), 8);
}

// A worker ended from outside while it checks: the tape is checked again on
// a fresh worker; one that stops answering is given up (Busy), not the tape.
TEST(CheckerPoolTest, AWorkerKilledFromOutsideDuringACheckCostsTheTapeNothing) {
    const struct {
        int signal;
        CheckVerdict verdict;
    } cases[] = {
        {SIGTERM, CheckVerdict::Matches}, {SIGKILL, CheckVerdict::Matches}, {SIGSTOP, CheckVerdict::Busy}};
    for (const auto& each : cases) {
        ProcessCheckerPool pool(fakeWorkers(1, 4, 0.4));  // given up 2.2 s after the tape went in
        std::thread killer([&] {
            while (testing::childrenOf(::getpid()).empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside its check
            for (const pid_t pid : testing::childrenOf(::getpid())) {
                ::kill(pid, each.signal);
            }
        });
        const CheckReport report = pool.check("wait", "10.0.0.1");
        killer.join();
        EXPECT_EQ(report.verdict, each.verdict) << strsignal(each.signal) << ": " << report.message;
        if (each.verdict == CheckVerdict::Matches) {
            EXPECT_EQ(report.name, "Wait");
            EXPECT_EQ(pool.workersStarted(), 2);
        }
    }
}

// One network floods the queue with tapes that each take the whole CPU cap:
// another network's game is checked next, neither refused nor kept waiting
// behind the flood, whether the flood is held by the share per network or
// by giving up its newest place.
TEST(CheckerPoolTest, OneNetworkCannotHoldTheQueueAgainstAnother) {
    const struct {
        int queue;
        int perNetwork;
        int floodWaiting;  // the flood's tapes left waiting once the other game came
    } cases[] = {{4, 4, 3}, {4, 2, 2}};
    for (const auto& each : cases) {
        CheckerPoolOptions options = spinningWorkers(1, each.queue, 0.2);
        options.networkQueueLimit = each.perNetwork;
        ProcessCheckerPool pool(options);
        std::atomic<int> floodChecked = 0;
        std::atomic<int> floodBusy = 0;
        std::vector<std::thread> flood;
        constexpr int floodTapes = 8;
        for (int i = 0; i < floodTapes; ++i) {
            flood.emplace_back([&] {
                const CheckVerdict verdict = pool.check("spin", "10.66.0.1").verdict;
                ++(verdict == CheckVerdict::Busy ? floodBusy : floodChecked);
            });
        }
        while (floodBusy + pool.waiting() + 1 < floodTapes) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int checkedBefore = floodChecked;
        const CheckReport report = pool.check("game Ann|0|5|1", "10.1.0.1");
        EXPECT_EQ(report.verdict, CheckVerdict::Matches) << report.message;
        EXPECT_LE(floodChecked - checkedBefore, 1)
            << "only the tape being checked when it came went before it";
        EXPECT_EQ(pool.waiting(), each.floodWaiting - 1);  // the next of the flood is checking now
        for (std::thread& thread : flood) {
            thread.join();
        }
        EXPECT_EQ(floodBusy, floodTapes - 1 - each.floodWaiting) << each.queue << "/" << each.perNetwork;
    }
}

TEST(CheckerPoolTest, PastItsQueueThePoolAnswersBusyAtOnce) {
    ProcessCheckerPool pool(spinningWorkers(1, 1, 1.0));
    std::thread spinning([&] { EXPECT_EQ(pool.check("spin", "10.0.0.1").verdict, CheckVerdict::TooLong); });
    while (pool.workersStarted() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread waiting(
        [&] { EXPECT_EQ(pool.check("game Ann|0|5|1", "10.0.0.1").verdict, CheckVerdict::Matches); });
    while (pool.waiting() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.check("game Bob|0|5|1", "10.0.0.1").verdict, CheckVerdict::Busy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    spinning.join();
    waiting.join();
}

TEST(CheckerPoolTest, AWorkerThatCannotStartIsAnsweredBusy) {
    CheckerPoolOptions options = fakeWorkers(1, 1, 1);
    options.command = {"/nonexistent/brixfall-worker"};
    ProcessCheckerPool pool(options);
    EXPECT_EQ(pool.check("game Ann|0|5|1", "10.0.0.1").verdict, CheckVerdict::Busy);
}

// Readiness: an idle checker is asked a tape that is none and answers; a busy
// one counts as answering and is not waited for; one that cannot start does not.
TEST(CheckerPoolTest, ReadinessAsksAnIdleCheckerAndNeverWaitsForABusyOne) {
    ProcessCheckerPool pool(spinningWorkers(1, 4, 1.0));
    EXPECT_TRUE(pool.answers());
    EXPECT_EQ(pool.workersStarted(), 1);
    std::atomic<bool> spun = false;
    std::thread spinning([&] {
        EXPECT_EQ(pool.check("spin", "10.0.0.1").verdict, CheckVerdict::TooLong);
        spun = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its second of CPU under way
    EXPECT_TRUE(pool.answers());
    EXPECT_FALSE(spun) << "the probe waited for the busy checker";
    spinning.join();
    EXPECT_EQ(pool.restarts(), 1) << "the checker over its time is started anew";
    EXPECT_TRUE(pool.answers());

    CheckerPoolOptions broken = fakeWorkers(1, 1, 1);
    broken.command = {"/nonexistent/brixfall-worker"};
    EXPECT_FALSE(ProcessCheckerPool(broken).answers());
}

}  // namespace
}  // namespace brixfall::server
