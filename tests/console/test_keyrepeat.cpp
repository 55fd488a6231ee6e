#include "console/keyrepeat.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/keyboard.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

struct Taken {
    double at;  // seconds after the press
    std::string key;
};

// Holds `key` for `held` seconds from a second into the run (a scripted
// key held down and let go) while the program polls the keys and waits on
// the clock as a game does, with the quiet passes skipped as the runner
// skips them; the keys taken and when.
std::vector<Taken> holdInAGame(const std::optional<KeyRepeat>& repeat, double held) {
    HeadlessConfig config;
    config.keyRepeat = repeat;
    ScriptEvent down;
    down.time = 1;
    down.key = keyLeft;
    down.hold = ScriptEvent::Hold::Down;
    ScriptEvent up = down;
    up.time = 1 + held;
    up.hold = ScriptEvent::Hold::Up;
    config.events = {down, up};
    testing::freshConsole(config);
    std::vector<Taken> taken;
    while (backend().elapsedSeconds() < 2 + held) {
        if (std::string key = pollKey(); !key.empty()) taken.push_back({backend().elapsedSeconds() - 1, key});
        clockSeconds();
    }
    return taken;
}

struct RepeatCase {
    int delayMs, intervalMs;
    double held;
};

TEST(KeyRepeat, LandsAtThePressTheDelayAndWholeIntervals) {
    for (const RepeatCase& c :
         {RepeatCase{300, 50, 0.62}, RepeatCase{150, 30, 0.5}, RepeatCase{500, 100, 1.05},
          RepeatCase{200, 77, 0.9}, RepeatCase{1000, 20, 0.8}}) {
        const std::vector<Taken> taken = holdInAGame(KeyRepeat{false, c.delayMs, c.intervalMs}, c.held);
        const double delay = c.delayMs / 1000.0, interval = c.intervalMs / 1000.0;
        std::vector<double> expected{0};
        for (double t = delay; t < c.held - 1e-9; t += interval) expected.push_back(t);
        ASSERT_EQ(taken.size(), expected.size()) << c.delayMs << "/" << c.intervalMs;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(taken[k].key, keyLeft);
            // Taken at the first poll on or after its moment: within one pass.
            EXPECT_GE(taken[k].at, expected[k] - 1e-9) << c.delayMs << "/" << c.intervalMs << " key " << k;
            EXPECT_LE(taken[k].at, expected[k] + 3 * headlessStep)
                << c.delayMs << "/" << c.intervalMs << " key " << k;
        }
    }
}

TEST(KeyRepeat, WithTheSystemsRepeatAHeldKeyComesOnce) {
    for (const auto& repeat : {std::optional<KeyRepeat>{}, std::optional(KeyRepeat{true, 100, 20})}) {
        const std::vector<Taken> taken = holdInAGame(repeat, 1.0);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].key, keyLeft);
    }
}

TEST(KeyRepeat, PassesTheSystemsRepeatsOnlyWhenItIsTheRule) {
    testing::freshConsole();
    pressKey(1, keyDown);
    systemRepeat(keyDown);
    systemRepeat(keyDown);
    EXPECT_EQ(pollKey(), keyDown);
    EXPECT_EQ(pollKey(), keyDown);
    EXPECT_EQ(pollKey(), keyDown) << "the window system's repeats are keys, as they always were";
    EXPECT_EQ(keyRepeatDueAt(), std::numeric_limits<double>::infinity());

    setKeyRepeat({false, 300, 50});
    pressKey(1, keyDown);
    systemRepeat(keyDown);
    EXPECT_EQ(pollKey(), keyDown);
    EXPECT_EQ(pollKey(), "") << "with the game's own repeat, the system's is passed over";
}

// As a PC keyboard does: the last key pressed repeats; letting go of another leaves it.
TEST(KeyRepeat, RepeatsTheLastKeyPressedWhileItIsHeld) {
    HeadlessConfig stepping;
    stepping.skipQuietPasses = false;
    testing::freshConsole(stepping);
    setKeyRepeat({false, 100, 50});
    pressKey(1, keyLeft);
    pressKey(2, "a");
    const double pressed = backend().elapsedSeconds();
    releaseKey(1);
    EXPECT_NEAR(keyRepeatDueAt(), pressed + 0.1, 1e-9);
    std::vector<std::string> keys;
    while (backend().elapsedSeconds() < pressed + 0.22)
        if (std::string key = pollKey(); !key.empty()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{keyLeft, "a", "a", "a", "a"}))
        << "pressed, at 0.1, 0.15 and 0.2 s";
    releaseKey(2);
    EXPECT_EQ(keyRepeatDueAt(), std::numeric_limits<double>::infinity());
    pressKey(3, keyUp);
    releaseKeys();
    EXPECT_EQ(keyRepeatDueAt(), std::numeric_limits<double>::infinity()) << "the window lost the keyboard";
}

// A screen idling for a key wakes for the repeat at its moment.
TEST(KeyRepeat, RepeatsWhileTheProgramWaitsForAKey) {
    testing::freshConsole();
    setKeyRepeat({false, 400, 100});
    pressKey(1, keyDown);
    const double pressed = backend().elapsedSeconds();
    EXPECT_EQ(pollKey(), keyDown);
    waitForKey();
    EXPECT_NEAR(backend().elapsedSeconds() - pressed, 0.4, 0.002);
    EXPECT_EQ(pollKey(), keyDown);
    waitForKey();
    EXPECT_NEAR(backend().elapsedSeconds() - pressed, 0.5, 0.002);
}

}  // namespace
}  // namespace brixfall::console
