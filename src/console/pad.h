// Gamepads, for every backend alike: a backend reports each pad's buttons and
// left stick, and the console turns them into keys and into the joystick
// readings, by what the program is doing:
//
//   text screens      directions: arrows; south, Start: Enter; east, Back: Esc;
//                     west, north: M
//   a line typed      up/down step through the characters, right/south take one,
//                     left/east: Backspace, Start: Enter
//   waiting for a key (pause, game-over box, picture): any button is Enter
//   a game            Start: P; west, north: S; Back held a second: Esc; and
//                     either directions: arrows, south: Space (keyboard steering)
//                     or the joystick readings and its button (joystick steering)
//
// The joystick readings follow the D-pad and the stick at all times; the
// button is pressed only while the program reads the joystick in a game.
//
// The table speaks of the buttons by the part they play; which button plays
// which part is the player's to set (controls.h): by default each plays its
// own, and the shoulders none.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace brixfall::console {

enum class PadButton {
    Up,
    Down,
    Left,
    Right,
    South,
    East,
    West,
    North,
    Start,
    Back,
    LeftShoulder,
    RightShoulder
};
inline constexpr std::size_t padButtonCount = 12;

struct PadState {
    std::array<bool, padButtonCount> held{};  // by PadButton; Up to Right are the D-pad
    double stickX = 0, stickY = 0;            // the left stick: -1 left or up, 1 right or down
    bool operator==(const PadState&) const = default;
};

// A backend reports a pad's state whenever it may have changed; `pad` is any
// number that tells the pads apart. Every pad's buttons count.
void updatePad(int pad, const PadState& state);
void removePad(int pad);  // unplugged: its held buttons are let go

// The elapsed seconds at which a held button next does something by itself
// (a repeat, the end of the Back hold); infinity when nothing is held.
double padDueAt();

// The names the runner's scripts give the buttons: up down left right a b x y
// start back lb rb (a south, b east, x west, y north, lb and rb the
// shoulders). Empty for an unknown one.
std::string_view padButtonName(PadButton button);
bool padButtonNamed(std::string_view name, PadButton& button);

// Timing of a held button.
inline constexpr double padRepeatDelay = 0.4;      // seconds to the first repeat of a direction
inline constexpr double padRepeatInterval = 0.08;  // then one every so often
inline constexpr double padBackHold = 1.0;         // Back held this long ends a game

// The stick counts as a direction past half way, and lets go under a third.
inline constexpr double stickPressedAt = 0.5;
inline constexpr double stickReleasedAt = 0.35;

// What stepping up through a character of a typed line goes through, and round.
inline constexpr std::string_view padCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-!?";

// The joystick reading of a stick axis (-1 to 1), and of an axis whose two
// D-pad directions win over the stick while one of them is held.
int stickReading(double axis);

// While a capture lives, a press of a pad's button (the stick as the D-pad)
// goes to `pressed` and nowhere else: a screen of the backend's own that asks
// for a button. Buttons held when it ends do nothing until pressed again.
class PadCapture {
public:
    explicit PadCapture(std::function<void(PadButton)> pressed);
    ~PadCapture();
    PadCapture(const PadCapture&) = delete;
    PadCapture& operator=(const PadCapture&) = delete;
};
int combinedReading(double axis, bool lower, bool higher);

}  // namespace brixfall::console
