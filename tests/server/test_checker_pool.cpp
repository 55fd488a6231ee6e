// The pool of checker processes, on workers that run the fake check
// (fake_worker.cpp): tapes checked side by side, the CPU cap, a worker that
// dies, the bounded queue.
#include <gtest/gtest.h>
#include <thread>

#include "server/checker_pool.h"

namespace brixfall::server {
namespace {

// The CPU limit goes out twice, as the worker's argument and as the pool's own option, so the
// worker and the pool work from the same number of seconds.
CheckerPoolOptions fakeWorkers(int workers, int queue, double cpuSeconds) {
    CheckerPoolOptions options;
    options.command = {BRIXFALL_FAKE_WORKER, std::to_string(cpuSeconds)};
    options.workers = workers;
    options.queueLimit = queue;
    options.cpuSeconds = cpuSeconds;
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
    // Forty checks on three workers with room for 64 in the queue: not even the slowest start can
    // fill it, so no Busy answer is expected here. The reports are sized beforehand and each
    // thread writes only its own element, which is why no lock is needed.
    for (std::size_t i = 0; i < reports.size(); ++i) {
        threads.emplace_back([&, i] { reports[i] = pool.check(cases[i % 4].tape); });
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
    ProcessCheckerPool pool(fakeWorkers(1, 4, 0.3));
    const struct {
        std::string tape;
        CheckVerdict verdict;
    } cases[] = {
        {"spin", CheckVerdict::TooLong},
        {"game Ann|0|500|5", CheckVerdict::Matches},
        {"crash", CheckVerdict::Unreadable},
        {"game Bob|0|600|5", CheckVerdict::Matches},
    };
    for (const auto& each : cases) {
        const CheckReport report = pool.check(each.tape);
        EXPECT_EQ(report.verdict, each.verdict) << each.tape << ": " << report.message;
    }
    // Spin costs the first worker, the second checks Ann and then dies of crash, and the third
    // checks Bob: three starts for four tapes.
    EXPECT_EQ(pool.workersStarted(), 3);  // the first, then one after each that ended
}

TEST(CheckerPoolTest, PastItsQueueThePoolAnswersBusyAtOnce) {
    ProcessCheckerPool pool(fakeWorkers(1, 1, 1.0));
    std::thread spinning([&] { EXPECT_EQ(pool.check("spin").verdict, CheckVerdict::TooLong); });
    // The spinning tape must hold the only worker before the next one is sent, or Ann's could take
    // the worker instead. The second wait then makes sure that the queue's single place is taken
    // before Bob's arrives.
    while (pool.workersStarted() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread waiting([&] { EXPECT_EQ(pool.check("game Ann|0|5|1").verdict, CheckVerdict::Matches); });
    while (pool.waiting() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.check("game Bob|0|5|1").verdict, CheckVerdict::Busy);
    // Half a second is less than the one CPU second the spinning tape may use, so a Busy that had
    // first waited for the worker would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    spinning.join();
    waiting.join();
}

TEST(CheckerPoolTest, AWorkerThatCannotStartIsAnsweredBusy) {
    CheckerPoolOptions options = fakeWorkers(1, 1, 1);
    options.command = {"/nonexistent/brixfall-worker"};
    ProcessCheckerPool pool(options);
    EXPECT_EQ(pool.check("game Ann|0|5|1").verdict, CheckVerdict::Busy);
}

}  // namespace
}  // namespace brixfall::server
