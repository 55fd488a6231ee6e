#include "board/playfield.h"

#include <algorithm>

namespace brixfall {

namespace {

Playfield emptyPlayfield() {
    Playfield field;
    for (auto& column : field.columns) column.assign(wellRows, emptyCell);
    return field;
}

}  // namespace

Playfield playfield = emptyPlayfield();

void fillPlayfield(char code) {
    for (auto& column : playfield.columns) column.assign(wellRows, code);
}

std::string rowImage(int row) {
    std::string image(wellColumns, ' ');
    for (int column = 0; column < wellColumns; ++column) image[column] = cellAt(column, row);
    return image;
}

bool rowIsFull(int row) {
    for (int column = 0; column < wellColumns; ++column)
        if (!isSettled(column, row)) return false;
    return true;
}

void removeFullRow(int row) {
    if (row < 1 || row > wellRows) return;
    for (auto& column : playfield.columns) {
        // The one upper-case write outside the redraw pass: an empty top that
        // was already shown empty stays shown.
        const char top = column[0] == 'E' ? 'E' : emptyCell;
        // Row k moves to k + 1; it needs drawing only where it differs from
        // what the screen shows there now.
        for (int k = 1; k < row; ++k)
            if (column[k - 1] != column[k]) column[k - 1] = lowerCode(column[k - 1]);
        std::copy_backward(column.begin(), column.begin() + (row - 1), column.begin() + row);
        column[0] = top;
    }
}

void markPlayfieldForRedraw() {
    for (auto& column : playfield.columns)
        for (char& code : column) code = lowerCode(code);
}

}  // namespace brixfall
