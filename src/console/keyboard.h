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

// While one lives, the program reads a line of at most `longest` characters
// (a name): a gamepad then types it by stepping through characters.
class LineEntry {
public:
    explicit LineEntry(std::size_t longest);
    ~LineEntry();
    LineEntry(const LineEntry&) = delete;
    LineEntry& operator=(const LineEntry&) = delete;
};

}  // namespace brixfall::console
