/*
 * Checks when tones and notes start, how long they sound and whether the caller waits, using the
 * headless clock and sound log instead of real audio. In the foreground a call holds the caller
 * until the earlier sound has ended; after "MB" calls return at once and sounds queue. Log lines
 * are text with start, frequency and seconds, parsed back into numbers where a tolerance is
 * needed. Music settings and the log carry over between calls, so tests begin with a fresh
 * console.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/speaker.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

// Seconds in one tick, about 0.055: the last test has 18.2 ticks sounding for 1.000 s.
constexpr double tick = 1 / ticksPerSecond;

struct Speaker : ::testing::Test {
    void SetUp() override { testing::freshConsole(); }
    void TearDown() override { resetDevices(); }
};

// The fields of one sound-log line.
struct Sounded {
    double start = 0;
    int frequency = 0;
    double seconds = 0;
};

// A missing or malformed line records a failure without stopping the test; fields that were not
// parsed stay zero.
Sounded logLine(std::size_t index) {
    const auto& log = headlessSoundLog();
    Sounded s;
    if (index >= log.size() ||
        std::sscanf(log[index].c_str(), "%lf %d %lf", &s.start, &s.frequency, &s.seconds) != 3)
        ADD_FAILURE() << "no sound-log line " << index;
    return s;
}

TEST_F(Speaker, ForegroundTonesEachWaitForTheOneBefore) {
    double first = headlessNow();
    for (int i = 0; i < 16; ++i) tone(440, 1);
    double returned = headlessNow();
    EXPECT_FALSE(backgroundPlay());
    // The first call has nothing to wait for, so sixteen tones make fifteen waits.
    EXPECT_NEAR(returned - first, 15 * tick, 2 * headlessStep);
    ASSERT_EQ(headlessSoundLog().size(), 16u);
    // Each starts where the one before ends, however late the wait saw that
    // end: sixteen ticks without drift (the log rounds to milliseconds).
    for (std::size_t i = 1; i < 16; ++i)
        EXPECT_NEAR(logLine(i).start - logLine(0).start, static_cast<double>(i) * tick, 0.0011) << i;
    // The sixteenth tone started as its call returned and is still sounding.
    EXPECT_NEAR(logLine(15).start, returned, headlessStep + 0.0005);
}

TEST_F(Speaker, AfterMbEveryCallReturnsAtOnceAndTheTonesQueueBackToBack) {
    playMusic("MB");
    EXPECT_TRUE(backgroundPlay());
    double first = headlessNow();
    for (int i = 0; i < 16; ++i) tone(440, 1);
    // Exact equality, because queueing must not move the clock at all.
    EXPECT_EQ(headlessNow(), first);
    ASSERT_EQ(headlessSoundLog().size(), 16u);
    // Both starts are rounded to milliseconds, so their difference can be off by 0.001; the
    // tolerance sits just above that.
    EXPECT_NEAR(logLine(15).start - logLine(0).start, 15 * tick, 0.0011);
    for (const char* music : {"L4C", "MF", "MFMN"}) {  // nothing switches back
        playMusic(music);
        EXPECT_TRUE(backgroundPlay()) << music;
    }
    const double before = headlessNow();
    tone(440, 1);
    EXPECT_EQ(headlessNow(), before);
}

TEST_F(Speaker, RowTuneSoundsThreeShortNotes) {
    // At tempo 120 a whole note takes 2 s, so L15 gives 2/15 = 0.133 s between starts, of which
    // 7/8, or 0.117 s, sounds. C comes out lower than B because an octave begins at C.
    playMusic("MBL15ABC");
    EXPECT_EQ(headlessSoundLog(),
              (std::vector<std::string>{"0.000 1760 0.117", "0.133 1976 0.117", "0.267 1047 0.117"}));
}

TEST_F(Speaker, ForegroundNotesWaitLikeTones) {
    playMusic("L15ABC");
    // The third note has just started: two whole notes of 2/15 s went by.
    EXPECT_NEAR(headlessNow(), 2 * 2.0 / 15, 2 * headlessStep);
    ASSERT_EQ(headlessSoundLog().size(), 3u);
    EXPECT_NEAR(logLine(2).start, headlessNow(), 0.0005);
}

TEST_F(Speaker, NotesTakeOctaveAccidentalsAndLengths) {
    struct Case {
        const char* music;
        int frequency;
        double seconds;  // sounding time at tempo 120
    };
    // A quarter note takes 0.5 s and normally sounds for 7/8 of it, 0.4375. ML sounds the full 0.5
    // and MS three quarters, 0.375. The dot stretches 0.5 to 0.75, of which 7/8 is 0.65625. N
    // counts semitones from 1 at the C of octave 0, so N34 is 2 * 12 + 10, the same A as O2A.
    const Case cases[] = {
        {"A", 1760, 0.4375},    {"O2A", 440, 0.4375}, {"O4C#", 1109, 0.4375}, {"O4D-", 1109, 0.4375},
        {"C+", 1109, 0.4375},   {"O3A", 880, 0.4375}, {">A", 3520, 0.4375},   {"<A", 880, 0.4375},
        {"L8A", 1760, 0.21875}, {"A2", 1760, 0.875},  {"A4.", 1760, 0.65625}, {"T240A", 1760, 0.21875},
        {"MLA", 1760, 0.5},     {"MSA", 1760, 0.375}, {"a", 1760, 0.4375},    {"N34", 440, 0.4375},
    };
    for (const auto& c : cases) {
        // Without this, an octave, length or tempo from one case would leak into the next, and the
        // log would hold more than one line.
        testing::freshConsole();
        playMusic(std::string("MB") + c.music);
        ASSERT_EQ(headlessSoundLog().size(), 1u) << c.music;
        EXPECT_EQ(logLine(0).frequency, c.frequency) << c.music;
        EXPECT_NEAR(logLine(0).seconds, c.seconds, 0.0006) << c.music;
    }
}

TEST_F(Speaker, RestsTakeTimeWithoutSounding) {
    playMusic("MBL4AP4A");
    ASSERT_EQ(headlessSoundLog().size(), 2u);
    // Half a second for the first quarter note, including its silent tail, plus half a second for
    // the rest.
    EXPECT_NEAR(logLine(1).start - logLine(0).start, 1.0, 0.0011);
}

TEST_F(Speaker, BadMusicNeverStopsTheProgram) {
    for (const char* music :
         {"", "M", "MZ", "L", "L0A", "L999A", "O9A", "T1A", "XYZ#!", "N", "N99", "P0", "A#-", "..."}) {
        EXPECT_NO_THROW(playMusic(std::string("MB") + music)) << music;
    }
    // Out-of-range numbers keep the current setting.
    testing::freshConsole();
    playMusic("MBL0A");
    EXPECT_NEAR(logLine(0).seconds, 0.4375, 0.0006);
}

TEST_F(Speaker, EmptyOrStrangeTonesQueueNothing) {
    // NaN compares false with everything, so a check such as ticks <= 0 alone would let it
    // through.
    for (double ticks : {0.0, -3.0, std::nan("")}) tone(440, ticks);
    EXPECT_TRUE(headlessSoundLog().empty());
    EXPECT_EQ(headlessNow(), 0.0);
    // The frequency is logged as a whole number, and a tone sounds for its full length, without
    // the 7/8 cut that notes get.
    tone(1000.4, 18.2);
    EXPECT_EQ(headlessSoundLog(), std::vector<std::string>{"0.000 1000 1.000"});
}

}  // namespace
}  // namespace brixfall::console
