/*
 * Prints the table from top to bottom in three parts: heading, one row per entry of hallOfFame,
 * closing frame. The box spans 48 columns from boxColumn and rows 4 to 23, which hides the main
 * menu's box, so nothing is cleared first. Only the table's own cells are written; the banner
 * around it must already be on the screen.
 */
#include "screens/hall_of_fame_screen.h"

#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/screen.h"
#include "console/text.h"
#include "screens/screen_keys.h"
#include "store/hall_of_fame.h"

namespace brixfall {

namespace {

constexpr int boxColumn = 17;
constexpr std::size_t nameWidth = 23;
constexpr std::size_t modeWidth = 8;
constexpr int scoreWidth = 13;  // blanks plus the sign place and digits

void printAt(int row, std::string_view text) {
    console::locate(row, boxColumn);
    console::printText(text);
}

void drawTop() {
    using namespace console;
    const std::string blankRow = cp437("║                                              ║");
    printAt(4, cp437("╔══════════════════════════════════════════════╗"));
    printAt(5, blankRow);
    printAt(6, cp437("║       "));
    setTextColour(10);
    printText("     H A L L   O F   F A M E   ");
    setTextColour(7);
    printText(cp437("        ║"));
    printAt(7, cp437("║          ───────────────────────────         ║"));
    printAt(8, blankRow);
    printAt(9, blankRow);
}

void drawEntry(int place, const HallOfFameEntry& entry) {
    using namespace console;
    const std::string frame = cp437("║");
    // Place 1 lands on row 10 and place 12 on row 21, between drawTop()'s last row and
    // drawBottom()'s first. Name entry writes over the name at this same row and at column 19, so
    // neither may move alone.
    printAt(place + 9, frame + " ");
    setTextColour(15);
    printText(console::padded(console::trimmed(entry.name), nameWidth));
    setTextColour(7);
    printText(console::padded(entry.mode, modeWidth));
    setTextColour(15);
    // The sign place counts in the width: printNumber adds the trailing blank.
    const int signedLength = static_cast<int>(std::to_string(entry.score).size()) + (entry.score < 0 ? 0 : 1);
    // A score of 1234 has signed length 5: 8 blanks, then 6 characters from printNumber, 14 in
    // all; -5 gets there with 11 and 3.
    printText(std::string(static_cast<std::size_t>(scoreWidth - signedLength), ' '));
    printNumber(entry.score);
    setTextColour(7);
    printText(frame);
}

void drawBottom() {
    printAt(22, console::cp437("║                                              ║"));
    printAt(23, console::cp437("╚════════════════════════════[ Press any key ]═╝"));
}

}  // namespace

void showHallOfFame() {
    console::setTextColour(7, 0);
    drawTop();
    for (int place = 1; place <= static_cast<int>(hallOfFame.size()); ++place) {
        drawEntry(place, hallOfFame[static_cast<std::size_t>(place - 1)]);
    }
    drawBottom();
}

NextScreen viewHallOfFame() {
    showHallOfFame();
    waitForAnyKey();
    return MainMenu{};
}

}  // namespace brixfall
