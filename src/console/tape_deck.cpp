// Recording a game's readings on a tape, and answering them from one.
#include "tape_deck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "backend.h"
#include "clock.h"
#include "keyboard.h"
#include "program.h"
#include "tape.h"

namespace brixfall::console {

namespace detail {
// Which source answers the program's readings: beginTapeRecording sets Recording, playTape sets
// Playing, and ending, stopTape or a divergence sets Off. The recorder and the player below mean
// something only in their own mode.
DeckMode deckMode = DeckMode::Off;
}  // namespace detail

namespace {

using detail::DeckMode;
using detail::Reading;

// playReading casts a Reading straight to a TapeEventKind, so both enums must number their kinds
// alike.
static_assert(static_cast<int>(Reading::Key) == static_cast<int>(TapeEventKind::Key) &&
              static_cast<int>(Reading::Clock) == static_cast<int>(TapeEventKind::Clock) &&
              static_cast<int>(Reading::StickX) == static_cast<int>(TapeEventKind::StickX) &&
              static_cast<int>(Reading::StickY) == static_cast<int>(TapeEventKind::StickY) &&
              static_cast<int>(Reading::Button) == static_cast<int>(TapeEventKind::Button) &&
              static_cast<int>(Reading::SpeakerWait) == static_cast<int>(TapeEventKind::SpeakerBusy));

constexpr std::size_t reservedEventBytes = 64 * 1024;  // some half an hour of play
constexpr double never = std::numeric_limits<double>::infinity();

const char* readingName(TapeEventKind kind) {
    switch (kind) {
    case TapeEventKind::Key: return "a key";
    case TapeEventKind::Clock: return "the clock";
    case TapeEventKind::StickX: return "the stick across";
    case TapeEventKind::StickY: return "the stick down";
    case TapeEventKind::Button: return "the button";
    case TapeEventKind::SpeakerBusy: return "the speaker";
    }
    return "?";
}

// What the program last read of each kind: a reading without news answers this.
struct LastAnswers {
    long long clock = 0;
    // Recorder and player both start a stick at 100, so a first reading of 100 leaves no event and
    // still plays back as 100.
    long long stickX = 100;
    long long stickY = 100;
    bool busy = false;
    std::uint64_t toneDigest = digestStart;
    // Readings made so far, and so also the index of the next one.
    long long readings = 0;
};

struct Recorder {
    Tape tape;
    TapeEventWriter writer;
    LastAnswers last;
    bool clockSeen = false;
    bool seedSeen = false;
    bool broken = false;  // something the tape cannot hold: it is not kept
};

struct Player {
    const Tape* tape = nullptr;
    PlaybackOptions options;
    TapeEventReader reader{{}, 0};
    // The event read ahead but not yet due; empty once the reader has no more to give.
    std::optional<TapeEvent> next;
    LastAnswers last;
    long long lastKeyReading = -1;
    // The watch clock: seconds of the game shown so far, at `speed` times real time.
    double watchNow = 0;
    // The backend's elapsed seconds when advanceWatch last ran.
    double lastReal = 0;
    bool watchStarted = false;
    int speed = 1;
    bool paused = false;
    // waiting and holding tell tapeDecidesSpell which of the two waits is spinning.
    bool waiting = false;
    bool holding = false;
    double waitUntil = 0;
};

Recorder recorder;
Player player;

// ---- Recording -----------------------------------------------------------

void record(TapeEventKind kind, long long value) {
    if (recorder.broken) return;
    // More than half of tapeSizeLimit (524,288 bytes) of events breaks the recording, and
    // endTapeRecording then gives no tape at all rather than a cut one.
    if (!recorder.writer.add({recorder.last.readings, kind, value}) ||
        recorder.writer.size() > tapeSizeLimit / 2)
        recorder.broken = true;
}

// Hands the live answer back unchanged, so recording does not alter what the program sees. Every
// reading is counted, but only news makes an event: key polls answering 0, 0, 65 at the start of a
// game leave one event, at reading 2.
long long recordReading(Reading kind, long long live) {
    LastAnswers& last = recorder.last;
    switch (kind) {
    case Reading::Key:
        if (live != 0) record(TapeEventKind::Key, live);
        break;
    case Reading::Clock:
        // The first clock reading becomes the header's startTick instead of an event; playTape
        // starts its clock there, so playback gives the same answer.
        if (!recorder.clockSeen) {
            recorder.clockSeen = true;
            recorder.tape.header.startTick = live;
            // The events count clock changes from the first reading: none may come before it.
            if (recorder.writer.size() > 0) recorder.broken = true;
            recorder.writer = TapeEventWriter(live);
            // The new writer does not have the room reserved in beginTapeRecording, so it is
            // reserved again.
            recorder.writer.reserve(reservedEventBytes);
        } else if (live != last.clock) {
            record(TapeEventKind::Clock, live);
        }
        last.clock = live;
        break;
    case Reading::StickX:
        if (live != last.stickX) record(TapeEventKind::StickX, live);
        last.stickX = live;
        break;
    case Reading::StickY:
        if (live != last.stickY) record(TapeEventKind::StickY, live);
        last.stickY = live;
        break;
    case Reading::Button:
        // A press is news each time, even straight after another, so no last answer is kept for
        // the button.
        if (live != 0) record(TapeEventKind::Button, 1);
        break;
    case Reading::SpeakerWait:
        if ((live != 0) != last.busy) record(TapeEventKind::SpeakerBusy, live != 0 ? 1 : 0);
        last.busy = live != 0;
        break;
    }
    // Counted after the switch, because record uses the count as the index of the reading in hand.
    ++last.readings;
    return live;
}

// ---- Playback ------------------------------------------------------------

[[noreturn]] void diverge(long long reading, const std::string& what) {
    const long long tick = player.last.clock;
    // Switched off before the throw, so that whoever catches it no longer reads from the tape.
    detail::deckMode = DeckMode::Off;
    throw TapeDiverged{
        reading, tick,
        "reading " + std::to_string(reading) + " at tick " + std::to_string(tick) + ": " + what};
}

void advanceWatch() {
    // Adds the real time since the last call, times the speed: 2 seconds at speed 4 add 8. While
    // paused nothing is added but lastReal still moves, so the pause is not caught up afterwards.
    const double real = backend().elapsedSeconds();
    if (!player.watchStarted) {
        player.watchStarted = true;
        player.lastReal = real;
    }
    if (!player.paused) player.watchNow += (real - player.lastReal) * player.speed;
    player.lastReal = real;
}

bool isKey(const std::string& key, Key named) { return key == keyText(named); }

// The viewer's keys: the device's queue belongs to them while a tape plays.
void handleViewerKeys() {
    auto& keys = detail::devices().keys;
    while (!keys.empty()) {
        const std::string key = std::move(keys.front());
        keys.pop_front();
        // Settles the time gone by at the old speed and pause state before the key changes either.
        advanceWatch();
        if (key == "\x1b") throw WatchControl{WatchControl::Ask::Leave};
        if (isKey(key, Key::Home)) throw WatchControl{WatchControl::Ask::Restart};
        if (key == " " || key == "p" || key == "P") player.paused = !player.paused;
        if (isKey(key, Key::Right)) player.speed = std::min(player.speed * 2, 8);
        if (isKey(key, Key::Left)) player.speed = std::max(player.speed / 2, 1);
    }
}

// One pass of a wait for the viewer: the clock spun until `until` (for as
// long as the viewer likes while paused), then the viewer's keys taken.
void waitForViewer(double until) {
    // The spin sees this time through tapeDecidesSpell while waiting is set. The viewer's keys
    // taken after it may throw WatchControl out of the wait.
    player.waitUntil = player.paused ? never : until;
    player.waiting = true;
    detail::spin(Poll::Clock);
    player.waiting = false;
    handleViewerKeys();
    advanceWatch();
}

// A new tick is shown at its moment on the watch clock.
void waitForMoment(long long tick) {
    // Seconds into the game: at 18.2 ticks a second, a tick 182 past startTick is due at 10
    // seconds.
    const double moment = static_cast<double>(tick - player.tape->header.startTick) / ticksPerSecond;
    if (tick < player.options.seekTick) {
        advanceWatch();
        // While seeking, the watch clock jumps along with the game, so pacing starts from the
        // sought tick with no time owed.
        player.watchNow = moment;
        return;
    }
    advanceWatch();
    // The real time left is worked out anew on each pass, since the viewer may have changed the
    // speed or paused. With the moment 2 seconds ahead at speed 4, the wait ends half a second
    // after lastReal.
    while (player.paused || player.watchNow < moment)
        waitForViewer(player.lastReal + (moment - player.watchNow) / player.speed);
}

// At real speed the speaker's queue is heard out as it was, so that tones
// queued one after another do not run together.
void waitForSpeaker() {
    // The queue's end is in real seconds, not watch-clock seconds, so it is waited for only at
    // speed 1.
    if (player.speed != 1 || player.last.clock < player.options.seekTick) return;
    const double end = detail::devices().speaker.queueEnd;
    while (player.paused || backend().elapsedSeconds() < end) waitForViewer(end);
}

// The game-over box stays until the viewer answers it.
void holdAtEnd() {
    if (player.options.endAtHold) throw WatchControl{WatchControl::Ask::Leave};
    auto& keys = detail::devices().keys;
    player.holding = true;
    while (keys.empty()) detail::spin(Poll::Keyboard);
    player.holding = false;
    // Escape and Home act as elsewhere; another key only releases the hold and is dropped, since
    // the program gets the key from the tape.
    const std::string key = std::move(keys.front());
    keys.pop_front();
    if (key == "\x1b") throw WatchControl{WatchControl::Ask::Leave};
    if (isKey(key, Key::Home)) throw WatchControl{WatchControl::Ask::Restart};
    advanceWatch();
}

long long answerFromEvent(const TapeEvent& event) {
    LastAnswers& last = player.last;
    const bool paced = player.options.paced;
    switch (event.kind) {
    case TapeEventKind::Key:
        if (paced && event.reading == player.lastKeyReading) holdAtEnd();
        break;
    case TapeEventKind::Clock:
        // Set before the wait, so that the reading already counts as made if the viewer leaves
        // during it.
        last.clock = event.value;
        if (paced) waitForMoment(event.value);
        break;
    case TapeEventKind::StickX: last.stickX = event.value; break;
    case TapeEventKind::StickY: last.stickY = event.value; break;
    case TapeEventKind::Button: break;
    case TapeEventKind::SpeakerBusy:
        last.busy = event.value != 0;
        // Only the change from busy to quiet waits, as that is where the program stops waiting for
        // the sound.
        if (paced && !last.busy) waitForSpeaker();
        break;
    }
    return event.value;
}

// A stick, the clock and the speaker repeat their last answer; keys and the button fall back to 0,
// since a press counts for one reading only.
long long answerWithoutNews(Reading kind) {
    const LastAnswers& last = player.last;
    switch (kind) {
    case Reading::Clock: return last.clock;
    case Reading::StickX: return last.stickX;
    case Reading::StickY: return last.stickY;
    case Reading::SpeakerWait: return last.busy ? 1 : 0;
    case Reading::Key:
    case Reading::Button: return 0;
    }
    return 0;
}

long long playReading(Reading kind) {
    // Takes this reading's index and counts it in one step, before any check can throw.
    const long long index = player.last.readings++;
    if (index >= player.tape->outcome.readings)
        diverge(index, "the program reads on past the tape's end (" +
                           std::to_string(player.tape->outcome.readings) + " readings)");
    // Done at every reading, so the controls also work between ticks.
    if (player.options.paced) handleViewerKeys();
    if (!player.next || player.next->reading != index) return answerWithoutNews(kind);
    // Copied because next is refilled before the answer, which may wait or throw.
    const TapeEvent event = *player.next;
    const auto asked = static_cast<TapeEventKind>(kind);
    if (event.kind != asked)
        diverge(index, std::string("the tape has ") + readingName(event.kind) + ", the program read " +
                           readingName(asked));
    player.next = player.reader.next();
    return answerFromEvent(event);
}

// Goes through the events with a reader of its own, a run at a time. A run of 3 keys starting at
// reading 100 with stride 5 gives 110; with no key the result is -1, which matches no reading.
long long lastKeyReadingOf(const Tape& tape) {
    TapeEventReader reader(tape.events, tape.header.startTick);
    long long last = -1;
    while (auto run = reader.nextRun())
        if (run->first.kind == TapeEventKind::Key) last = run->lastReading();
    return last;
}

}  // namespace

namespace detail {

// On playback the live value is ignored. The mode must not be Off here, as anything but Recording
// is answered from the player's tape.
long long tapeReadingOnDeck(Reading kind, long long live) {
    if (deckMode == DeckMode::Recording) return recordReading(kind, live);
    return playReading(kind);
}

void tapeSeed(std::uint32_t seed) {
    // Only the first seed is recorded, but on playback each seed must equal it.
    if (deckMode == DeckMode::Recording && !recorder.seedSeen) {
        recorder.seedSeen = true;
        recorder.tape.header.seed = seed;
    } else if (deckMode == DeckMode::Playing && seed != player.tape->header.seed) {
        // The reading count has already moved on, so the last reading made is one less.
        diverge(player.last.readings - 1, "the random seed is " + std::to_string(seed) + ", the tape's " +
                                              std::to_string(player.tape->header.seed));
    }
}

void tapeTone(double frequency, double seconds) {
    if (deckMode == DeckMode::Off) return;
    LastAnswers& last = deckMode == DeckMode::Recording ? recorder.last : player.last;
    // Folds in the tick the program last read, not the live clock, so that recording and playback
    // can agree.
    std::uint64_t digest = digestWord(last.toneDigest, static_cast<std::uint64_t>(last.clock));
    digest = digestWord(digest, static_cast<std::uint64_t>(std::llround(frequency)));
    // Rounded to whole microseconds: 0.05 seconds goes in as 50000.
    last.toneDigest = digestWord(digest, static_cast<std::uint64_t>(std::llround(seconds * 1e6)));
}

bool tapeDecidesSpell(std::optional<QuietSpell>& spell) {
    // False leaves the caller's spell untouched. During playback the tape decides, and the spell
    // is empty unless the viewer is being waited for.
    if (deckMode != DeckMode::Playing) return false;
    spell.reset();
    if (player.waiting) spell = QuietSpell{player.waitUntil, 1};
    if (player.holding) spell = QuietSpell{never, 1};
    return true;
}

}  // namespace detail

void beginTapeRecording(TapeHeader header) {
    recorder = Recorder{};
    // Replaces whatever the caller put in the header.
    header.backgroundPlay = detail::devices().speaker.background;
    recorder.tape.header = std::move(header);
    recorder.writer.reserve(reservedEventBytes);
    detail::deckMode = DeckMode::Recording;
}

bool recordingTape() { return detail::deckMode == DeckMode::Recording; }

std::optional<Tape> endTapeRecording() {
    if (detail::deckMode != DeckMode::Recording) return std::nullopt;
    detail::deckMode = DeckMode::Off;
    // Without a clock reading there is no startTick, so no tape is given.
    if (recorder.broken || !recorder.clockSeen) return std::nullopt;
    Tape tape = std::move(recorder.tape);
    tape.events = recorder.writer.finish();
    tape.outcome.endTick = recorder.last.clock;
    tape.outcome.readings = recorder.last.readings;
    tape.outcome.toneDigest = recorder.last.toneDigest;
    recorder = Recorder{};
    return tape;
}

void playTape(const Tape& tape, const PlaybackOptions& options) {
    player = Player{};
    // Only the address is kept, and readings go through it until playback ends.
    player.tape = &tape;
    player.options = options;
    player.reader = TapeEventReader(tape.events, tape.header.startTick);
    player.next = player.reader.next();
    // Answers the first clock reading, which has no event of its own.
    player.last.clock = tape.header.startTick;
    player.lastKeyReading = lastKeyReadingOf(tape);
    detail::devices().speaker.background = tape.header.backgroundPlay;
    detail::deckMode = DeckMode::Playing;
}

bool playingTape() { return detail::deckMode == DeckMode::Playing; }

TapeOutcome endPlayback() {
    if (detail::deckMode != DeckMode::Playing) return {};
    const long long readings = player.last.readings;
    // Both must hold: the same number of readings and no event left over.
    if (readings != player.tape->outcome.readings || player.next)
        diverge(readings, "the program ended its game, the tape goes on to reading " +
                              std::to_string(player.tape->outcome.readings));
    detail::deckMode = DeckMode::Off;
    TapeOutcome outcome;
    outcome.endTick = player.last.clock;
    outcome.readings = readings;
    outcome.toneDigest = player.last.toneDigest;
    return outcome;
}

void stopTape() {
    // The player is left as it was, so watchSpeed and watchPaused keep their last values until the
    // next playTape.
    detail::deckMode = DeckMode::Off;
    recorder = Recorder{};
}

namespace {
// Kept outside Player, so that playTape's reset does not clear it. holdAtEnd goes by the playback
// options, not by this.
bool endsAtHold = false;
}  // namespace

void setWatchEndsAtHold(bool ends) { endsAtHold = ends; }
bool watchEndsAtHold() { return endsAtHold; }

int watchSpeed() { return player.speed; }
bool watchPaused() { return player.paused; }

}  // namespace brixfall::console
