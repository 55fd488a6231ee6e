#include "board/preview.h"

#include <array>
#include <string>

#include "board/drawing.h"
#include "board/shapes.h"
#include "console/screen.h"

namespace brixfall {

namespace {

inline constexpr int previewColumns = 5;
inline constexpr int previewRows = 3;

// One string per grid column, as the well keeps its cells.
using PreviewGrid = std::array<std::string, previewColumns>;

PreviewGrid previewGrid(int kind, int set) {
    PreviewGrid grid;
    grid.fill("eee");
    const ShapeCells cells = shapeCells(kind, set);
    for (int slot = 0; slot < shapeSlots; ++slot) {
        if (!slotUsed(cells, slot)) continue;
        const int column = cells.columns[slot] + 1;
        const int row = cells.rows[slot];
        // A turned shape can reach row 4, which the grid lacks: left out.
        if (column < 0 || column >= previewColumns || row < 1 || row > previewRows) continue;
        grid[column][row - 1] = 's';
    }
    return grid;
}

}  // namespace

void drawPreview(int kind, int set) {
    const PreviewGrid grid = previewGrid(kind, set);
    console::setViewport(448, 38, 602, 142);
    console::fillBox(2, 2, 121, 99, 0);
    console::setViewport(450, 60, 600, 140);
    for (int row = 1; row <= previewRows; ++row)
        for (int column = 0; column < previewColumns; ++column)
            if (grid[column][row - 1] == 's') drawCell(column, row - 1, CellLook::Settled);
    selectWellViewport();
}

}  // namespace brixfall
