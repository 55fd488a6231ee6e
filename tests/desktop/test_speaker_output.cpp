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
constexpr std::int64_t buffer = 512;

// An audio device that, at `time`, has just filled the buffer starting at
// `anchorSample`; tones due now go a buffer past it.
struct Device {
    SampleClock clock;
    std::vector<SampleTone> tones;

    Device(double time, std::int64_t anchorSample) {
        clock.sampleRate = rate;
        clock.lead = 2 * buffer;
        clock.anchorTime = time;
        clock.anchorSample = anchorSample;
        clock.filled = anchorSample + buffer;
    }
    // The audio thread's next turn, `late` seconds after it was due.
    void fillNext(double late = 0) {
        clock.anchorTime += static_cast<double>(buffer) / rate + late;
        clock.anchorSample = clock.filled;
        clock.filled += buffer;
    }
    const SampleTone& queue(double start, double frequency, double seconds) {
        queueTone(clock, tones, start, frequency, seconds);
        return tones.back();
    }
};

TEST(TonePlacement, MapsElapsedTimeAheadOfWhatIsFilled) {
    Device device(10.0, 48000);
    const SampleTone tone = device.queue(10.5, 440, 0.25);
    EXPECT_EQ(tone.start, 48000 + 2 * buffer + 24000);
    EXPECT_EQ(tone.length, 12000);
    EXPECT_EQ(tone.frequency, 440);
}

TEST(TonePlacement, NeverStartsInThePast) {
    Device device(10.0, 48000);
    // Scheduled for a moment whose samples the device already has.
    const SampleTone tone = device.queue(9.0, 440, 0.25);
    EXPECT_EQ(tone.start, device.clock.filled);
    EXPECT_EQ(tone.length, 12000);  // the whole tone still sounds
}

// The row tune: A, B and C of 2/15 s, each sounding 7/8 of it. The audio
// thread runs late in between; the notes keep their exact distances.
TEST(TonePlacement, KeepsASequenceInStep) {
    Device device(20.0, 96000);
    const double note = 2.0 / 15;
    std::int64_t const a = device.queue(20.0, 1760, note * 7 / 8).start;
    device.fillNext(0.004);
    std::int64_t const b = device.queue(20.0 + note, 1976, note * 7 / 8).start;
    device.fillNext(0.002);
    std::int64_t const c = device.queue(20.0 + 2 * note, 1047, note * 7 / 8).start;
    EXPECT_EQ(b - a, 6400);
    EXPECT_EQ(c - b, 6400);
    EXPECT_EQ(device.tones[0].length, 5600);  // the rests stay rests
}

// The game-over tones: each waits for the one before, and the program sees
// that end a poll later, so most start a moment late. They still sound as
// one unbroken run, each where the program's clock put it.
TEST(TonePlacement, JoinsTonesQueuedBackToBack) {
    Device device(5.0, 0);
    const double tick = 1 / 18.2;
    std::int64_t const nominal = std::llround(tick * rate);
    std::int64_t const first = device.queue(5.0, 440, tick).start;
    double start = 5.0;
    for (int i = 1; i < 16; ++i) {
        start += tick + (i % 3) * 0.0007;
        for (int turn = 0; turn < 5; ++turn) device.fillNext();
        device.queue(start, 440 - 25 * i, tick);
        EXPECT_EQ(device.tones.back().start, first + std::llround((start - 5.0) * rate)) << i;
    }
    ASSERT_EQ(device.tones.size(), 16u);
    for (std::size_t i = 0; i + 1 < device.tones.size(); ++i) {
        const SampleTone& tone = device.tones[i];
        EXPECT_EQ(tone.start + tone.length, device.tones[i + 1].start) << i;
        EXPECT_LE(tone.length - nominal, std::llround(0.0015 * rate)) << i;
    }
    EXPECT_EQ(device.tones.back().length, nominal);
}

TEST(TonePlacement, KeepsARealPauseBetweenTones) {
    Device device(3.0, 0);
    const SampleTone first = device.queue(3.0, 440, 0.05);
    const SampleTone second = device.queue(3.06, 440, 0.05);
    EXPECT_EQ(second.start - (first.start + first.length), 480);  // 10 ms of silence
    EXPECT_EQ(device.tones[0].length, 2400);
}

// When the sample clock and the program's clock have drifted apart, a tone
// goes by the clock again instead of following the one before.
TEST(TonePlacement, FollowsTheClockAgainAfterDrift) {
    Device device(1.0, 0);
    device.queue(1.0, 440, 0.1);
    device.clock.anchorTime = 1.1;
    device.clock.anchorSample = 4800 + 9600;  // the device ran 0.2 s ahead
    device.clock.filled = device.clock.anchorSample + buffer;
    EXPECT_EQ(device.queue(1.1, 440, 0.1).start, device.clock.anchorSample + 2 * buffer);
}

// A tone long after the last one goes by the clock, even though the clocks
// have drifted less than a sequence tolerates.
TEST(TonePlacement, StartsAfreshAfterALongSilence) {
    Device device(1.0, 0);
    device.queue(1.0, 50, 1 / 18.2);
    device.clock.anchorTime = 3.0;
    device.clock.anchorSample = 96000 - 960;  // 20 ms behind the program's clock
    device.clock.filled = device.clock.anchorSample + buffer;
    EXPECT_EQ(device.queue(3.0, 50, 1 / 18.2).start, device.clock.anchorSample + 2 * buffer);
}

// After a silence the audio thread slept through, the device has played out
// everything: a tone due now starts at the first sample filled, not a lead
// later, and the tones after it keep their distances.
TEST(TonePlacement, StartsAtOnceAfterTheDeviceSlept) {
    Device device(1.0, 0);
    device.queue(1.0, 50, 0.05);
    device.fillNext();
    device.fillNext();  // the tone is filled; the thread sleeps
    wakeSampleClock(device.clock, 7.5);
    const std::int64_t first = device.queue(7.5, 1760, 0.1).start;
    EXPECT_EQ(first, device.clock.filled);
    device.fillNext(0.003);
    EXPECT_EQ(device.queue(7.5 + 2.0 / 15, 1976, 0.1).start - first, 6400);
}

TEST(TonePlacement, SurvivesAbsurdTimes) {
    Device device(1.0, 0);
    const SampleTone far = device.queue(1e300, 440, 1e300);
    EXPECT_GT(far.start, 0);
    EXPECT_GT(far.length, 0);
    EXPECT_EQ(device.queue(2.0, 440, -1).length, 0);
}

// The audio thread fills no buffers while nothing sounds, and wakes for a tone.
TEST(SpeakerOutput, SleepsWhileSilentAndWakesForATone) {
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
    buffersOver(50);  // the device settles
    EXPECT_EQ(buffersOver(150), 0) << "silence: the thread sleeps";
    scheduleSpeakerTone(now(), 440, 0.1);
    EXPECT_GT(buffersOver(150), 2) << "the tone is played";
    buffersOver(100);  // its end is played out
    EXPECT_EQ(buffersOver(150), 0) << "asleep again";
    closeSpeakerOutput();  // a sleeping thread does not hold the close up
    EXPECT_FALSE(speakerOutputOpen());
}

}  // namespace
}  // namespace brixfall::console
