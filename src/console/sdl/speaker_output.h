// The speaker through SDL audio: tones scheduled in elapsed seconds, played
// on the audio device's sample clock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "console/sdl/square_wave.h"

namespace brixfall::console {

// Checks that there is an audio device; false when there is none (the program
// then runs silently, its timing does not depend on the sound). `now` gives
// elapsed seconds and is read from the audio threads. The device is open only
// while something sounds, so that a silent speaker costs nothing.
bool openSpeakerOutput(std::function<double()> now);
void closeSpeakerOutput();
bool speakerOutputOpen();
// The buffers the audio thread filled so far: they stop while the speaker is silent.
long speakerBuffersFilled();
// Tones that came after their first samples had been handed to the device.
long speakerLateTones();

void scheduleSpeakerTone(double start, double frequency, double seconds);

// A tone as the program scheduled it, in elapsed seconds.
struct TimedTone {
    double start = 0;
    double seconds = 0;
    double frequency = 0;
};

// Where elapsed times land on the sample clock: one straight line, so that
// every boundary is taken from its own absolute time and lengths never add up
// rounding. Kept apart from SDL so that it can be tested.
struct SampleMapping {
    int sampleRate = 48000;
    double originTime = 0;          // elapsed seconds that land...
    std::int64_t originSample = 0;  // ...on this sample

    std::int64_t sampleAt(double seconds) const;
};

// The line for a buffer about to be filled from sample `filled` at `now`: a
// tone due now goes `lead` samples on, time for the program to queue the
// next tone before the device needs it. A tone already waiting never lands
// before `filled`.
SampleMapping mappingAt(double now, std::int64_t filled, std::int64_t lead, int sampleRate,
                        std::span<const TimedTone> waiting);

// What the audio thread sounds: the tones placed so far, the last one kept
// for the phase of a tone joined to it.
struct PlacedTones {
    std::vector<SampleTone> sounding;
    SampleTone last;
    bool haveLast = false;
    long late = 0;  // tones that came too late to sound from their start
};

// Places `tone` by `mapping`; a part before `filled`, already handed to the
// device, is cut off.
void placeTone(PlacedTones& placed, const SampleMapping& mapping, const TimedTone& tone, std::int64_t filled);

}  // namespace brixfall::console
