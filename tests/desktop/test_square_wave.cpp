#include "console/sdl/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace brixfall::console {
namespace {

constexpr int rate = 48000;
const SquareWaveShape shape{rate, 0.18, 72};

std::vector<std::int16_t> render(std::int64_t first, std::size_t count, std::vector<SampleTone> tones) {
    std::vector<std::int16_t> samples(count, 12345);  // filled with noise, so silence must be written
    fillSquareWave(samples, first, tones, shape);
    return samples;
}

int signChanges(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int changes = 0;
    int last = 0;
    for (std::size_t i = from; i < to; ++i) {
        const int sign = samples[i] > 0 ? 1 : (samples[i] < 0 ? -1 : 0);
        if (sign != 0 && last != 0 && sign != last) ++changes;
        if (sign != 0) last = sign;
    }
    return changes;
}

int peak(const std::vector<std::int16_t>& samples) {
    int most = 0;
    for (auto s : samples) most = std::max(most, std::abs(static_cast<int>(s)));
    return most;
}

class Frequencies : public ::testing::TestWithParam<double> {};

// One second of tone crosses zero twice per cycle.
TEST_P(Frequencies, AreExactByZeroCrossings) {
    const double frequency = GetParam();
    const auto samples = render(0, rate, {{0, rate, frequency}});
    EXPECT_NEAR(signChanges(samples, 0, samples.size()), 2 * frequency, 1.0);
}

INSTANTIATE_TEST_SUITE_P(GameTones, Frequencies, ::testing::Values(50.0, 65.0, 440.0, 1047.0, 1760.0, 1976.0),
                         [](const auto& testInfo) {
                             return std::to_string(std::lround(testInfo.param)) + "Hz";
                         });

TEST(SquareWave, SoundsExactlyForItsDuration) {
    // The settle tone: one clock tick from sample 1000.
    std::int64_t const length = std::llround(rate / 18.2);
    const auto samples = render(0, 6000, {{1000, length, 50}});
    const auto firstSound = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    const auto lastSound = std::find_if(samples.rbegin(), samples.rend(), [](auto s) { return s != 0; });
    EXPECT_EQ(firstSound - samples.begin(), 1000);
    EXPECT_EQ(samples.rend() - lastSound - 1, 1000 + length - 1);
}

TEST(SquareWave, IsSilentWithoutTonesAndOutsideThem) {
    EXPECT_EQ(peak(render(0, 4096, {})), 0);
    EXPECT_EQ(peak(render(5000, 4096, {{0, 5000, 440}})), 0);  // over before
    EXPECT_EQ(peak(render(0, 4096, {{4096, 500, 440}})), 0);   // starts after
    // A rest, or a pitch beyond what the device can play, is silence too.
    EXPECT_EQ(peak(render(0, 4096, {{0, 4096, 0}})), 0);
    EXPECT_EQ(peak(render(0, 4096, {{0, 4096, rate / 2.0}})), 0);
}

TEST(SquareWave, HasAModerateVolume) {
    const auto samples = render(0, rate / 10, {{0, rate / 10, 440}});
    EXPECT_EQ(peak(samples), std::lround(0.18 * 32767));
}

// A fade in and out over the ramp: no sample jumps from silence to full level.
TEST(SquareWave, FadesInAndOutWithoutAClick) {
    std::int64_t const length = rate / 10;
    const auto samples = render(0, static_cast<std::size_t>(length) + 100, {{0, length, 50}});
    const int full = peak(samples);
    // 50 Hz stays positive over the whole ramp, so the fade shows as a rising level.
    EXPECT_LT(samples[0], full / 20);
    for (int i = 1; i < shape.rampSamples; ++i) EXPECT_GE(samples[i], samples[i - 1]) << i;
    EXPECT_EQ(std::abs(samples[static_cast<std::size_t>(shape.rampSamples)]), full);
    EXPECT_LT(std::abs(samples[static_cast<std::size_t>(length - 1)]), full / 20);
    for (std::int64_t i = length - shape.rampSamples; i < length - 1; ++i) {
        EXPECT_GE(std::abs(samples[static_cast<std::size_t>(i)]),
                  std::abs(samples[static_cast<std::size_t>(i + 1)]))
            << i;
    }
}

// The fade-out is the fade-in backwards, sample for sample: as many samples
// below the full level at the end as at the start, none shorter.
TEST(SquareWave, FadesOutOverAsManySamplesAsItFadesIn) {
    for (std::int64_t length : {std::int64_t{400}, std::int64_t{200}, std::int64_t{2 * 72 + 1}}) {
        // 50 Hz stays positive for 480 samples: the level alone shows.
        const auto samples = render(0, static_cast<std::size_t>(length), {{0, length, 50}});
        const int full = peak(samples);
        const auto below = [&](auto from, auto to) {
            return std::count_if(from, to, [&](std::int16_t s) { return s < full; });
        };
        EXPECT_EQ(below(samples.begin(), samples.begin() + length / 2), shape.rampSamples) << length;
        EXPECT_EQ(below(samples.begin() + (length + 1) / 2, samples.end()), shape.rampSamples) << length;
        for (std::int64_t i = 0; i < length; ++i) {
            EXPECT_EQ(samples[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(length - 1 - i)])
                << length << " at " << i;
        }
    }
}

// Notes queued back to back (the game-over tones) keep sounding across the
// joint; a note after a rest fades in again.
TEST(SquareWave, KeepsBackToBackTonesJoined) {
    std::int64_t const tick = std::llround(rate / 18.2);
    const auto joined = render(0, 3 * static_cast<std::size_t>(tick), {{0, tick, 440}, {tick, tick, 415}});
    const int full = peak(joined);
    EXPECT_EQ(std::abs(joined[static_cast<std::size_t>(tick - 1)]), full);
    EXPECT_EQ(std::abs(joined[static_cast<std::size_t>(tick)]), full);

    const auto apart =
        render(0, 3 * static_cast<std::size_t>(tick), {{0, tick, 440}, {tick + 10, tick, 415}});
    EXPECT_LT(std::abs(apart[static_cast<std::size_t>(tick - 1)]), full / 20);
    EXPECT_EQ(apart[static_cast<std::size_t>(tick + 5)], 0);
    EXPECT_LT(std::abs(apart[static_cast<std::size_t>(tick + 10)]), full / 20);
}

// The audio device asks for buffers of any size: cutting the same stretch
// into pieces must give the same samples.
TEST(SquareWave, GivesTheSameSamplesWhateverTheBufferSize) {
    const std::vector<SampleTone> tones{{100, 3000, 1760}, {3100, 2000, 1976}, {5500, 1000, 1047}};
    const auto whole = render(0, 7000, tones);
    std::vector<std::int16_t> pieces;
    for (std::int64_t first = 0; first < 7000; first += 333) {
        const auto piece =
            render(first, static_cast<std::size_t>(std::min<std::int64_t>(333, 7000 - first)), tones);
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces, whole);
}

// A tone joined to the one before goes on at the wave's phase there: split
// anywhere, a tone sounds the same as whole, so a joint never clicks.
TEST(SquareWave, GoesOnInPhaseAcrossAJoint) {
    for (const double frequency : {50.0, 415.0, 1976.0}) {
        for (const std::int64_t split : {1000, 1037, 1999}) {
            const double cycles = static_cast<double>(split) * frequency / rate;
            const auto whole = render(0, 4000, {{0, 3000, frequency}});
            const auto joined = render(
                0, 4000,
                {{0, split, frequency}, {split, 3000 - split, frequency, cycles - std::floor(cycles)}});
            EXPECT_EQ(joined, whole) << frequency << " Hz split at " << split;
        }
    }
}

TEST(SquareWave, LetsALaterToneReplaceAnOverlappedOne) {
    const auto samples = render(0, 2000, {{0, 2000, 50}, {1000, 1000, 1976}});
    EXPECT_EQ(signChanges(samples, 0, 450), 0);       // 50 Hz: no crossing in its first half cycle
    EXPECT_GT(signChanges(samples, 1000, 2000), 60);  // 1976 Hz: about 82 in 21 ms
}

}  // namespace
}  // namespace brixfall::console
