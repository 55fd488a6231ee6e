#include <algorithm>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/speaker.h"
#include "console/text.h"
#include "screens/banner.h"
#include "screens/screen_keys.h"
#include "screens/screens.h"
#include "store/hall_of_fame.h"

namespace brixfall {

namespace {

constexpr std::size_t nameLength = 20;
constexpr int nameColumn = 19;

// The name being typed, so that an end request can still store it.
struct NameInProgress {
    bool open = false;
    int place = 1;
    std::string name;
};
NameInProgress nameInProgress;

// Closes the entry however enterName is left, also when the run is cut short
// without an end request, so a later run never stores this name.
struct OpenNameEntry {
    explicit OpenNameEntry(int place) { nameInProgress = {true, place, {}}; }
    ~OpenNameEntry() { nameInProgress.open = false; }
    OpenNameEntry(const OpenNameEntry&) = delete;
    OpenNameEntry& operator=(const OpenNameEntry&) = delete;
};

void makeRoom(int place, int score, int gameMode) {
    for (int k = 11; k >= place; --k) {
        hallOfFame[static_cast<std::size_t>(k)] = hallOfFame[static_cast<std::size_t>(k - 1)];
    }
    HallOfFameEntry& entry = hallOfFame[static_cast<std::size_t>(place - 1)];
    entry.score = storedScore(score);
    entry.name = std::string(nameLength, ' ');
    entry.mode = modeName(gameMode);
}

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

void storeName(int place, const std::string& name) {
    const bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
    hallOfFame[static_cast<std::size_t>(place - 1)].name =
        console::padded(blank ? "Anonymous" : name, nameLength);
    hallOfFameChanged = true;
}

}  // namespace

NextScreen enterName(int place, int score, int gameMode) {
    console::setMode(console::Mode::TextMode);
    place = std::clamp(place, 1, static_cast<int>(hallOfFame.size()));
    makeRoom(place, score, gameMode);
    drawTitleBanner();
    showHallOfFame();
    console::setTextColour(15);

    {
        const OpenNameEntry entry(place);
        const console::LineEntry typing(nameLength);
        std::string& name = nameInProgress.name;
        do {
            showName(place, name);
        } while (!takeKey(name, readNextKey()));
        storeName(place, name);
    }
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
