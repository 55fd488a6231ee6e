// The idle rule: when the program's passes change nothing, and until when a
// backend may sleep. A backend of the test's own makes time stand still
// unless the test moves it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/idle.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/reset.h"
#include "console/screen.h"
#include "console/speaker.h"

namespace brixfall::console {
namespace {

constexpr double noon = 12 * 3600.0;
constexpr double never = std::numeric_limits<double>::infinity();

class StillBackend final : public Backend {
public:
    double now = 0.0;
    double stepPerPoll = 0.0;
    std::vector<std::optional<QuietSpell>> seen;  // what each poll was told, before time moved

    double startTimeOfDay() override { return noon; }
    double elapsedSeconds() override { return now; }
    void poll(Poll) override {
        seen.push_back(quietSpell());
        now += stepPerPoll;
    }
    void waitForInput() override {}
    void scheduleTone(double, double, double) override {}
};

class Idle : public ::testing::Test {
protected:
    StillBackend* backend = nullptr;

    void SetUp() override {
        resetScreen();
        resetDevices();
        auto installed = std::make_unique<StillBackend>();
        backend = installed.get();
        useBackend(std::move(installed));
        setMode(Mode::ColourGraphics);
    }
    void TearDown() override {
        resetScreen();
        resetDevices();
    }

    // One pass of a loop like the game's: a key, then the clock.
    static void gamePass() {
        pollKey();
        clockSeconds();
    }
    static void repeat(const std::function<void()>& pass, int times) {
        for (int i = 0; i < times; ++i) pass();
    }
    double nextTick() const { return nextTickAfter(backend->now); }
};

TEST_F(Idle, ThreePassesAlikeMakeAQuietSpellUntilTheNextTick) {
    backend->now = 0.02;
    gamePass();
    gamePass();
    EXPECT_FALSE(quietSpell()) << "two passes alike are not yet a spell";
    gamePass();
    const auto spell = quietSpell();
    ASSERT_TRUE(spell);
    EXPECT_EQ(spell->pollsPerPass, 2);
    EXPECT_NEAR(spell->until, 1 / ticksPerSecond, 1e-7);

    // The spell ends exactly where the reading changes.
    const double readingNow = clockSeconds();
    backend->now = std::nextafter(spell->until, 0.0);
    EXPECT_EQ(clockSeconds(), readingNow);
    backend->now = spell->until;
    EXPECT_GT(clockSeconds(), readingNow);
}

TEST_F(Idle, ThePassAfterAnyChangeIsNeverQuiet) {
    struct Case {
        const char* what;
        std::function<void(StillBackend&)> change;  // done inside a pass, between its key and its clock
        int cleanPasses = 3;                        // then needed for the next spell
    };
    const Case cases[] = {
        {"a drawing", [](StillBackend&) { setPixel(1, 1, 4); }},
        {"a printed text", [](StillBackend&) { printText("x"); }},
        {"a key taken",
         [](StillBackend&) {
             pushKey("a");
             pollKey();
         }},
        {"a key typed", [](StillBackend&) { pushKey("a"); }, 4},  // the next pass takes it
        {"a tone", [](StillBackend&) { tone(440, 1); }},
        {"a stick move", [](StillBackend&) { setStick(20, 100); }},
        {"a button press", [](StillBackend&) { pressButton(); }},
        // The pass that reads the new tick is the first of the next spell.
        {"a new tick", [](StillBackend& b) { b.now = nextTickAfter(b.now); }, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        backend->now = 0.5;
        repeat(gamePass, 3);
        ASSERT_TRUE(quietSpell()) << c.what;
        pollKey();
        c.change(*backend);
        const auto during = quietSpell();
        EXPECT_TRUE(!during || during->until <= backend->now)
            << c.what << ": no sleep left, even before the pass ends";
        clockSeconds();
        EXPECT_FALSE(quietSpell()) << c.what;
        // The passes after it must repeat three times over again.
        repeat(gamePass, c.cleanPasses - 1);
        EXPECT_FALSE(quietSpell()) << c.what;
        gamePass();
        const auto spell = quietSpell();
        ASSERT_TRUE(spell) << c.what;
        EXPECT_LE(spell->until, nextTick()) << c.what << ": never a sleep past the next tick";
    }
}

TEST_F(Idle, WhatAPassReadsDecidesWhatEndsTheSpell) {
    struct Case {
        const char* what;
        std::function<void()> pass;
        bool untilTick;  // else only input ends it
        int polls;
    };
    const Case cases[] = {
        {"a wait for a key by polling", [] { pollKey(); }, false, 1},
        {"a wait for the clock to change", [] { clockSeconds(); }, true, 1},
        {"a game pass with the joystick",
         [] {
             pollKey();
             readStickX();
             readStickY();
             buttonPressed();
             clockSeconds();
         },
         true, 5},
        {"a stick read alone", [] { readStickY(); }, false, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        backend->now = 2.0;
        repeat(c.pass, 3);
        const auto spell = quietSpell();
        ASSERT_TRUE(spell) << c.what;
        EXPECT_EQ(spell->until, c.untilTick ? nextTick() : never) << c.what;
        EXPECT_EQ(spell->pollsPerPass, c.polls) << c.what;
    }
}

TEST_F(Idle, OnePassReadingTheSameTickTwiceIsNotAWait) {
    // A drop step: the pass draws, reads the clock for the fall test and
    // again to restart the fall timing, then the next pass takes a key.
    backend->now = 1.0;
    for (int row = 0; row < 5; ++row) {
        pollKey();
        fillBox(0, row * 10, 10, row * 10 + 5, 2);
        clockSeconds();
        clockSeconds();
        EXPECT_FALSE(quietSpell()) << "row " << row;
    }
}

TEST_F(Idle, AForegroundToneWaitSleepsNoFurtherThanTheToneEnd) {
    backend->now = 0.3;
    backend->stepPerPoll = 0.001;
    tone(440, 1);  // nothing queued before: no wait
    const double toneEnd = backend->now + 1 / ticksPerSecond;
    tone(220, 1);  // waits for the first tone to end
    EXPECT_GE(backend->now, toneEnd);
    bool quietOnce = false;
    for (const auto& spell : backend->seen) {
        if (!spell) continue;
        quietOnce = true;
        EXPECT_LE(spell->until, toneEnd);
    }
    EXPECT_TRUE(quietOnce) << "the wait is a quiet spell";
}

// The headless clock lets quiet passes go by at once and lands where
// stepping one polling step at a time would have brought it.
TEST(HeadlessSkip, AWaitForTheClockEndsWhereSteppingWouldHaveEndedIt) {
    for (double start : {0.0, 0.0123, 0.05}) {
        resetScreen();
        resetDevices();
        HeadlessConfig config;
        config.startTimeOfDay = noon + start;
        useHeadlessBackend(config);
        const double first = clockSeconds();
        while (clockSeconds() == first) {}
        // Each reading lets one step pass first.
        double stepped = 0.001;
        while (std::floor((noon + start + stepped) * ticksPerSecond + 1e-7) ==
               std::floor((noon + start) * ticksPerSecond + 1e-7))
            stepped += 0.001;
        EXPECT_NEAR(headlessNow(), stepped, 1e-9) << start;
    }
    resetScreen();
    resetDevices();
}

}  // namespace
}  // namespace brixfall::console
