/*
 * Brings state, well and screen to their starting point. The order matters: the generator is
 * seeded before the starting rows draw from it, the graphics mode is set before painting, and the
 * well's viewport is selected only after the background and frames, which use whole-screen
 * coordinates.
 */
#include "play/setup.h"

#include <algorithm>

#include "board/drawing.h"
#include "board/playfield.h"
#include "console/clock.h"
#include "console/screen.h"
#include "play/input.h"
#include "play/scoring.h"

namespace brixfall {

namespace con = console;

namespace {

constexpr int maxLevel = 15;

void fillStartingRow(int row, const RandomSource& random) {
    std::string image;
    do {
        for (int column = 0; column < wellColumns; ++column) {
            // Draws of 21 to 99 settle the cell, about four in five.
            const int draw = static_cast<int>(100 * random());
            cellAt(column, row) = draw > 20 ? settledCell : emptyCell;
        }
        image = rowImage(row);
    } while (image == "ssssssssss" || image == "eeeeeeeeee");
}

void paintBackground(Display display) {
    con::floodFill(1, 1, 1, 1);
    if (display == Display::Colour) {
        // The radii, 10 to 19, come from the generator that also deals the pieces, so a change in
        // the number of circles changes the pieces that follow from the same seed.
        for (int y = 0; y <= 480; y += 20)
            for (int x = 0; x <= 640; x += 20)
                con::drawCircle(x, y, 10 + static_cast<int>(10 * con::randomUnit()), 2);
    } else {
        for (int y = 0; y <= 480; ++y) con::drawLine(y % 2 == 0 ? 0 : 1, y, 640, y, 0, 0xAAAA);
    }
}

void drawFrames(const GameState& state) {
    if (state.options.display == Display::Colour) {
        con::drawBox(219, 39, 420, 440, 14);
    } else {
        con::drawBox(219, 39, 420, 440, 0);
        con::drawBox(218, 38, 421, 441, 1);
    }
    con::drawBox(15, 31, 136, 64, 14);
    if (showsPreview(state.options.gameMode)) {
        con::drawBox(449, 39, 570, 138, 14);
        con::fillBox(450, 40, 569, 137, 0);
    }
}

}  // namespace

void fillStartingRows(int level, const RandomSource& random) {
    level = std::clamp(level, 0, maxLevel);
    // Level 3 fills rows 20, 19 and 18; level 0 fills none.
    for (int row = wellRows; row > wellRows - level; --row) fillStartingRow(row, random);
}

void setUpGame(GameState& state) {
    con::seedRandomFromClock();
    // Everything but the options returns to its default: noPiece is true, so the first due fall
    // brings in a piece, and nextKind is 0.
    state = GameState{.options = state.options};
    // Must follow the reset, which would set the centre back to 0.
    if (state.options.control == Control::Joystick) readJoystickCentre(state);
    fillPlayfield(emptyCell);
    fillStartingRows(state.options.level);
    boardDisplay = state.options.display;
    con::setMode(state.options.display == Display::Colour ? con::Mode::ColourGraphics
                                                          : con::Mode::MonoGraphics);
    paintBackground(state.options.display);
    drawFrames(state);
    selectWellViewport();
    // These coordinates count from the well's corner now that its viewport is current.
    con::fillBox(0, 0, wellRight - wellLeft, wellBottom - wellTop, 0);
    printStatusPanel(state);
}

}  // namespace brixfall
