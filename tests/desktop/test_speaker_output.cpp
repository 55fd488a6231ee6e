#include "console/sdl/speaker_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace brixfall::console {
namespace {

constexpr int rate = 48000;
constexpr double tick = 1 / 18.2;

double fraction(double cycles) { return cycles - std::floor(cycles); }

struct LineCase {
    const char* name;
    double now;
    std::int64_t filled;
    std::vector<TimedTone> waiting;
    std::int64_t originSample;  // where `now` lands
};

TEST(SampleMapping, DrawsTheLineAheadOfWhatIsFilled) {
    const LineCase cases[] = {
        {"nothing waiting: now goes a lead past what is filled", 10.0, 48000, {}, 48000 + 700},
        {"a tone due now", 10.0, 48000, {{10.0, tick, 50}}, 48000 + 700},
        {"a tone due a little earlier still fits in the lead", 10.0, 48000, {{9.99, tick, 50}}, 48000 + 700},
        // The device took 30 ms to open: the tone sounds whole from the first sample.
        {"a tone that waited longer than the lead", 10.0, 0, {{9.97, tick, 50}}, 1440},
        {"the earliest of several counts", 5.0, 0, {{5.1, 0.1, 440}, {4.9, 0.1, 440}}, 4800},
    };
    for (const LineCase& c : cases) {
        const SampleMapping line = mappingAt(c.now, c.filled, 700, rate, c.waiting);
        EXPECT_EQ(line.sampleAt(c.now), c.originSample) << c.name;
        for (const TimedTone& tone : c.waiting) EXPECT_GE(line.sampleAt(tone.start), c.filled) << c.name;
    }
}

PlacedTones placeAll(const SampleMapping& line, const std::vector<TimedTone>& tones,
                     std::int64_t filled = 0) {
    PlacedTones placed;
    for (const TimedTone& tone : tones) placeTone(placed, line, tone, filled);
    return placed;
}

// The game-over tones as the program queues them: each at the moment the one
// before ends, 440 Hz down to 65 Hz. On any line they join without a gap,
// last sixteen ticks together to the sample, and the wave runs on across
// every joint.
TEST(TonePlacement, KeepsBackToBackTonesExactOverARun) {
    const SampleMapping lines[] = {{rate, 0.0, 0}, {rate, 123.456789, 1000003}, {44100, 7.3, 17}};
    for (const SampleMapping& line : lines) {
        std::vector<TimedTone> tones;
        double start = line.originTime + 0.01;
        for (int i = 0; i < 16; ++i) {
            tones.push_back({start, tick, 440.0 - 25 * i});
            start += tick;
        }
        const PlacedTones placed = placeAll(line, tones);
        ASSERT_EQ(placed.sounding.size(), 16u);
        const double nominal = tick * line.sampleRate;
        for (std::size_t i = 0; i < 16; ++i) {
            const SampleTone& tone = placed.sounding[i];
            EXPECT_LE(std::abs(static_cast<double>(tone.length) - nominal), 1.0) << i;
            if (i == 0) continue;
            const SampleTone& before = placed.sounding[i - 1];
            EXPECT_EQ(before.start + before.length, tone.start) << i;
            EXPECT_NEAR(tone.phase,
                        fraction(before.phase +
                                 static_cast<double>(before.length) * before.frequency / line.sampleRate),
                        1e-9)
                << i;
        }
        const SampleTone& last = placed.sounding.back();
        EXPECT_EQ(last.start + last.length - placed.sounding.front().start, std::llround(16 * nominal));
        EXPECT_EQ(placed.late, 0);
    }
}

struct PlaceCase {
    const char* name;
    std::vector<TimedTone> tones;
    std::int64_t filled;
    std::vector<SampleTone> expected;  // start, length, frequency, phase
    long late;
};

// On the line through sample 0 at second 0.
TEST(TonePlacement, PlacesEachToneByItsOwnTimes) {
    const PlaceCase cases[] = {
        {"the settle tone", {{0.5, tick, 50}}, 0, {{24000, 2637, 50, 0}}, 0},
        // The row tune: notes 2/15 s apart, each sounding 7/8 of it; the rests stay rests.
        {"notes with rests",
         {{1.0, 0.116666667, 1760}, {1.133333333, 0.116666667, 1976}, {1.266666667, 0.116666667, 1047}},
         0,
         {{48000, 5600, 1760, 0}, {54400, 5600, 1976, 0}, {60800, 5600, 1047, 0}},
         0},
        {"a real pause starts the wave afresh",
         {{0, 0.05, 440}, {0.06, 0.05, 440}},
         0,
         {{0, 2400, 440, 0}, {2880, 2400, 440, 0}},
         0},
        // Half the tone was already handed to the device: the rest sounds, in phase.
        {"a late tone is cut at what is filled", {{0, 0.01, 1000}}, 240, {{240, 240, 1000, 0}}, 1},
        {"a tone wholly past is dropped", {{0, 0.01, 1000}}, 480, {}, 1},
        {"a rest or a tone of no length sounds nothing",
         {{0, 0, 440}, {0, -1, 440}, {0, 1e-9, 440}},
         0,
         {},
         0},
    };
    const SampleMapping line{rate, 0, 0};
    for (const PlaceCase& c : cases) {
        const PlacedTones placed = placeAll(line, c.tones, c.filled);
        ASSERT_EQ(placed.sounding.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(placed.sounding[i].start, c.expected[i].start) << c.name << " " << i;
            EXPECT_EQ(placed.sounding[i].length, c.expected[i].length) << c.name << " " << i;
            EXPECT_EQ(placed.sounding[i].frequency, c.expected[i].frequency) << c.name << " " << i;
            EXPECT_NEAR(placed.sounding[i].phase, c.expected[i].phase, 1e-9) << c.name << " " << i;
        }
        EXPECT_EQ(placed.late, c.late) << c.name;
    }
}

TEST(TonePlacement, SurvivesAbsurdTimes) {
    const SampleMapping line{rate, 1.0, 0};
    const PlacedTones far = placeAll(line, {{1e300, 1e300, 440}, {-1e300, 1, 440}});
    for (const SampleTone& tone : far.sounding) {
        EXPECT_GE(tone.start, 0);
        EXPECT_GE(tone.length, 0);
    }
    EXPECT_TRUE(placeAll(line, {{NAN, 1, 440}, {1, NAN, 440}, {1, 1, INFINITY}}).sounding.empty());
}

// The audio thread runs only while something sounds: the device closes a
// while after the last tone and opens again for the next.
TEST(SpeakerOutput, RunsOnlyWhileSomethingSounds) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto started = std::chrono::steady_clock::now();
    auto now = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    ASSERT_TRUE(openSpeakerOutput(now)) << SDL_GetError();
    auto buffersOver = [](int milliseconds) {
        const long before = speakerBuffersFilled();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return speakerBuffersFilled() - before;
    };
    buffersOver(600);  // the device seen at the start is closed again
    EXPECT_EQ(buffersOver(200), 0) << "silence: no audio thread runs";
    scheduleSpeakerTone(now(), 440, 0.1);
    EXPECT_GT(buffersOver(150), 2) << "the tone is played";
    buffersOver(600);  // its end is played out and the device closed
    EXPECT_EQ(buffersOver(200), 0) << "closed again";
    for (int i = 0; i < 10000; ++i) scheduleSpeakerTone(now() + i, 440, 0.1);  // a flood is bounded
    closeSpeakerOutput();                                                      // with tones still queued
    EXPECT_FALSE(speakerOutputOpen());
}

}  // namespace
}  // namespace brixfall::console
