// Small helpers the screens share.
#pragma once

#include <string>
#include <string_view>

namespace brixfall {

inline constexpr std::string_view keyEnter = "\r";
inline constexpr std::string_view keyEscape = "\x1b";
inline constexpr std::string_view keyBackspace = "\b";

// The next key, read without waiting over and over until one comes; the
// console idles between reads.
std::string readNextKey();

// Any key: idle until one waits, then take it.
std::string waitForAnyKey();

// The text cut or padded with blanks to exactly `width` characters.
std::string padded(std::string_view text, std::size_t width);

}  // namespace brixfall
