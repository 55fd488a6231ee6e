#include "screens/name_entry.h"

#include <algorithm>
#include <string>

#include "console/keyboard.h"
#include "console/program.h"
#include "console/screen.h"
#include "console/speaker.h"
#include "console/text.h"
#include "screens/banner.h"
#include "screens/hall_of_fame_screen.h"
#include "screens/screen_keys.h"
#include "store/hall_of_fame.h"

namespace brixfall {

namespace {

constexpr std::size_t nameLength = 20;
constexpr int nameColumn = 19;

// The name being typed, so that the end of the program can still store it.
struct NameInProgress {
    bool open = false;
    int place = 1;
    std::string name;
};
NameInProgress nameInProgress;

void showName(int place, const std::string& name) {
    using namespace console;
    locate(place + 9, nameColumn);
    printText(padded(name, nameLength));
    if (name.size() < nameLength) {
        locate(place + 9, nameColumn + static_cast<int>(name.size()));
        printText("_");
    }
}

void beep() { console::tone(500, 1); }

// One key of the input loop; true when the name is finished.
bool takeKey(std::string& name, const std::string& key) {
    if (key == keyBackspace) {
        if (name.empty()) {
            beep();
        } else {
            name.pop_back();
        }
        return false;
    }
    if (key == keyEscape) {  // taken as ENTER on an empty name
        name.clear();
        return true;
    }
    if (key == keyEnter) {
        return true;
    }
    if (name.size() >= nameLength) {
        beep();
    } else if (key.size() == 1) {
        name += key;
    }
    return false;
}

// The typing of a name. The program's own end closes the entry: an end
// request has stored the name by then, and a run cut short drops it, so a
// later run never stores it. Any other failure leaves it open, for the end
// path to store as typed.
std::string typeName(int place) {
    nameInProgress = {true, place, {}};
    std::string& name = nameInProgress.name;
    const console::LineEntry typing(nameLength);
    try {
        do {
            showName(place, name);
        } while (!takeKey(name, readNextKey()));
    } catch (const console::ProgramEnd&) {
        nameInProgress.open = false;
        throw;
    }
    nameInProgress.open = false;
    return name;
}

void storeName(int place, const std::string& name) {
    const bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
    hallOfFame[static_cast<std::size_t>(place - 1)].name =
        console::padded(blank ? "Anonymous" : name, nameLength);
    hallOfFameChanged = true;
}

}  // namespace

NextScreen enterName(int place, int score, GameMode gameMode) {
    console::setMode(console::Mode::TextMode);
    place = std::clamp(place, 1, static_cast<int>(hallOfFame.size()));
    insertAt(hallOfFame, place, {std::string(nameLength, ' '), modeName(gameMode), storedScore(score)});
    drawTitleBanner();
    showHallOfFame();
    console::setTextColour(15);
    storeName(place, typeName(place));
    console::setTextColour(7, 8);
    return MainMenu{};
}

void commitNameInProgress() {
    if (!nameInProgress.open) {
        return;
    }
    nameInProgress.open = false;
    storeName(nameInProgress.place, nameInProgress.name);
}

}  // namespace brixfall
