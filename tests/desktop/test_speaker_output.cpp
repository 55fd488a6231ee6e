#include "console/sdl/speaker_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brixfall::console {
namespace {

// An audio device that has just filled the buffer starting at `anchorSample`,
// 512 samples a buffer.
SampleClock deviceAt(double time, std::int64_t anchorSample) {
    SampleClock clock;
    clock.sampleRate = 48000;
    clock.lead = 512;
    clock.anchorTime = time;
    clock.anchorSample = anchorSample;
    clock.filled = anchorSample + 512;
    return clock;
}

TEST(TonePlacement, MapsElapsedTimeAfterWhatIsAlreadyFilled) {
    SampleClock clock = deviceAt(10.0, 48000);
    SampleTone const tone = placeTone(clock, 10.5, 440, 0.25);
    EXPECT_EQ(tone.start, 48000 + 512 + 24000);
    EXPECT_EQ(tone.length, 12000);
    EXPECT_EQ(tone.frequency, 440);
}

TEST(TonePlacement, NeverStartsInThePast) {
    SampleClock clock = deviceAt(10.0, 48000);
    // Scheduled for a moment whose samples the device already has.
    SampleTone const tone = placeTone(clock, 9.0, 440, 0.25);
    EXPECT_EQ(tone.start, clock.filled);
    EXPECT_EQ(tone.length, 12000);  // the whole tone still sounds
}

// The row tune: A, B and C of 2/15 s, each sounding 7/8 of it. The device's
// anchor moves on between the calls (as its thread runs); the notes keep their
// exact distances on the sample clock.
TEST(TonePlacement, KeepsASequenceInStep) {
    SampleClock clock = deviceAt(20.0, 96000);
    double const note = 2.0 / 15;
    SampleTone const a = placeTone(clock, 20.0, 1760, note * 7 / 8);
    clock.anchorTime = 20.0107;  // a buffer later, the thread a little late
    clock.anchorSample += 512;
    clock.filled += 512;
    SampleTone const b = placeTone(clock, 20.0 + note, 1976, note * 7 / 8);
    SampleTone const c = placeTone(clock, 20.0 + 2 * note, 1047, note * 7 / 8);
    EXPECT_EQ(b.start - a.start, 6400);
    EXPECT_EQ(c.start - b.start, 6400);
}

// The game-over tones: each waits for the one before, and the program sees
// the end a poll later, so most start a millisecond or so late.
TEST(TonePlacement, JoinsBackToBackTonesWithoutAGap) {
    SampleClock clock = deviceAt(5.0, 0);
    double const tick = 1 / 18.2;
    std::int64_t end = 0;
    double start = 5.0;
    for (int i = 0; i < 16; ++i) {
        SampleTone const tone = placeTone(clock, start, 440 - 25 * i, tick);
        start += tick + (i % 3) * 0.0012;
        if (i > 0) {
            EXPECT_EQ(tone.start, end) << i;
        }
        end = tone.start + tone.length;
        clock.anchorTime += 0.0107;
        clock.anchorSample += 512;
        clock.filled += 512;
    }
}

// When the sample clock and the program's clock have drifted apart, a tone
// goes by the clock again instead of following the previous one.
TEST(TonePlacement, FollowsTheClockAgainAfterDrift) {
    SampleClock clock = deviceAt(1.0, 0);
    placeTone(clock, 1.0, 440, 0.1);
    clock.anchorTime = 1.1;
    clock.anchorSample = 48000 / 10 + 9600;  // the device ran 0.2 s ahead
    clock.filled = clock.anchorSample + 512;
    SampleTone const next = placeTone(clock, 1.1, 440, 0.1);
    EXPECT_EQ(next.start, clock.anchorSample + 512);
}

TEST(TonePlacement, SurvivesAbsurdTimes) {
    SampleClock clock = deviceAt(1.0, 0);
    SampleTone const far = placeTone(clock, 1e300, 440, 1e300);
    EXPECT_GT(far.start, 0);
    EXPECT_GT(far.length, 0);
    SampleTone const none = placeTone(clock, 2.0, 440, -1);
    EXPECT_EQ(none.length, 0);
}

TEST(TonePlacement, KeepsARealPauseBetweenTones) {
    SampleClock clock = deviceAt(3.0, 0);
    SampleTone const first = placeTone(clock, 3.0, 440, 0.05);
    SampleTone const second = placeTone(clock, 3.06, 440, 0.05);
    EXPECT_EQ(second.start - (first.start + first.length), 480);  // 10 ms of silence
}

}  // namespace
}  // namespace brixfall::console
