/*
 * Renders placed tones into one block of 16-bit samples. fillSquareWave clears the block, takes
 * the tones in list order, cuts each to the block and writes wave times fade times peak. Nothing
 * is kept between calls: phase and fade come from the distance to a tone's own start, so a tone
 * spread over several blocks runs on without a seam while the same tones are passed again.
 */
#include "console/sdl/square_wave.h"

#include <algorithm>
#include <cmath>

namespace brixfall::console {

namespace {

// Half the sample rate is the limit: at 48000, a tone of 24000 Hz or more is left out.
bool audible(const SampleTone& tone, const SquareWaveShape& shape) {
    return tone.length > 0 && tone.frequency > 0 && tone.frequency < shape.sampleRate / 2.0;
}

// The integral of a square wave of period 1 (+1 in the first half, -1 in the
// second) from 0 to x: a triangle between 0 and 1/2.
double squareIntegral(double x) {
    const double fraction = x - std::floor(x);
    return fraction < 0.5 ? fraction : 1.0 - fraction;
}

struct Neighbours {
    bool before = false;  // an audible tone ends where this one starts
    bool after = false;   // an audible tone starts where this one ends
};

Neighbours neighboursOf(const SampleTone& tone, std::span<const SampleTone> tones,
                        const SquareWaveShape& shape) {
    Neighbours found;
    for (const SampleTone& other : tones) {
        // A tone is told from the others by its address, so `tone` must be a reference into
        // `tones`, not a copy.
        if (&other == &tone || !audible(other, shape)) continue;
        if (other.start + other.length == tone.start) found.before = true;
        if (other.start == tone.start + tone.length) found.after = true;
    }
    return found;
}

// With a ramp of 72 the first sample has level 1/73, the 72nd 72/73 and the next 1. The fade-out
// mirrors this, and a tone too short for both takes the lower level.
double envelope(std::int64_t offset, std::int64_t length, Neighbours neighbours, int ramp) {
    if (ramp <= 0) return 1.0;
    double level = 1.0;
    if (!neighbours.before && offset < ramp) level = static_cast<double>(offset + 1) / (ramp + 1);
    std::int64_t const remaining = length - offset;
    if (!neighbours.after && remaining <= ramp) {
        level = std::min(level, static_cast<double>(remaining) / (ramp + 1));
    }
    return level;
}

}  // namespace

void fillSquareWave(std::span<std::int16_t> samples, std::int64_t first, std::span<const SampleTone> tones,
                    const SquareWaveShape& shape) {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    const double peak = std::clamp(shape.amplitude, 0.0, 1.0) * 32767.0;
    const auto count = static_cast<std::int64_t>(samples.size());
    for (const SampleTone& tone : tones) {
        if (!audible(tone, shape)) continue;
        std::int64_t const from = std::max(tone.start, first);
        std::int64_t const to = std::min(tone.start + tone.length, first + count);
        if (from >= to) continue;
        const Neighbours neighbours = neighboursOf(tone, tones, shape);
        const double cyclesPerSample = tone.frequency / shape.sampleRate;
        for (std::int64_t at = from; at < to; ++at) {
            std::int64_t const offset = at - tone.start;
            const double phase = tone.phase + static_cast<double>(offset) * cyclesPerSample;
            // An edge inside a sample gives a value in between: from phase 0.4 with a step of 0.2
            // the integral is 0.4 at both ends, so the sample is 0.
            const double average =
                (squareIntegral(phase + cyclesPerSample) - squareIntegral(phase)) / cyclesPerSample;
            const double value =
                peak * average * envelope(offset, tone.length, neighbours, shape.rampSamples);
            // A later tone over an earlier one replaces it, as on the speaker.
            samples[static_cast<std::size_t>(at - first)] = static_cast<std::int16_t>(std::lround(value));
        }
    }
}

}  // namespace brixfall::console
