// The boxes over the title banner through which a highlighted bar moves: the
// main menu and the new-game options.
#pragma once

#include <string_view>

namespace brixfall {

inline constexpr int menuBoxColumn = 26;
inline constexpr int menuBoxTopRow = 7;

// The frame from menuBoxTopRow down to `bottomRow`: `title` (the whole row,
// frame included) on the row under the top, blank rows below it.
void drawMenuFrame(std::string_view title, int bottomRow);

// One row of the box from its left frame on; code page 437 from UTF-8.
void printMenuRow(int row, std::string_view text);

// The bar over entries 1 to `count`: Up and Down move it, wrapping around at
// both ends; every other key leaves it where it is.
int movedBar(int selection, int count, std::string_view key);

}  // namespace brixfall
