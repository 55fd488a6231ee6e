// Test helper: the Playfield written and read as rows of code letters, top
// row first, '.' standing for a drawn empty cell "E".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "board/playfield.h"

namespace brixfall::testing {

// `rows` fill the bottom of the well; the rows above them are "E".
inline void setWell(const std::vector<std::string_view>& rows) {
    fillPlayfield('E');
    const int first = wellRows - static_cast<int>(rows.size()) + 1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        for (int column = 0; column < wellColumns; ++column) {
            const char code = rows[i][column];
            cellAt(column, first + i) = code == '.' ? 'E' : code;
        }
}

inline std::string wellRow(int row) {
    std::string image = rowImage(row);
    for (char& code : image)
        if (code == 'E') code = '.';
    return image;
}

inline int countCodes(char code) {
    int count = 0;
    for (const auto& column : playfield.columns)
        for (char c : column) count += c == code;
    return count;
}

inline int countLowerCase() { return countCodes('e') + countCodes('s') + countCodes('d'); }

}  // namespace brixfall::testing
