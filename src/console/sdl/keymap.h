// SDL keys as the key texts of the PC keyboard.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brixfall::console {

// The key text of a key press that text input does not deliver (Enter, Esc,
// arrows, function keys, Ctrl with a letter, ...), or nothing when the key
// either gives no key or arrives as typed text.
std::optional<std::string> keyTextFor(SDL_Keycode key, std::uint16_t modifiers);

// F11 and Alt+Enter switch between full screen and a window; the program never sees them.
bool togglesFullScreen(SDL_Keycode key, std::uint16_t modifiers);

// F1 opens the Controls screen; the program never sees it.
bool opensControls(SDL_Keycode key);

// The key's name for the player's controls (controls.h), by the key's label
// on the player's layout ("A" is the key that types a), or nothing for a
// key the controls do not name.
std::optional<std::string_view> playerKeyName(SDL_Keycode key);

// Typed UTF-8 text as one key text per character; characters that code page
// 437 lacks, and broken UTF-8, are dropped.
std::vector<std::string> keyTextsFromInput(std::string_view utf8);

}  // namespace brixfall::console
