/*
 * Checks how a game is set up: the random starting rows, the reset of the game state, the joystick
 * centre and the background picture in colour and monochrome. Tests of the rows call fillPlayfield
 * and then fillStartingRows directly, while the others run setUpGame, mostly through the fixture's
 * start, and read pixels back. The playfield, the console and boardDisplay are global, so each
 * test has to bring them to a known state before it looks at them.
 */
#include <gtest/gtest.h>

#include "board/drawing.h"
#include "board/playfield.h"
#include "board/well_picture.h"
#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"
#include "play/game_fixture.h"
#include "play/setup.h"

namespace brixfall {
namespace {

namespace con = console;

// Owns the speed and sound variables that the options point to, so the pointers stay valid for the
// whole test.
class SetUp : public ::testing::Test {
protected:
    int speed = 4;
    int sound = 1;
    GameState state;

    // The console is made fresh before setUpGame, so a test may call this repeatedly without
    // seeing pixels of the previous run. Pointers in the options passed in are overwritten with
    // the fixture's own variables.
    void start(GameOptions options, double startTimeOfDay = 12 * 3600.0) {
        con::resetScreen();
        con::resetDevices();
        con::useHeadlessBackend(testing::script({}, startTimeOfDay));
        options.currentSpeed = &speed;
        options.sound = &sound;
        state.options = options;
        setUpGame(state);
    }

    void TearDown() override {
        con::resetScreen();
        con::resetDevices();
    }
};

TEST_F(SetUp, StartingRowsFillTheBottomAndAreNeverFullOrEmpty) {
    // The lowest `level` rows are filled: level 7 leaves rows 1 to 13 empty and fills 14 to 20.
    for (int level : {0, 1, 7, 15}) {
        for (int game = 0; game < 20; ++game) {
            con::resetDevices();
            // A different time of day for each game gives the clock-based seed a different value,
            // yet the same 20 games on each run.
            con::useHeadlessBackend(testing::script({}, 1000.0 + 7 * game));
            con::seedRandomFromClock();
            fillPlayfield('e');
            fillStartingRows(level);
            for (int row = 1; row <= wellRows; ++row) {
                const std::string image = rowImage(row);
                if (row <= wellRows - level) {
                    EXPECT_EQ(image, "eeeeeeeeee") << "level " << level << " row " << row;
                    continue;
                }
                EXPECT_NE(image.find('s'), std::string::npos) << "level " << level << " row " << row;
                EXPECT_NE(image.find('e'), std::string::npos) << "level " << level << " row " << row;
                EXPECT_EQ(image.find_first_not_of("se"), std::string::npos);
            }
        }
    }
}

TEST_F(SetUp, AFullOrEmptyStartingRowIsDrawnAgain) {
    // Per cell: a draw above 20 (of 0 to 99) settles it.
    std::vector<double> draws;
    for (int i = 0; i < 10; ++i) draws.push_back(0.20);  // all empty: again
    for (int i = 0; i < 10; ++i) draws.push_back(0.21);  // all settled: again
    for (int i = 0; i < 10; ++i) draws.push_back(i == 3 ? 0.0 : 0.99);
    // Counts only draws taken from the list; reaching 30 shows that both rejected rows were drawn
    // in full before the third was kept. The bounds test keeps the lambda from reading past the
    // end.
    std::size_t next = 0;
    fillPlayfield('e');
    fillStartingRows(1, [&] { return next < draws.size() ? draws[next++] : 0.5; });
    EXPECT_EQ(next, draws.size());
    // In the third round only index 3 draws 0.0, hence the single gap in column 4.
    EXPECT_EQ(rowImage(20),
              "sssesssss"
              "s");
    EXPECT_EQ(rowImage(19), "eeeeeeeeee");
}

TEST_F(SetUp, StartingCellsAreSettledWithProbabilitySeventyNine) {
    con::useHeadlessBackend({});
    con::seedRandomFromClock();
    int settled = 0, cells = 0;
    for (int game = 0; game < 200; ++game) {
        fillPlayfield('e');
        fillStartingRows(15);
        settled += testing::countCodes('s');
        // 15 rows of 10 cells.
        cells += 150;
    }
    // Rejecting full rows (one in ten) pulls the share below 0.79.
    EXPECT_NEAR(settled / double(cells), 0.768, 0.01);
}

// At most 15 rows may be filled, which are rows 6 to 20, so row 5 stays empty even for level 40.
// The column sizes show that nothing was added to the well.
TEST_F(SetUp, LevelsOutsideTheirRangeStayInsideTheWell) {
    con::useHeadlessBackend({});
    for (int level : {-3, 16, 40}) {
        fillPlayfield('e');
        fillStartingRows(level);
        for (const auto& column : playfield.columns) EXPECT_EQ(column.size(), 20u);
        EXPECT_EQ(rowImage(5), "eeeeeeeeee") << level;
    }
}

TEST_F(SetUp, GivesTheStartValuesAndLeavesEveryCellToBeDrawn) {
    // Every value is set away from its start value first, so that the checks below prove a reset
    // and not a default.
    state.score = 500;
    state.nextKind = 3;
    state.noPiece = false;
    state.fallMode = FallMode::Drop;
    state.joystickLatch = true;
    start({.level = 3, .gameMode = GameMode::Hard});
    EXPECT_EQ(state.score, 0);
    EXPECT_EQ(state.nextKind, 0);
    EXPECT_TRUE(state.noPiece);
    EXPECT_EQ(state.fallMode, FallMode::Normal);
    EXPECT_EQ(state.lastStepTime, 0);
    EXPECT_FALSE(state.joystickLatch);
    EXPECT_EQ(state.options.level, 3);
    EXPECT_EQ(state.options.gameMode, GameMode::Hard);
    // All 10 * 20 cells hold lower-case codes, the starting rows included, which marks them as
    // still to be drawn.
    EXPECT_EQ(testing::countLowerCase(), 200);
    EXPECT_EQ(con::currentMode(), con::Mode::ColourGraphics);
    // The well is black and is the current viewport.
    for (auto [x, y] : {std::pair{220, 40}, {419, 439}, {300, 300}}) EXPECT_EQ(con::pixelAt(x, y), 0);
    // fillBox counts from the viewport's corner and pixelAt from the screen's, so box (0, 0) must
    // show up at (220, 40).
    con::fillBox(0, 0, 0, 0, 12);
    EXPECT_EQ(con::pixelAt(220, 40), 12);
}

// The stick has to be placed between installing the backend and setUpGame, which start leaves no
// room for. Different x and y values would reveal swapped axes.
TEST_F(SetUp, JoystickCentreIsReadOnlyForJoystickControl) {
    for (int control : {0, 1}) {
        con::resetScreen();
        con::resetDevices();
        con::useHeadlessBackend({});
        con::setStick(150, 40);
        state.options = {.control = static_cast<Control>(control), .currentSpeed = &speed, .sound = &sound};
        setUpGame(state);
        EXPECT_EQ(state.joystickCentreX, control == 1 ? 150 : 0);
        EXPECT_EQ(state.joystickCentreY, control == 1 ? 40 : 0);
    }
}

// Frames: (x1, y1, x2, y2) outlines and their colour.
void expectOutline(int x1, int y1, int x2, int y2, int colour) {
    // Mismatches are summed into one number, so a misplaced frame gives one failure and not
    // hundreds; corners count twice, which does not matter against 0.
    int wrong = 0;
    for (int x = x1; x <= x2; ++x) wrong += (con::pixelAt(x, y1) != colour) + (con::pixelAt(x, y2) != colour);
    for (int y = y1; y <= y2; ++y) wrong += (con::pixelAt(x1, y) != colour) + (con::pixelAt(x2, y) != colour);
    EXPECT_EQ(wrong, 0) << "outline (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
}

TEST_F(SetUp, ColourScreenHasRingsFramesAndAPreviewBox) {
    start({.gameMode = GameMode::Classic, .display = Display::Colour});
    // Frames lie one pixel outside what they enclose: the well spans 220 to 419 by 40 to 439.
    expectOutline(219, 39, 420, 440, 14);
    expectOutline(15, 31, 136, 64, 14);
    expectOutline(449, 39, 570, 138, 14);
    EXPECT_EQ(con::pixelAt(500, 100), 0);
    int rings = 0, blue = 0, other = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 214; ++x) {  // left of the well, below the panel
            // Skips the panel, its frame and one pixel around it.
            if (y >= 30 && y <= 65 && x <= 137) continue;
            const int pixel = con::pixelAt(x, y);
            rings += pixel == 2;
            blue += pixel == 1;
            other += pixel != 1 && pixel != 2;
        }
    EXPECT_GT(rings, 1000);
    EXPECT_GT(blue, 1000);
    EXPECT_EQ(other, 0);
}

TEST_F(SetUp, MonochromeScreenIsACheckerboardWithADarkAndLitWellFrame) {
    start({.gameMode = GameMode::Bastard, .display = Display::Mono});
    EXPECT_EQ(con::currentMode(), con::Mode::MonoGraphics);
    EXPECT_EQ(boardDisplay, Display::Mono);
    // The dark outline touches the well and the lit one runs around it, one pixel further out.
    expectOutline(219, 39, 420, 440, 0);
    expectOutline(218, 38, 421, 441, 1);
    expectOutline(15, 31, 136, 64, 1);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 430; x < 640; ++x)  // right of the well: no preview box in this mode
            wrong += con::pixelAt(x, y) != ((x + y) % 2 == 0 ? 0 : 1);
    EXPECT_EQ(wrong, 0);
}

// (449, 80) and (570, 80) lie on the box's left and right edges; the background has only colours 1
// and 2, so 14 there means a frame.
TEST_F(SetUp, PreviewBoxOnlyInTheModesThatShowTheNextPiece) {
    for (int mode : {0, 1, 2}) {
        start({.gameMode = static_cast<GameMode>(mode), .display = Display::Colour});
        const bool frame = con::pixelAt(449, 80) == 14 && con::pixelAt(570, 80) == 14;
        EXPECT_EQ(frame, mode < 2) << mode;
    }
}

}  // namespace
}  // namespace brixfall
