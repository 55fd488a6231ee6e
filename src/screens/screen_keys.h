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

// The bar of a menu box over entries 1 to `count`: Up and Down move it,
// wrapping around at both ends; every other key leaves it where it is.
int movedBar(int selection, int count, std::string_view key);

// The text cut or padded with blanks to exactly `width` characters.
std::string padded(std::string_view text, std::size_t width);

}  // namespace brixfall
