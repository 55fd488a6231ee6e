// A gamepad as the browser's Gamepad API reports it (the standard layout),
// and what it means to the program. The meaning is the backend's own for
// now: the stick and the south button as the PC's joystick in a game, and
// on the text screens the D-pad or stick as the arrow keys, the south button
// and Start as Enter, the east button as Esc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brixfall::console {

enum class PadButton : std::uint16_t {
    Up = 1 << 0,
    Down = 1 << 1,
    Left = 1 << 2,
    Right = 1 << 3,
    South = 1 << 4,
    East = 1 << 5,
    West = 1 << 6,
    North = 1 << 7,
    Start = 1 << 8,
    Back = 1 << 9,
};

struct PadReading {
    bool connected = false;
    std::uint16_t buttons = 0;  // PadButton bits
    double x = 0, y = 0;        // the left stick, -1 to 1, growing right and down
    bool held(PadButton button) const { return (buttons & static_cast<std::uint16_t>(button)) != 0; }
    bool operator==(const PadReading&) const = default;
};

struct PadEffects {
    std::vector<std::string> keys;             // key texts, in order
    std::optional<std::pair<int, int>> stick;  // a new joystick reading
    bool buttonPress = false;
};

// What changed between two readings means; `textScreen` while the text mode shows.
PadEffects padEffects(const PadReading& before, const PadReading& now, bool textScreen);

// An axis (-1 to 1) on the joystick's scale, the D-pad winning while held.
int padStickReading(double axis, bool lower, bool higher);

}  // namespace brixfall::console
