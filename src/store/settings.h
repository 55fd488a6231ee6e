// The seven new-game options and their file, BRIXFALL.CFG.
#pragma once

namespace brixfall {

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

void loadSettings();
bool saveSettings();  // false when the file could not be written

}  // namespace brixfall
