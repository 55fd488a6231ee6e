// The seven new-game options and their file, BRIXFALL.CFG.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/setting_fields.h"

namespace brixfall {

// The values of `gameMode`.
enum class GameMode { Classic = 0, Hard = 1, Bastard = 2 };

struct GameSettings {
    int gameMode = 0;  // 0 Classic, 1 Hard, 2 Bastard!
    int rotate = 1;    // 0 counter-clockwise, 1 clockwise
    int speed = 5;     // 1 to 10
    int level = 0;     // 0 to 15
    int sound = 1;     // 0 off, 1 on
    int control = 0;   // 0 keyboard, 1 joystick
    int display = 1;   // 0 monochrome, 1 colour
    bool operator==(const GameSettings&) const = default;
};

// The values of the file delivered with the game.
inline constexpr GameSettings deliveredSettings{0, 1, 5, 0, 1, 0, 1};

extern GameSettings gameSettings;
extern int currentSpeed;  // the running game's speed
extern bool settingsChanged;
// Set by loadSettings when BRIXFALL.CFG is there but could not be read: the
// game plays with the delivered values, and no save of this run writes them
// over the player's file.
extern bool settingsFileUnreadable;

// The values as loadSettings read them: a save writes the file's own value
// for each one this run left as it was, so another copy's change to it stays.
extern GameSettings settingsAsRead;

void loadSettings();
// Under the folder's lock the file is read again; each value this run changed
// is written as it is now, each other one as the file holds it now (the last
// change wins, value by value). Afterwards gameSettings holds what was
// written. False when the file could not be written, or may not be.
bool saveSettings();

inline constexpr std::string_view settingsFileName = "BRIXFALL.CFG";
// Written first and renamed over the settings file, so it is never lost.
inline constexpr std::string_view settingsTemporaryName = "BRIXFALL.CTM";

// One field in file order, with the range of its label table.
using SettingField = console::SettingField<GameSettings>;
inline constexpr auto settingFields = console::settingFieldsOf<GameSettings>();

std::string settingsLine(const GameSettings& settings);  // the file's one line, CR LF included
// The settings from the file of that name: a missing or unreadable value is
// the delivered one, a value out of range is brought into its range.
GameSettings readSettingsFile(std::string_view name);

}  // namespace brixfall
