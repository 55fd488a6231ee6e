// The clock in ticks of 1/18.2 s, and the random numbers.
#include "clock.h"

#include <cmath>
#include <cstdint>

#include "device_state.h"

namespace brixfall::console {

namespace {

long long clockTicks() {
    detail::spin(Poll::Clock);
    double seconds = backend().startTimeOfDay() + backend().elapsedSeconds();
    // The small margin keeps whole seconds from landing a tick short.
    const auto ticks = static_cast<long long>(std::floor(seconds * ticksPerSecond + 1e-7));
    backend().clockRead(ticks);
    return ticks;
}

}  // namespace

double clockSeconds() { return static_cast<double>(clockTicks()) / ticksPerSecond; }

void seedRandomFromClock() { detail::devices().random.seed(static_cast<std::uint32_t>(clockTicks())); }

double randomUnit() {
    // 32 random bits over 2^32: exact, never 1, the same on every machine.
    return static_cast<double>(detail::devices().random()) / 4294967296.0;
}

}  // namespace brixfall::console
