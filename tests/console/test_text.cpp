#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/text.h"

namespace brixfall::console {
namespace {

TEST(UpperCase, TurnsOnlyTheLettersAToZ) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"abc xyz", "ABC XYZ"},
        {"MiXeD 123", "MIXED 123"},
        {"`@[{", "`@[{"},                  // the neighbours of the letter ranges
        {"\x84\x94\x81", "\x84\x94\x81"},  // code page 437 umlauts stay as they are
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(upperCase(c.in), c.out) << c.in;
}

TEST(SameLetters, IgnoresTheCaseOfAToZOnly) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"", "", true},       {"PgUp", "pgup", true},  {"brixfall.hof", "BRIXFALL.HOF", true},
        {"Esc", "Es", false},                           // a prefix is not the word
        {"Es", "Esc", false}, {"@", "`", false},        // the neighbours of the letter ranges
        {"[", "{", false},    {"\x84", "\x8E", false},  // the code page's umlauts keep their case
        {"f1", "F1 ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sameLetters(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(Trimmed, DropsTheBlanksAtBothEndsOnly) {
    EXPECT_EQ(trimmed("  a b  "), "a b");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed(""), "");
    EXPECT_EQ(trimmed("\tx\t"), "\tx\t") << "only the blanks asked for";
    EXPECT_EQ(trimmed(" \tx \t", " \t"), "x");
    EXPECT_EQ(trimmed(std::string_view("\0x\0", 3)), std::string_view("\0x\0", 3));
}

TEST(Padded, CutsOrFillsWithBlanksToTheWidth) {
    EXPECT_EQ(padded("Bob", 6), "Bob   ");
    EXPECT_EQ(padded("Anonymous", 4), "Anon");
    EXPECT_EQ(padded("", 3), "   ");
    EXPECT_EQ(padded("exact", 5), "exact");
    EXPECT_EQ(padded("x", 0), "");
}

// Settings lines and scripts are read through this: the whole text, and only
// digits with at most a leading minus, within the range.
TEST(WholeNumber, TakesOnlyAWholeNumberInRange) {
    struct Case {
        std::string_view text;
        std::optional<int> value;
    };
    for (const Case& c :
         {Case{"0", 0}, Case{"200", 200}, Case{"-5", -5}, Case{"007", 7}, Case{"201", std::nullopt},
          Case{"-6", std::nullopt}, Case{"", std::nullopt}, Case{" 5", std::nullopt},
          Case{"5 ", std::nullopt}, Case{"+5", std::nullopt}, Case{"5x", std::nullopt},
          Case{"1.5", std::nullopt}, Case{"99999999999", std::nullopt}})
        EXPECT_EQ(wholeNumber(c.text, -5, 200), c.value) << "'" << c.text << "'";
}

// What a name or a message from outside shows on a terminal: never a control.
TEST(TerminalText, ShowsControlsAndBadBytesEscaped) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "Ann 1386", "Ann 1386"},
        {"a colour", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"the title of the window", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a carriage return over the line", "ok\rforged", "ok\\x0dforged"},
        {"a new line", "one\ntwo", "one\\x0atwo"},
        {"a NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"a backslash, so that escapes are unambiguous", "a\\x1b", "a\\x5cx1b"},
        {"UTF-8 letters and glyphs stay", "Zoë ☺ 雪 🎮", "Zoë ☺ 雪 🎮"},
        {"a C1 control in UTF-8 (CSI)",
         "\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},
        {"a lone C1 byte",
         "\x9b"
         "31m",
         "\\x9b31m"},
        {"an overlong NUL", "\xc0\x80", "\\xc0\\x80"},
        {"a UTF-16 half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"cut short", "\xe2\x98", "\\xe2\\x98"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(terminalText(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace brixfall::console
