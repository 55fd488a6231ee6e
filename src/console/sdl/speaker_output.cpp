#include "console/sdl/speaker_output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace brixfall::console {

namespace {

// Beyond this the sample clock and the program's clock are taken to have
// drifted apart, and a tone is placed by the clock again.
constexpr double sequenceTolerance = 0.05;
// A tone that waited for the one before it starts a moment after it ended
// (the program noticed the end on its next poll); it joins on directly.
constexpr double joinGap = 0.003;

struct SpeakerOutput {
    SDL_AudioDeviceID device = 0;
    std::function<double()> now;
    SquareWaveShape shape;
    std::mutex lock;  // guards clock and tones
    SampleClock clock;
    std::vector<SampleTone> tones;
    std::vector<SampleTone> sounding;  // the audio thread's copy
};

SpeakerOutput output;

// Kept within a day, so that no sample number can overflow.
std::int64_t samplesFor(double seconds, int rate) {
    return std::llround(std::clamp(seconds, -86400.0, 86400.0) * rate);
}

void fillAudio(void*, Uint8* stream, int bytes) {
    auto const count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    std::int64_t first = 0;
    {
        std::lock_guard guard(output.lock);
        SampleClock& clock = output.clock;
        first = clock.filled;
        clock.anchorTime = output.now();
        clock.anchorSample = first;
        clock.filled += static_cast<std::int64_t>(count);
        std::erase_if(output.tones, [first](const SampleTone& tone) { return tone.start + tone.length <= first; });
        output.sounding.assign(output.tones.begin(), output.tones.end());
    }
    fillSquareWave({reinterpret_cast<std::int16_t*>(stream), count}, first, output.sounding, output.shape);
}

}  // namespace

SampleTone placeTone(SampleClock& clock, double start, double frequency, double seconds) {
    SampleTone tone;
    tone.frequency = frequency;
    tone.length = std::max<std::int64_t>(0, samplesFor(seconds, clock.sampleRate));
    std::int64_t const byClock =
        clock.anchorSample + clock.lead + samplesFor(start - clock.anchorTime, clock.sampleRate);
    tone.start = byClock;
    if (clock.haveLast) {
        // Tones of one sequence keep their exact distances on the sample clock.
        bool const joins = start > clock.lastEnd - 1e-6 && start - clock.lastEnd < joinGap;
        std::int64_t const following = joins
                                           ? clock.lastStartSample + clock.lastLength
                                           : clock.lastStartSample + samplesFor(start - clock.lastStart, clock.sampleRate);
        if (std::abs(following - byClock) <= samplesFor(sequenceTolerance, clock.sampleRate)) tone.start = following;
    }
    tone.start = std::max(tone.start, clock.filled);
    clock.haveLast = true;
    clock.lastStart = start;
    clock.lastEnd = start + seconds;
    clock.lastStartSample = tone.start;
    clock.lastLength = tone.length;
    return tone;
}

bool openSpeakerOutput(std::function<double()> now) {
    if (output.device != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = fillAudio;
    SDL_AudioSpec obtained{};
    output.now = std::move(now);
    SDL_AudioDeviceID const device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard guard(output.lock);
        output.clock = SampleClock{};
        output.clock.sampleRate = obtained.freq;
        output.clock.lead = obtained.samples;
        output.clock.anchorTime = output.now();
        output.tones.clear();
        output.shape.sampleRate = obtained.freq;
        output.shape.rampSamples = std::max(1, obtained.freq * 3 / 2000);
    }
    output.device = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeSpeakerOutput() {
    if (output.device == 0) return;
    SDL_CloseAudioDevice(output.device);
    output.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool speakerOutputOpen() { return output.device != 0; }

void scheduleSpeakerTone(double start, double frequency, double seconds) {
    if (output.device == 0 || !(seconds > 0) || !std::isfinite(start) || !std::isfinite(frequency)) return;
    std::lock_guard guard(output.lock);
    output.tones.push_back(placeTone(output.clock, start, frequency, seconds));
}

}  // namespace brixfall::console
