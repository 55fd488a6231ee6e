// The headless backend: a scripted player on a simulated clock. Every call
// the program can spin on advances the clock by one step; waiting for a key
// jumps to the next scripted event. The same script gives the same run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../keyrepeat.h"
#include "script.h"

namespace brixfall::console {

inline constexpr double headlessStep = 0.001;  // simulated seconds per polling call

struct Shot {
    double time = 0;
    std::string prefix;  // PREFIX.png, and in TextMode PREFIX.txt and PREFIX.attr
};

struct HeadlessConfig {
    double startTimeOfDay = 12 * 3600.0;
    double until = 600;               // simulated seconds; then the run ends with status 124
    std::vector<ScriptEvent> events;  // in time order
    std::vector<Shot> shots;
    std::optional<std::string> finalShot;
    std::optional<std::string> soundLog;  // file for the sound log
    std::optional<std::string> trace;     // file for the trace of the run
    // Passes that change nothing go by at once, the run the same poll for
    // poll; off for tests that read the simulated time between their polls.
    bool skipQuietPasses = true;
    // The console's own key repeat for keys the script holds down; none: a
    // held key comes once, as with the window system's repeat and no repeats.
    std::optional<KeyRepeat> keyRepeat;
};

inline constexpr int timeoutStatus = 124;

void useHeadlessBackend(HeadlessConfig config);

// What the headless run sounded so far: "start frequency duration" lines.
const std::vector<std::string>& headlessSoundLog();
double headlessNow();  // simulated seconds since the start

// The picture the screen shows, as the trace names it: its mode, size and a
// 64-bit FNV-1a digest of its pixels, enough to tell two screens apart.
std::string screenDigest();

}  // namespace brixfall::console
