// The input script of a headless run: one timed event per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brixfall::console {

struct ScriptEvent {
    enum class Kind { Key, Stick, Button, Close };
    double time = 0;  // simulated seconds from the start
    Kind kind = Kind::Key;
    std::string key;       // Kind::Key: the key text as pollKey returns it
    int x = 100, y = 100;  // Kind::Stick
};

// Parses a script; on a bad line returns nullopt and sets `error` to a
// message naming the line.
std::optional<std::vector<ScriptEvent>> parseScript(std::string_view text, std::string& error);

}  // namespace brixfall::console
