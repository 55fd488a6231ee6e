#include "board/fit.h"

#include "board/playfield.h"
#include "board/shapes.h"

namespace brixfall {

namespace {

bool insideWell(int column, int row) {
    return column >= 0 && column < wellColumns && row >= 1 && row <= wellRows;
}

// Calls visit(column, row) for each cell of the shape with its box at
// (column, row).
template <class Visit>
void forEachCell(int column, int row, int shape, int set, Visit visit) {
    const ShapeCells cells = shapeCells(shape, set);
    for (int slot = 0; slot < shapeSlots; ++slot) {
        if (slotUsed(cells, slot)) visit(column + cells.columns[slot], row + cells.rows[slot] - 1);
    }
}

}  // namespace

bool pieceFits(int column, int row, int shape, int set) {
    bool fits = true;
    forEachCell(column, row, shape, set,
                [&](int x, int y) { fits = fits && insideWell(x, y) && !isSettled(x, y); });
    return fits;
}

void stampPiece(int column, int row, int shape, int set) {
    forEachCell(column, row, shape, set, [](int x, int y) {
        // Never written outside the well, whatever the caller asked.
        if (insideWell(x, y)) cellAt(x, y) = fallingCell;
    });
}

}  // namespace brixfall
