#include "screens/main_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/files.h"
#include "console/screen.h"
#include "screens/banner.h"
#include "screens/screen_keys.h"

namespace brixfall {

namespace {

constexpr int boxColumn = 26;
constexpr int itemColumn = 28;
constexpr int firstItemRow = 11;
constexpr int itemCount = 4;

constexpr std::array<std::string_view, itemCount> itemTexts{
    "         New Game         ",
    "       Hall Of Fame       ",
    "           Info           ",
    "           Quit           ",
};

void drawMenuBox() {
    using namespace console;
    const std::string blankRow = cp437("║                            ║");
    locate(7, boxColumn);
    printText(cp437("╔════════════════════════════╗"));
    locate(8, boxColumn);
    printText(cp437("║      -  MAIN  MENU  -      ║"));
    for (int row = 9; row <= 15; ++row) {
        locate(row, boxColumn);
        printText(blankRow);
    }
    locate(16, boxColumn);
    printText(cp437("╚════════════════════════════╝"));
}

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
    drawTitleBanner();
    drawMenuBox();
    switch (chooseItem()) {
    case 1: return NewGameOptions{};
    case 2: return ShowHallOfFame{};
    case 3: return InfoScreen{};
    default: return Quit{};
    }
}

}  // namespace brixfall
