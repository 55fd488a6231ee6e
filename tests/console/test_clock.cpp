/*
 * Checks the console's clock and random numbers on a headless backend whose time of day the test
 * chooses. The clock moves in ticks, 18.2 to the second, and the random numbers are seeded from
 * it, so the start time decides the whole sequence. Tests that need a certain time call startAt
 * before their first reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

struct Clock : ::testing::Test {
    void SetUp() override { testing::freshConsole(); }
    void TearDown() override { resetDevices(); }

    void startAt(double timeOfDay) {
        HeadlessConfig config;
        config.startTimeOfDay = timeOfDay;
        useHeadlessBackend(config);
    }
};

bool wholeTicks(double seconds) {
    // A tick has no exact binary fraction in seconds, so the product is compared with a small
    // tolerance.
    double ticks = seconds * ticksPerSecond;
    return std::abs(ticks - std::round(ticks)) < 1e-6;
}

TEST_F(Clock, AdvancesInWholeTicks) {
    startAt(12 * 3600.0);
    // Noon is 43200 * 18.2 = 786240 ticks, a whole number, so the reading can equal the start
    // time.
    EXPECT_DOUBLE_EQ(clockSeconds(), 12 * 3600.0);
    std::vector<double> readings{clockSeconds()};
    while (readings.back() < 12 * 3600.0 + 1.0) readings.push_back(clockSeconds());
    int steps = 0;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        ASSERT_TRUE(wholeTicks(readings[i])) << readings[i];
        double change = readings[i] - readings[i - 1];
        // Several readings fall within one tick. Only a change counts as a step, and it must be a
        // single tick.
        if (change == 0) continue;
        ++steps;
        EXPECT_NEAR(change, 1 / ticksPerSecond, 1e-6);
    }
    EXPECT_EQ(steps, 19);  // 1 s holds 18.2 ticks: the 19th is the first reading past it
}

TEST_F(Clock, WaitingForTheClockToChangeTakesOneTickOrLess) {
    // 0.03 s is about 0.55 of a tick, so the clock starts between two ticks.
    startAt(12 * 3600.0 + 0.03);
    double start = clockSeconds();
    double began = headlessNow();
    while (clockSeconds() == start) {}
    EXPECT_LE(headlessNow() - began, 1 / ticksPerSecond + headlessStep);
}

TEST_F(Clock, KeepsCountingPastMidnight) {
    startAt(23 * 3600.0 + 59 * 60 + 59);
    double previous = clockSeconds();
    while (headlessNow() < 5) {
        double now = clockSeconds();
        // A clock that went back to 0 at midnight would fail here. Starting at 86399, it must read
        // about 86404 after five seconds.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(previous, 86400.0);
    EXPECT_NEAR(previous - 86399, 5, 2 / ticksPerSecond);
}

TEST_F(Clock, SameClockGivesTheSameNumbersAndAnotherClockOthers) {
    auto draw = [&](double timeOfDay) {
        // The order matters: the old device state goes first, then the new start time is set, and
        // only then is the seed taken from the clock.
        resetDevices();
        startAt(timeOfDay);
        seedRandomFromClock();
        std::vector<double> numbers;
        for (int i = 0; i < 8; ++i) numbers.push_back(randomUnit());
        return numbers;
    };
    EXPECT_EQ(draw(1000), draw(1000));
    EXPECT_NE(draw(1000), draw(1000 + 1 / ticksPerSecond));
}

TEST_F(Clock, RandomNumbersFillTheUnitInterval) {
    seedRandomFromClock();
    double lowest = 1, highest = 0, sum = 0;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) {
        double r = randomUnit();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        sum += r;
    }
    // With 20000 numbers, the chance that none falls below 0.001 is about 2 in a billion, and 0.01
    // is about five standard deviations of the mean.
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
    EXPECT_NEAR(sum / count, 0.5, 0.01);
}

}  // namespace
}  // namespace brixfall::console
