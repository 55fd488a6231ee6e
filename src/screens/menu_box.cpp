/*
 * Prints the menu frames row by row and works out where the bar goes; drawing the bar itself is
 * left to the screens that call it.
 */
#include "screens/menu_box.h"

#include "console/cp437.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace brixfall {

void printMenuRow(int row, std::string_view text) {
    console::locate(row, menuBoxColumn);
    console::printText(console::cp437(text));
}

void drawMenuFrame(std::string_view title, int bottomRow) {
    printMenuRow(menuBoxTopRow, "╔════════════════════════════╗");
    printMenuRow(menuBoxTopRow + 1, title);
    for (int row = menuBoxTopRow + 2; row < bottomRow; ++row) {
        printMenuRow(row, "║                            ║");
    }
    printMenuRow(bottomRow, "╚════════════════════════════╝");
}

int movedBar(int selection, int count, std::string_view key) {
    if (key == console::keyUp) {
        --selection;
    } else if (key == console::keyDown) {
        ++selection;
    }
    // With 4 entries, Down on 4 gives 5 and returns 1; Up on 1 gives 0 and returns 4.
    if (selection > count) {
        return 1;
    }
    return selection < 1 ? count : selection;
}

}  // namespace brixfall
