/*
 * Draws the banner and the menu box, then redraws the four items after each key until ENTER or ESC
 * settles on one, whose number decides the next screen.
 */
#include "screens/main_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "console/files.h"
#include "console/screen.h"
#include "screens/banner.h"
#include "screens/menu_box.h"
#include "screens/screen_keys.h"

namespace brixfall {

namespace {

// Each text is 26 characters wide, so the bar has the same length on every item and leaves one
// blank cell inside the frame on both sides.
constexpr std::array<std::string_view, 4> itemTexts{
    "         New Game         ",
    "       Hall Of Fame       ",
    "           Info           ",
    "           Quit           ",
};
constexpr int itemCount = static_cast<int>(itemTexts.size());
// The items stand inside the frame, from the fourth row of the box on.
constexpr int itemColumn = menuBoxColumn + 2;
constexpr int firstItemRow = menuBoxTopRow + 4;

void drawMenuItems(int selection) {
    using namespace console;
    for (int item = 1; item <= itemCount; ++item) {
        locate(firstItemRow + item - 1, itemColumn);
        if (item == selection) {
            setTextColour(15, 1);
        }
        printText(itemTexts[static_cast<std::size_t>(item - 1)]);
        setTextColour(7, 0);
    }
}

int chooseItem() {
    int selection = 1;
    console::setTextColour(7, 0);
    while (true) {
        drawMenuItems(selection);
        const std::string key = readNextKey();
        if (key == keyEscape) {
            return itemCount;  // ESC is taken as ENTER on Quit
        }
        selection = movedBar(selection, itemCount, key);
        if (key == keyEnter) {
            return selection;
        }
    }
}

}  // namespace

NextScreen mainMenu() {
    console::setMode(console::Mode::TextMode);
    console::closeAllFiles();
    // Restoring the banner also wipes the box the previous screen left, which may be larger than
    // the menu's.
    drawTitleBanner();
    drawMenuFrame("║      -  MAIN  MENU  -      ║", 16);
    // The case numbers follow the order of itemTexts; default takes Quit, item 4.
    switch (chooseItem()) {
    case 1: return NewGameOptions{};
    case 2: return ShowHallOfFame{};
    case 3: return InfoScreen{};
    default: return Quit{};
    }
}

}  // namespace brixfall
