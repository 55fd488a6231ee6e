#include "console/web/quiet_passes.h"

#include <algorithm>
#include <cmath>

#include "console/clock.h"

namespace brixfall::console {

bool QuietPasses::mayRest(Poll kind, const PassSigns& signs) {
    // Each pollKey call polls once and then takes a key if one waits.
    if (kind == Poll::Keyboard && keysWaiting_ > 0) --keysWaiting_;
    // A pass is over when a kind of poll comes round again.
    const unsigned bit = 1u << static_cast<unsigned>(kind);
    const bool passOver = (polledThisPass_ & bit) != 0;
    if (passOver) polledThisPass_ = 0;
    polledThisPass_ |= bit;
    if (!passOver) return false;
    if (signs == last_ && keysWaiting_ == 0) {
        quiet_ = std::min(quiet_ + 1, quietPassesBeforeRest);
    } else {
        quiet_ = 0;
        last_ = signs;
    }
    return quiet_ >= quietPassesBeforeRest;
}

long long clockTickAt(double startTimeOfDay, double elapsed) {
    // The same small margin as the clock, so whole seconds land on their tick.
    return static_cast<long long>(std::floor((startTimeOfDay + elapsed) * ticksPerSecond + 1e-7));
}

double nextTickAt(double startTimeOfDay, double elapsed) {
    const long long tick = clockTickAt(startTimeOfDay, elapsed);
    double next = static_cast<double>(tick + 1) / ticksPerSecond - startTimeOfDay;
    // Rounding must never leave the wake-up a hair before the tick.
    while (clockTickAt(startTimeOfDay, next) <= tick) next += 1e-6;
    return next;
}

double ToneBoundaries::nextAfter(double now, double otherwise) {
    std::erase_if(ends_, [now](double end) { return end <= now; });
    if (ends_.empty()) return otherwise;
    return std::min(otherwise, *std::min_element(ends_.begin(), ends_.end()));
}

}  // namespace brixfall::console
