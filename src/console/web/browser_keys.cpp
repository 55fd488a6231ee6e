#include "console/web/browser_keys.h"

#include <array>
#include <string>
#include <utility>

#include "console/controls.h"
#include "console/cp437.h"
#include "console/keys.h"

namespace brixfall::console {

namespace {

struct BrowserName {
    std::string_view name;  // KeyboardEvent.key
    Key key;
};

// Keys that give the same text whatever the modifiers. With Num Lock off the
// keypad reports these names too; with it on, its digits come as typed text.
// F11 is the page's (full screen), never the program's.
constexpr std::array<BrowserName, 25> browserNames{{
    {"Enter", Key::Enter},
    {"Escape", Key::Esc},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PgUp},
    {"PageDown", Key::PgDn},
    {"Insert", Key::Ins},
    {"Delete", Key::Del},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F12", Key::F12},
}};

std::optional<Key> namedKey(std::string_view name) {
    for (const BrowserName& entry : browserNames) {
        if (entry.name == name) return entry.key;
    }
    return std::nullopt;
}

bool isFunctionKey(Key key) { return key >= Key::F1 && key <= Key::F12; }

// The one character a key types, or nothing when `key` is a key name
// ("Shift", "Dead") or broken UTF-8.
std::optional<char32_t> typedCharacter(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(key[0]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0) {
        length = 4;
        value = lead & 0x07u;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0x80) {
        return std::nullopt;
    }
    if (key.size() != length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(key[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3Fu);
    }
    return value;
}

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// KeyboardEvent.code of the keys without a letter or digit, and their names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 56> codeNames{{
    {"Space", "Space"},
    {"Minus", "Minus"},
    {"Equal", "Equals"},
    {"BracketLeft", "LeftBracket"},
    {"BracketRight", "RightBracket"},
    {"Backslash", "Backslash"},
    {"Semicolon", "Semicolon"},
    {"Quote", "Quote"},
    {"Backquote", "Backquote"},
    {"Comma", "Comma"},
    {"Period", "Period"},
    {"Slash", "Slash"},
    {"Enter", "Enter"},
    {"Escape", "Esc"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Insert", "Ins"},
    {"Delete", "Del"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F12", "F12"},
    {"Numpad0", "Keypad0"},
    {"Numpad1", "Keypad1"},
    {"Numpad2", "Keypad2"},
    {"Numpad3", "Keypad3"},
    {"Numpad4", "Keypad4"},
    {"Numpad5", "Keypad5"},
    {"Numpad6", "Keypad6"},
    {"Numpad7", "Keypad7"},
    {"Numpad8", "Keypad8"},
    {"Numpad9", "Keypad9"},
    {"NumpadDecimal", "KeypadPeriod"},
    {"NumpadAdd", "KeypadPlus"},
    {"NumpadSubtract", "KeypadMinus"},
    {"NumpadMultiply", "KeypadMultiply"},
    {"NumpadDivide", "KeypadDivide"},
    {"NumpadEnter", "KeypadEnter"},
    {"ShiftLeft", "LeftShift"},
    {"ShiftRight", "RightShift"},
    {"ControlLeft", "LeftCtrl"},
    {"ControlRight", "RightCtrl"},
}};

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string_view> playerKeyOf(std::string_view key, std::string_view code) {
    // The keypad's digits type digits too: by their code, not as the row's.
    if (!code.starts_with("Numpad") && key.size() == 1 && isLetterOrDigit(key[0]))
        return playerKeyNamed(std::string(1, key[0]));
    // A layout without Latin letters: the key by its place.
    if (code.size() == 4 && code.starts_with("Key")) return playerKeyNamed(code.substr(3));
    if (code.size() == 6 && code.starts_with("Digit")) return playerKeyNamed(code.substr(5));
    if (code == "AltLeft") return "LeftAlt";
    if (code == "AltRight") return "RightAlt";
    for (const auto& [browser, name] : codeNames)
        if (browser == code) return name;
    return std::nullopt;
}

KeyAnswer answerKey(const BrowserKey& key) {
    KeyAnswer answer;
    if (key.key == "F11" || (key.key == "Enter" && key.alt)) {
        answer.togglesFullScreen = true;
        answer.keptFromBrowser = true;
        return answer;
    }
    // With Ctrl or the command key held the browser keeps its shortcuts
    // (Ctrl+W, Ctrl+R, ...); the program still gets the desktop's text.
    const bool shortcut = key.ctrl || key.meta;
    if (const auto named = namedKey(key.key)) {
        answer.text = std::string(keyText(*named));
        // Function keys stay the browser's too (F5 reloads); the game uses none.
        answer.keptFromBrowser = !shortcut && !isFunctionKey(*named);
        return answer;
    }
    const auto character = typedCharacter(key.key);
    if (!character) return answer;
    if (key.meta) return answer;
    // Ctrl with Alt is AltGr on some layouts, which types its own character.
    if (key.ctrl && !key.alt) {
        if (isLetter(*character))
            answer.text = std::string(1, static_cast<char>((*character | 0x20u) - 'a' + 1));
        return answer;
    }
    const int code = unicodeToCp437(*character);
    // A lone character 0 would read as half of an extended key.
    if (code > 0) answer.text = std::string(1, static_cast<char>(code));
    answer.keptFromBrowser = true;  // Space scrolls, "/" and "'" open quick find
    return answer;
}

}  // namespace brixfall::console
