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

// Typed UTF-8 text as one key text per character; characters that code page
// 437 lacks, and broken UTF-8, are dropped.
std::vector<std::string> keyTextsFromInput(std::string_view utf8);

}  // namespace brixfall::console
