#include "console/sdl/speaker_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace brixfall::console {

namespace {

// Beyond this the sample clock and the program's clock are taken to have
// drifted apart, and a tone is placed by the clock again.
constexpr double sequenceTolerance = 0.05;
// A tone this long after the one before starts a sequence of its own.
constexpr double sequenceBreak = 1.0;
// A tone that waited for the one before it starts a moment after that one
// ended (the program sees the end at its next poll). The earlier tone sounds
// on through the moment, so that the two join as they would on the speaker.
constexpr double joinGap = 0.003;

struct SpeakerOutput {
    SDL_AudioDeviceID device = 0;
    std::function<double()> now;
    SquareWaveShape shape;
    std::mutex lock;                 // guards clock, tones, asleep and closing
    std::condition_variable queued;  // a tone came, or the device closes
    SampleClock clock;
    std::vector<SampleTone> tones;
    bool asleep = false;  // the audio thread waits for a tone
    bool closing = false;
    std::vector<SampleTone> sounding;  // the audio thread's copy
    std::atomic<long> buffers{0};
};

SpeakerOutput output;

// Kept within a day, so that no sample number can overflow.
std::int64_t samplesFor(double seconds, int rate) {
    return std::llround(std::clamp(seconds, -86400.0, 86400.0) * rate);
}

void fillAudio(void*, Uint8* stream, int bytes) {
    const auto count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    std::int64_t first = 0;
    {
        std::unique_lock guard(output.lock);
        SampleClock& clock = output.clock;
        std::erase_if(output.tones,
                      [&clock](const SampleTone& tone) { return tone.start + tone.length <= clock.filled; });
        // Nothing left to sound: the thread sleeps until a tone comes, so that
        // a silent speaker never wakes the process. The device plays out what
        // it has, the end of a fade to silence, and then has nothing to play.
        if (output.tones.empty() && !output.closing) {
            output.asleep = true;
            output.queued.wait(guard, [] { return !output.tones.empty() || output.closing; });
            output.asleep = false;
        }
        first = clock.filled;
        clock.anchorTime = output.now();
        clock.anchorSample = first;
        clock.filled += static_cast<std::int64_t>(count);
        output.sounding.assign(output.tones.begin(), output.tones.end());
    }
    output.buffers.fetch_add(1, std::memory_order_relaxed);
    fillSquareWave({reinterpret_cast<std::int16_t*>(stream), count}, first, output.sounding, output.shape);
}

}  // namespace

void queueTone(SampleClock& clock, std::vector<SampleTone>& tones, double start, double frequency,
               double seconds) {
    const int rate = clock.sampleRate;
    SampleTone tone{0, std::max<std::int64_t>(0, samplesFor(seconds, rate)), frequency};
    std::int64_t const byClock = clock.anchorSample + clock.lead + samplesFor(start - clock.anchorTime, rate);
    tone.start = byClock;
    bool following = false;
    if (clock.haveLast && start - clock.lastStart < sequenceBreak) {
        // Tones of one sequence keep their distances on the program's clock
        // exactly, free of the audio thread's jitter.
        std::int64_t const inSequence =
            clock.sequenceStartSample + samplesFor(start - clock.sequenceStart, rate);
        following = std::abs(inSequence - byClock) <= samplesFor(sequenceTolerance, rate);
        if (following) tone.start = inSequence;
    }
    if (!following || tone.start < clock.filled) {        // a new sequence begins here
        tone.start = std::max(tone.start, clock.filled);  // the past cannot sound any more
        clock.sequenceStart = start;
        clock.sequenceStartSample = tone.start;
    }
    if (!tones.empty() && clock.haveLast && tones.back().start == clock.lastStartSample) {
        SampleTone& previous = tones.back();
        std::int64_t const end = previous.start + previous.length;
        std::int64_t const gap = tone.start - end;
        if (gap > 0 && gap <= samplesFor(joinGap, rate) && end >= clock.filled) previous.length += gap;
    }
    clock.haveLast = true;
    clock.lastStart = start;
    clock.lastStartSample = tone.start;
    tones.push_back(tone);
}

void wakeSampleClock(SampleClock& clock, double now) {
    clock.anchorTime = now;
    clock.anchorSample = clock.filled - clock.lead;  // a tone due now lands on `filled`
    clock.haveLast = false;                          // what sounded before is over and done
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
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard guard(output.lock);
        output.clock = SampleClock{};
        output.clock.sampleRate = obtained.freq;
        // A buffer ahead of the one just filled, and another for the audio
        // thread's irregular turns.
        output.clock.lead = 2 * static_cast<std::int64_t>(obtained.samples);
        output.clock.anchorTime = output.now();
        output.tones.clear();
        output.closing = false;
        output.shape.sampleRate = obtained.freq;
        output.shape.rampSamples = std::max(1, obtained.freq * 3 / 2000);
    }
    output.device = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeSpeakerOutput() {
    if (output.device == 0) return;
    {
        // A sleeping callback holds the device's lock, which closing takes.
        std::lock_guard guard(output.lock);
        output.closing = true;
    }
    output.queued.notify_all();
    SDL_CloseAudioDevice(output.device);
    output.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool speakerOutputOpen() { return output.device != 0; }

long speakerBuffersFilled() { return output.buffers.load(std::memory_order_relaxed); }

void scheduleSpeakerTone(double start, double frequency, double seconds) {
    if (output.device == 0 || !(seconds > 0) || !std::isfinite(start) || !std::isfinite(frequency)) return;
    {
        std::lock_guard guard(output.lock);
        if (output.asleep) wakeSampleClock(output.clock, output.now());
        queueTone(output.clock, output.tones, start, frequency, seconds);
    }
    output.queued.notify_one();
}

}  // namespace brixfall::console
