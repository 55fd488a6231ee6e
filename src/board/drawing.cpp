/*
 * Paints playfield cells as 20-pixel squares and keeps the screen in step with the stored codes. A
 * redraw pass turns each lower-case code into a look, has the cell painted in the style
 * boardDisplay selects, then raises the code so that the next pass skips it. Each look covers its
 * whole square, so nothing has to be erased first.
 */
#include "board/drawing.h"

#include "board/playfield.h"
#include "console/screen.h"

namespace brixfall {

namespace con = console;

Display boardDisplay = Display::Colour;

namespace {

void drawColourBlock(int x, int y, int face) {
    con::fillBox(x + 1, y + 1, x + 18, y + 18, face);
    con::drawBox(x, y, x + 19, y + 19, 15);
    // The grey edges come last and take the corners they touch.
    con::drawLine(x, y + 19, x + 19, y + 19, 7);
    con::drawLine(x + 19, y + 19, x + 19, y, 7);
}

void drawMonoSettled(int x, int y) {
    con::fillBox(x, y, x + 19, y + 19, 1);
    // Blacks out the even pixel rows, 0 to 18, so the odd ones stay lit and a settled cell differs
    // from a solid falling one without colour.
    for (int k = 0; k <= 18; k += 2) con::drawLine(x, y + k, x + 19, y + k, 0);
}

}  // namespace

void drawCell(int column, int row, CellLook look) {
    const int x = cellSize * column;
    const int y = cellSize * row;
    const bool colour = boardDisplay == Display::Colour;
    switch (look) {
    case CellLook::Empty: con::fillBox(x, y, x + 19, y + 19, 0); break;
    case CellLook::Settled:
        if (colour)
            drawColourBlock(x, y, 9);
        else
            drawMonoSettled(x, y);
        break;
    case CellLook::Falling:
        if (colour)
            drawColourBlock(x, y, 10);
        else
            con::fillBox(x, y, x + 19, y + 19, 1);
        break;
    }
}

void redrawPlayfield() {
    for (int row = 1; row <= wellRows; ++row) {
        for (int column = 0; column < wellColumns; ++column) {
            // A reference, so that raising the code below changes the playfield itself.
            char& code = cellAt(column, row);
            CellLook look{};
            switch (code) {
            case emptyCell: look = CellLook::Empty; break;
            case settledCell: look = CellLook::Settled; break;
            case fallingCell: look = CellLook::Falling; break;
            default: continue;  // shown as it is
            }
            // Playfield rows count from 1 but drawCell counts from 0: row 20 is painted from y =
            // 380.
            drawCell(column, row - 1, look);
            code = upperCode(code);
        }
    }
}

void selectWellViewport() { con::setViewport(wellLeft, wellTop, wellRight, wellBottom); }

}  // namespace brixfall
