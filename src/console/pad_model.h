// The console's side of the gamepads: what pads are held, what the program
// is doing, and the line being typed. Shared by the console's own .cpp files.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "pad.h"
#include "screen.h"

namespace brixfall::console::detail {

inline constexpr double never = std::numeric_limits<double>::infinity();

// The line the program reads while a LineEntry lives, as far as the console
// can follow it: its length, and the character the pad is stepping through.
struct LineBeingTyped {
    bool open = false;
    std::size_t longest = 0;
    std::size_t length = 0;
    char stepping = 0;  // 0: the next step starts a new character
};

struct PadModel {
    std::vector<std::pair<int, PadState>> pads;
    std::array<bool, padButtonCount> pressed{};  // any pad's buttons, the stick counting as the D-pad
    std::array<bool, padButtonCount> held{};     // the parts those buttons play (controls.h)
    std::function<void(PadButton)> capture;      // while a PadCapture lives
    int stickDirectionX = 0, stickDirectionY = 0;
    std::array<double, 4> repeatAt{never, never, never, never};  // the directions; `never`: none due
    double backHeldSince = never;
    int readingX = 100, readingY = 100;  // the joystick readings last given
    bool joystickRead = false;           // the program read the joystick since it last chose TextMode
    bool waitingForKey = false;          // inside waitForKey
    double otherPollAt = 0;  // while a pad is there: when the program last polled other than the keys
    LineBeingTyped line;
};

// A program that polls nothing but the keyboard this long waits for a key
// (the game-over box); a game reads the clock on every pass, far more often
// than once a clock tick.
inline constexpr double keysOnlyWaitSeconds = 0.1;

// Time-driven work of held buttons; cheap when none is held.
void padTick();
void notePoll(Poll kind);
void padModeSelected(Mode mode);
void noteJoystickRead();
void noteKeyTaken(const std::string& key);  // the program took a key from the queue
void noteKeyboardKey();                     // a key came from the keyboard, not a pad
void padControlsChanged();                  // the buttons play other parts now

}  // namespace brixfall::console::detail
