// The keyboard queue. A key is a text: empty for none, one character for an
// ordinary key, the character 0 and a code letter for an extended key.
#pragma once

#include <string>
#include <string_view>

namespace brixfall::console {

inline constexpr std::size_t keyQueueCapacity = 15;

// Extended keys as pollKey returns them.
inline const std::string keyUp{'\0', 'H'};
inline const std::string keyDown{'\0', 'P'};
inline const std::string keyLeft{'\0', 'K'};
inline const std::string keyRight{'\0', 'M'};

std::string pollKey();  // does not wait
void waitForKey();      // idles until a key waits, without taking it
std::string upperCase(std::string_view text);

}  // namespace brixfall::console
