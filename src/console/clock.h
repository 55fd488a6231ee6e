// The clock (seconds since midnight, in ticks of 1/18.2 s) and random numbers.
#pragma once

namespace brixfall::console {

inline constexpr double ticksPerSecond = 18.2;

// Seconds since midnight of the day the run started. It does not wrap at
// midnight, so elapsed times made from two readings never go negative.
double clockSeconds();

void seedRandomFromClock();
double randomUnit();  // uniform in [0, 1)

}  // namespace brixfall::console
