// The keyboard queue. A key is a text: empty for none, one character for an
// ordinary key, the character 0 and a code letter for an extended key.
#pragma once

#include <string>

#include "keys.h"

namespace brixfall::console {

inline constexpr std::size_t keyQueueCapacity = 15;

// The arrows, as pollKey returns them.
inline const std::string keyUp{keyText(Key::Up)};
inline const std::string keyDown{keyText(Key::Down)};
inline const std::string keyLeft{keyText(Key::Left)};
inline const std::string keyRight{keyText(Key::Right)};

std::string pollKey();  // does not wait
void waitForKey();      // idles until a key waits, without taking it

}  // namespace brixfall::console
