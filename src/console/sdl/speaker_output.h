// The speaker through SDL audio: tones scheduled in elapsed seconds, played
// on the audio device's sample clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/sdl/square_wave.h"

namespace brixfall::console {

// Opens the audio device; false when there is none (the program then runs
// silently, its timing does not depend on the sound). `now` gives elapsed
// seconds and is read from the audio thread.
bool openSpeakerOutput(std::function<double()> now);
void closeSpeakerOutput();
bool speakerOutputOpen();

void scheduleSpeakerTone(double start, double frequency, double seconds);

// Where elapsed times land on the sample clock. The audio thread tells it
// which sample it fills at which moment; `place` then gives a tone's first
// sample so that tones follow each other exactly and never start in the
// past. Kept apart from SDL so that it can be tested.
struct SampleClock {
    int sampleRate = 48000;
    std::int64_t lead = 0;              // samples between filling a buffer and the next one
    double anchorTime = 0;              // elapsed seconds when...
    std::int64_t anchorSample = 0;      // ...this sample was being filled
    std::int64_t filled = 0;            // samples handed to the device so far
    bool haveLast = false;
    double lastStart = 0, lastEnd = 0;  // the previous tone, in elapsed seconds
    std::int64_t lastStartSample = 0, lastLength = 0;
};

SampleTone placeTone(SampleClock& clock, double start, double frequency, double seconds);

}  // namespace brixfall::console
