/*
 * Builds the string helpers on byte-wise ASCII case folding, searches and std::from_chars, with no
 * shared state. The terminal escaping walks its input from the front: showableSequence measures
 * one character, and terminalText either copies that many bytes or escapes a single one.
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
    // The four-iterator form makes texts of different lengths unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upperLetter(x) == upperLetter(y); });
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A first non-blank exists here, so the last one does too. The result points into the caller's
    // characters and must not outlive them.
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
    // "12a" stops short of the end and an overflowing number sets the error; both give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

namespace {

// The length of the UTF-8 sequence at the start of `text` that is a
// character terminals may show: 0 for a control character or a bad sequence.
std::size_t showableSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F && lead != '\\' ? 1 : 0;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    // Keeps the lead byte's payload bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29 gives U+00E9.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Rejects overlong forms: E0 80 AF decodes to 2F, below 800.
    const char32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code <= 0x9F ? 0 : length;  // U+0080 to U+009F are the C1 controls
}

}  // namespace

std::string terminalText(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = showableSequence(utf8);
        if (length > 0) {
            shown += utf8.substr(0, length);
            utf8.remove_prefix(length);
            continue;
        }
        // Only one byte is consumed, so decoding resumes at the very next one: C2 9B becomes
        // \xc2\x9b.
        const auto byte = static_cast<unsigned char>(utf8[0]);
        shown += "\\x";
        shown += "0123456789abcdef"[byte >> 4];
        shown += "0123456789abcdef"[byte & 15];
        utf8.remove_prefix(1);
    }
    return shown;
}

}  // namespace brixfall::console
