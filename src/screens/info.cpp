/*
 * Prints the box row by row from a table, then waits for one key: M in either case goes by way of
 * the picture, and both ways lead back to the main menu. The box covers columns 19 to 62 and rows
 * 5 to 23, more than the menu's box beneath it, so no clearing is needed.
 */
#include "screens/info.h"

#include <array>
#include <string_view>

#include "console/cp437.h"
#include "console/files.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text.h"
#include "screens/banner.h"
#include "screens/picture.h"
#include "screens/screen_keys.h"

namespace brixfall {

namespace {

constexpr int boxColumn = 19;

// One row of the box: frame colour 7, `inner` (if any) in colour 15, `tail` in 7.
struct InfoRow {
    int row;
    std::string_view head;
    std::string_view inner;
    std::string_view tail;
};

// The parts of a row must add up to the 44 cells of the border, or the right frame goes out of
// line: row 11 has 1, 17 and 26. A row in one colour leaves inner empty.
constexpr std::array<InfoRow, 19> infoRows{{
    {5, "╔══════════════════════════════════════════╗", "", ""},
    {6, "║                -  INFO  -                ║", "", ""},
    {7, "║                                          ║", "", ""},
    {8, "║                                          ║", "", ""},
    {9, "║", " With love, I wrote and dedicate          ", "║"},
    {10, "║", " this game  for the sweetest  girl in the", " ║"},
    {11, "║", " world.. Zorvia \x03", " (Press 'M' to see her!) ║"},
    {12, "║                                          ", "", "║"},
    {13, "║", " Steering:                                ", "║"},
    {14, "║", " Right: Move the falling blocks right     ", "║"},
    {15, "║", " Left : Move the falling blocks left      ", "║"},
    {16, "║", " Up   : Rotate                            ", "║"},
    {17, "║", " Down : Accelerate by one cell            ", "║"},
    {18, "║", " Space: Drop block (Button1 for Joystick) ", "║"},
    {19, "║", " P    : Pause                             ", "║"},
    {20, "║", " S    : Switch sound on/off               ", "║"},
    {21, "║                                          ║", "", ""},
    {22, "║             <Press any key>              ║", "", ""},
    {23, "╚══════════════════════════════════════════╝", "", ""},
}};

void drawInfoBox() {
    using namespace console;
    setTextColour(7, 0);
    for (const InfoRow& line : infoRows) {
        locate(line.row, boxColumn);
        printText(cp437(line.head));
        if (!line.inner.empty()) {
            setTextColour(15);
            // Plain bytes: the heart is code 3 itself.
            printText(line.inner);
            setTextColour(7);
        }
        printText(cp437(line.tail));
    }
}

}  // namespace

NextScreen infoScreen() {
    drawInfoBox();
    if (console::upperCase(waitForAnyKey()) == "M") {
        // The picture's mode switch empties the saved banner page, and showPicture() ends in text
        // mode; the main menu then draws the banner in full.
        showPicture();
    }
    return MainMenu{};
}

}  // namespace brixfall
