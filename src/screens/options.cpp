/*
 * Shows seven settings and Start Game as one list of eight bar positions, driven by the table
 * optionRows. Labels and frame are printed once; between keys only the value fields are redrawn.
 * ENTER on a setting steps it directly in gameSettings, so the next redraw shows it and ESC does
 * not undo it. ENTER on Start Game hands over to the game.
 */
#include "screens/options.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/text.h"
#include "screens/menu_box.h"
#include "screens/screen_keys.h"
#include "store/settings.h"

namespace brixfall {

namespace {

// The values stand right of the labels, the options from the fourth row of
// the box on, "Start Game" after them and a blank row.
constexpr int fieldColumn = menuBoxColumn + 14;
constexpr std::size_t fieldWidth = 14;
constexpr int firstOptionRow = menuBoxTopRow + 3;
constexpr int optionCount = 7;
constexpr int startGameSelection = optionCount + 1;
// Options fill rows 10 to 16, row 17 stays blank, Start Game is on 18 and the frame's bottom on
// 19; raising optionCount shifts the last three down.
constexpr int startGameRow = firstOptionRow + optionCount + 1;

struct OptionRow {
    std::string_view label;  // the box row, frame included
    // A pointer to member, so that one table row serves both showing the setting and stepping it.
    int GameSettings::*value;
    int minimum;
    int maximum;
    std::span<const std::string_view> names;  // empty: shown as the number
};

// The value itself is the index, so the names stand in the order of the setting's numbers, and a
// named row in optionRows needs minimum 0 and a maximum one below the number of names.
constexpr std::array<std::string_view, 3> modeNames{" Classic", " Hard", " Bastard!"};
constexpr std::array<std::string_view, 2> rotateNames{" C-Clockwise", " Clockwise"};
constexpr std::array<std::string_view, 2> soundNames{" Off", " On"};
constexpr std::array<std::string_view, 2> controlNames{" Keyboard", " Joystick"};
constexpr std::array<std::string_view, 2> displayNames{" Mono         ", " Color"};

constexpr std::array<OptionRow, optionCount> optionRows{{
    {"║ Game mode.:                ║", &GameSettings::gameMode, 0, 2, modeNames},
    {"║ Rotate....:                ║", &GameSettings::rotate, 0, 1, rotateNames},
    {"║ Speed.....:                ║", &GameSettings::speed, 1, 10, {}},
    {"║ Level.....:                ║", &GameSettings::level, 0, 15, {}},
    {"║ Sound.....:                ║", &GameSettings::sound, 0, 1, soundNames},
    {"║ Control...:                ║", &GameSettings::control, 0, 1, controlNames},
    {"║ Display...:                ║", &GameSettings::display, 0, 1, displayNames},
}};

void drawOptionsBox() {
    console::setTextColour(7, 8);
    drawMenuFrame("║       -  NEW GAME  -       ║", startGameRow + 1);
    for (int index = 0; index < optionCount; ++index) {
        printMenuRow(firstOptionRow + index, optionRows[static_cast<std::size_t>(index)].label);
    }
}

// A value the labels have no entry for (a hand-edited settings file) shows
// as a blank field rather than reading past the table.
std::string valueField(const OptionRow& option, int value) {
    if (option.names.empty()) {
        std::string number(1, ' ');
        number += std::to_string(value);
        return console::padded(number, fieldWidth);
    }
    if (value < 0 || value >= static_cast<int>(option.names.size())) {
        return std::string(fieldWidth, ' ');
    }
    // Padding wipes what a longer value left behind: without it, " Classic" over " Bastard!" would
    // keep the "!".
    return console::padded(option.names[static_cast<std::size_t>(value)], fieldWidth);
}

void drawField(int row, const std::string& text, bool highlighted) {
    using namespace console;
    if (highlighted) {
        setTextColour(15, 1);
    }
    locate(row, fieldColumn);
    printText(text);
    setTextColour(7, 0);
}

void drawValueFields(int selection) {
    for (int index = 0; index < optionCount; ++index) {
        const OptionRow& option = optionRows[static_cast<std::size_t>(index)];
        drawField(firstOptionRow + index, valueField(option, gameSettings.*option.value),
                  selection == index + 1);
    }
    drawField(startGameRow, " Start Game   ", selection == startGameSelection);
}

void stepOption(const OptionRow& option) {
    int& value = gameSettings.*option.value;
    ++value;
    // Speed 10 becomes 11 and goes back to 1; the test against the minimum brings a stored -3, now
    // -2, to 1 as well.
    if (value > option.maximum || value < option.minimum) {
        value = option.minimum;
    }
}

}  // namespace

NextScreen newGameOptions() {
    drawOptionsBox();
    int selection = startGameSelection;
    console::setTextColour(7, 0);
    while (true) {
        drawValueFields(selection);
        const std::string key = readNextKey();
        if (key == keyEscape) {
            return MainMenu{};
        }
        // ENTER does not move the bar, so the selection tested below is the one on the screen.
        selection = movedBar(selection, startGameSelection, key);
        if (key == keyEnter) {
            if (selection == startGameSelection) {
                // The speed is taken over only when a game starts; stepping the option does not
                // touch currentSpeed.
                currentSpeed = gameSettings.speed;
                return PlayGame{};
            }
            settingsChanged = true;
            stepOption(optionRows[static_cast<std::size_t>(selection - 1)]);
        }
    }
}

}  // namespace brixfall
