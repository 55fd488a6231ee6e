// A held key's repeat. By default the window system's (or the browser's):
// each of its repeats is a key, as it always was. A player who sets a delay
// and an interval gets the console's own repeat instead, on the program's
// clock and the same on every backend: the window system's repeats are
// passed over, and the key last pressed, while it is held, comes again at
// press + delay, then every interval, as a PC keyboard repeats the last key
// pressed. The keys it gives go through the key queue like any other, so a
// tape holds them as it holds any key.
#pragma once

#include <string>

namespace brixfall::console {

struct KeyRepeat {
    bool system = true;  // the window system's repeat; else the numbers below
    int delayMs = 300;
    int intervalMs = 50;
    bool operator==(const KeyRepeat&) const = default;
};

inline constexpr int shortestRepeatDelayMs = 50, longestRepeatDelayMs = 2000;
inline constexpr int shortestRepeatIntervalMs = 10, longestRepeatIntervalMs = 1000;

void setKeyRepeat(const KeyRepeat& repeat);
const KeyRepeat& keyRepeat();

// A key went down: its text goes to the queue, and with the console's own
// repeat it repeats while held. `held` is any number that tells the
// backend's keys apart (a key code).
void pressKey(int held, std::string text);
// The window system repeated a held key: a key with the system's repeat,
// nothing with the console's own.
void systemRepeat(std::string text);
void releaseKey(int held);
void releaseKeys();  // every key let go (the window lost the keyboard)

// The elapsed seconds of the next repeat; infinity when none is due.
double keyRepeatDueAt();

}  // namespace brixfall::console
