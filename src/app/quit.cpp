#include "app/quit.h"

#include <string>

#include "console/clock.h"
#include "console/files.h"
#include "console/program.h"
#include "console/screen.h"
#include "screens/credits.h"
#include "store/hall_of_fame.h"
#include "store/safe_file.h"
#include "store/settings.h"

namespace brixfall {

namespace {

void waitForNextTick(double reading) {
    while (console::clockSeconds() == reading) {}
}

}  // namespace

bool saveWhatChanged() {
    bool failed = false;
    if (settingsChanged && !saveSettings()) {
        failed = true;
    }
    // Attempted even when the settings could not be written.
    if (hallOfFameChanged && !saveHallOfFame()) {
        failed = true;
    }
    return !failed;
}

void scrollOut() {
    console::copyTextPage(1, 0);
    console::setTextWindow(1, 25);
    console::locate(25, 1);
    for (int step = 0; step < 25; ++step) {
        const double reading = console::clockSeconds();
        console::printLine();
        waitForNextTick(reading);
    }
}

void printFarewell() {
    using namespace console;
    printLine();
    setTextColour(14, 0);
    printLine("Brixfall v" + std::string(versionText) + std::string(creditNotice));
    setTextColour(9, 0);
    printLine("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    setTextColour(7, 0);
    for (std::string_view line : farewellCredits) {
        printLine(line);
    }
    printLine();
}

void quitProgram() {
    scrollOut();
    console::setTextColour(7, 0);
    console::clearScreen();
    if (!saveWhatChanged()) {
        console::printLine(readOnlyMessage);
    }
    printFarewell();
    // Each save flushed its own file and folder; a sync of the whole system
    // would only wait on every other program's unwritten data.
    console::closeAllFiles();
    console::endProgram();
}

}  // namespace brixfall
