// The speaker's square waves as audio samples.
#pragma once

#include <cstdint>
#include <span>

namespace brixfall::console {

// A tone placed on the audio sample clock.
struct SampleTone {
    std::int64_t start = 0;   // first sample
    std::int64_t length = 0;  // samples
    double frequency = 0;     // Hz; 0 or beyond the audible range sounds as silence
    double phase = 0;  // cycles into the wave at `start`: a joined tone goes on where the one before left off
};

struct SquareWaveShape {
    int sampleRate = 48000;
    double amplitude = 0.18;  // of full scale
    int rampSamples = 72;     // 1.5 ms at 48 kHz: fades in and out, so a tone never clicks
};

// Fills `samples` with what sounds from sample `first` on. Tones that meet
// back to back keep sounding without a fade between them; anywhere else the
// samples are silence. Each sample is the wave's average over its span, which
// keeps high notes clean.
void fillSquareWave(std::span<std::int16_t> samples, std::int64_t first, std::span<const SampleTone> tones,
                    const SquareWaveShape& shape);

}  // namespace brixfall::console
