#include "console/sdl/speaker_output.h"

#include <SDL.h>
#ifdef BRIXFALL_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace brixfall::console {

namespace {

// 8 ms at 48 kHz: short buffers keep the way from a queued tone to the ear
// short (about two buffers and the lead); much shorter ones let a busy
// machine starve the sound server (PulseAudio asks for as much as one buffer
// ahead). The device is open only while something sounds, so their cost stays small.
constexpr int wantedBufferSamples = 384;
// After the last tone has been handed to the device, and a lead of silence
// after it, the device is closed this much later: an open device costs its
// process some 3 % of a core through PulseAudio (fed silence at every buffer
// even while paused), opening it again some 2.4 ms of CPU, and a tone after a
// pause starts as soon either way. Closing waits for two buffers to play out.
constexpr double keepOpenSeconds = 0.01;
// Beyond what the device holds, a tone due now waits this long, time for a
// late audio thread and for the program to see a tone end and queue the next.
constexpr double leadMargin = 0.003;
// A lead learnt beyond this is taken for a stall of the server, not its way.
constexpr double mostLead = 0.1;
// Tones waiting or sounding at most; beyond, a flood of requests is dropped.
constexpr std::size_t mostTones = 4096;

struct SpeakerOutput {
    std::function<double()> now;
    bool available = false;
    std::string missing;       // why there is no device, when there is none
    bool missingSaid = false;  // said once, at the first tone, and never again
    SDL_AudioSpec wanted{};
    std::mutex lock;                  // guards what follows
    std::condition_variable changed;  // for the keeper: a tone came, or all is played out
    SDL_AudioDeviceID device = 0;
    bool closingDevice = false;  // the keeper closes it: no tone goes to it any more
    bool drained = false;        // everything queued was handed to the device, and silence after it
    bool stopping = false;
    int sampleRate = 48000;
    int bufferSamples = wantedBufferSamples;
    std::int64_t lead = 0;         // for the next line drawn
    std::int64_t lineLead = 0;     // the one the line was drawn with
    std::int64_t learnedLead = 0;  // what the audio thread's turns showed was needed, over the whole run
    SquareWaveShape shape;
    std::vector<TimedTone> incoming;
    PlacedTones placed;
    SampleMapping mapping;
    bool mapped = false;           // false: the next buffer draws the line afresh
    std::int64_t filled = 0;       // samples handed to the device since it was opened
    std::int64_t quietFrom = 0;    // the end of the last tone placed
    std::vector<SampleTone> copy;  // the audio thread's, filled outside the lock
    std::thread keeper;
    std::atomic<long> buffers{0};
    std::atomic<long> late{0};  // over the whole run, past every reopening
};

SpeakerOutput output;

// Kept within a day, so that no sample number can overflow.
std::int64_t samplesFor(double seconds, int rate) {
    return std::llround(std::clamp(seconds, -86400.0, 86400.0) * rate);
}

std::int64_t endOf(const SampleTone& tone) { return tone.start + tone.length; }

// A line drawn while a tone still sounds on it is kept: its boundaries must
// not move. Between tones it is drawn again when the audio thread's turns
// have drifted from it (a device that stalled, or a clock that runs apart).
void drawLine(double now) {
    if (output.mapped && !output.placed.sounding.empty()) return;
    if (output.mapped) {
        std::int64_t const ahead = output.mapping.sampleAt(now) - output.filled;
        if (ahead >= output.bufferSamples / 2 && ahead <= 2 * output.lead) return;
    }
    output.mapping = mappingAt(now, output.filled, output.lead, output.sampleRate, output.incoming);
    output.lineLead = output.lead;
    output.mapped = true;
}

// A server may ask for more than two buffers at a time (PipeWire's pulse
// server asks for a whole cycle of its graph): the lead then grows to what
// the turns show, so that a tone queued on time still lands before what is
// filled. Applied to the next line, never to one a tone sounds on.
void learnLead(double now, std::int64_t count) {
    std::int64_t const onTime = output.mapping.sampleAt(now) - output.lineLead;
    std::int64_t const needed = output.filled - count - onTime + samplesFor(leadMargin, output.sampleRate);
    std::int64_t const most = samplesFor(mostLead, output.sampleRate);
    if (needed > output.lead && needed <= most) {
        output.learnedLead = needed;
        output.lead = needed;
    }
}

void takeIncoming() {
    if (output.closingDevice) return;
    for (const TimedTone& tone : output.incoming) {
        const long lateBefore = output.placed.late;
        placeTone(output.placed, output.mapping, tone, output.filled);
        output.late.fetch_add(output.placed.late - lateBefore, std::memory_order_relaxed);
        if (output.placed.haveLast) output.quietFrom = std::max(output.quietFrom, endOf(output.placed.last));
    }
    output.incoming.clear();
}

void fillAudio(void*, Uint8* stream, int bytes) {
    const auto count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    std::int64_t first = 0;
    bool nowDrained = false;
    {
        std::lock_guard guard(output.lock);
        const double now = output.now();
        drawLine(now);
        takeIncoming();
        first = output.filled;
        output.filled += static_cast<std::int64_t>(count);
        learnLead(now, static_cast<std::int64_t>(count));
        std::erase_if(output.placed.sounding,
                      [first](const SampleTone& tone) { return endOf(tone) <= first; });
        output.copy.assign(output.placed.sounding.begin(), output.placed.sounding.end());
        if (!output.drained && output.placed.sounding.empty() && output.incoming.empty() &&
            output.filled >= output.quietFrom + output.lead) {
            output.drained = true;
            nowDrained = true;
        }
    }
    if (nowDrained) output.changed.notify_all();
    output.buffers.fetch_add(1, std::memory_order_relaxed);
    fillSquareWave({reinterpret_cast<std::int16_t*>(stream), count}, first, output.copy, output.shape);
}

// Opens the device for a new run of sound: a fresh sample clock, which the
// first buffer ties to the program's clock. Called without the lock.
bool openDevice() {
    {
        std::lock_guard guard(output.lock);
        output.placed = PlacedTones{};
        output.mapped = false;
        output.filled = 0;
        output.quietFrom = 0;
        output.drained = false;
    }
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &output.wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) return false;
    {
        std::lock_guard guard(output.lock);
        output.device = device;
        output.sampleRate = obtained.freq;
        output.bufferSamples = std::max<int>(1, obtained.samples);
        // PulseAudio holds about two buffers ahead of what it plays.
        output.lead = std::max(output.learnedLead, 2 * static_cast<std::int64_t>(output.bufferSamples) +
                                                       samplesFor(leadMargin, obtained.freq));
        output.shape.sampleRate = obtained.freq;
        output.shape.rampSamples = std::max(1, obtained.freq * 3 / 2000);
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// Called without the lock: closing waits for the audio thread, which takes it.
void closeDevice(SDL_AudioDeviceID device) {
    SDL_CloseAudioDevice(device);
    std::lock_guard guard(output.lock);
    output.device = 0;
    output.closingDevice = false;
}

// Opens the device when a tone comes and closes it a while after the last
// one was played out.
void keepDevice() {
    std::unique_lock guard(output.lock);
    while (!output.stopping) {
        if (output.device == 0 && !output.incoming.empty()) {
            guard.unlock();
            const bool opened = openDevice();
            guard.lock();
            if (!opened) output.incoming.clear();  // the device went away: the program plays on silently
            continue;
        }
        if (output.device != 0 && output.drained) {
            const auto keepOpen = std::chrono::duration<double>(keepOpenSeconds);
            if (output.changed.wait_for(guard, keepOpen, [] { return output.stopping || !output.drained; })) {
                continue;
            }
            output.closingDevice = true;
            const SDL_AudioDeviceID device = output.device;
            guard.unlock();
            closeDevice(device);
            guard.lock();
            continue;
        }
        output.changed.wait(guard);
    }
}

}  // namespace

std::int64_t SampleMapping::sampleAt(double seconds) const {
    return originSample + samplesFor(seconds - originTime, sampleRate);
}

SampleMapping mappingAt(double now, std::int64_t filled, std::int64_t lead, int sampleRate,
                        std::span<const TimedTone> waiting) {
    SampleMapping mapping{sampleRate, now, filled + lead};
    std::int64_t earliest = mapping.originSample;
    for (const TimedTone& tone : waiting) earliest = std::min(earliest, mapping.sampleAt(tone.start));
    // A tone that waited while the device opened sounds whole, a little late.
    if (earliest < filled) mapping.originSample += filled - earliest;
    return mapping;
}

void placeTone(PlacedTones& placed, const SampleMapping& mapping, const TimedTone& tone,
               std::int64_t filled) {
    if (!(tone.seconds > 0) || !std::isfinite(tone.start) || !std::isfinite(tone.frequency)) return;
    std::int64_t const start = mapping.sampleAt(tone.start);
    std::int64_t const end = mapping.sampleAt(tone.start + tone.seconds);
    if (end <= start) return;
    SampleTone placedTone{start, end - start, tone.frequency};
    const double rate = mapping.sampleRate;
    if (placed.haveLast && endOf(placed.last) == start && placed.last.frequency > 0) {
        // Joined: the wave goes on without a step.
        const double cycles =
            placed.last.phase + static_cast<double>(placed.last.length) * placed.last.frequency / rate;
        placedTone.phase = cycles - std::floor(cycles);
    }
    placed.last = placedTone;
    placed.haveLast = true;
    if (start < filled) {
        ++placed.late;
        if (end <= filled) return;
        const double cycles = placedTone.phase + static_cast<double>(filled - start) * tone.frequency / rate;
        placedTone = {filled, end - filled, tone.frequency, cycles - std::floor(cycles)};
    }
    placed.sounding.push_back(placedTone);
}

namespace {

#ifdef BRIXFALL_ALSA
// Without a sound card, SDL's ALSA driver has the library print eight lines
// of its configuration's errors; the game says it once in its own words.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

void noteMissingDevice() {
    const char* error = SDL_GetError();
    output.missing = error != nullptr && *error != '\0' ? error : "none found";
}

// Said at the first tone of a run, so that a player who turned the sound off
// is told nothing.
void sayMissingDevice() {
    if (output.missingSaid || output.missing.empty()) return;
    output.missingSaid = true;
    std::fprintf(stderr, "brixfall: no sound device (%s), so the game plays without sound\n",
                 output.missing.c_str());
}

}  // namespace

bool openSpeakerOutput(std::function<double()> now) {
    if (output.available) return true;
    output.missing.clear();
    output.missingSaid = false;
#ifdef BRIXFALL_ALSA
    snd_lib_error_set_handler(quietAlsa);
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noteMissingDevice();
        return false;
    }
    output.now = std::move(now);
    output.wanted = SDL_AudioSpec{};
    output.wanted.freq = 48000;
    output.wanted.format = AUDIO_S16SYS;
    output.wanted.channels = 1;
    output.wanted.samples = wantedBufferSamples;
    output.wanted.callback = fillAudio;
    {
        std::lock_guard guard(output.lock);
        output.incoming.clear();
        output.stopping = false;
        output.closingDevice = false;
    }
    // Opened once to see that there is a device; the keeper closes it when
    // it has played its silence.
    if (!openDevice()) {
        noteMissingDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    output.available = true;
    output.keeper = std::thread(keepDevice);
    return true;
}

void closeSpeakerOutput() {
    if (!output.available) return;
    {
        std::lock_guard guard(output.lock);
        output.stopping = true;
    }
    output.changed.notify_all();
    output.keeper.join();
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard guard(output.lock);
        device = output.device;
        output.incoming.clear();
    }
    if (device != 0) closeDevice(device);
    output.available = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool speakerOutputOpen() { return output.available; }

long speakerBuffersFilled() { return output.buffers.load(std::memory_order_relaxed); }

long speakerLateTones() { return output.late.load(std::memory_order_relaxed); }

void scheduleSpeakerTone(double start, double frequency, double seconds) {
    if (!(seconds > 0) || !std::isfinite(start) || !std::isfinite(frequency)) return;
    if (!output.available) {
        sayMissingDevice();
        return;
    }
    {
        std::lock_guard guard(output.lock);
        if (output.incoming.size() + output.placed.sounding.size() >= mostTones) return;
        output.incoming.push_back({start, seconds, frequency});
        output.drained = false;
    }
    output.changed.notify_all();
}

}  // namespace brixfall::console
