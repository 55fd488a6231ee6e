/*
 * Translates SDL keyboard input into the short texts the program takes as keys. A press can arrive
 * in two ways: keyTextFor answers for keys such as the arrows and for Ctrl with a letter, while
 * keyTextsFromInput turns typed text into code page 437 characters. Where keyTextFor gives none,
 * the text is left to the typed input, so the two should not both answer for one press. Apart from
 * them, playerKeyName gives the names by which keys are assigned, and two small tests pick out F1
 * and the full-screen keys.
 */
#include "console/sdl/keymap.h"

#include <array>

#include "console/controls.h"
#include "console/cp437.h"
#include "console/keys.h"

namespace brixfall::console {

namespace {

// Several codes may give one key, as the three Enter rows do. The keypad's Enter has no flag,
// since it means Enter whether Num Lock is on or off.
struct SdlKey {
    SDL_Keycode sdl;
    Key key;
    bool keypad = false;  // only while Num Lock is off
};

// Keys that give the same text whatever the modifiers, and the keypad's
// second meaning while Num Lock is off (with Num Lock on, its digits arrive
// as typed text).
constexpr std::array<SdlKey, 38> sdlKeys{{
    {SDLK_RETURN, Key::Enter},
    {SDLK_KP_ENTER, Key::Enter},
    {SDLK_RETURN2, Key::Enter},
    {SDLK_ESCAPE, Key::Esc},
    {SDLK_BACKSPACE, Key::Backspace},
    {SDLK_TAB, Key::Tab},
    {SDLK_UP, Key::Up},
    {SDLK_DOWN, Key::Down},
    {SDLK_LEFT, Key::Left},
    {SDLK_RIGHT, Key::Right},
    {SDLK_HOME, Key::Home},
    {SDLK_END, Key::End},
    {SDLK_PAGEUP, Key::PgUp},
    {SDLK_PAGEDOWN, Key::PgDn},
    {SDLK_INSERT, Key::Ins},
    {SDLK_DELETE, Key::Del},
    {SDLK_F1, Key::F1},
    {SDLK_F2, Key::F2},
    {SDLK_F3, Key::F3},
    {SDLK_F4, Key::F4},
    {SDLK_F5, Key::F5},
    {SDLK_F6, Key::F6},
    {SDLK_F7, Key::F7},
    {SDLK_F8, Key::F8},
    {SDLK_F9, Key::F9},
    {SDLK_F10, Key::F10},
    {SDLK_F11, Key::F11},
    {SDLK_F12, Key::F12},
    {SDLK_KP_8, Key::Up, true},
    {SDLK_KP_2, Key::Down, true},
    {SDLK_KP_4, Key::Left, true},
    {SDLK_KP_6, Key::Right, true},
    {SDLK_KP_7, Key::Home, true},
    {SDLK_KP_1, Key::End, true},
    {SDLK_KP_9, Key::PgUp, true},
    {SDLK_KP_3, Key::PgDn, true},
    {SDLK_KP_0, Key::Ins, true},
    {SDLK_KP_PERIOD, Key::Del, true},
}};

std::optional<std::string> lookUp(SDL_Keycode key, std::uint16_t modifiers) {
    const bool numLock = (modifiers & KMOD_NUM) != 0;
    for (const SdlKey& entry : sdlKeys) {
        // With Num Lock on, keypad 8 passes over its row and the search ends with none, which
        // leaves the typed "8" to keyTextsFromInput; with it off the same code gives Up.
        if (entry.sdl == key && !(entry.keypad && numLock)) return std::string(keyText(entry.key));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> keyTextFor(SDL_Keycode key, std::uint16_t modifiers) {
    // The table comes first and looks at no modifier but Num Lock, so Ctrl+Left gives the same
    // text as Left.
    if (auto text = lookUp(key, modifiers)) return text;
    // Ctrl with a letter gives no typed text, so it is made here. With Alt
    // as well it is AltGr on some layouts, which types its own character.
    const bool control = (modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_MODE)) == 0;
    if (control && key >= SDLK_a && key <= SDLK_z) {
        // Ctrl+A gives 1, Ctrl+C gives 3 and Ctrl+Z gives 26, so the result is never the character
        // 0.
        return std::string(1, static_cast<char>(key - SDLK_a + 1));
    }
    return std::nullopt;
}

bool opensControls(SDL_Keycode key) { return key == SDLK_F1; }

// Num Lock plays no part here: keypad 4 is "Keypad4" either way. F1 and F11 give none, so neither
// can be assigned by a name from here.
std::optional<std::string_view> playerKeyName(SDL_Keycode key) {
    static constexpr std::array<std::pair<SDL_Keycode, std::string_view>, 58> named{{
        {SDLK_SPACE, "Space"},
        {SDLK_MINUS, "Minus"},
        {SDLK_EQUALS, "Equals"},
        {SDLK_LEFTBRACKET, "LeftBracket"},
        {SDLK_RIGHTBRACKET, "RightBracket"},
        {SDLK_BACKSLASH, "Backslash"},
        {SDLK_SEMICOLON, "Semicolon"},
        {SDLK_QUOTE, "Quote"},
        {SDLK_BACKQUOTE, "Backquote"},
        {SDLK_COMMA, "Comma"},
        {SDLK_PERIOD, "Period"},
        {SDLK_SLASH, "Slash"},
        {SDLK_RETURN, "Enter"},
        {SDLK_RETURN2, "Enter"},
        {SDLK_ESCAPE, "Esc"},
        {SDLK_TAB, "Tab"},
        {SDLK_BACKSPACE, "Backspace"},
        {SDLK_UP, "Up"},
        {SDLK_DOWN, "Down"},
        {SDLK_LEFT, "Left"},
        {SDLK_RIGHT, "Right"},
        {SDLK_HOME, "Home"},
        {SDLK_END, "End"},
        {SDLK_PAGEUP, "PgUp"},
        {SDLK_PAGEDOWN, "PgDn"},
        {SDLK_INSERT, "Ins"},
        {SDLK_DELETE, "Del"},
        {SDLK_F2, "F2"},
        {SDLK_F3, "F3"},
        {SDLK_F4, "F4"},
        {SDLK_F5, "F5"},
        {SDLK_F6, "F6"},
        {SDLK_F7, "F7"},
        {SDLK_F8, "F8"},
        {SDLK_F9, "F9"},
        {SDLK_F10, "F10"},
        {SDLK_F12, "F12"},
        {SDLK_KP_0, "Keypad0"},
        {SDLK_KP_1, "Keypad1"},
        {SDLK_KP_2, "Keypad2"},
        {SDLK_KP_3, "Keypad3"},
        {SDLK_KP_4, "Keypad4"},
        {SDLK_KP_5, "Keypad5"},
        {SDLK_KP_6, "Keypad6"},
        {SDLK_KP_7, "Keypad7"},
        {SDLK_KP_8, "Keypad8"},
        {SDLK_KP_9, "Keypad9"},
        {SDLK_KP_PERIOD, "KeypadPeriod"},
        {SDLK_KP_PLUS, "KeypadPlus"},
        {SDLK_KP_MINUS, "KeypadMinus"},
        {SDLK_KP_MULTIPLY, "KeypadMultiply"},
        {SDLK_KP_DIVIDE, "KeypadDivide"},
        {SDLK_KP_ENTER, "KeypadEnter"},
        {SDLK_LSHIFT, "LeftShift"},
        {SDLK_RSHIFT, "RightShift"},
        {SDLK_LCTRL, "LeftCtrl"},
        {SDLK_RCTRL, "RightCtrl"},
        {SDLK_LALT, "LeftAlt"},
    }};
    // SDL's letter codes are lower case and the names are capitals: SDLK_q becomes "Q". Digit
    // codes equal their characters and need no shift.
    if (key >= SDLK_a && key <= SDLK_z)
        return playerKeyNamed(std::string(1, static_cast<char>(key - SDLK_a + 'A')));
    if (key >= SDLK_0 && key <= SDLK_9) return playerKeyNamed(std::string(1, static_cast<char>(key)));
    if (key == SDLK_RALT) return "RightAlt";
    for (const auto& [sdl, name] : named)
        if (sdl == key) return name;
    return std::nullopt;
}

// Either Alt will do. For the same presses keyTextFor gives the text of Enter or F11, so a caller
// that wants only the switch has to ask here first.
bool togglesFullScreen(SDL_Keycode key, std::uint16_t modifiers) {
    return key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0);
}

std::vector<std::string> keyTextsFromInput(std::string_view utf8) {
    std::vector<std::string> keys;
    // One input text may hold several characters; each becomes a key of its own, in the order
    // typed.
    for (char code : cp437(utf8)) {
        // A lone character 0 would read as half of an extended key.
        if (code != '\0') keys.emplace_back(1, code);
    }
    return keys;
}

}  // namespace brixfall::console
