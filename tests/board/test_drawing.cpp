/*
 * Draws playfields on the headless console and reads pixels back to pin down where cells land, how
 * they look and which ones are redrawn. A typical test opens a colour or monochrome screen, puts
 * code letters into the shared playfield, calls redrawPlayfield and compares pixels. Cells are 20
 * pixels square and playfield rows count from 1, so cell (column, row) starts at x 220 + 20 *
 * column, y 20 + 20 * row. The playfield and boardDisplay are globals that SetUp does not assign,
 * so a test must set what it depends on.
 */
#include <gtest/gtest.h>

#include <functional>

#include "board/drawing.h"
#include "board/playfield.h"
#include "board/well_picture.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"

namespace brixfall {
namespace {

namespace con = console;

constexpr int marker = 5;  // a colour the board never uses

class BoardDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        con::resetScreen();
        con::resetDevices();
        // The backend is chosen after the resets because a console call made after them without
        // one stops the program.
        con::useHeadlessBackend({});
    }

    // A display of 1 selects colour graphics and other values monochrome. boardDisplay and the
    // console mode must agree, since the cell looks depend on the display.
    void openScreen(int display) {
        boardDisplay = static_cast<Display>(display);
        con::setMode(display == 1 ? con::Mode::ColourGraphics : con::Mode::MonoGraphics);
        paintScreen(marker);
        selectWellViewport();
    }

    static void paintScreen(int colour) {
        // The viewport is reset first so that the box is given in screen coordinates and covers
        // more than the well.
        con::resetViewport();
        con::fillBox(0, 0, 639, 479, colour);
        selectWellViewport();
    }

    // Every pixel of the rectangle satisfies `expected(x, y)`.
    static void expectPixels(int x1, int y1, int x2, int y2, const std::function<int(int, int)>& expected) {
        // Counts all mismatches but reports only the first five, because ++wrong runs only when a
        // pixel differs. A badly placed drawing therefore gives a short log and still fails on the
        // total.
        int wrong = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (con::pixelAt(x, y) != expected(x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << con::pixelAt(x, y)
                                  << ", expected " << expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(BoardDrawing, AWellOfEmptyCodesIsDrawnOnceAndExactlyOverTheWell) {
    openScreen(1);
    fillPlayfield('e');
    redrawPlayfield();
    // The rectangle reaches two pixels past the well on all four sides, so drawing that spills
    // over an edge is caught as well as a gap inside it.
    expectPixels(218, 38, 421, 441, [](int x, int y) {
        const bool inWell = x >= 220 && x <= 419 && y >= 40 && y <= 439;
        return inWell ? 0 : marker;
    });
    EXPECT_EQ(testing::countCodes('E'), 200);

    // The first pass raised all 200 codes to upper case. Repainting hides its result, so any cell
    // drawn again would show up against the marker.
    paintScreen(marker);
    redrawPlayfield();
    EXPECT_EQ(con::pixelAt(220, 40), marker) << "a second pass draws nothing";
    EXPECT_EQ(con::pixelAt(419, 439), marker);
}

TEST_F(BoardDrawing, OnlyLowerCaseCellsAreDrawnAndRaised) {
    openScreen(1);
    // Three strings fill rows 18 to 20, so the first string's S is at y 380 to 399.
    testing::setWell({"S.........", ".s......dD", "E.e......."});
    redrawPlayfield();
    // Row 19 (y 400 to 419), column 1 ("s") and column 8 ("d"); row 20 column 2 ("e").
    EXPECT_EQ(con::pixelAt(250, 410), 9);
    EXPECT_EQ(con::pixelAt(390, 410), 10);
    EXPECT_EQ(con::pixelAt(270, 430), 0);
    // Upper-case codes stay as the screen was, even though it was drawn over.
    EXPECT_EQ(con::pixelAt(230, 390), marker);
    EXPECT_EQ(con::pixelAt(410, 410), marker);
    EXPECT_EQ(con::pixelAt(230, 430), marker);
    EXPECT_EQ(testing::wellRow(19), ".S......DD");
    EXPECT_EQ(testing::countLowerCase(), 0);
}

TEST_F(BoardDrawing, ColourFallingCellHasAGreenFaceWhiteTopLeftAndGreyBottomRight) {
    openScreen(1);
    fillPlayfield('E');
    cellAt(0, 1) = 'd';
    redrawPlayfield();
    // Cell (0, 1) covers (220, 40) to (239, 59). The order of the tests matters: (239, 40) lies on
    // both the top and the right edge and must come out as 7, not 15.
    expectPixels(218, 38, 241, 61, [](int x, int y) {
        if (x < 220 || x > 239 || y < 40 || y > 59) return marker;
        if (x == 239 || y == 59) return 7;  // the grey lines come last and take the corners
        if (x == 220 || y == 40) return 15;
        return 10;
    });
    EXPECT_EQ(cellAt(0, 1), 'D');
}

TEST_F(BoardDrawing, ColourSettledCellHasABlueFace) {
    openScreen(1);
    fillPlayfield('E');
    cellAt(9, 20) = 's';
    redrawPlayfield();
    // Column 9, row 20 starts at x 220 + 180 = 400 and y 20 + 400 = 420, so this is the well's
    // bottom right cell.
    expectPixels(398, 418, 419, 439, [](int x, int y) {
        if (x < 400 || y < 420) return marker;
        if (x == 419 || y == 439) return 7;
        if (x == 400 || y == 420) return 15;
        return 9;
    });
}

TEST_F(BoardDrawing, MonochromeSettledCellIsStripedOnItsEvenPixelRows) {
    openScreen(0);
    paintScreen(0);
    fillPlayfield('E');
    cellAt(0, 1) = 's';
    redrawPlayfield();
    expectPixels(218, 38, 241, 61, [](int x, int y) {
        if (x < 220 || x > 239 || y < 40 || y > 59) return 0;
        // The stripes count from the top of the cell: y 40 is dark, y 41 is lit.
        return (y - 40) % 2 == 0 ? 0 : 1;
    });
}

TEST_F(BoardDrawing, MonochromeFallingCellIsSolidAndEmptyCellErases) {
    openScreen(0);
    paintScreen(0);
    fillPlayfield('E');
    cellAt(3, 5) = 'd';
    cellAt(4, 5) = 'e';
    // The box is given in screen coordinates, so the viewport must be reset first and the well
    // selected again before the redraw. Without the lit box, an empty cell that drew nothing would
    // pass too.
    con::resetViewport();
    con::fillBox(300, 120, 319, 139, 1);  // something lit where the empty cell goes
    selectWellViewport();
    redrawPlayfield();
    expectPixels(280, 120, 319, 139, [](int x, int) { return x < 300 ? 1 : 0; });
}

TEST_F(BoardDrawing, DrawCellKeepsTheViewport) {
    openScreen(1);
    // drawCell counts rows from 0, unlike cellAt: row 3 starts at y 40 + 3 * 20 = 100, which is
    // why the face is read at y 110.
    drawCell(2, 3, CellLook::Settled);
    // Coordinates (0, 0) reach screen pixel (220, 40) only while the well is still the viewport.
    con::fillBox(0, 0, 0, 0, 12);
    EXPECT_EQ(con::pixelAt(220, 40), 12);
    EXPECT_EQ(con::pixelAt(270, 110), 9);
}

TEST_F(BoardDrawing, RemovedRowRedrawsOnlyTheCellsThatChangedOnScreen) {
    openScreen(1);
    testing::setWell({"SSSS......", "SSSSSSSSSS"});
    removeFullRow(20);
    // Painting after the removal and before the redraw means that a pixel still showing the marker
    // belongs to a cell that redrawPlayfield skipped.
    paintScreen(marker);
    redrawPlayfield();
    // Row 20 keeps its settled cells in columns 0 to 3; they are not redrawn.
    EXPECT_EQ(con::pixelAt(230, 430), marker);
    EXPECT_EQ(con::pixelAt(310, 430), 0);       // column 4 row 20 became empty
    EXPECT_EQ(con::pixelAt(230, 410), 0);       // row 19 took the empty row 18
    EXPECT_EQ(con::pixelAt(330, 410), marker);  // empty on empty: not drawn
}

}  // namespace
}  // namespace brixfall
