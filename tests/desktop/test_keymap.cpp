/*
 * Checks how SDL key presses and typed text become the key strings of a PC keyboard. Keys without
 * a printable character, and Ctrl with a letter, are translated from the key code and modifiers.
 * Printable characters come from SDL's text input as UTF-8 and turn into code page 437 bytes. The
 * two ways must not overlap, or one press would count twice, so the first table also lists keys
 * that must give nothing. Both tables run as parameterised tests, one test per row.
 */
#include "console/sdl/keymap.h"

#include <gtest/gtest.h>

#include <vector>

namespace brixfall::console {
namespace {

// One key press and the text it must give; no value means that the key yields nothing here, which
// differs from an empty string.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    std::uint16_t modifiers;
    std::optional<std::string> text;
};

// Extended keys are two characters, a zero and then the scan code. The braces build the string
// from both characters, so the zero is kept; a C string would end at it.
std::string ext(char code) { return std::string{'\0', code}; }
// The cast lets codes above 127, such as 0x82, become a single byte even where char is signed.
std::string ch(int code) { return std::string(1, static_cast<char>(code)); }

class KeyTexts : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTexts, GiveThePcKeyText) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(keyTextFor(c.key, c.modifiers), c.text) << c.name;
}

// F1 to F10 have consecutive codes, 59 to 68, written as the characters with those values: ';' is
// 59, '?' is 63 and 'D' is 68. F11 and F12 do not follow on but use 133 and 134. Ctrl with a
// letter gives its place in the alphabet, so Z is 26, and Shift changes nothing there or on the
// arrows.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTexts,
    ::testing::Values(
        KeyCase{"Enter", SDLK_RETURN, KMOD_NONE, ch(13)},
        KeyCase{"KeypadEnter", SDLK_KP_ENTER, KMOD_NUM, ch(13)},
        KeyCase{"Escape", SDLK_ESCAPE, KMOD_NONE, ch(27)},
        KeyCase{"Backspace", SDLK_BACKSPACE, KMOD_NONE, ch(8)}, KeyCase{"Tab", SDLK_TAB, KMOD_NONE, ch(9)},
        KeyCase{"Up", SDLK_UP, KMOD_NONE, ext('H')}, KeyCase{"Down", SDLK_DOWN, KMOD_NONE, ext('P')},
        KeyCase{"Left", SDLK_LEFT, KMOD_NONE, ext('K')}, KeyCase{"Right", SDLK_RIGHT, KMOD_NONE, ext('M')},
        KeyCase{"ShiftedRight", SDLK_RIGHT, KMOD_LSHIFT, ext('M')},
        KeyCase{"Home", SDLK_HOME, KMOD_NONE, ext('G')}, KeyCase{"End", SDLK_END, KMOD_NONE, ext('O')},
        KeyCase{"PageUp", SDLK_PAGEUP, KMOD_NONE, ext('I')},
        KeyCase{"PageDown", SDLK_PAGEDOWN, KMOD_NONE, ext('Q')},
        KeyCase{"Insert", SDLK_INSERT, KMOD_NONE, ext('R')},
        KeyCase{"Delete", SDLK_DELETE, KMOD_NONE, ext('S')}, KeyCase{"F1", SDLK_F1, KMOD_NONE, ext(';')},
        KeyCase{"F5", SDLK_F5, KMOD_NONE, ext('?')}, KeyCase{"F10", SDLK_F10, KMOD_NONE, ext('D')},
        KeyCase{"F11", SDLK_F11, KMOD_NONE, ext(static_cast<char>(133))},
        KeyCase{"F12", SDLK_F12, KMOD_NONE, ext(static_cast<char>(134))},
        KeyCase{"CtrlA", SDLK_a, KMOD_LCTRL, ch(1)}, KeyCase{"CtrlZ", SDLK_z, KMOD_RCTRL, ch(26)},
        KeyCase{"CtrlShiftC", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, ch(3)},
        // Letters, digits and Space arrive as typed text, not from here.
        KeyCase{"LetterAlone", SDLK_a, KMOD_NONE, std::nullopt},
        KeyCase{"ShiftedLetter", SDLK_p, KMOD_LSHIFT, std::nullopt},
        KeyCase{"Space", SDLK_SPACE, KMOD_NONE, std::nullopt},
        KeyCase{"Digit", SDLK_5, KMOD_NONE, std::nullopt},
        KeyCase{"CtrlDigit", SDLK_5, KMOD_LCTRL, std::nullopt},
        // AltGr (Ctrl+Alt on some systems) types its own character.
        KeyCase{"CtrlAltLetter", SDLK_q, KMOD_LCTRL | KMOD_LALT, std::nullopt},
        KeyCase{"ModifierAlone", SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
        // The keypad: digits as text with Num Lock, the cursor keys without.
        KeyCase{"KeypadDigitNumLock", SDLK_KP_8, KMOD_NUM, std::nullopt},
        KeyCase{"KeypadUp", SDLK_KP_8, KMOD_NONE, ext('H')},
        KeyCase{"KeypadLeft", SDLK_KP_4, KMOD_NONE, ext('K')},
        KeyCase{"KeypadDelete", SDLK_KP_PERIOD, KMOD_NONE, ext('S')},
        KeyCase{"KeypadInsert", SDLK_KP_0, KMOD_NONE, ext('R')}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// Either Alt and either Enter will do, and Num Lock must not get in the way, since it is reported
// among the modifiers while it is on.
TEST(FullScreenKey, IsAltWithEnterOnly) {
    EXPECT_TRUE(togglesFullScreen(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(togglesFullScreen(SDLK_RETURN, KMOD_RALT | KMOD_NUM));
    EXPECT_TRUE(togglesFullScreen(SDLK_KP_ENTER, KMOD_LALT));
    EXPECT_FALSE(togglesFullScreen(SDLK_RETURN, KMOD_NONE));
    EXPECT_FALSE(togglesFullScreen(SDLK_RETURN, KMOD_LCTRL));
    EXPECT_FALSE(togglesFullScreen(SDLK_a, KMOD_LALT));
}

// A piece of typed text and the keys it must give, in order. One input may hold several
// characters, and each known one becomes a key of its own; an empty list means that nothing is
// typed.
struct TextCase {
    const char* name;
    std::string utf8;
    std::vector<std::string> keys;
};

class TypedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedText, BecomesCodePage437Keys) {
    EXPECT_EQ(keyTextsFromInput(GetParam().utf8), GetParam().keys) << GetParam().name;
}

// A bad or unknown character is dropped without taking its neighbours along: in E2 95 Z the
// sequence breaks off at Z, which must still arrive as a key. The split literal keeps "b" from
// being read as another hex digit of the escape before it. The zero character needs the explicit
// length 3, or the string would end after "a"; it gives no key, as a zero is what begins an
// extended key.
INSTANTIATE_TEST_SUITE_P(Table, TypedText,
                         ::testing::Values(TextCase{"Letter", "a", {"a"}}, TextCase{"Space", " ", {" "}},
                                           TextCase{"SeveralAtOnce", "Ab1", {"A", "b", "1"}},
                                           TextCase{"Accented", "\xC3\xA9", {ch(0x82)}},   // e acute
                                           TextCase{"Pound", "\xC2\xA3", {ch(0x9C)}},      // pound sign
                                           TextCase{"Sharp", "\xC3\x9F", {ch(0xE1)}},      // sharp s
                                           TextCase{"NotInCodePage", "\xE2\x82\xAC", {}},  // euro sign
                                           TextCase{"MissingBetweenKnown",
                                                    "a\xE2\x82\xAC"
                                                    "b",
                                                    {"a", "b"}},
                                           TextCase{"Truncated", "a\xC3", {"a"}},
                                           TextCase{"StrayContinuation", "\x80z", {"z"}},
                                           TextCase{"Overlong", "\xC0\xAF", {}}, TextCase{"Empty", "", {}},
                                           // Typed text is decoded by the same strict rules as the
                                           // screens' texts: surrogates and broken sequences go.
                                           TextCase{"Surrogate", "\xED\xA0\x80y", {"y"}},
                                           TextCase{"CutShortBeforeALetter", "\xE2\x95Z", {"Z"}},
                                           TextCase{"BeyondUnicode", "\xF4\x90\x80\x80z", {"z"}},
                                           TextCase{"OverlongBeforeALetter", "\xE0\x80\xAFq", {"q"}},
                                           TextCase{"ZeroCharacter", std::string("a\0b", 3), {"a", "b"}}),
                         [](const ::testing::TestParamInfo<TextCase>& p) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in its table and free of spaces and punctuation.
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace brixfall::console
