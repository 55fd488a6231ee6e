/*
 * Checks the points and the speed rule of scoring, and that the status panel paints only inside
 * its frame. Each test resets the console, installs the headless backend and opens colour
 * graphics, because scoring prints the panel as well as changing the state. The speed is a
 * variable of the test reached through a pointer in the options, so it must outlive the calls that
 * use the state.
 */
#include <gtest/gtest.h>

#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"
#include "play/scoring.h"

namespace brixfall {
namespace {

namespace con = console;

struct RowsCase {
    const char* name;
    int gameMode;
    int speed;
    int score;
    int rows;  // removed in one pass
    int scoreAfter;
    int speedAfter;
};

class ScoreRows : public ::testing::TestWithParam<RowsCase> {
protected:
    void SetUp() override {
        con::resetScreen();
        con::resetDevices();
        con::useHeadlessBackend({});
        con::setMode(con::Mode::ColourGraphics);
    }
};

// For n rows in one pass the points total (100n - 6) times the mode number plus one: hardTwo gives
// (200 - 6) * 2 = 388, bastardThree (300 - 6) * 3 = 882.
TEST_P(ScoreRows, AddsThePointsAndAppliesTheSpeedRule) {
    const auto& c = GetParam();
    int speed = c.speed;
    GameState state;
    state.options.gameMode = static_cast<GameMode>(c.gameMode);
    state.options.currentSpeed = &speed;
    state.score = c.score;
    // One call for each row, with rowsThisPass counting up; a single call with the final count
    // would not add up the whole pass.
    for (int row = 1; row <= c.rows; ++row) {
        state.rowsThisPass = row;
        scoreRows(state);
    }
    EXPECT_EQ(state.score, c.scoreAfter);
    EXPECT_EQ(speed, c.speedAfter);
}

// In Classic the speed takes the thousands of the score once they exceed it, so 3044 lifts speed 1
// straight to 3, and it stops at 10.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreRows,
                         ::testing::Values(RowsCase{"classicOne", 0, 1, 0, 1, 94, 1},
                                           RowsCase{"classicFour", 0, 1, 0, 4, 394, 1},
                                           RowsCase{"hardTwo", 1, 1, 0, 2, 388, 1},
                                           RowsCase{"bastardThree", 2, 1, 0, 3, 882, 1},
                                           RowsCase{"bastardFourKeepsSpeed", 2, 1, 5000, 4, 6182, 1},
                                           // The thousands must exceed the speed: 1 is not above 1.
                                           RowsCase{"classicThousandAtSpeedOne", 0, 1, 999, 1, 1093, 1},
                                           RowsCase{"classicTwoThousandRaises", 0, 1, 1950, 1, 2044, 2},
                                           RowsCase{"classicTakesTheThousands", 0, 1, 2950, 1, 3044, 3},
                                           RowsCase{"classicStartedFastWaits", 0, 5, 5900, 1, 5994, 5},
                                           RowsCase{"classicStartedFastCatchesUp", 0, 5, 5950, 1, 6044, 6},
                                           RowsCase{"classicStopsAtTen", 0, 10, 11950, 1, 12044, 10},
                                           RowsCase{"classicReachesTen", 0, 9, 9950, 1, 10044, 10},
                                           RowsCase{"hardNeverRaises", 1, 1, 4000, 1, 4188, 1}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// These are the points a first row falls short by: 94 + 6 = 100 in Classic. From 1995 each mode
// passes 2000, where a removed Classic row would raise speed 1 to 2.
TEST(ScoreSettle, AddsSixTimesTheModeAndLeavesTheSpeed) {
    con::resetScreen();
    con::resetDevices();
    con::useHeadlessBackend({});
    con::setMode(con::Mode::ColourGraphics);
    for (auto [mode, points] : {std::pair{0, 6}, {1, 12}, {2, 18}}) {
        int speed = 1;
        GameState state;
        state.options.gameMode = static_cast<GameMode>(mode);
        state.options.currentSpeed = &speed;
        state.score = 1995;
        scoreSettle(state);
        EXPECT_EQ(state.score, 1995 + points);
        EXPECT_EQ(speed, 1) << "the speed rule follows removed rows only";
    }
}

// The panel's text lies in rows 3 and 4, columns 3 to 17: x 16 to 135, y 32
// to 63. Scores of up to six digits stay inside; a seventh digit pushes the
// trailing blank into column 18.
int changedOutside(int extraRight) {
    // Counts pixels that no longer have fill colour 5, so the caller must fill the whole screen
    // with 5 first.
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 16 && x <= 135 + extraRight && y >= 32 && y <= 63;
            if (!inside && con::pixelAt(x, y) != 5) ++changed;
        }
    return changed;
}

TEST(StatusPanel, StaysInsideItsFrameUpToSixDigits) {
    con::resetScreen();
    con::resetDevices();
    con::useHeadlessBackend({});
    con::setMode(con::Mode::ColourGraphics);
    con::fillBox(0, 0, 639, 479, 5);
    int speed = 10;
    GameState state;
    state.options.currentSpeed = &speed;
    printStatusPanel(state);
    EXPECT_EQ(changedOutside(0), 0);
    // 999988 + 6 = 999994 still has six digits; the row below adds 94 and makes seven.
    state.score = 999988;
    scoreSettle(state);
    EXPECT_EQ(changedOutside(0), 0);
    EXPECT_EQ(con::pixelAt(16, 32), 0) << "printed cells have background 0";
    state.rowsThisPass = 1;
    scoreRows(state);
    EXPECT_EQ(state.score, 1000088);
    // Nothing but scoreRows ran since the last check, so it repaints the score itself. The 8 extra
    // pixels are column 18, x 136 to 143.
    EXPECT_GT(changedOutside(0), 0);
    EXPECT_EQ(changedOutside(8), 0);
}

}  // namespace
}  // namespace brixfall
