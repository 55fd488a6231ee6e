// Plays the game's sounds through the desktop's speaker output and records
// what the sound server received, from the monitor of its sink:
//
//   brixfall-speaker-check [--source NAME] [--probes N] [--latency-limit MS]
//
// Runs the speaker queue as the game does (the settle tone, the sixteen
// game-over tones in foreground play, tones after long silences, the row
// tune), records with parec at 48 kHz mono, finds every tone in the recording
// and checks its length, ramps and frequency, and how long after it was
// queued a tone after a silence was heard (held to --latency-limit only when
// given: a measurement, not a test). Prints one line of figures a check and
// exits 1 when a check fails. Wants a server with a sink whose monitor holds
// exactly what was played (a null sink at 48 kHz mono). With
// BRIXFALL_KEEP_RECORDING=FILE the recording is kept there (raw s16le).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/sdl/speaker_output.h"
#include "console/speaker.h"

extern char** environ;

namespace {

using namespace brixfall;

constexpr int rate = 48000;
constexpr double tick = 1 / console::ticksPerSecond;
constexpr double rampSeconds = 0.0015;

double monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the program queued: its own times, on the monotonic clock.
struct Queued {
    double start = 0;
    double seconds = 0;
    double frequency = 0;
    double queuedAt = 0;
};

std::mutex queuedLock;
std::vector<Queued> queued;
double startedAt = 0;

// The console's clock and speaker on the real clock; every poll a short sleep
// like the desktop's.
class Player final : public console::Backend {
public:
    double startTimeOfDay() override { return 0; }
    double elapsedSeconds() override { return monotonic() - startedAt; }
    void poll(console::Poll) override { std::this_thread::sleep_for(std::chrono::microseconds(500)); }
    void waitForInput() override { poll(console::Poll::Keyboard); }
    void scheduleTone(double start, double frequency, double seconds) override {
        {
            std::lock_guard guard(queuedLock);
            queued.push_back({start + startedAt, seconds, frequency, monotonic()});
        }
        console::scheduleSpeakerTone(start, frequency, seconds);
    }
};

// parec's output, each read stamped with the moment it arrived.
struct Recording {
    struct Read {
        std::size_t samplesSoFar = 0;
        double at = 0;
    };
    std::vector<std::int16_t> samples;
    std::vector<Read> reads;

    // The earliest moment sample `index` can have reached the sink: the reads
    // soon after it, each less the samples that came with it or before it after `index`.
    double heardAt(std::size_t index) const {
        auto read = std::upper_bound(reads.begin(), reads.end(), index,
                                     [](std::size_t i, const Read& r) { return i < r.samplesSoFar; });
        double earliest = 1e300;
        for (int n = 0; read != reads.end() && n < 50; ++read, ++n) {
            earliest = std::min(earliest, read->at - static_cast<double>(read->samplesSoFar - index) / rate);
        }
        return earliest;
    }
};

class Recorder {
public:
    bool start(const std::string& source) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<std::string> words{"parec", "--rate=48000", "--channels=1", "--format=s16le",
                                       "--latency-msec=5"};
        if (!source.empty()) words.push_back("--device=" + source);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
            close(pipeEnds[0]);
            return false;
        }
        fd_ = pipeEnds[0];
        reader_ = std::thread([this] { readAll(); });
        return true;
    }
    Recording stop() {
        kill(pid_, SIGTERM);
        reader_.join();
        int status = 0;
        waitpid(pid_, &status, 0);
        close(fd_);
        return std::move(recording_);
    }

private:
    void readAll() {
        std::vector<char> bytes;
        std::array<char, 4096> chunk{};
        for (;;) {
            const ssize_t got = read(fd_, chunk.data(), chunk.size());
            if (got <= 0) break;
            const double at = monotonic();
            bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
            recording_.reads.push_back({bytes.size() / 2, at});
        }
        recording_.samples.resize(bytes.size() / 2);
        std::memcpy(recording_.samples.data(), bytes.data(), recording_.samples.size() * 2);
    }
    pid_t pid_ = 0;
    int fd_ = -1;
    std::thread reader_;
    Recording recording_;
};

void pauseFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

int probes = 5;
double latencyLimit = 0;  // ms; 0: reported only

void playTheGamesSounds() {
    pauseFor(1.0);
    console::tone(50, 1);  // a piece settles
    pauseFor(1.5);
    for (int i = 0; i < 16; ++i) console::tone(440 - 25 * i, 1);  // the game is over
    for (int i = 0; i < probes; ++i) {
        pauseFor(1.5);  // a long silence: the device is closed by now
        console::tone(500, 1);
    }
    pauseFor(1.5);
    console::playMusic("MBL15ABC");  // a row is full
    pauseFor(1.0);
}

// A run of sound in the recording: samples [begin, end) not silent, with no
// more than a few silent samples inside.
struct Run {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

std::vector<Run> runsIn(const std::vector<std::int16_t>& samples) {
    std::vector<Run> runs;
    std::int64_t const gap = 48;  // 1 ms
    std::int64_t lastLoud = -1000000;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(samples.size()); ++i) {
        if (samples[static_cast<std::size_t>(i)] == 0) continue;
        if (i - lastLoud > gap) runs.push_back({i, i + 1});
        runs.back().end = i + 1;
        lastLoud = i;
    }
    return runs;
}

// Rising zero crossings in [from, to), in samples with fractions: a sample
// between two levels holds the jump at the fraction its value gives.
std::vector<double> risingCrossings(const std::vector<std::int16_t>& samples, std::int64_t from,
                                    std::int64_t to) {
    std::vector<double> crossings;
    for (std::int64_t i = std::max<std::int64_t>(from, 1); i + 1 < to; ++i) {
        const double before = samples[static_cast<std::size_t>(i - 1)];
        const double here = samples[static_cast<std::size_t>(i)];
        const double after = samples[static_cast<std::size_t>(i + 1)];
        if (before < 0 && after > 0 && std::abs(here) < std::min(-before, after)) {
            const double peak = (after - before) / 2;
            crossings.push_back(static_cast<double>(i) +
                                (1 - here / peak) / 2);  // low for the fraction, high after
        } else if (before < 0 && here > 0 && std::abs(before) >= 0.99 * here &&
                   here >= 0.99 * std::abs(after)) {
            crossings.push_back(static_cast<double>(i));
        }
    }
    return crossings;
}

// The sample at which the wave of `frequency` would rise through zero nearest
// to sample 0 (its phase), from the crossings.
double phaseOf(const std::vector<double>& crossings, double frequency) {
    std::complex<double> sum;
    for (double c : crossings) sum += std::polar(1.0, 2 * std::numbers::pi * frequency * c / rate);
    return std::arg(sum) / (2 * std::numbers::pi) * rate / frequency;
}

struct Figures {
    bool ok = true;
    void check(bool good, const char* what, double value, double expected, double tolerance,
               const char* unit) {
        std::printf("%-44s %10.3f %s (want %.3f within %.3f)%s\n", what, value, unit, expected, tolerance,
                    good ? "" : "  FAILED");
        ok = ok && good;
    }
    void near(const char* what, double value, double expected, double tolerance, const char* unit) {
        check(std::abs(value - expected) <= tolerance, what, value, expected, tolerance, unit);
    }
};

// The outer ends of a run fade: the first and last samples are small, and the
// level grows (shrinks) over the ramp.
bool rampedAt(const std::vector<std::int16_t>& samples, const Run& run, int peak) {
    auto level = [&](std::int64_t i) {
        return std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)]));
    };
    auto ramp = static_cast<std::int64_t>(rampSeconds * rate);
    if (run.end - run.begin < 3 * ramp) return false;
    for (std::int64_t k = 0; k < ramp; ++k) {
        const double most = peak * static_cast<double>(k + 1) / static_cast<double>(ramp) + 1;
        if (level(run.begin + k) > most || level(run.end - 1 - k) > most) return false;
    }
    return level(run.begin) < peak / 10 && level(run.end - 1) < peak / 10;
}

int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (auto s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

double toMs(double samples) { return samples * 1000.0 / rate; }

// The game-over run: its length, and each tone's by where its wave meets the
// next one's (the waves go on in phase across every joint).
void checkGameOver(Figures& figures, const std::vector<std::int16_t>& samples, const Run& run, int peak) {
    figures.near("game-over tones: total length", toMs(static_cast<double>(run.end - run.begin)),
                 16 * tick * 1000, 2.0, "ms");
    figures.check(rampedAt(samples, run, peak), "game-over tones: start and end ramped", 1, 1, 0, "");
    std::vector<double> boundaries{static_cast<double>(run.begin)};
    std::vector<double> phases;
    const double nominal = tick * rate;
    double worstFrequency = 0;
    for (int k = 0; k < 16; ++k) {
        const double frequency = 440 - 25 * k;
        const auto from = static_cast<std::int64_t>(static_cast<double>(run.begin) + k * nominal + 96);
        const auto to = static_cast<std::int64_t>(static_cast<double>(run.begin) + (k + 1) * nominal - 96);
        const std::vector<double> crossings = risingCrossings(samples, from, to);
        if (crossings.size() >= 2) {
            const double measured =
                rate * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
            worstFrequency = std::max(worstFrequency, std::abs(measured - frequency));
        } else {
            worstFrequency = 1e9;
        }
        phases.push_back(phaseOf(crossings, frequency));
    }
    figures.check(worstFrequency <= 1.0, "game-over tones: worst frequency error", worstFrequency, 0, 1.0,
                  "Hz");
    for (int k = 0; k + 1 < 16; ++k) {
        // Where the two waves have the same phase, nearest to where the tick ends.
        const double f1 = 440 - 25 * k;
        const double f2 = f1 - 25;
        const double expected = static_cast<double>(run.begin) + (k + 1) * nominal;
        const double base =
            (f1 * phases[static_cast<std::size_t>(k)] - f2 * phases[static_cast<std::size_t>(k + 1)]) /
            (f1 - f2);
        const double spacing = rate / (f1 - f2);
        boundaries.push_back(base + std::round((expected - base) / spacing) * spacing);
    }
    boundaries.push_back(static_cast<double>(run.end));
    double worst = 0;
    for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
        worst = std::max(worst, std::abs(boundaries[k + 1] - boundaries[k] - nominal));
    }
    figures.near("game-over tones: worst tone against its tick", toMs(worst), 0, 0.5, "ms");
}

int run(const std::string& source) {
    startedAt = monotonic();
    console::useBackend(std::make_unique<Player>());
    if (!console::openSpeakerOutput([] { return monotonic() - startedAt; })) {
        std::fprintf(stderr, "brixfall-speaker-check: no audio device\n");
        return 2;
    }
    Recorder recorder;
    if (!recorder.start(source)) {
        std::fprintf(stderr, "brixfall-speaker-check: parec does not start\n");
        return 2;
    }
    playTheGamesSounds();
    const long late = console::speakerLateTones();
    console::closeSpeakerOutput();
    pauseFor(0.3);
    const Recording recording = recorder.stop();

    if (const char* keep = std::getenv("BRIXFALL_KEEP_RECORDING")) {
        if (std::FILE* file = std::fopen(keep, "wb")) {
            std::fwrite(recording.samples.data(), 2, recording.samples.size(), file);
            std::fclose(file);
        }
    }
    const std::vector<Run> runs = runsIn(recording.samples);
    const std::size_t expectedRuns = 1 + 1 + static_cast<std::size_t>(probes) + 3;
    Figures figures;
    figures.near("tones queued too late to sound whole", static_cast<double>(late), 0, 0, "");
    figures.near("runs of sound recorded", static_cast<double>(runs.size()),
                 static_cast<double>(expectedRuns), 0, "");
    if (runs.size() != expectedRuns) return 1;
    const int peak = peakOf(recording.samples);

    const Run& settle = runs[0];
    figures.near("settle tone: length", toMs(static_cast<double>(settle.end - settle.begin)), tick * 1000,
                 0.5, "ms");
    figures.check(rampedAt(recording.samples, settle, peak), "settle tone: start and end ramped", 1, 1, 0,
                  "");
    checkGameOver(figures, recording.samples, runs[1], peak);

    // A tone after a silence: heard how long after it was queued, and whole.
    std::vector<double> latencies;
    std::vector<Queued> program;
    {
        std::lock_guard guard(queuedLock);
        program = queued;
    }
    bool whole = true;
    for (int i = 0; i < probes; ++i) {
        const Run& probe = runs[2 + static_cast<std::size_t>(i)];
        const Queued& tone = program[17 + static_cast<std::size_t>(i)];
        const double heard = recording.heardAt(static_cast<std::size_t>(probe.begin));
        latencies.push_back((heard - tone.queuedAt) * 1000);
        whole = whole && std::abs(static_cast<double>(probe.end - probe.begin) - tick * rate) <= 1 &&
                rampedAt(recording.samples, probe, peak);
    }
    std::sort(latencies.begin(), latencies.end());
    figures.check(whole, "tones after a silence: whole and ramped", 1, 1, 0, "");
    std::printf("tones after a silence: latency min / median / max %.1f / %.1f / %.1f ms\n",
                latencies.front(), latencies[latencies.size() / 2], latencies.back());
    if (latencyLimit > 0) {
        figures.check(latencies[latencies.size() / 2] <= latencyLimit,
                      "tones after a silence: median latency", latencies[latencies.size() / 2], 0,
                      latencyLimit, "ms");
    }

    // The row tune: three notes of 7/8 of 2/15 s, 2/15 s apart.
    double worstNote = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Run& note = runs[2 + static_cast<std::size_t>(probes) + i];
        worstNote =
            std::max(worstNote, std::abs(toMs(static_cast<double>(note.end - note.begin)) - 7000.0 / 60));
        if (i > 0) {
            const Run& before = runs[1 + static_cast<std::size_t>(probes) + i];
            worstNote = std::max(worstNote,
                                 std::abs(toMs(static_cast<double>(note.begin - before.begin)) - 400.0 / 3));
        }
        whole = whole && rampedAt(recording.samples, note, peak);
    }
    figures.near("row tune: worst note length or distance", worstNote, 0, 0.5, "ms");
    figures.check(whole, "row tune: notes ramped", 1, 1, 0, "");
    return figures.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--source" && i + 1 < argc) {
            source = argv[++i];
        } else if (word == "--probes" && i + 1 < argc) {
            probes = std::clamp(std::atoi(argv[++i]), 1, 50);
        } else if (word == "--latency-limit" && i + 1 < argc) {
            latencyLimit = std::clamp(std::atof(argv[++i]), 0.0, 10000.0);
        } else {
            std::fprintf(stderr,
                         "usage: brixfall-speaker-check [--source NAME] [--probes N] [--latency-limit MS]\n");
            return 2;
        }
    }
    return run(source);
}
