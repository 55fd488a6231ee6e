/*
 * Byte-wise text helpers that build new strings or values, except trimmed, whose result is a view
 * into the caller's text and is valid only as long as that text.
 */
#include "text.h"

#include <algorithm>
#include <charconv>

namespace brixfall::console {

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upperLetter(c);
    return result;
}

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upperLetter(x) == upperLetter(y); });
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string padded(std::string_view text, std::size_t width) {
    std::string result(text.substr(0, width));
    result.resize(width, ' ');
    return result;
}

std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" yields 12 without an error
    // and only the check of the end pointer refuses it. A leading blank or "+" is an error at
    // once.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

}  // namespace brixfall::console
