/*
 * Plays games on the headless backend and checks how pieces enter, move, turn, fall and settle,
 * how full rows go, and how keys, pauses, midnight and the end of a game behave. The usual path is
 * start(), then a well and a hand-placed piece, then a key or a due fall step, then one pass whose
 * effect is read from the well, the state, the sound log and the simulated clock. start() must
 * come first, since it resets the devices and sets up the state. Speed and sound belong to the
 * fixture and reach the game by pointer, while the hall of fame is global and is cleared where a
 * result depends on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/program.h"
#include "console/reset.h"
#include "console/speaker.h"
#include "play/game.h"
#include "play/game_fixture.h"
#include "store/hall_of_fame.h"

namespace brixfall {
namespace {

using testing::Cells;
using testing::fallingCells;
using testing::GameTest;
using testing::keyAt;
using testing::loggedFrequencies;
using testing::shifted;
namespace con = console;

// Seconds in one timer tick, about 0.055. The time limits below are widened by a few ticks because
// a step may come that much late.
constexpr double tick = 1 / 18.2;

// Counts values less than 0.5 away from the wanted one, so a logged frequency need not be a whole
// number to match.
int count(const std::vector<double>& values, double value) {
    return static_cast<int>(
        std::count_if(values.begin(), values.end(), [&](double v) { return std::abs(v - value) < 0.5; }));
}

// --- the first piece -------------------------------------------------------

struct FirstPieceCase {
    int speed;
    double intervalSeconds;  // 100 - 10 * (speed - 1) hundredths
};

// Pairs the game fixture with a parameter, so each speed gets a fresh state and a test name of its
// own.
class FirstPiece : public GameTest, public ::testing::WithParamInterface<FirstPieceCase> {};

TEST_P(FirstPiece, EntersOneFallIntervalAfterTheStart) {
    // Set before start(), because the set-up already works with the speed behind the pointer.
    speed = GetParam().speed;
    start();
    const double began = con::headlessNow();
    EXPECT_TRUE(state.noPiece);
    // A pass returns a value when the game has ended, so an empty result means that play goes on.
    // Here the one pass contains the whole wait for the piece.
    ASSERT_FALSE(pass());
    const double waited = con::headlessNow() - began;
    const double interval = GetParam().intervalSeconds;
    EXPECT_GT(waited, interval);
    EXPECT_LT(waited, interval + 2 * tick);
    EXPECT_FALSE(state.noPiece);
    EXPECT_EQ(state.pieceColumn, 4);
    EXPECT_EQ(state.pieceRow, 1);
    EXPECT_EQ(state.pieceTurn, 0);
    // Which piece comes is not fixed here, so the frame is checked instead of a shape: four
    // columns from column 4 on, and no row below 3.
    const Cells cells = fallingCells();
    EXPECT_FALSE(cells.empty());
    for (auto [column, row] : cells) {
        EXPECT_GE(column, 4);
        EXPECT_LE(column, 7);
        EXPECT_LE(row, 3);
    }
}

// The formula gives 100 - 10 * 4 = 60 hundredths for speed 5 and 100 - 10 * 9 = 10 for speed 10.
INSTANTIATE_TEST_SUITE_P(Speeds, FirstPiece,
                         ::testing::Values(FirstPieceCase{1, 1.00}, FirstPieceCase{5, 0.60},
                                           FirstPieceCase{10, 0.10}),
                         [](const auto& testInfo) { return "speed" + std::to_string(testInfo.param.speed); });

TEST_F(GameTest, PreviewShowsTheNextPieceExceptInBastard) {
    // Copies the 120 by 98 pixels at the preview's place, 11760 in all, so that the picture before
    // and after the first piece can be compared as a whole.
    const auto previewArea = [] {
        std::vector<int> pixels;
        for (int y = 40; y <= 137; ++y)
            for (int x = 450; x <= 569; ++x) pixels.push_back(con::pixelAt(x, y));
        return pixels;
    };
    for (int mode : {0, 1, 2}) {
        start({.gameMode = static_cast<GameMode>(mode)});
        // Taken after the set-up has drawn the screen and before the first pass, so a difference
        // can come from that pass alone.
        const auto before = previewArea();
        ASSERT_FALSE(pass());
        const auto after = previewArea();
        if (mode == 2) {
            EXPECT_EQ(after, before) << "the background stays where the preview would be";
        } else {
            // Colour 9 has to cover more than 100 pixels, which shows that a piece is drawn there
            // without fixing which one.
            EXPECT_GT(std::count(after.begin(), after.end(), 9), 100) << mode;
        }
    }
}

// --- sideways moves --------------------------------------------------------

struct MoveCase {
    const char* name;
    // The last string is row 20, the floor row, and the ones before it lie above: four strings
    // fill rows 17 to 20. An empty list leaves the well empty.
    std::vector<std::string_view> bottomRows;
    int kind, set, column, row, turn;
    std::string key;
    // Negative to the left, positive to the right, and 0 when the piece must stay where it is.
    int columnsMoved;
};

class SidewaysMove : public GameTest, public ::testing::WithParamInterface<MoveCase> {};

// placePiece() restarts the fall timing and draws the piece, so the pass makes no fall step and
// the expected cells differ by columns alone. Lower-case letters stand for cells not drawn yet; a
// count of 0 shows that the pass also drew what it moved.
TEST_P(SidewaysMove, MovesEveryCellOrNone) {
    const auto& c = GetParam();
    start();
    testing::setWell(c.bottomRows);
    placePiece(c.kind, c.set, c.column, c.row, c.turn);
    const Cells before = fallingCells();
    press(c.key);
    ASSERT_FALSE(pass());
    EXPECT_EQ(fallingCells(), shifted(before, c.columnsMoved, 0));
    EXPECT_EQ(state.pieceColumn, c.column + c.columnsMoved);
    EXPECT_EQ(testing::countLowerCase(), 0) << "the same pass draws the move";
}

// Kind 2 is two cells wide from its column on, so it touches the walls at columns 0 and 8. The
// upright bar stands one column right of its own, so column -1 is valid and puts it in column 0.
// At row 19 the square covers rows 19 and 20 and meets the settled cell in row 20; at row 18 it
// covers 18 and 19 and passes above it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidewaysMove,
    ::testing::Values(MoveCase{"left", {}, 2, 0, 4, 1, 0, con::keyLeft, -1},
                      MoveCase{"right", {}, 2, 0, 4, 1, 0, con::keyRight, 1},
                      MoveCase{"leftWall", {}, 2, 0, 0, 5, 0, con::keyLeft, 0},
                      MoveCase{"rightWall", {}, 2, 0, 8, 5, 0, con::keyRight, 0},
                      MoveCase{"uprightBarAtLeftWall", {}, 1, 0, -1, 3, 1, con::keyLeft, 0},
                      MoveCase{"uprightBarOffLeftWall", {}, 1, 0, -1, 3, 1, con::keyRight, 1},
                      // One blocked cell holds the whole piece.
                      MoveCase{"settledBesideOneCell", {"S........."}, 2, 0, 1, 19, 0, con::keyLeft, 0},
                      MoveCase{"settledBelowIsNoBlock", {"S........."}, 2, 0, 1, 18, 0, con::keyLeft, -1},
                      MoveCase{"shiftedLetterIsNoArrow", {}, 2, 0, 4, 1, 0, "K", 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- turns -----------------------------------------------------------------

struct TurnCase {
    const char* name;
    std::vector<std::string_view> bottomRows;
    // Rotate 0 adds one to the turn and 1 takes one away, both within 0 to 3: from 3 up comes 0,
    // and from 0 down comes 3.
    int rotate, kind, set, column, row, turn;
    // Equal to the turn before when the piece has no room to turn.
    int turnAfter;
};

class Turn : public GameTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(Turn, TurnsInPlaceOrNotAtAll) {
    const auto& c = GetParam();
    start({.rotate = static_cast<Rotation>(c.rotate)});
    testing::setWell(c.bottomRows);
    placePiece(c.kind, c.set, c.column, c.row, c.turn);
    const Cells before = fallingCells();
    press(con::keyUp);
    ASSERT_FALSE(pass());
    EXPECT_EQ(state.pieceTurn, c.turnAfter);
    EXPECT_EQ(state.pieceColumn, c.column);
    EXPECT_EQ(state.pieceRow, c.row);
    // Read before the branch below, which wipes the well to build the expected cells.
    const Cells after = fallingCells();
    if (c.turnAfter == c.turn) {
        EXPECT_EQ(after, before);
    } else {
        // The expected cells come from stamping the turned shape into an empty well. Shapes are
        // numbered kind + 7 * turn, so kind 3 at turn 1 is shape 10.
        fillPlayfield('E');
        stampPiece(c.column, c.row, c.kind + 7 * c.turnAfter, c.set);
        EXPECT_EQ(after, fallingCells());
        EXPECT_EQ(after.size(), before.size());
    }
}

// The blocked cases follow from the bar's four cells. Upright from row 19 it would reach row 22,
// below the floor. Lying from column -1 it would stick out on the left, and from column 8 it would
// reach column 11. In the settled case it would lie in row 18 over columns 0 to 3, where column 2
// is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, Turn,
    ::testing::Values(
        TurnCase{"counterClockwise", {}, 0, 3, 0, 4, 5, 0, 1}, TurnCase{"clockwise", {}, 1, 3, 0, 4, 5, 2, 1},
        TurnCase{"wrapsUp", {}, 0, 3, 0, 4, 5, 3, 0}, TurnCase{"wrapsDown", {}, 1, 3, 0, 4, 5, 0, 3},
        TurnCase{"lyingBarOnTheFloor", {}, 0, 1, 0, 3, 19, 0, 0},
        TurnCase{"uprightBarAtLeftWall", {}, 0, 1, 0, -1, 5, 1, 1},
        TurnCase{"uprightBarAtRightWall", {}, 1, 1, 0, 8, 5, 1, 1},
        TurnCase{"blockedBySettledCell", {"..S.......", "..........", ".........."}, 0, 1, 0, 0, 17, 1, 1},
        TurnCase{"mixedPiece", {}, 0, 3, 1, 3, 5, 0, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(GameTest, TurnIsIgnoredWhileNoPieceFalls) {
    start();
    press(con::keyUp);
    ASSERT_FALSE(pass());  // reads Up with no piece, then the first piece enters
    EXPECT_EQ(state.pieceTurn, 0);
    ASSERT_FALSE(pass());
    EXPECT_EQ(state.pieceTurn, 0) << "the ignored turn is not kept for later";

    // At row 19 the square already stands on the floor, so the first drop step settles it instead
    // of moving it.
    testing::setWell({});
    placePiece(2, 0, 4, 19);
    press(" ");
    ASSERT_FALSE(pass());  // settles
    ASSERT_TRUE(state.noPiece);
    press(con::keyUp);
    ASSERT_FALSE(pass());  // still dropping: the next piece enters in this pass
    EXPECT_FALSE(state.noPiece);
    EXPECT_EQ(state.pieceTurn, 0);
}

// --- falling and settling --------------------------------------------------

TEST_F(GameTest, PieceFallsOneRowPerFallInterval) {
    // Speed 5 means 60 hundredths for each row.
    speed = 5;
    start();
    ASSERT_FALSE(pass());
    const Cells entered = fallingCells();
    const double enteredAt = con::headlessNow();
    passUntil([&] { return state.pieceRow == 2; });
    EXPECT_NEAR(con::headlessNow() - enteredAt, 0.60, 2 * tick);
    EXPECT_EQ(fallingCells(), shifted(entered, 0, 1));
    passUntil([&] { return state.pieceRow == 3; });
    // Both rows are timed from the entry, so the lateness of two steps can add up; hence one tick
    // more than above.
    EXPECT_NEAR(con::headlessNow() - enteredAt, 1.20, 3 * tick);
}

TEST_F(GameTest, OneCellAccelerationIsWorthOneRowAfterTenHundredths) {
    start();
    placePiece(2, 0, 4, 5);
    const double pressedAt = con::headlessNow();
    press(con::keyDown);
    passUntil([&] { return state.pieceRow == 6; });
    const double fell = con::headlessNow() - pressedAt;
    EXPECT_GT(fell, 0.10);
    EXPECT_LT(fell, 0.10 + 2 * tick);
    EXPECT_EQ(state.fallMode, FallMode::Normal);
    const double fellAt = con::headlessNow();
    passUntil([&] { return state.pieceRow == 7; });
    EXPECT_GT(con::headlessNow() - fellAt, 1.0) << "then the normal interval again";
}

TEST_F(GameTest, DropFallsOneRowEveryPassAndAccelerationDoesNotEndIt) {
    start();
    placePiece(2, 0, 4, 1);
    press(" ");
    ASSERT_FALSE(pass());
    EXPECT_EQ(state.pieceRow, 2);
    // Down during a drop must not replace the drop mode, or the piece would slow down on its way.
    press(con::keyDown);
    ASSERT_FALSE(pass());
    EXPECT_EQ(state.pieceRow, 3);
    EXPECT_EQ(state.fallMode, FallMode::Drop);
    // From row 3 the square needs 16 steps to row 19 and one more to settle, well under the 40
    // passes allowed.
    passUntil([&] { return state.noPiece; }, 40);
    EXPECT_EQ(testing::wellRow(19), "....ss....");
    EXPECT_EQ(testing::wellRow(20), "....ss....");
}

std::string modeName(int mode) {
    constexpr std::array<const char*, 3> names{"Classic", "Hard", "Bastard"};
    // at() throws on a number outside 0 to 2 instead of reading past the names.
    return names.at(static_cast<std::size_t>(mode));
}

class Settle : public GameTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Settle, TurnsTheCellsSettledWithToneAndPoints) {
    const auto [mode, points] = GetParam();
    start({.gameMode = static_cast<GameMode>(mode)});
    // The gap in the last column keeps row 20 from being full, so the score holds the points for
    // settling and nothing else.
    testing::setWell({"SSSSSSSSS."});
    placePiece(2, 0, 4, 18);  // rests on row 20
    // Sets the last step 1000 hundredths back, far beyond the longest interval of 100, so the next
    // pass tries a fall step, finds row 20 taken and settles the piece.
    fallNow();
    ASSERT_FALSE(pass());
    EXPECT_TRUE(state.noPiece);
    EXPECT_EQ(testing::wellRow(18), "....ss....");
    EXPECT_EQ(testing::wellRow(19), "....ss....");
    EXPECT_EQ(state.score, points);
    EXPECT_EQ(loggedFrequencies(), std::vector<double>{50});
    EXPECT_TRUE(fallingCells().empty());
}

// The points are 6 times the mode number plus one: 6, 12 and 18.
INSTANTIATE_TEST_SUITE_P(Modes, Settle,
                         ::testing::Values(std::pair{0, 6}, std::pair{1, 12}, std::pair{2, 18}),
                         [](const auto& testInfo) { return modeName(testInfo.param.first); });

TEST_F(GameTest, AccelerationOntoASettledCellSettlesLikeANormalFall) {
    start();
    // The settled cell in row 19 lies under the left half of the square alone; one cell below is
    // enough to stop the whole piece.
    testing::setWell({"....S.....", "SSSSSSSSS."});
    placePiece(2, 0, 4, 17);
    press(con::keyDown);
    passUntil([&] { return state.noPiece; }, 2000);
    EXPECT_EQ(testing::wellRow(17), "....ss....");
    EXPECT_EQ(testing::wellRow(18), "....ss....");
    // The same 6 points as for a normal fall, so accelerating earns nothing extra.
    EXPECT_EQ(state.score, 6);
}

// --- full rows -------------------------------------------------------------

// Rows 17 and 19 become full when the upright bar lands in column 0.
const std::vector<std::string_view> twoRowWell{
    ".SSSSSSSSS",
    ".SSSSS....",
    ".SSSSSSSSS",
    ".SSSSSSSS.",
};

class TwoRows : public GameTest, public ::testing::WithParamInterface<std::pair<int, double>> {};

TEST_P(TwoRows, AreRemovedInOnePassWithTwoPausesAndTwoTunes) {
    const auto [startSpeed, pauses] = GetParam();
    speed = startSpeed;
    start();
    testing::setWell(twoRowWell);
    // At column -1 the upright bar stands in column 0 and fills rows 17 to 20.
    placePiece(1, 0, -1, 17, 1);
    fallNow();
    // This pass settles the bar and leaves the full rows in place; the next one removes them, so
    // the time and points of the two can be told apart.
    ASSERT_FALSE(pass());
    ASSERT_TRUE(state.noPiece);
    EXPECT_EQ(state.score, 6);

    const double began = con::headlessNow();
    ASSERT_FALSE(pass());
    const double took = con::headlessNow() - began;
    EXPECT_EQ(state.rowsThisPass, 2);
    // 6 for settling, then 94 and 100 for the two rows, 200 in all.
    EXPECT_EQ(state.score, 6 + 94 + 100);
    EXPECT_GT(took, pauses);
    // A pause of 0 or less is no wait at all, not even for the next tick.
    EXPECT_LT(took, pauses > 0 ? pauses + 2 * tick + 0.05 : 0.02);
    // Rows 17 and 19 go. Old row 18 lies above one removed row and moves down to 19, while row 20
    // has none below it and stays.
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(testing::wellRow(row), "..........") << row;
    EXPECT_EQ(testing::wellRow(19), "SSSSSS....");
    EXPECT_EQ(testing::wellRow(20), "SSSSSSSSS.");
    EXPECT_EQ(testing::countLowerCase(), 0);
    // The log still holds the tone of the earlier settling pass, hence the single 50 beside two of
    // each note of the tune, one for each row.
    const auto tones = loggedFrequencies();
    EXPECT_EQ(count(tones, 50), 1);
    EXPECT_EQ(count(tones, 1760), 2);
    EXPECT_EQ(count(tones, 1976), 2);
    EXPECT_EQ(count(tones, 1047), 2);
    EXPECT_TRUE(con::backgroundPlay());
}

// Speed 1 pauses 70 hundredths per row; from speed 8 on there is no pause.
INSTANTIATE_TEST_SUITE_P(Speeds, TwoRows,
                         ::testing::Values(std::pair{1, 1.40}, std::pair{3, 1.0}, std::pair{8, 0.0}),
                         [](const auto& testInfo) { return "speed" + std::to_string(testInfo.param.first); });

TEST_F(GameTest, RemovedRowRaisesTheSpeedInClassicOnly) {
    for (int mode : {0, 1}) {
        // Set again for each mode, because the Classic round leaves the speed at 2.
        speed = 1;
        start({.gameMode = static_cast<GameMode>(mode)});
        testing::setWell({".SSSSSSSSS"});
        placePiece(1, 1, 0, 20);  // the single cell fills the row
        // Chosen so that Classic reaches 1900 + 6 + 94 = 2000 and its speed goes to 2. Hard gets
        // to 2100, which is more, and must still keep speed 1.
        state.score = 1900;
        fallNow();
        ASSERT_FALSE(pass());
        ASSERT_FALSE(pass());
        EXPECT_EQ(state.rowsThisPass, 1);
        if (mode == 0) {
            EXPECT_EQ(state.score, 1900 + 6 + 94);
            EXPECT_EQ(speed, 2);
            // 100 - 10 * (2 - 1) = 90 hundredths.
            EXPECT_EQ(fallInterval(speed), 90);
        } else {
            EXPECT_EQ(state.score, 1900 + 12 + 188);
            EXPECT_EQ(speed, 1);
        }
    }
}

// --- keys ------------------------------------------------------------------

TEST_F(GameTest, KeysWaitingWhenAPieceEntersAreDiscardedUpToTen) {
    // Twelve keys from 0.50 to 0.61 seconds are all waiting when the piece enters after 1.00
    // second. Ten are discarded, and the two left over take the piece from column 4 to 2.
    std::vector<con::ScriptEvent> events;
    for (int i = 0; i < 12; ++i) events.push_back(keyAt(0.5 + 0.01 * i, con::keyLeft));
    start({}, testing::script(events));
    ASSERT_FALSE(pass());  // the wait before the first piece takes the keys
    EXPECT_EQ(state.pieceColumn, 4);
    passUntil([&] { return con::headlessNow() > 1.2; });
    EXPECT_EQ(state.pieceColumn, 2) << "the 11th and 12th keys still move the piece";
}

TEST_F(GameTest, SoundKeySwitchesTheSettingEitherCase) {
    start();
    // The first key switches the sound off and the second switches it on again, so both directions
    // are covered.
    for (const char* key : {"s", "S"}) {
        const int before = sound;
        press(key);
        ASSERT_FALSE(pass());
        EXPECT_EQ(sound, 1 - before) << key;
    }
}

TEST_F(GameTest, WithSoundOffNothingSounds) {
    sound = 0;
    start();
    testing::setWell(twoRowWell);
    placePiece(1, 0, -1, 17, 1);
    fallNow();
    ASSERT_FALSE(pass());
    ASSERT_FALSE(pass());
    // The score proves that a piece settled and two rows went, so the empty log below does not
    // come from a game in which nothing happened.
    EXPECT_EQ(state.score, 200);
    EXPECT_TRUE(con::headlessSoundLog().empty());
    // The key is read before the fall step of the same pass, so that settling already sounds.
    press("S");
    testing::setWell({"SSSSSSSSS."});
    placePiece(2, 0, 4, 18);
    fallNow();
    ASSERT_FALSE(pass());
    EXPECT_EQ(loggedFrequencies(), std::vector<double>{50}) << "tones on from the next event";
}

TEST_F(GameTest, PauseLeavesTheWellCompletelyRedrawnInTheSamePass) {
    // The pause lasts from 3.0 to 4.0 seconds, as long as one fall interval at speed 1; without a
    // restart of the timing a step would be due right after it.
    start({}, testing::script({keyAt(3.0, "p"), keyAt(4.0, "\x1b")}));
    testing::setWell({"SSSS.SSS.S"});
    placePiece(3, 0, 4, 5);
    // Holds the row from before the latest pass, so after the loop it is the row in which the
    // pause began.
    int rowBefore = 0;
    do {
        rowBefore = state.pieceRow;
        ASSERT_FALSE(pass());
    } while (con::headlessNow() < 4.0);  // until the pass holding the pause
    EXPECT_EQ(state.pieceRow, rowBefore) << "the fall timing restarts after the pause";
    EXPECT_EQ(testing::countLowerCase(), 0);
    // The veil and the box are gone: the well shows the Playfield exactly.
    std::vector<int> shown;
    // The well covers 200 by 400 pixels, 20 by 20 for each of its 10 columns and 20 rows. The
    // picture must be copied before the full redraw below, which would paint over leftovers of the
    // pause.
    for (int y = 40; y <= 439; ++y)
        for (int x = 220; x <= 419; ++x) shown.push_back(con::pixelAt(x, y));
    markPlayfieldForRedraw();
    redrawPlayfield();
    std::vector<int> expected;
    for (int y = 40; y <= 439; ++y)
        for (int x = 220; x <= 419; ++x) expected.push_back(con::pixelAt(x, y));
    EXPECT_EQ(shown, expected);
    // ESC also ends a game, so the pause has to use up the key that closes it.
    EXPECT_FALSE(pass()) << "the ESC that ended the pause does not end the game";
}

TEST_F(GameTest, PauseWhileNoPieceFallsThenThePieceEntersAsUsual) {
    start({}, testing::script({keyAt(2.0, "x")}));
    press("P");
    ASSERT_FALSE(pass());  // paused until 2.0, then the first piece is due
    EXPECT_TRUE(state.noPiece);
    passUntil([&] { return !state.noPiece; });
    // Speed 1 has an interval of 1.00 second, so two of them from the end of the pause at 2.0 lead
    // to 4.0.
    EXPECT_GT(con::headlessNow(), 4.0) << "two fall intervals after the pause";
}

// --- the end of a game -----------------------------------------------------

TEST_F(GameTest, APieceThatCannotEnterEndsTheGameWithSixteenFallingTones) {
    hallOfFame = HallOfFame{};
    // The space at 5.0 must not close the end of the game; the time checked last shows that it
    // waited for ENTER at 6.0.
    start({}, testing::script({keyAt(5.0, " "), keyAt(6.0, "\r")}));
    // Every turn-0 piece has a cell in row 1 or 2 of columns 4 to 7.
    testing::setWell({});
    for (int column = 4; column <= 7; ++column) cellAt(column, 1) = cellAt(column, 2) = 'S';
    // The condition never holds, so this runs passes until the game ends by itself.
    const auto next = passUntil([] { return false; });
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<MainMenu>(screenAfterGame(*next)));
    std::vector<double> expected;
    // From 440 down to 65 in steps of 25 there are (440 - 65) / 25 + 1 = 16 tones, with 15 gaps
    // between them.
    for (int frequency = 440; frequency >= 65; frequency -= 25) expected.push_back(frequency);
    EXPECT_EQ(loggedFrequencies(), expected);
    const auto starts = testing::loggedStarts();
    ASSERT_EQ(starts.size(), 16u);
    EXPECT_NEAR(starts.back() - starts.front(), 15 * tick, tick) << "each tone waits for the one before";
    EXPECT_GT(con::headlessNow(), 6.0 + 23 * tick) << "ENTER, then the wipe";
}

TEST_F(GameTest, EscapeEndsTheGameAtOnceWithoutTones) {
    start({}, testing::script({keyAt(0.5, "x"), keyAt(1.5, "\x1b"), keyAt(2.0, "\r")}));
    testing::setWell({"SSSSSSSSS."});
    placePiece(2, 0, 4, 18);
    fallNow();
    ASSERT_FALSE(pass());
    EXPECT_EQ(state.score, 6);
    // With the table empty, the 6 points just earned are enough for first place.
    hallOfFame = HallOfFame{};
    const auto next = passUntil([] { return false; });
    ASSERT_TRUE(next);
    const NextScreen after = screenAfterGame(*next);
    ASSERT_TRUE(std::holds_alternative<EnterName>(after));
    const auto entry = std::get<EnterName>(after);
    EXPECT_EQ(entry.place, 1);
    EXPECT_EQ(entry.score, 6);
    EXPECT_EQ(entry.gameMode, GameMode::Classic);
    // The one tone is that of the piece settling earlier; the sixteen tones of a lost game are
    // missing.
    EXPECT_EQ(loggedFrequencies(), std::vector<double>{50});
}

TEST_F(GameTest, PlayGameRunsAWholeGameAndNamesTheNextScreen) {
    hallOfFame = HallOfFame{};
    con::resetScreen();
    con::resetDevices();
    // playGame() does its own set-up, so the devices are prepared by hand here and the fixture's
    // state and start() are not used.
    con::useHeadlessBackend(testing::script({keyAt(3.0, "\x1b"), keyAt(3.5, "\r")}));
    int currentSpeed = 3;
    GameSettings settings{.gameMode = 2, .rotate = 1, .level = 0, .sound = 1, .control = 0, .display = 0};
    const NextScreen next = screenAfterGame(playGame(settings, currentSpeed));
    EXPECT_TRUE(std::holds_alternative<MainMenu>(next)) << "score 0 earns no place";
    EXPECT_EQ(con::currentMode(), con::Mode::MonoGraphics);
    EXPECT_FALSE(fallingCells().empty()) << "a piece was falling";
    EXPECT_GT(con::headlessNow(), 3.5);
}

TEST_F(GameTest, SettingsOutOfRangeStillGiveAGame) {
    hallOfFame = HallOfFame{};
    con::resetScreen();
    con::resetDevices();
    con::useHeadlessBackend(
        testing::script({keyAt(2.0, con::keyLeft), keyAt(4.0, "\x1b"), keyAt(4.5, "\r")}));
    int currentSpeed = 0;
    GameSettings settings{.gameMode = 7, .rotate = 5, .level = 99, .sound = 0, .control = 3, .display = 9};
    const NextScreen next = screenAfterGame(playGame(settings, currentSpeed));
    EXPECT_TRUE(std::holds_alternative<MainMenu>(next));
    // Speed 0 is raised to 1 in the caller's own variable, which the game changes through its
    // reference or pointer.
    EXPECT_EQ(currentSpeed, 1);
    // Level 99 is held to 15 rows: rows 6 to 20 contain settled cells and row 5 has none.
    for (int row = 6; row <= 20; ++row) {
        EXPECT_NE(rowImage(row).find('S'), std::string::npos) << "level 15 at most: row " << row;
    }
    EXPECT_EQ(rowImage(5).find('S'), std::string::npos);
}

// --- midnight --------------------------------------------------------------

TEST_F(GameTest, FallTimingAndWaitsGoOnAcrossMidnight) {
    std::vector<int> rows;
    // The same game runs once from noon for comparison and once from 1.5 seconds before midnight,
    // so the day changes before the wait to 1.6 ends.
    for (double startOfDay : {12 * 3600.0, 86400 - 1.5}) {
        speed = 1;
        start({}, testing::script({}, startOfDay));
        testing::setWell(twoRowWell);
        passUntil([&] { return con::headlessNow() > 1.6; });  // midnight passes here
        placePiece(1, 0, -1, 17, 1);
        fallNow();
        ASSERT_FALSE(pass());
        ASSERT_FALSE(pass());  // two row-clear pauses
        EXPECT_EQ(state.score, 200);
        passUntil([&] { return con::headlessNow() > 8.0; });
        rows.push_back(state.pieceRow);
    }
    // One row of difference is allowed, as a step may fall just before or just after 8.0 seconds.
    EXPECT_NEAR(rows[0], rows[1], 1);
    // Two games that both stood still would agree as well, so this makes sure that the piece went
    // on falling after midnight.
    EXPECT_GE(rows[1], 3);
}

}  // namespace
}  // namespace brixfall
