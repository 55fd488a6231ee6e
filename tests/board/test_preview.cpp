/*
 * Checks the next-piece preview by drawing it inside a frame on the headless screen and reading
 * the pixels back. Shape cells appear one grid column further right than their x offset and in the
 * row of their y offset. Besides the lit cells, the tests look for leftovers of an earlier piece,
 * damage to the frame, and a viewport that was not handed back to the well.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "board/drawing.h"
#include "board/playfield.h"
#include "board/preview.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"

namespace brixfall {
namespace {

namespace con = console;

constexpr int marker = 5;

// The preview's inside is (450, 40)-(569, 137); its cells are 20 pixels from
// (450, 60) on. Returns the grid cells whose face shows the settled colour.
std::set<std::pair<int, int>> litPreviewCells() {
    std::set<std::pair<int, int>> cells;
    for (int row = 1; row <= 3; ++row)
        for (int column = 0; column < 5; ++column)
            if (con::pixelAt(450 + 20 * column + 10, 40 + 20 * row + 10) == 9) cells.emplace(column, row);
    return cells;
}

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        con::resetScreen();
        con::resetDevices();
        con::useHeadlessBackend({});
        boardDisplay = Display::Colour;
        con::setMode(con::Mode::ColourGraphics);
        con::fillBox(0, 0, 639, 479, marker);
        // The frame lies one pixel outside the preview's inside, so drawing that runs over by a
        // single pixel damages it.
        con::drawBox(449, 39, 570, 138, 14);
        selectWellViewport();
    }

    // Everything inside the frame is black except the given cells.
    static void expectOnlyCells(const std::set<std::pair<int, int>>& cells) {
        EXPECT_EQ(litPreviewCells(), cells);
        int wrong = 0;
        for (int y = 40; y <= 137; ++y)
            for (int x = 450; x <= 569; ++x) {
                const int column = (x - 450) / 20;
                const int row = (y - 40) / 20;
                // The grid has cells only from y 60 to 119. The strips above and below it must be
                // black whatever the set holds.
                const bool inCell = y >= 60 && y < 120 && cells.count({column, row}) > 0;
                if (!inCell && con::pixelAt(x, y) != 0) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "pixels outside the piece's cells are not black";
    }

    static void expectFrameUntouched() {
        for (int x = 449; x <= 570; ++x) {
            EXPECT_EQ(con::pixelAt(x, 39), 14);
            EXPECT_EQ(con::pixelAt(x, 138), 14);
        }
        for (int y = 39; y <= 138; ++y) {
            EXPECT_EQ(con::pixelAt(449, y), 14);
            EXPECT_EQ(con::pixelAt(570, y), 14);
        }
        EXPECT_EQ(con::pixelAt(448, 60), marker);
        EXPECT_EQ(con::pixelAt(571, 60), marker);
    }
};

TEST_F(Preview, LyingBarSitsInTheMiddleRow) {
    drawPreview(1, 0);
    expectOnlyCells({{1, 2}, {2, 2}, {3, 2}, {4, 2}});
    // Cell edges at x 470 and 549, y 80 and 99.
    EXPECT_EQ(con::pixelAt(470, 80), 15);
    EXPECT_EQ(con::pixelAt(549, 99), 7);
    expectFrameUntouched();
}

TEST_F(Preview, SingleCellSitsTopLeftOfThePieceArea) {
    drawPreview(1, 1);
    expectOnlyCells({{1, 1}});
    EXPECT_EQ(con::pixelAt(470, 60), 15);
    EXPECT_EQ(con::pixelAt(489, 79), 7);
}

TEST_F(Preview, ASecondPieceReplacesTheFirst) {
    // The plus covers cells (2, 3) and (3, 2), which the square does not, so they would stay lit
    // if the old piece were not cleared.
    drawPreview(2, 1);  // the plus sign
    drawPreview(2, 0);  // the square
    expectOnlyCells({{1, 1}, {1, 2}, {2, 1}, {2, 2}});
}

TEST_F(Preview, TheWellIsTheViewportAfterwards) {
    fillPlayfield('E');
    cellAt(0, 1) = 'd';
    drawPreview(3, 0);
    // No viewport is selected between the two calls. The falling cell can reach (230, 50) only if
    // drawPreview left the well selected.
    redrawPlayfield();
    EXPECT_EQ(con::pixelAt(230, 50), 10);
    expectOnlyCells({{1, 2}, {2, 1}, {2, 2}, {3, 2}});
}

TEST_F(Preview, MonochromeUsesTheStripedSettledLook) {
    // SetUp opened a colour screen, so both the display and the mode have to be switched before
    // drawing.
    boardDisplay = Display::Mono;
    con::setMode(con::Mode::MonoGraphics);
    drawPreview(2, 0);
    EXPECT_EQ(con::pixelAt(470, 60), 0);
    // The square covers (470, 60) to (509, 99). Its even pixel rows are dark and its odd ones lit,
    // and x 510 is the first column past it.
    EXPECT_EQ(con::pixelAt(470, 61), 1);
    EXPECT_EQ(con::pixelAt(509, 99), 1);
    EXPECT_EQ(con::pixelAt(510, 61), 0);
}

TEST_F(Preview, ATurnedBarIsCutToTheGridAndNothingElseIsTouched) {
    // The cell at offset 4 would fill y 120 to 139 and cross the frame's lower line at y 138, so
    // it has to be dropped. The pixel at (500, 125) lies where it would have been.
    drawPreview(8, 0);  // the upright bar reaches row offset 4
    expectOnlyCells({{2, 1}, {2, 2}, {2, 3}});
    EXPECT_EQ(con::pixelAt(500, 125), 0);
    expectFrameUntouched();
}

}  // namespace
}  // namespace brixfall
