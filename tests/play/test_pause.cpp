/*
 * Checks the pause and game-over screens by running them on a headless console with scripted keys,
 * then reading back pixels, the simulated clock and the keys left over. Every test goes through
 * open, which installs the script, picks colour or monochrome and fills the screen with a known
 * value, so that later pixels show what was painted. Screen, devices and board display are shared
 * state, which is why open sets them afresh and TearDown resets the console.
 */
#include <gtest/gtest.h>

#include "app/program.h"
#include "board/drawing.h"
#include "board/playfield.h"
#include "board/well_picture.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/reset.h"
#include "console/screen.h"
#include "play/game_fixture.h"
#include "play/pause.h"
#include "store/hall_of_fame.h"

namespace brixfall {
namespace {

namespace con = console;
using testing::keyAt;

// Differs from the colours the tests look for (0, 9, 14 and 15), so a pixel of this value was left
// untouched.
constexpr int marker = 5;

class Breaks : public ::testing::Test {
protected:
    GameState state;

    void open(int display, std::vector<con::ScriptEvent> events) {
        con::resetScreen();
        con::resetDevices();
        con::useHeadlessBackend(testing::script(std::move(events)));
        // The display choice lives both in the game state and in the board's own variable; the two
        // must agree with the mode set below.
        state.options.display = static_cast<Display>(display);
        boardDisplay = static_cast<Display>(display);
        con::setMode(display == 1 ? con::Mode::ColourGraphics : con::Mode::MonoGraphics);
        con::fillBox(0, 0, 639, 479, display == 1 ? marker : 1);
        // Comes after the fill, because the well's viewport clips drawing and the fill has to
        // reach the whole screen.
        selectWellViewport();
    }

    void TearDown() override {
        con::resetScreen();
        con::resetDevices();
    }
};

TEST_F(Breaks, PauseVeilsTheWellShowsItsBoxAndMarksEveryCell) {
    // Both keys are due at the same moment: the first ends the pause and the second must still be
    // waiting afterwards.
    open(1, {keyAt(2.0, "\x1b"), keyAt(2.0, "q")});
    testing::setWell({"SSSSSSSSS."});
    showPause(state);
    EXPECT_GE(con::headlessNow(), 2.0);
    EXPECT_EQ(con::pollKey(), "q") << "only the key that ended the pause is used up";
    // Ten columns by twenty rows: empty cells are marked as well as settled ones.
    EXPECT_EQ(testing::countLowerCase(), 200);
    // Veil: odd well rows lose every other pixel from x 1; even rows keep theirs.
    EXPECT_EQ(con::pixelAt(220, 41), marker);
    // The well starts at (220, 40), so this is its pixel (1, 1), the first one the veil blackens.
    EXPECT_EQ(con::pixelAt(221, 41), 0);
    EXPECT_EQ(con::pixelAt(222, 41), marker);
    EXPECT_EQ(con::pixelAt(419, 41), 0);
    EXPECT_EQ(con::pixelAt(221, 42), marker);
    EXPECT_EQ(con::pixelAt(221, 439), 0);
    EXPECT_EQ(con::pixelAt(420, 41), marker) << "clipped at the well's edge";
    EXPECT_EQ(con::pixelAt(221, 40), marker);
    // The frame around the box, one pixel outside the text.
    for (int x = 255; x <= 376; ++x) {
        EXPECT_EQ(con::pixelAt(x, 191), 15);
        EXPECT_EQ(con::pixelAt(x, 240), 15);
    }
    for (int y = 191; y <= 240; ++y) {
        EXPECT_EQ(con::pixelAt(255, y), 15);
        EXPECT_EQ(con::pixelAt(376, y), 15);
    }
    // The box text in yellow on black: blanks all around "PAUSE".
    int yellow = 0, other = 0;
    for (int y = 192; y <= 239; ++y)
        for (int x = 256; x <= 375; ++x) {
            const int pixel = con::pixelAt(x, y);
            yellow += pixel == 14;
            other += pixel != 14 && pixel != 0;
        }
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(con::pixelAt(260, 195), 0);
    redrawPlayfield();
    EXPECT_EQ(con::pixelAt(222, 41), 0) << "the redraw repaints the well";
    EXPECT_EQ(con::pixelAt(300, 215), 0);
    // Column 0 of the bottom row covers x 220 to 239 and y 420 to 439 and holds a settled cell.
    EXPECT_EQ(con::pixelAt(230, 430), 9);
}

TEST_F(Breaks, PauseTextIsLitInMonochrome) {
    open(0, {keyAt(1.0, "x")});
    showPause(state);
    // The screen was filled with 1, so a dark pixel here comes from a printed blank.
    for (int y = 192; y <= 207; ++y)
        for (int x = 256; x <= 375; ++x) ASSERT_EQ(con::pixelAt(x, y), 0) << "the blank row is printed";
    int lit = 0;
    // The middle row, where the five letters take 40 pixels after five blank columns: 256 + 40 =
    // 296.
    for (int y = 208; y <= 223; ++y)
        for (int x = 296; x <= 335; ++x) lit += con::pixelAt(x, y) == 1;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(con::pixelAt(300, 191), 1);
}

TEST_F(Breaks, GameOverWaitsForEnterAndDropsOtherKeys) {
    // An empty table keeps the next screen independent of scores left by other tests.
    hallOfFame = HallOfFame{};
    open(1, {keyAt(1.0, " "), keyAt(2.0, "\x1b"), keyAt(3.0, "\r")});
    showGameOver(Display::Colour);
    const NextScreen next = screenAfterGame({0, GameMode::Classic});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(next));
    // At 18.2 ticks a second, the end must fall between about 4.26 and 4.43 seconds, counted from
    // Enter at 3.0.
    EXPECT_GT(con::headlessNow(), 3.0 + 23 / 18.2) << "the wipe takes about 24 clock ticks";
    EXPECT_LT(con::headlessNow(), 3.0 + 26 / 18.2);
    EXPECT_EQ(con::pollKey(), "");
}

TEST_F(Breaks, GameOverBoxIsFramedInTheMiddleOfTheScreen) {
    for (int display : {1, 0}) {
        open(display, {});
        // The box spans x 175 to 448 and the well only 220 to 419, so a complete frame shows that
        // the drawing is not clipped to the well's viewport.
        selectWellViewport();
        drawGameOverBox(static_cast<Display>(display));
        const int frame = display == 1 ? 15 : 1;
        for (int x = 175; x <= 448; ++x) {
            EXPECT_EQ(con::pixelAt(x, 143), frame);
            EXPECT_EQ(con::pixelAt(x, 224), frame);
        }
        for (int y = 143; y <= 224; ++y) {
            EXPECT_EQ(con::pixelAt(175, y), frame);
            EXPECT_EQ(con::pixelAt(448, y), frame);
        }
        int text = 0, other = 0;
        const int textColour = display == 1 ? 14 : 1;
        for (int y = 144; y <= 223; ++y)
            for (int x = 176; x <= 447; ++x) {
                const int pixel = con::pixelAt(x, y);
                text += pixel == textColour;
                other += pixel != textColour && pixel != 0;
            }
        EXPECT_GT(text, 100) << display;
        EXPECT_EQ(other, 0) << display;
        EXPECT_EQ(con::pixelAt(180, 150), 0) << "the blank rows are printed too";
    }
}

TEST_F(Breaks, WipeBlackensEveryPixel) {
    open(1, {});
    // Without this the fill would reach only the well, and the wipe would not be tested against a
    // fully lit screen.
    con::resetViewport();
    con::fillBox(0, 0, 639, 479, 15);
    wipeScreen();
    int lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) lit += con::pixelAt(x, y) != 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace brixfall
