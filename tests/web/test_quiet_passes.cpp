/*
 * Drives QuietPasses through simulated game-loop passes and checks on which pass it first lets the
 * backend rest. Every pass polls the keyboard once and the clock twice with the same PassSigns,
 * and each test decides what changes in the signs from pass to pass. Expected counts are bounds or
 * comparisons between runs, so the exact length of a quiet run is not fixed here. The last two
 * tests check how the next clock tick and the next tone end are found.
 */
#include <gtest/gtest.h>

#include <limits>

#include "console/clock.h"
#include "console/web/quiet_passes.h"

namespace brixfall::console {
namespace {

// One pass of a game loop as the backend sees it: the keyboard, the clock twice.
bool pass(QuietPasses& quiet, const PassSigns& signs) {
    bool rest = quiet.mayRest(Poll::Keyboard, signs);
    // The call stands left of ||, so this poll is still made when an earlier one already allowed
    // rest.
    rest = quiet.mayRest(Poll::Clock, signs) || rest;
    return quiet.mayRest(Poll::Clock, signs) || rest;
}

// Passes until the backend may rest; -1 when it never may within `limit`.
int passesUntilRest(QuietPasses& quiet, PassSigns signs, int limit, auto&& change) {
    for (int n = 1; n <= limit; ++n) {
        // Changes pile up in the local copy of the signs; a later call given {} starts from
        // default signs again.
        change(signs, n);
        if (pass(quiet, signs)) return n;
    }
    return -1;
}

TEST(QuietPasses, RestsOnlyAfterARunOfPassesThatChangedNothing) {
    QuietPasses quiet;
    const int passes = passesUntilRest(quiet, {}, 100, [](PassSigns&, int) {});
    EXPECT_GT(passes, 1);
    EXPECT_LT(passes, 100);
}

TEST(QuietPasses, AnyChangeAPassCanShowKeepsItAwake) {
    struct Case {
        const char* what;
        void (*change)(PassSigns&);
    };
    const Case cases[]{
        {"drawn", [](PassSigns& s) { ++s.screenGeneration; }},
        {"a new tick", [](PassSigns& s) { ++s.clockTick; }},
        {"input", [](PassSigns& s) { ++s.inputs; }},
        {"a tone", [](PassSigns& s) { ++s.tones; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuietPasses quiet;
        EXPECT_EQ(passesUntilRest(quiet, {}, 200, [&](PassSigns& s, int) { c.change(s); }), -1);
    }
}

TEST(QuietPasses, KeysInTheQueueKeepItAwakeUntilTheProgramHasPolledForThem) {
    QuietPasses quiet;
    const int alone = passesUntilRest(quiet, {}, 100, [](PassSigns&, int) {});
    QuietPasses withKeys;
    withKeys.keysDelivered(40);  // one is taken per pass
    const int keyed = passesUntilRest(withKeys, {}, 200, [](PassSigns&, int) {});
    EXPECT_GT(keyed, 40);
    // 40 keys at one per pass should add about 40 passes; 38 leaves two of slack.
    EXPECT_GE(keyed, alone + 38);
}

TEST(QuietPasses, CountsAgainAfterASleep) {
    QuietPasses quiet;
    const int first = passesUntilRest(quiet, {}, 100, [](PassSigns&, int) {});
    EXPECT_EQ(passesUntilRest(quiet, {}, 100, [](PassSigns&, int) {}), 1);
    quiet.woke();
    EXPECT_GE(passesUntilRest(quiet, {}, 100, [](PassSigns&, int) {}), first - 1);
}

TEST(QuietPasses, TheNextTickBeginsExactlyWhereTheClockMovesOn) {
    for (const double start : {0.0, 12 * 3600.0, 86399.9, 1234.5678}) {
        for (const double elapsed : {0.0, 0.01, 1.0, 100.123}) {
            const long long tick = clockTickAt(start, elapsed);
            const double next = nextTickAt(start, elapsed);
            EXPECT_GT(next, elapsed);
            EXPECT_LE(next - elapsed, 1 / ticksPerSecond + 1e-6);
            EXPECT_EQ(clockTickAt(start, next), tick + 1) << start << " " << elapsed;
            // Together with the check above, this puts the tick's edge less than 2e-6 s before
            // `next`.
            EXPECT_EQ(clockTickAt(start, next - 2e-6), tick) << start << " " << elapsed;
        }
    }
}

TEST(ToneBoundaries, TheFirstEndStillToComeOrTheOtherMoment) {
    ToneBoundaries ends;
    constexpr double never = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ends.nextAfter(1, never), never);
    ends.add(3);
    ends.add(2);
    ends.add(5);
    EXPECT_EQ(ends.nextAfter(1, never), 2);
    EXPECT_EQ(ends.nextAfter(2, never), 3);
    // An end equal to the given moment is already past, so 3 competes with 2.5 here and the
    // earlier wins.
    EXPECT_EQ(ends.nextAfter(2, 2.5), 2.5);
    EXPECT_EQ(ends.nextAfter(6, never), never);
}

}  // namespace
}  // namespace brixfall::console
