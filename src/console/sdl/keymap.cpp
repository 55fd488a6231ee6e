#include "console/sdl/keymap.h"

#include <array>
#include <utility>

#include "console/cp437.h"

namespace brixfall::console {

namespace {

std::string extended(char code) { return std::string{'\0', code}; }

// Keys that give the same text whatever the modifiers.
constexpr std::array<std::pair<SDL_Keycode, char>, 22> extendedKeys{{
    {SDLK_UP, 'H'},
    {SDLK_DOWN, 'P'},
    {SDLK_LEFT, 'K'},
    {SDLK_RIGHT, 'M'},
    {SDLK_HOME, 'G'},
    {SDLK_END, 'O'},
    {SDLK_PAGEUP, 'I'},
    {SDLK_PAGEDOWN, 'Q'},
    {SDLK_INSERT, 'R'},
    {SDLK_DELETE, 'S'},
    {SDLK_F1, ';'},
    {SDLK_F2, '<'},
    {SDLK_F3, '='},
    {SDLK_F4, '>'},
    {SDLK_F5, '?'},
    {SDLK_F6, '@'},
    {SDLK_F7, 'A'},
    {SDLK_F8, 'B'},
    {SDLK_F9, 'C'},
    {SDLK_F10, 'D'},
    {SDLK_F11, static_cast<char>(133)},
    {SDLK_F12, static_cast<char>(134)},
}};

// The keypad's second meaning while Num Lock is off; with Num Lock on its
// digits arrive as typed text.
constexpr std::array<std::pair<SDL_Keycode, char>, 10> keypadKeys{{
    {SDLK_KP_8, 'H'},
    {SDLK_KP_2, 'P'},
    {SDLK_KP_4, 'K'},
    {SDLK_KP_6, 'M'},
    {SDLK_KP_7, 'G'},
    {SDLK_KP_1, 'O'},
    {SDLK_KP_9, 'I'},
    {SDLK_KP_3, 'Q'},
    {SDLK_KP_0, 'R'},
    {SDLK_KP_PERIOD, 'S'},
}};

std::optional<char> lookUp(const auto& table, SDL_Keycode key) {
    for (const auto& [sdlKey, code] : table) {
        if (sdlKey == key) return code;
    }
    return std::nullopt;
}

// Decodes one UTF-8 character at `at`, moving past it; nullopt for a broken one
// (then `at` moves past the bad byte only).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    int follow = 0;
    char32_t value = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) {
        follow = 1;
        value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        follow = 2;
        value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        follow = 3;
        value = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < follow; ++i) {
        if (at >= text.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(text[at]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3Fu);
        ++at;
    }
    constexpr std::array<char32_t, 4> smallest{0, 0x80, 0x800, 0x10000};
    if (value < smallest[static_cast<std::size_t>(follow)] || value > 0x10FFFF) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> keyTextFor(SDL_Keycode key, std::uint16_t modifiers) {
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2) return std::string(1, '\r');
    if (key == SDLK_ESCAPE) return std::string(1, '\x1b');
    if (key == SDLK_BACKSPACE) return std::string(1, '\b');
    if (key == SDLK_TAB) return std::string(1, '\t');
    if (const auto code = lookUp(extendedKeys, key)) return extended(*code);
    if ((modifiers & KMOD_NUM) == 0) {
        if (const auto code = lookUp(keypadKeys, key)) return extended(*code);
    }
    // Ctrl with a letter gives no typed text, so it is made here. With Alt
    // as well it is AltGr on some layouts, which types its own character.
    const bool control = (modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_MODE)) == 0;
    if (control && key >= SDLK_a && key <= SDLK_z) {
        return std::string(1, static_cast<char>(key - SDLK_a + 1));
    }
    return std::nullopt;
}

bool togglesFullScreen(SDL_Keycode key, std::uint16_t modifiers) {
    return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0;
}

std::vector<std::string> keyTextsFromInput(std::string_view utf8) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto character = decodeUtf8(utf8, at);
        if (!character) continue;
        const int code = unicodeToCp437(*character);
        // A lone character 0 would read as half of an extended key.
        if (code <= 0) continue;
        keys.emplace_back(1, static_cast<char>(code));
    }
    return keys;
}

}  // namespace brixfall::console
