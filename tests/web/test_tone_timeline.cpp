#include <gtest/gtest.h>

#include "console/web/tone_timeline.h"

namespace brixfall::console {
namespace {

constexpr double lead = 0.025;

// The audio clock runs 100 s ahead of the program's clock here.
AudioClockReading at(double elapsed, double jitter = 0) { return {elapsed, elapsed + 100 + jitter}; }

TEST(ToneTimeline, AToneDueNowStartsALeadAheadOfTheAudioClock) {
    ToneTimeline timeline(lead);
    const PlacedTone tone = timeline.place(at(5), 5, 0.1);
    EXPECT_DOUBLE_EQ(tone.start, 105 + lead);
    EXPECT_DOUBLE_EQ(tone.seconds, 0.1);
    EXPECT_FALSE(tone.joined);
    EXPECT_FALSE(tone.previousEnd);
}

TEST(ToneTimeline, TonesOfASequenceKeepTheirDistancesWhateverTheAudioClockJitter) {
    ToneTimeline timeline(lead);
    const double first = timeline.place(at(5), 5, 0.05).start;
    const double second = timeline.place(at(5.2, 0.012), 5.2, 0.05).start;
    const double third = timeline.place(at(5.4, -0.009), 5.4, 0.05).start;
    EXPECT_NEAR(second - first, 0.2, 1e-9);
    EXPECT_NEAR(third - first, 0.4, 1e-9);
}

TEST(ToneTimeline, AToneQueuedJustAfterTheOneBeforeEndedJoinsItBackToBack) {
    ToneTimeline timeline(lead);
    const PlacedTone first = timeline.place(at(5), 5, 1 / 18.2);
    // The program saw the end when it woke, 4 ms late.
    const double late = 5 + 1 / 18.2 + 0.004;
    const PlacedTone second = timeline.place(at(late), late, 1 / 18.2);
    EXPECT_TRUE(second.joined);
    ASSERT_TRUE(second.previousEnd);
    EXPECT_DOUBLE_EQ(*second.previousEnd, second.start);
    EXPECT_NEAR(second.start - (first.start + first.seconds), 0.004, 1e-9);
}

TEST(ToneTimeline, ALaterToneOverAnEarlierOneCutsItWhereItStarts) {
    ToneTimeline timeline(lead);
    timeline.place(at(5), 5, 0.5);
    const PlacedTone second = timeline.place(at(5.1), 5.1, 0.2);
    EXPECT_TRUE(second.joined);
    ASSERT_TRUE(second.previousEnd);
    EXPECT_DOUBLE_EQ(*second.previousEnd, second.start);
}

TEST(ToneTimeline, AGapLongerThanAPollIsKept) {
    ToneTimeline timeline(lead);
    timeline.place(at(5), 5, 0.1);
    const PlacedTone second = timeline.place(at(5.12), 5.12, 0.1);
    EXPECT_FALSE(second.joined);
    EXPECT_FALSE(second.previousEnd);
}

TEST(ToneTimelineCase, ANewSequenceIsPlacedByTheClockAndNeverInThePast) {
    struct Case {
        const char* what;
        double secondElapsed, secondJitter;
        double expectedStart;  // of the second tone
    };
    const Case cases[]{
        // More than a second after the one before: by the clock again.
        {"after a pause", 7, 0.03, 107 + 0.03 + lead},
        // Drifted beyond the tolerance: by the clock.
        {"after a drift", 5.3, 0.08, 105.3 + 0.08 + lead},
        // Within it: in the sequence.
        {"within the tolerance", 5.3, 0.02, 105 + lead + 0.3},
        // In the sequence, but behind the audio clock already.
        {"behind the audio clock", 5.3, 0.04, 105.34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToneTimeline timeline(lead);
        timeline.place(at(5), 5, 0.05);
        const PlacedTone tone = timeline.place(at(c.secondElapsed, c.secondJitter), c.secondElapsed, 0.05);
        EXPECT_NEAR(tone.start, c.expectedStart, 1e-9);
    }
    // Queued late (the program was held up): it starts now, not before.
    ToneTimeline timeline(lead);
    const PlacedTone late = timeline.place(at(6), 5.9, 0.05);
    EXPECT_DOUBLE_EQ(late.start, 106);
}

TEST(ToneTimeline, AfterTheAudioClockStoppedNothingJoinsWhatCameBefore) {
    ToneTimeline timeline(lead);
    timeline.place(at(5), 5, 0.1);
    timeline.restart();
    const PlacedTone tone = timeline.place(at(5.1), 5.1, 0.1);
    EXPECT_FALSE(tone.joined);
    EXPECT_DOUBLE_EQ(tone.start, 105.1 + lead);
}

}  // namespace
}  // namespace brixfall::console
