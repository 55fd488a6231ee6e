// The scripted backend on a simulated clock.
#include "headless.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>

#include "../backend.h"
#include "../idle.h"
#include "../keyrepeat.h"
#include "../pad.h"
#include "../program.h"
#include "../render.h"
#include "../screen.h"
#include "../tape.h"
#include "shot.h"

namespace brixfall::console {

namespace {

// Simulated time is counted in whole microseconds so that a run never drifts.
using Micros = long long;

// Times beyond a few days are all "never" to a run; the cap keeps the
// conversion in range.
Micros toMicros(double seconds) {
    if (!(seconds > 0)) return 0;
    return std::llround(std::min(seconds, 1e9) * 1e6);
}
double toSeconds(Micros micros) { return static_cast<double>(micros) / 1e6; }

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

const char* modeName(const ScreenMemory& memory) {
    if (!memory.opened) return "terminal";
    switch (memory.mode) {
    case Mode::TextMode: return "text";
    case Mode::ColourGraphics: return "colour";
    case Mode::MonoGraphics: return "mono";
    case Mode::PictureGraphics: return "picture";
    }
    return "?";
}

void takeShot(const std::string& prefix) {
    const ScreenMemory& memory = screenMemory();
    static bool told = false;
    if (!writesPng() && !told) {
        told = true;
        std::fprintf(stderr, "brixfall-headless: this build writes no PNG shots, only their text\n");
    }
    bool written = !writesPng() || writePng(renderScreen(memory), (prefix + ".png").c_str());
    if (memory.mode == Mode::TextMode) {
        written = writeFile(prefix + ".txt", textDump(memory)) && written;
        written = writeFile(prefix + ".attr", attributeDump(memory)) && written;
    }
    if (!written) std::fprintf(stderr, "brixfall-headless: cannot write the shot %s\n", prefix.c_str());
}

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(HeadlessConfig config)
        : config_(std::move(config)), until_(toMicros(config_.until)) {}

    double startTimeOfDay() override { return config_.startTimeOfDay; }
    double elapsedSeconds() override { return toSeconds(now_); }

    void poll(Poll) override {
        skipQuietPasses();
        advanceTo(now_ + toMicros(headlessStep));
    }

    void waitForInput() override {
        // A held pad button or key repeats, or ends its hold, by itself.
        const Micros padDue = toMicros(std::min(padDueAt(), keyRepeatDueAt()));
        if (!heldKeys_.empty()) {
            advanceTo(now_ + toMicros(headlessStep));
        } else if (nextEvent_ < config_.events.size()) {
            const Micros next = std::min(toMicros(config_.events[nextEvent_].time), padDue);
            advanceTo(std::max(now_ + toMicros(headlessStep), next));
        } else if (padDue < toMicros(1e9)) {
            advanceTo(std::max(now_ + toMicros(headlessStep), padDue));
        } else {
            advanceTo(until_ + 1);  // nobody will ever type: the run times out
        }
    }

    void scheduleTone(double start, double frequency, double seconds) override {
        char line[96];
        std::snprintf(line, sizeof line, "%.3f %.0f %.3f", start, std::round(frequency), seconds);
        soundLog_.emplace_back(line);
        addTrace(std::string("tone ") + line);
    }

    void clockRead(long long ticks) override {
        if (lastTicks_ && *lastTicks_ == ticks) return;
        lastTicks_ = ticks;
        addTrace("clock " + std::to_string(ticks));
    }

    void keyTaken(const std::string& key) override {
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", toSeconds(now_));
        addTrace("key " + std::string(time) + " " + scriptKeyName(key));
    }

    void finish(int status) override {
        if (finished_) return;
        finished_ = true;
        takeShotsUpTo(now_);  // a program that ended before its first poll
        reportShotsNeverTaken();
        takeFinalShot();
        writeLog(config_.soundLog, soundLog_, "sound log");
        if (config_.trace) {
            char end[64];
            std::snprintf(end, sizeof end, "end %.3f status %d", toSeconds(now_), status);
            trace_.emplace_back(end);
            trace_.push_back("final " + screenDigest());
            writeLog(config_.trace, trace_, "trace");
        }
    }

    const std::vector<std::string>& soundLog() const { return soundLog_; }

private:
    // While the program spins in passes that change nothing, whole passes go
    // by at once: the clock lands where stepping would have brought it, so
    // the run is the same poll for poll, only without the repeats. A skip
    // ends before the next tick even where the program does not read the
    // clock, so that code reading the simulated time behind the console's
    // back (tests, the soak's checks) still sees it go by tick by tick.
    void skipQuietPasses() {
        if (!config_.skipQuietPasses) return;
        const std::optional<QuietSpell> spell = quietSpell();
        if (!spell) return;
        const double before = std::min(spell->until, nextTickAfter(toSeconds(now_)));
        const Micros pass = spell->pollsPerPass * toMicros(headlessStep);
        // The last moment the skipped polls may reach: before anything the
        // program reads can differ, before the next scripted event, and no
        // further than the end of the run.
        Micros last = std::min(until_, toMicros(before) + 1);
        if (nextEvent_ < config_.events.size())
            last = std::min(last, toMicros(config_.events[nextEvent_].time) - 1);
        if (last <= now_) return;
        Micros passes = (last - now_) / pass;
        while (passes > 0 && !(toSeconds(now_ + passes * pass) < before)) --passes;
        if (passes > 0) advanceTo(now_ + passes * pass);
    }

    void advanceTo(Micros target) {
        if (timedOut_) throw ProgramEnd{timeoutStatus};
        Micros stop = std::min(target, until_);
        takeShotsUpTo(stop);
        deliverEventsUpTo(stop);
        now_ = stop;
        if (target > until_) {
            timedOut_ = true;
            takeFinalShot();
            throw ProgramEnd{timeoutStatus};
        }
    }

    void takeShotsUpTo(Micros time) {
        while (nextShot_ < config_.shots.size() && toMicros(config_.shots[nextShot_].time) <= time) {
            const Shot& shot = config_.shots[nextShot_++];
            takeShot(shot.prefix);
            char at[32];
            std::snprintf(at, sizeof at, "%.3f", shot.time);
            addTrace("shot " + std::string(at) + " " + screenDigest());
        }
    }

    void addTrace(std::string line) {
        if (config_.trace) trace_.push_back(std::move(line));
    }

    static void writeLog(const std::optional<std::string>& path, const std::vector<std::string>& lines,
                         const char* what) {
        if (!path) return;
        std::string text;
        for (const auto& line : lines) text += line + '\n';
        if (!writeFile(*path, text))
            std::fprintf(stderr, "brixfall-headless: cannot write the %s %s\n", what, path->c_str());
    }

    // A shot asked for after the end of the run is not there to be found: say so.
    void reportShotsNeverTaken() {
        for (; nextShot_ < config_.shots.size(); ++nextShot_) {
            const Shot& shot = config_.shots[nextShot_];
            std::fprintf(stderr, "brixfall-headless: no shot %s at %.3f s: the run ended at %.3f s\n",
                         shot.prefix.c_str(), shot.time, toSeconds(now_));
        }
    }

    void deliverEventsUpTo(Micros time) {
        while (nextEvent_ < config_.events.size() && toMicros(config_.events[nextEvent_].time) <= time) {
            const ScriptEvent& event = config_.events[nextEvent_++];
            now_ = std::max(now_, toMicros(event.time));  // the program's clock at the moment of the event
            switch (event.kind) {
            case ScriptEvent::Kind::Key: deliverKey(event); break;
            case ScriptEvent::Kind::Stick: setStick(event.x, event.y); break;
            case ScriptEvent::Kind::Button: pressButton(); break;
            case ScriptEvent::Kind::Close: requestEnd(); break;
            case ScriptEvent::Kind::Pad:
                pad_.held[static_cast<std::size_t>(event.padButton)] = event.padDown;
                updatePad(0, pad_);
                break;
            }
            releaseHeldKeys();
        }
        releaseHeldKeys();
    }

    // A key held down and let go is the keyboard's; a tap is typed.
    void deliverKey(const ScriptEvent& event) {
        const int id = keyNumber(event.key).value_or(0);
        switch (event.hold) {
        case ScriptEvent::Hold::Tap: heldKeys_.push_back(event.key); break;
        case ScriptEvent::Hold::Down: pressKey(id, event.key); break;
        case ScriptEvent::Hold::Up: releaseKey(id); break;
        }
    }

    // A scripted player waits while the key queue is full instead of losing
    // keys, so a long `text` line arrives whole.
    void releaseHeldKeys() {
        while (!heldKeys_.empty() && !keyQueueFull()) {
            pushKey(std::move(heldKeys_.front()));
            heldKeys_.pop_front();
        }
    }

    void takeFinalShot() {
        if (finalTaken_ || !config_.finalShot) return;
        finalTaken_ = true;
        takeShot(*config_.finalShot);
    }

    HeadlessConfig config_;
    Micros until_;
    Micros now_ = 0;
    std::size_t nextEvent_ = 0;
    std::size_t nextShot_ = 0;
    std::deque<std::string> heldKeys_;
    PadState pad_;  // the scripted player's one pad
    std::vector<std::string> soundLog_;
    std::vector<std::string> trace_;
    std::optional<long long> lastTicks_;
    bool timedOut_ = false;
    bool finalTaken_ = false;
    bool finished_ = false;
};

HeadlessBackend* activeHeadless() { return dynamic_cast<HeadlessBackend*>(&backend()); }

}  // namespace

std::string screenDigest() {
    const ScreenMemory& memory = screenMemory();
    const RgbImage image = renderScreen(memory);
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](std::uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (word >> shift) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    mix(static_cast<std::uint32_t>(image.width));
    mix(static_cast<std::uint32_t>(image.height));
    for (std::uint32_t pixel : image.pixels) mix(pixel);
    char text[64];
    std::snprintf(text, sizeof text, "%s %dx%d %016llx", modeName(memory), image.width, image.height,
                  static_cast<unsigned long long>(hash));
    return text;
}

void useHeadlessBackend(HeadlessConfig config) {
    std::stable_sort(config.events.begin(), config.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
    std::stable_sort(config.shots.begin(), config.shots.end(),
                     [](const Shot& a, const Shot& b) { return a.time < b.time; });
    const std::optional<KeyRepeat> repeat = config.keyRepeat;
    useBackend(std::make_unique<HeadlessBackend>(std::move(config)));
    if (repeat) setKeyRepeat(*repeat);
}

const std::vector<std::string>& headlessSoundLog() {
    static const std::vector<std::string> none;
    HeadlessBackend* headless = activeHeadless();
    return headless ? headless->soundLog() : none;
}

double headlessNow() { return backend().elapsedSeconds(); }

}  // namespace brixfall::console
