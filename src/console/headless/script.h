// The input script of a headless run: one timed event per line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../pad.h"

namespace brixfall::console {

// A `pad NAME` tap holds the button this long, less when the script presses
// it again sooner: as long as a quick real press, so that a game steered by
// the joystick readings sees it.
inline constexpr double padTapSeconds = 0.05;

struct ScriptEvent {
    enum class Kind { Key, Stick, Button, Close, Pad };
    double time = 0;  // simulated seconds from the start
    Kind kind = Kind::Key;
    std::string key;                                     // Kind::Key: the key text as pollKey returns it
    int x = 100, y = 100;                                // Kind::Stick
    PadButton padButton = PadButton::South;              // Kind::Pad
    bool padDown = true;                                 // Kind::Pad: pressed, else let go
    enum class Hold { Tap, Down, Up } hold = Hold::Tap;  // Kind::Key: a key typed, or held and let go
};

// A script is a regular file of at most this many bytes, its lines at most
// this long: a run's input is short, and anything else (a device, a FIFO
// without a writer, a file grown by accident) is refused before it is read.
inline constexpr std::size_t longestScript = 1024 * 1024;
inline constexpr std::size_t longestScriptLine = 64 * 1024;

// A key text as a script writes it: "Enter", "char a", "code 200".
std::string scriptKeyName(std::string_view key);

// Parses a script; on a bad line (a NUL byte or more than longestScriptLine
// bytes among them) returns nullopt and sets `error` to a message naming the
// line.
std::optional<std::vector<ScriptEvent>> parseScript(std::string_view text, std::string& error);

}  // namespace brixfall::console
