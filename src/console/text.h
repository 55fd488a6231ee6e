// Text helpers for code page 437 bytes: letter case, blanks, fixed widths,
// whole numbers.
// Only "a" to "z" and "A" to "Z" are letters here, as for the PC's own
// upper-casing; the accented letters of the code page keep their case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brixfall::console {

constexpr char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with "a" to "z" turned into "A" to "Z"; every other character unchanged.
std::string upperCase(std::string_view text);

// Equal but for the case of those letters.
bool sameLetters(std::string_view a, std::string_view b);

// Without the characters of `blanks` at either end.
std::string_view trimmed(std::string_view text, std::string_view blanks = " ");

// The text cut or padded with blanks at the end to exactly `width` characters.
std::string padded(std::string_view text, std::size_t width);

// UTF-8 text fit for a terminal: control characters (C0, DEL and C1), bytes
// that are no UTF-8 and the backslash shown as \xNN escapes, so that a name
// or a message from outside never moves the cursor or sets a colour.
std::string terminalText(std::string_view utf8);

// The whole text as a decimal number from `low` to `high`; nothing for any
// other character, an empty text or a number out of range.
std::optional<int> wholeNumber(std::string_view text, int low, int high);

}  // namespace brixfall::console
