/*
 * Draws the pause and game-over boxes straight onto the screen and blocks until a key arrives. The
 * pause draws inside the well's viewport and marks the cells for repainting; the game-over
 * sequence leaves that viewport and finally blackens everything.
 */
#include "play/pause.h"

#include <array>
#include <span>
#include <string_view>

#include "board/playfield.h"
#include "console/clock.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace brixfall {

namespace con = console;

namespace {

constexpr int yellow = 14;
constexpr int white = 15;

void printRows(int firstRow, int column, std::span<const std::string_view> rows) {
    for (const std::string_view row : rows) {
        con::locate(firstRow++, column);
        con::printText(row);
    }
}

// Every other key is read and dropped.
void waitForEnter() {
    while (con::pollKey() != "\r") {}
}

// Waits for the clock reading to differ from `since`, so the delay is at most one step of the
// clock.
void waitForClockChange(double since) {
    while (con::clockSeconds() == since) {}
}

}  // namespace

void showPause(const GameState& state) {
    const bool colour = state.options.display == Display::Colour;
    if (colour) con::setTextColour(yellow);
    for (int y = 1; y <= 399; y += 2) con::drawLine(1, y, 200, y, 0, 0xAAAA);
    con::drawBox(35, 151, 156, 200, white);
    constexpr std::array<std::string_view, 3> rows{"               ", "     PAUSE     ", "               "};
    printRows(13, 33, rows);
    markPlayfieldForRedraw();
    std::string key;
    // A wake-up that brings no key does not end the pause.
    while (key.empty()) {
        con::waitForKey();
        key = con::pollKey();
    }
    if (colour) con::setTextColour(white);
}

void wipeScreen() {
    double kept = 0;
    for (int i = 640; i >= 400; --i) {
        con::drawBox(i, i - 160, 640 - i, 640 - i, 0);
        // Waits once per ten outlines, from 630 down to 400, which makes 24 waits. At 640 there is
        // no earlier reading to wait on.
        if (i % 10 != 0) continue;
        if (i != 640) waitForClockChange(kept);
        kept = con::clockSeconds();
    }
}

void drawGameOverBox(Display display) {
    // The box is placed in whole-screen coordinates, but the game has been drawing relative to the
    // well.
    con::resetViewport();
    con::drawBox(175, 143, 448, 224, white);
    if (display == Display::Colour) con::setTextColour(yellow);
    constexpr std::array<std::string_view, 5> rows{
        "                                  ", "     * * *  GAME  OVER  * * *     ",
        "                                  ", "          Press  <ENTER>          ",
        "                                  ",
    };
    printRows(10, 23, rows);
}

void showGameOver(Display display) {
    drawGameOverBox(display);
    waitForEnter();
    wipeScreen();
}

}  // namespace brixfall
