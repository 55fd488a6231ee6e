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
// The buffers the audio thread filled so far: they stop while the speaker is silent.
long speakerBuffersFilled();

void scheduleSpeakerTone(double start, double frequency, double seconds);

// Where elapsed times land on the sample clock. The audio thread tells it
// which sample it fills at which moment; `queueTone` then places a tone so
// that tones keep their distances, join when queued back to back, and never
// start in the past. Kept apart from SDL so that it can be tested.
struct SampleClock {
    int sampleRate = 48000;
    std::int64_t lead = 0;          // samples from the buffer being filled to where a tone due now goes
    double anchorTime = 0;          // elapsed seconds when...
    std::int64_t anchorSample = 0;  // ...this sample was being filled
    std::int64_t filled = 0;        // samples handed to the device so far
    bool haveLast = false;
    double sequenceStart = 0;              // the first tone of the running sequence, in elapsed seconds...
    std::int64_t sequenceStartSample = 0;  // ...and on the sample clock
    double lastStart = 0;                  // the tone queued last, in elapsed seconds...
    std::int64_t lastStartSample = 0;      // ...and on the sample clock
};

// Appends the tone to `tones` (which holds what still sounds, in the order queued).
void queueTone(SampleClock& clock, std::vector<SampleTone>& tones, double start, double frequency,
               double seconds);

// The audio thread slept while the speaker was silent, and the device played
// out all it had been given: at `now` the next sample filled, `filled`, is
// the next one heard, and a tone due now goes there.
void wakeSampleClock(SampleClock& clock, double now);

}  // namespace brixfall::console
