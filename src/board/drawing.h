// Drawing the board: one cell in one of three looks, and the incremental
// redraw pass of the well.
#pragma once

namespace brixfall {

enum class CellLook { Empty = 1, Settled = 2, Falling = 3 };

inline constexpr int cellSize = 20;

// The well on the 640 by 480 screen; the game keeps it the current viewport.
inline constexpr int wellLeft = 220, wellTop = 40, wellRight = 419, wellBottom = 439;

// The values of the `display` setting.
enum class Display { Mono = 0, Colour = 1 };

// The display the cells are drawn for. The game's set-up sets it from the
// game's display setting.
extern Display boardDisplay;

// The cell at grid column `column` and zero-based row `row` of the current
// viewport; leaves the viewport as it found it.
void drawCell(int column, int row, CellLook look);

// Draws exactly the cells with lower-case codes and raises them. The current
// viewport must be the well.
void redrawPlayfield();

// Makes the well the current viewport.
void selectWellViewport();

}  // namespace brixfall
