// When the browser backend may put the page to sleep. The program polls
// without pause; a pass of its loop that changed nothing (no input, the same
// clock tick, nothing drawn, no tone queued) is followed by passes that
// change nothing until the next tick, the next tone boundary or input, so
// the backend may sleep until the first of them. The backend sees a pass
// only through the polls it gets, so it waits for a run of quiet passes
// before it believes one.
#pragma once

#include <cstdint>
#include <vector>

#include "console/backend.h"

namespace brixfall::console {

// What a pass can show the backend of what it did.
struct PassSigns {
    std::uint64_t screenGeneration = 0;
    long long clockTick = 0;   // of the last clock reading
    std::uint64_t inputs = 0;  // input events delivered
    std::uint64_t tones = 0;   // tones queued
    bool operator==(const PassSigns&) const = default;
};

inline constexpr int quietPassesBeforeRest = 8;

class QuietPasses {
public:
    // Every poll; true when the passes up to this one have been quiet long enough.
    bool mayRest(Poll kind, const PassSigns& signs);
    // Keys went into the queue: the passes that take them are not quiet.
    void keysDelivered(int count) { keysWaiting_ += count; }
    // After a sleep the count starts again.
    void woke() { quiet_ = 0; }

private:
    unsigned polledThisPass_ = 0;  // a bit per Poll kind
    int quiet_ = 0;
    int keysWaiting_ = 0;
    PassSigns last_;
};

// The clock tick (1/18.2 s) of a reading, as the console counts it, and the
// elapsed time at which the next one begins.
long long clockTickAt(double startTimeOfDay, double elapsed);
double nextTickAt(double startTimeOfDay, double elapsed);

// The ends of the tones queued, as moments something can change.
class ToneBoundaries {
public:
    void add(double end) { ends_.push_back(end); }
    // The first end after `now`; `otherwise` when none is left.
    double nextAfter(double now, double otherwise);

private:
    std::vector<double> ends_;
};

}  // namespace brixfall::console
