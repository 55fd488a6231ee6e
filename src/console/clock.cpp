// The clock in ticks of 1/18.2 s, and the random numbers.
#include "clock.h"

#include <cmath>
#include <cstdint>

#include "device_state.h"
#include "tape_deck.h"

namespace brixfall::console {

namespace {

long long clockTicks() {
    detail::spin(Poll::Clock);
    const long long ticks =
        detail::tapeReading(detail::Reading::Clock, detail::ticksAt(backend().elapsedSeconds()));
    backend().clockRead(ticks);
    detail::noteReading(detail::Reading::Clock, ticks);
    return ticks;
}

}  // namespace

namespace detail {

long long ticksAt(double elapsed) {
    const double seconds = backend().startTimeOfDay() + elapsed;
    // The small margin keeps whole seconds from landing a tick short.
    return static_cast<long long>(std::floor(seconds * ticksPerSecond + 1e-7));
}

double tickStart(long long ticks) {
    // Asked again and again while the program waits for the same tick.
    static struct {
        long long ticks = -1;
        double startTimeOfDay = 0, start = 0;
    } last;
    const double startTimeOfDay = backend().startTimeOfDay();
    if (last.ticks == ticks && last.startTimeOfDay == startTimeOfDay) return last.start;
    const double guess = (static_cast<double>(ticks) - 1e-7) / ticksPerSecond - startTimeOfDay;
    // The guess is off by rounding at most; halving the gap down to
    // neighbouring numbers finds the exact first moment, as ticksAt never
    // decreases.
    double low = guess - 1e-9, high = guess + 1e-9;
    while (ticksAt(low) >= ticks) low -= 1e-3;
    while (ticksAt(high) < ticks) high += 1e-3;
    for (;;) {
        const double middle = low + (high - low) / 2;
        if (middle <= low || middle >= high) break;
        (ticksAt(middle) >= ticks ? high : low) = middle;
    }
    last = {ticks, startTimeOfDay, high};
    return high;
}

}  // namespace detail

double clockSeconds() { return static_cast<double>(clockTicks()) / ticksPerSecond; }

void seedRandomFromClock() {
    const auto seed = static_cast<std::uint32_t>(clockTicks());
    detail::tapeSeed(seed);
    detail::devices().random.seed(seed);
}

double randomUnit() {
    // 32 random bits over 2^32: exact, never 1, the same on every machine.
    return static_cast<double>(detail::devices().random()) / 4294967296.0;
}

}  // namespace brixfall::console
