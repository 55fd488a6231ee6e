/*
 * Draws the version line and a shaded field below it once, saves them on text page 1, and restores
 * them from there by one page copy until forgetBanner() drops the saved page.
 */
#include "screens/banner.h"

#include <string>

#include "console/screen.h"
#include "screens/credits.h"

namespace brixfall {

bool bannerDrawn = false;

namespace {

constexpr char mediumShade = '\xB1';

void drawBannerInFull() {
    using namespace console;
    clearScreen();
    setTextColour(14, 1);
    printText("              Brixfall v");
    printText(versionText);
    printText(titleCredit);
    printText("             ");

    // Cell by cell, column by column, as the saved page makes this rare.
    setTextColour(1, 8);
    const std::string shade(1, mediumShade);
    for (int column = 1; column <= textColumns; ++column) {
        for (int row = 2; row <= textRows; ++row) {
            locate(row, column);
            printText(shade);
        }
    }
    // Page 1 must be filled before the flag goes up, since drawTitleBanner() copies from it on the
    // flag alone.
    copyTextPage(0, 1);
    bannerDrawn = true;
}

}  // namespace

void forgetBanner() { bannerDrawn = false; }

void drawTitleBanner() {
    if (bannerDrawn) {
        console::copyTextPage(1, 0);
    } else {
        drawBannerInFull();
    }
    console::setTextColour(7, 8);
}

}  // namespace brixfall
