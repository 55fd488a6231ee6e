// Small helpers the screens share.
#pragma once

#include <string>
#include <string_view>

#include "console/keys.h"

namespace brixfall {

inline constexpr std::string_view keyEnter = console::keyText(console::Key::Enter);
inline constexpr std::string_view keyEscape = console::keyText(console::Key::Esc);
inline constexpr std::string_view keyBackspace = console::keyText(console::Key::Backspace);

// The next key, read without waiting over and over until one comes; the
// console idles between reads.
std::string readNextKey();

// Any key: idle until one waits, then take it.
std::string waitForAnyKey();

}  // namespace brixfall
