#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/cp437.h"

namespace brixfall::console {
namespace {

TEST(Cp437, CodesShowTheirUsualGlyphs) {
    struct Case {
        int code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {10, U'\u25D9'},  {13, U'\u266A'},
        {27, U'\u2190'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},
        {127, U'\u2302'}, {128, U'\u00C7'}, {158, U'\u20A7'}, {177, U'\u2592'}, {186, U'\u2551'},
        {187, U'\u2557'}, {188, U'\u255D'}, {196, U'\u2500'}, {200, U'\u255A'}, {201, U'\u2554'},
        {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'}, {225, U'\u00DF'}, {227, U'\u03C0'},
        {236, U'\u221E'}, {251, U'\u221A'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437ToUnicode(static_cast<unsigned char>(c.code)), c.glyph) << c.code;
}

TEST(Cp437, EveryCodeButZeroHasItsOwnCharacterAndComesBack) {
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<unsigned char>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " shares its glyph";
        if (code >= 32) {
            EXPECT_EQ(unicodeToCp437(glyph), code);
        }
    }
    // The symbols of the control codes map back to them; the codes themselves are ASCII.
    EXPECT_EQ(unicodeToCp437(U'\u2665'), 3);
    EXPECT_EQ(unicodeToCp437(U'\u263A'), 1);
    EXPECT_EQ(unicodeToCp437(U'\n'), 10);
    EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);
    EXPECT_EQ(unicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437, LiteralsOfTheScreensConvert) {
    struct Case {
        std::string utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"╔═╗║╚╝─", "\xC9\xCD\xBB\xBA\xC8\xBC\xC4"},
        {"░▒▓ ♥", "\xB0\xB1\xB2 \x03"},
        {"Plain ASCII 0-9 {}\n\t", "Plain ASCII 0-9 {}\n\t"},
        {"Größe 5°",
         "Gr\x94\xE1"
         "e 5\xF8"},
        {"β µ μ", "\xE1 \xE6 \xE6"},   // look-alikes take the code page's glyph
        {"price €5 😀!", "price 5 !"},  // characters the code page lacks are dropped
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437(c.utf8), c.bytes) << c.utf8;
}

TEST(Cp437, BrokenUtf8LosesOnlyTheBrokenBytes) {
    struct Case {
        std::string utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         "ab"},
        {"a\xC3", "a"},  // cut short at the end
        {"\xE2\x95"
         "A",
         "A"},  // cut short before a letter
        {"\xC0\xAF"
         "x",
         "x"},  // overlong slash
        {"\xED\xA0\x80"
         "y",
         "y"},  // surrogate
        {"\xF4\x90\x80\x80"
         "z",
         "z"},  // beyond U+10FFFF
        {"\x80\xBF"
         "\xE2\x95\x90",
         "\xCD"},  // stray continuation bytes, then a good one
    };
    for (const Case& c : cases) EXPECT_EQ(cp437(c.utf8), c.bytes);
}

TEST(Cp437, Utf8OfEveryByteReadsBackAsTheSameBytes) {
    std::string all;
    for (int code = 1; code < 256; ++code) all += static_cast<char>(code);
    std::string expected = all;
    // The control codes come out as their symbols, which map back to them too.
    EXPECT_EQ(cp437(cp437ToUtf8(all)), expected);
    EXPECT_EQ(cp437ToUtf8(std::string(1, '\0')), " ");
    EXPECT_EQ(cp437ToUtf8("\x03\xC4"
                          "A"),
              "♥─A");
}

}  // namespace
}  // namespace brixfall::console
