#include "console/web/tone_timeline.h"

#include <algorithm>
#include <cmath>

namespace brixfall::console {

namespace {

// Beyond this the audio clock and the program's clock are taken to have
// drifted apart, and a tone is placed by the clock again.
constexpr double sequenceTolerance = 0.05;
// A tone this long after the one before starts a sequence of its own.
constexpr double sequenceBreak = 1.0;
// A tone that waited for the one before it starts a moment after that one
// ended (the program sees the end when it next wakes). The earlier tone
// sounds on through the moment, so that the two join as they would on the
// speaker. The desktop's moment is 3 ms; the browser's timers wake the page
// up to 4 ms late (they clamp short waits), so the moment is longer here.
constexpr double joinGap = 0.008;

}  // namespace

PlacedTone ToneTimeline::place(const AudioClockReading& now, double start, double seconds) {
    PlacedTone tone;
    tone.seconds = std::max(0.0, seconds);
    const double byClock = now.audioTime + lead_ + (start - now.elapsed);
    tone.start = byClock;
    bool following = false;
    if (haveLast_ && start - lastStart_ < sequenceBreak) {
        const double inSequence = sequenceStartAudio_ + (start - sequenceStart_);
        following = std::abs(inSequence - byClock) <= sequenceTolerance;
        if (following) tone.start = inSequence;
    }
    if (!following || tone.start < now.audioTime) {        // a new sequence begins here
        tone.start = std::max(tone.start, now.audioTime);  // the past cannot sound any more
        sequenceStart_ = start;
        sequenceStartAudio_ = tone.start;
    }
    // Only a tone still to end can be joined; a later one over an earlier
    // one replaces it, as on the speaker.
    if (haveLast_ && lastAudioEnd_ >= now.audioTime && tone.start > lastAudioStart_) {
        const double gap = tone.start - lastAudioEnd_;
        if (gap <= joinGap) {
            tone.joined = true;
            if (gap != 0) tone.previousEnd = tone.start;
        }
    }
    haveLast_ = true;
    lastStart_ = start;
    lastAudioStart_ = tone.start;
    lastAudioEnd_ = tone.start + tone.seconds;
    return tone;
}

}  // namespace brixfall::console
