// The well: 10 columns of 20 cells, each cell one code letter whose case is
// its redraw flag (lower case: the screen does not show it yet).
#pragma once

#include <array>
#include <string>

#include "console/text.h"

namespace brixfall {

inline constexpr int wellColumns = 10;
inline constexpr int wellRows = 20;

// Cell codes. Every writer writes lower case; the redraw pass raises them.
inline constexpr char emptyCell = 'e';
inline constexpr char settledCell = 's';
inline constexpr char fallingCell = 'd';

// Column strings 0 to 9 from the left; character r - 1 is row r (1 = top).
struct Playfield {
    std::array<std::string, wellColumns> columns;
};

extern Playfield playfield;

inline char& cellAt(int column, int row) { return playfield.columns[column][row - 1]; }

// The redraw flag: a code in upper case is shown, in lower case not yet.
inline char upperCode(char code) { return console::upperLetter(code); }
inline char lowerCode(char code) { return console::lowerLetter(code); }

// Content tests ignore the redraw flag.
inline bool isSettled(int column, int row) { return upperCode(cellAt(column, row)) == 'S'; }
inline bool isFalling(int column, int row) { return upperCode(cellAt(column, row)) == 'D'; }

// Every column becomes 20 times `code`.
void fillPlayfield(char code);

// The 10 codes of one row, column 0 first.
std::string rowImage(int row);

// Full when every cell is settled, drawn or not.
bool rowIsFull(int row);

// Removes row `row` (1 to 20); the rows above move down one. Only cells whose
// look changes are lowered, so the next redraw pass draws just those.
void removeFullRow(int row);

// Lowers every code, so the next redraw pass repaints the whole well.
void markPlayfieldForRedraw();

}  // namespace brixfall
