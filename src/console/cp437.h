// Code page 437 and Unicode.
#pragma once

#include <string>
#include <string_view>

namespace brixfall::console {

// The glyph of a code page 437 byte as Unicode; codes 1 to 31 and 127 are
// their usual symbols (the smiley, the heart, ...), 0 is a blank.
char32_t cp437ToUnicode(unsigned char code);

// Code page 437 bytes as UTF-8 text, every byte shown as its glyph.
std::string cp437ToUtf8(std::string_view cp437);

// UTF-8 text as code page 437 bytes; characters the code page lacks are
// dropped. Printable ASCII maps to itself. Used for the literals of the
// screens: cp437("╔══╗").
std::string cp437(std::string_view utf8);

// One Unicode character as its code page 437 byte, or -1.
int unicodeToCp437(char32_t character);

}  // namespace brixfall::console
