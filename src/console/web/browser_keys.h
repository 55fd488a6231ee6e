// The browser's key events as the key texts of the PC keyboard, and which of
// them the page keeps from the browser. Free of Emscripten, so the host's
// tests can reach it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brixfall::console {

// What a keydown event says: KeyboardEvent.key (already resolved for the
// layout, Shift and Num Lock) and the modifiers held.
struct BrowserKey {
    std::string_view key;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

struct KeyAnswer {
    std::optional<std::string> text;  // the key text for the program, if any
    bool keptFromBrowser = false;     // the page stops the browser's own action (scrolling, quick find)
    bool togglesFullScreen = false;   // F11 and Alt+Enter; the program never sees them
};

// The same texts as the desktop gives for the same keys: Enter, Esc,
// Backspace, Tab, the extended keys, Ctrl with a letter, and typed
// characters of code page 437.
KeyAnswer answerKey(const BrowserKey& key);

// The key's name for the player's controls (controls.h), from
// KeyboardEvent.key for a letter or digit (the key's label on the player's
// layout) and from KeyboardEvent.code for the others; nothing for a key the
// controls do not name.
std::optional<std::string_view> playerKeyOf(std::string_view key, std::string_view code);

}  // namespace brixfall::console
