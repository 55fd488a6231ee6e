// Where the speaker's tones land on the browser's audio clock. The rules are
// the desktop's: tones of one sequence keep their distances on the
// program's clock exactly, a tone that waited for the one before joins it
// back to back, and nothing starts in the past.
#pragma once

#include <optional>

namespace brixfall::console {

// The program's elapsed seconds and the audio clock's seconds, read together.
struct AudioClockReading {
    double elapsed = 0;
    double audioTime = 0;
};

struct PlacedTone {
    double start = 0;     // on the audio clock
    double seconds = 0;   // how long it sounds
    bool joined = false;  // starts where the tone before it ends: neither fades there
    // The tone before, when it now ends somewhere else (lengthened up to this
    // one, or cut where this one starts).
    std::optional<double> previousEnd;
};

class ToneTimeline {
public:
    // `lead`: how far ahead of the audio clock a tone due now is placed, so
    // that the audio thread gets it in time.
    explicit ToneTimeline(double lead = 0.025) : lead_(lead) {}

    PlacedTone place(const AudioClockReading& now, double start, double seconds);

    // The audio clock stopped and went on (suspended, resumed): what was
    // placed before no longer says anything about what comes.
    void restart() { haveLast_ = false; }

private:
    double lead_;
    bool haveLast_ = false;
    double sequenceStart_ = 0, sequenceStartAudio_ = 0;  // the first tone of the running sequence
    double lastStart_ = 0;                               // the tone placed last, on the program's clock...
    double lastAudioStart_ = 0, lastAudioEnd_ = 0;       // ...and on the audio clock
};

}  // namespace brixfall::console
