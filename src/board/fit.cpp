#include "board/fit.h"

#include "board/playfield.h"
#include "board/shapes.h"

namespace brixfall {

bool pieceFits(int column, int row, int shape, int set) {
    const ShapeCells cells = shapeCells(shape, set);
    for (int slot = 0; slot < shapeSlots; ++slot) {
        if (!slotUsed(cells, slot)) continue;
        const int x = column + cells.columns[slot];
        if (x < 0 || x >= wellColumns) return false;
    }
    bool fits = true;
    for (int slot = 0; slot < shapeSlots; ++slot) {
        if (!slotUsed(cells, slot)) continue;
        const int x = column + cells.columns[slot];
        const int y = row + cells.rows[slot] - 1;
        if (y < 1 || y > wellRows || isSettled(x, y)) fits = false;
    }
    return fits;
}

void stampPiece(int column, int row, int shape, int set) {
    const ShapeCells cells = shapeCells(shape, set);
    for (int slot = 0; slot < shapeSlots; ++slot) {
        if (!slotUsed(cells, slot)) continue;
        const int x = column + cells.columns[slot];
        const int y = row + cells.rows[slot] - 1;
        // Never written outside the well, whatever the caller asked.
        if (x < 0 || x >= wellColumns || y < 1 || y > wellRows) continue;
        cellAt(x, y) = fallingCell;
    }
}

}  // namespace brixfall
