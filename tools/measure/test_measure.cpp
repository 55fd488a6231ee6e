// The arithmetic of the measuring tool: percentiles, the reading of /proc
// files and the summing of thread counters, the changed area of two pictures.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <numeric>
#include <thread>

#include "pixels.h"
#include "process_usage.h"
#include "statistics.h"

namespace brixfall::measure {
namespace {

TEST(Percentile, TakesTheNearestRank) {
    std::vector<double> hundred(100);
    std::iota(hundred.rbegin(), hundred.rend(), 1.0);  // 100 down to 1: the order must not matter
    struct Case {
        std::vector<double> values;
        double percent;
        double expected;
    };
    const std::array cases{
        Case{hundred, 95, 95},
        Case{hundred, 50, 50},
        Case{hundred, 100, 100},
        Case{hundred, 1, 1},
        Case{hundred, 0.5, 1},
        Case{{3, 1, 2}, 50, 2},
        Case{{7}, 95, 7},
        Case{{4, 1, 3, 2}, 50, 2},
        Case{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 95, 19},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentile(c.values, c.percent), c.expected) << c.percent << " % of " << c.values.size();
    }
}

TEST(Percentile, HasNoneForNoValuesOrAPercentOutOfRange) {
    EXPECT_FALSE(percentile({}, 50));
    EXPECT_FALSE(percentile({1, 2}, 0));
    EXPECT_FALSE(percentile({1, 2}, 101));
    EXPECT_FALSE(spreadOf({}));
}

TEST(Spread, GivesLowestMedianAndHighestRun) {
    const auto spread = spreadOf({0.8, 0.53, 0.61});
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->min, 0.53);
    EXPECT_EQ(spread->median, 0.61);
    EXPECT_EQ(spread->max, 0.8);
}

TEST(ProcFiles, ReadTheCpuTimeAndTheVoluntarySwitches) {
    EXPECT_EQ(schedstatCpuNs("123456789012 345 67\n"), 123456789012u);
    EXPECT_FALSE(schedstatCpuNs(""));
    EXPECT_FALSE(schedstatCpuNs("12x 3 4\n"));
    EXPECT_FALSE(schedstatCpuNs("-5 3 4\n"));

    const std::string_view status =
        "Name:\tbrixfall\nState:\tS (sleeping)\nvoluntary_ctxt_switches:\t1520\n"
        "nonvoluntary_ctxt_switches:\t33\n";
    EXPECT_EQ(voluntarySwitches(status), 1520u);  // not the involuntary line that also ends in the same words
    EXPECT_EQ(voluntarySwitches("voluntary_ctxt_switches:\t7"), 7u);
    EXPECT_FALSE(voluntarySwitches("nonvoluntary_ctxt_switches:\t33\n"));
    EXPECT_FALSE(voluntarySwitches("voluntary_ctxt_switches:\tmany\n"));
}

TEST(ProcFiles, ReadEveryThreadOfThisProcess) {
    // A second thread that blocks: once it has, it shows a voluntary switch and its time on the CPU.
    std::promise<int> started;
    std::promise<void> release;
    std::thread waiter([&] {
        started.set_value(static_cast<int>(gettid()));
        release.get_future().wait();
    });
    const int waiterId = started.get_future().get();
    const int pid = static_cast<int>(getpid());
    ThreadSample threads;
    for (int tries = 0; tries < 2000; ++tries) {
        threads = readThreads(pid);
        if (threads.contains(waiterId) && threads.at(waiterId).voluntarySwitches > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release.set_value();
    waiter.join();
    EXPECT_TRUE(threads.contains(pid));
    ASSERT_TRUE(threads.contains(waiterId));
    EXPECT_GT(threads.at(waiterId).voluntarySwitches, 0u);
    EXPECT_GT(threads.at(waiterId).cpuNs, 0u);
    EXPECT_TRUE(readThreads(-1).empty());
}

TEST(UsageWindow, SumsWhatEachThreadDidWithinTheWindow) {
    UsageWindow usage;
    usage.add({{10, {1000, 5}}, {11, {500, 2}}, {12, {9000, 40}}});
    // 11 ends after this sample; 13 is born; 10 goes on.
    usage.add({{10, {1500, 7}}, {11, {700, 3}}, {12, {9000, 40}}});
    usage.add({{10, {2000, 9}}, {12, {9100, 41}}, {13, {300, 4}}});
    const auto total = usage.total();
    EXPECT_EQ(total.cpuNs, 1000u + 200u + 100u + 300u);
    EXPECT_EQ(total.voluntarySwitches, 4u + 1u + 1u + 4u);
}

TEST(UsageWindow, CountsANewThreadThatReusesAnIdFromZero) {
    UsageWindow usage;
    usage.add({{20, {5000, 50}}});
    usage.add({{20, {5600, 56}}});
    usage.add({{20, {100, 1}}});  // the old thread ended, a new one got its id
    const auto total = usage.total();
    EXPECT_EQ(total.cpuNs, 600u + 100u);
    EXPECT_EQ(total.voluntarySwitches, 6u + 1u);
}

TEST(ChangedArea, BoundsEveryChangedPixelAndIgnoresThePaddingByte) {
    constexpr int width = 6, height = 4, stride = 8;  // rows padded as X pads them
    std::array<std::uint32_t, stride * height> before{}, after{};
    EXPECT_FALSE(changedArea(before.data(), after.data(), stride, width, height));
    after[1 * stride + 4] = 0xff000000u;  // only the byte above the colour
    after[1 * stride + 7] = 0x00ffffffu;  // beyond the width
    EXPECT_FALSE(changedArea(before.data(), after.data(), stride, width, height));
    after[1 * stride + 2] = 0x000001u;
    after[3 * stride + 5] = 0x010000u;
    after[2 * stride + 0] = 0x000100u;
    EXPECT_EQ(changedArea(before.data(), after.data(), stride, width, height), (Area{0, 1, 6, 3}));
}

TEST(Areas, UniteAndGrowWithinBounds) {
    EXPECT_EQ(unite({10, 10, 5, 5}, {0, 20, 2, 2}), (Area{0, 10, 15, 12}));
    EXPECT_EQ(grown({10, 10, 5, 5}, 3, {0, 0, 100, 100}), (Area{7, 7, 11, 11}));
    EXPECT_EQ(grown({1, 90, 5, 8}, 4, {0, 0, 100, 100}), (Area{0, 86, 10, 14}));
}

}  // namespace
}  // namespace brixfall::measure
