/*
 * Two tables of key events are run through the browser key code. The first gives answerKey a key's
 * name and its modifiers and checks what text the program gets, whether the browser is denied the
 * key, and whether full screen toggles. The second gives playerKeyOf a key's label and its place
 * on the keyboard and checks the name the settings use. The tables share no state, and their rows
 * can stand in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/web/browser_keys.h"

namespace brixfall::console {
namespace {

struct KeyCase {
    // The name the browser gives: a word such as "Enter", or the typed character itself in UTF-8,
    // so one character may take several bytes.
    std::string key;
    bool ctrl, alt, meta;
    // Without a value the program gets no text at all, which is not the same as an empty text.
    std::optional<std::string> text;
    bool kept;
    bool fullScreen;
};

// Two bytes, a zero and then the code: ext('H') is 0 and 72. Built from a list of characters
// because a literal starting with a zero would be read as an empty C string.
std::string ext(char code) { return std::string{'\0', code}; }

TEST(BrowserKeys, GiveTheDesktopsTextsAndKeepOnlyThePagesKeys) {
    // Ctrl with a letter gives the letter's number in the alphabet, whatever its case: w is the
    // 23rd, so 0x17, and R the 18th, so 0x12. Text and keeping are independent: Ctrl+w gives a
    // text and is left to the browser, the euro sign gives none and is kept.
    const std::vector<KeyCase> cases{
        {"Enter", false, false, false, "\r", true, false},
        {"Escape", false, false, false, "\x1b", true, false},
        {"Backspace", false, false, false, "\b", true, false},
        {"Tab", false, false, false, "\t", true, false},
        {" ", false, false, false, " ", true, false},
        {"ArrowUp", false, false, false, ext('H'), true, false},
        {"ArrowDown", false, false, false, ext('P'), true, false},
        {"ArrowLeft", false, false, false, ext('K'), true, false},
        {"ArrowRight", false, false, false, ext('M'), true, false},
        {"Home", false, false, false, ext('G'), true, false},
        {"PageDown", false, false, false, ext('Q'), true, false},
        {"Delete", false, false, false, ext('S'), true, false},
        // Alt+Left is the browser's Back: a game key never leaves the page.
        {"ArrowLeft", false, true, false, ext('K'), true, false},
        // Function keys keep their browser actions (F5 reloads).
        {"F1", false, false, false, ext(';'), false, false},
        {"F5", false, false, false, ext('?'), false, false},
        {"F10", false, false, false, ext('D'), false, false},
        {"F12", false, false, false, ext(static_cast<char>(134)), false, false},
        {"F11", false, false, false, std::nullopt, true, true},
        {"Enter", false, true, false, std::nullopt, true, true},
        // Browser shortcuts work; the program still gets Ctrl's text.
        {"w", true, false, false, "\x17", false, false},
        {"R", true, false, false, "\x12", false, false},
        {"ArrowLeft", true, false, false, ext('K'), false, false},
        {"Enter", true, false, false, "\r", false, false},
        {"c", false, false, true, std::nullopt, false, false},
        {"1", true, false, false, std::nullopt, false, false},
        // AltGr comes as Ctrl with Alt and types its own character.
        {"@", true, true, false, "@", true, false},
        {"a", false, false, false, "a", true, false},
        {"Z", false, false, false, "Z", true, false},
        {"/", false, false, false, "/", true, false},
        {"\xC3\xA9", false, false, false, std::string(1, static_cast<char>(130)), true, false},  // é
        {"\xE2\x99\xA5", false, false, false, std::string(1, '\x03'), true, false},              // ♥
        {"\xE2\x82\xAC", false, false, false, std::nullopt, true, false},  // € is not in the code page
        {"Shift", false, false, false, std::nullopt, false, false},
        {"Dead", false, false, false, std::nullopt, false, false},
        {"Unidentified", false, false, false, std::nullopt, false, false},
        {"\xFF", false, false, false, std::nullopt, false, false},
        {"\xC3", false, false, false, std::nullopt, false, false},
        {"", false, false, false, std::nullopt, false, false},
    };
    for (const KeyCase& c : cases) {
        const KeyAnswer answer = answerKey({c.key, c.ctrl, c.alt, c.meta});
        // Names the row in each failure below; a failed EXPECT does not end the loop, so the
        // remaining rows are still checked.
        SCOPED_TRACE(c.key + (c.ctrl ? " ctrl" : "") + (c.alt ? " alt" : "") + (c.meta ? " meta" : ""));
        EXPECT_EQ(answer.text, c.text);
        EXPECT_EQ(answer.keptFromBrowser, c.kept);
        EXPECT_EQ(answer.togglesFullScreen, c.fullScreen);
    }
}

// key is what the press types or is called, code the place of the key whatever the layout. No name
// means the key is not one a player can be given.
struct NameCase {
    std::string key, code;
    std::optional<std::string> name;
};

// Letters and digits by the label on the player's layout, the rest by their place.
TEST(BrowserKeys, NameThePlayersKeysAsTheSettingsDo) {
    // The keypad goes by place even when its label is a digit: Numpad4 is Keypad4 both as "4" and
    // as "ArrowLeft".
    const std::vector<NameCase> cases{
        {"a", "KeyA", "A"},
        {"A", "KeyA", "A"},
        {"q", "KeyA", "Q"},         // a French layout
        {"\xD1\x84", "KeyA", "A"},  // a Russian layout's letter: by its place
        {"7", "Digit7", "7"},
        {"&", "Digit1", "1"},
        {"4", "Numpad4", "Keypad4"},
        {"ArrowLeft", "Numpad4", "Keypad4"},
        {" ", "Space", "Space"},
        {"Shift", "ShiftLeft", "LeftShift"},
        {"Control", "ControlRight", "RightCtrl"},
        {"Alt", "AltLeft", "LeftAlt"},
        {"AltGraph", "AltRight", "RightAlt"},
        {"ArrowUp", "ArrowUp", "Up"},
        {"Escape", "Escape", "Esc"},
        {"Enter", "NumpadEnter", "KeypadEnter"},
        {",", "Comma", "Comma"},
        {"F2", "F2", "F2"},
        {"F1", "F1", std::nullopt},
        {"F11", "F11", std::nullopt},
        {"Meta", "MetaLeft", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const NameCase& c : cases) {
        const auto name = playerKeyOf(c.key, c.code);
        // The name is turned into a string of its own so that both sides have the same optional
        // type and a missing name compares as missing.
        EXPECT_EQ(name ? std::optional<std::string>(std::string(*name)) : std::nullopt, c.name)
            << c.key << " " << c.code;
    }
}

}  // namespace
}  // namespace brixfall::console
