// A tape: what the program read during one game, from Start Game until the
// game returns (game-over box answered and the wipe done), so that playing it
// back drives the same program to the same end. The byte layout is in
// docs/tape-format.md.
//
// Recording and playback sit where the program reads the world: every key
// poll, clock read, stick axis, button and foreground "still sounding?" check
// is one reading. A tape keeps only the readings whose answer is news (a key
// taken, a new tick, a moved stick, a press, a change of the speaker's
// answer), each with the count of readings since the one before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brixfall::console {

inline constexpr std::size_t tapeSizeLimit = 1 << 20;  // bytes; a longer file is refused
inline constexpr std::string_view tapeExtension = ".bxr";
inline constexpr std::string_view tapeMimeType = "application/x-brixfall-replay";
inline constexpr int tapeFormatVersion = 1;
// The most readings between two events of a tape; a tape claiming more is refused.
inline constexpr long long tapeMaxReadingsPerEvent = 1LL << 24;
// The most readings a check or a watch plays. A five-minute game makes some
// 30,000; this allows a couple of hundred hours of play and bounds the replay
// of a forged tape to some half a minute.
inline constexpr long long tapeReadingsLimit = 1LL << 26;
// The only program version a tape may carry: the text is not replayed, so no
// other is taken.
inline constexpr std::string_view tapeProgramVersion = "1.54";

// The settings a game ran with, as the settings file numbers them.
struct TapeSettings {
    int gameMode = 0, rotate = 1, speed = 5, level = 0, sound = 1, control = 0, display = 1;
    bool operator==(const TapeSettings&) const = default;
};

struct TapeHeader {
    int formatVersion = tapeFormatVersion;
    std::string programVersion{tapeProgramVersion};
    TapeSettings settings;        // speed: the running speed the game started at
    long long startTick = 0;      // the clock (ticks since midnight) at the game's first reading
    std::uint32_t seed = 0;       // the random generator's seed (it is seeded from the clock)
    bool backgroundPlay = false;  // the speaker queue's play mode at the start
    std::int64_t recordedAt = 0;  // Unix seconds (UTC) when the game started; 0 unknown
    bool operator==(const TapeHeader&) const = default;
};

struct TapeOutcome {
    int score = 0;  // the game's score (not clamped to 16 bits)
    int gameMode = 0;
    int rows = 0;                  // rows removed in the game
    long long endTick = 0;         // the clock at the game's last reading
    long long readings = 0;        // readings the program made in the game
    std::uint64_t wellDigest = 0;  // FNV-1a 64 of the final well's 200 cell codes, column by column
    std::uint64_t toneDigest = 0;  // of every tone queued: tick, frequency, length
    std::string name;              // the name the game earned (20 cp437 bytes, trailing blanks cut), or empty
    bool operator==(const TapeOutcome&) const = default;
};

struct Tape {
    TapeHeader header;
    std::string events;  // the encoded reading events (format in docs/tape-format.md)
    TapeOutcome outcome;
    bool operator==(const Tape&) const = default;
};

struct TapeError {
    std::string message;  // one line, for the player
};

std::string encodeTape(const Tape& tape);
std::variant<Tape, TapeError> decodeTape(std::string_view bytes);

// Game length in seconds: (endTick - startTick) / 18.2.
double tapeSeconds(const Tape& tape);

// Refuses, before any replay, a tape claiming more readings than `limit`.
std::optional<TapeError> readingsOverLimit(const Tape& tape, long long limit = tapeReadingsLimit);

// Which game a tape holds, as bytes in one canonical form: what the replay
// proves and nothing else. Two tapes that replay to the same game give the
// same bytes whatever their encoding (runs split or merged, long varints, a
// stick event that changes nothing), settings, background-play flag, start
// tick past 2^32, name or date; the format is in docs/tape-format.md. Costs
// O(1) a run, not O(its length).
std::string gameIdentity(const Tape& tape);
// 16 hex digits of FNV-1a 64 of gameIdentity: a game's short name.
std::string gameIdentityDigits(const Tape& tape);

// CRC-32 (the zlib and PNG one) of `bytes`.
std::uint32_t crc32Of(std::string_view bytes);

// FNV-1a 64, and one more value folded into a running digest.
inline constexpr std::uint64_t digestStart = 14695981039346656037ull;
std::uint64_t digestBytes(std::uint64_t digest, std::string_view bytes);
std::uint64_t digestWord(std::uint64_t digest, std::uint64_t word);  // its 8 bytes, lowest first

// ---- The events, one at a time -------------------------------------------

enum class TapeEventKind : std::uint8_t { Key, Clock, StickX, StickY, Button, SpeakerBusy };

// A key as one number: a one-character key is its code (1 to 255), an
// extended key (character 0 and a code) is 256 + the code.
std::optional<int> keyNumber(std::string_view key);
std::string keyOfNumber(int number);

struct TapeEvent {
    long long reading = 0;  // index of the reading in the game, from 0
    TapeEventKind kind = TapeEventKind::Key;
    long long value = 0;  // key number, tick, stick value, 1 for a press, 0/1 busy
};

// An event and the ones that repeat it at once: `count` events in all, each
// `stride` readings after the one before, a clock event each `step` ticks on
// from the one before (a key the same key, a stick the same value, the
// speaker a flip each time).
struct TapeEventRun {
    TapeEvent first;
    long long count = 1;
    long long stride = 1;
    long long step = 0;
    long long lastReading() const { return first.reading + (count - 1) * stride; }
};

// Appends events to a string as the tape keeps them; reserves once, so that
// recording allocates nothing per reading.
class TapeEventWriter {
public:
    TapeEventWriter() = default;
    explicit TapeEventWriter(long long startTick);
    void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    // False when the event cannot be kept (a key of another shape, a value
    // out of range, readings out of order).
    bool add(const TapeEvent& event);
    std::string finish();  // the encoded events; the writer is spent
    std::size_t size() const { return bytes_.size(); }

private:
    void flushRepeats();
    void put(std::uint8_t code, long long gap);
    std::string bytes_;
    long long lastReading_ = -1;
    long long lastClock_ = 0;
    bool busy_ = false;
    // The previous event, for the run code: the same gap, kind and change.
    long long lastGap_ = -1;
    int lastCode_ = -1;
    long long lastDelta_ = 0;
    long long repeats_ = 0;
};

// Reads events back; next() gives nullopt at the end or on damage (then
// error() says what).
class TapeEventReader {
public:
    TapeEventReader(std::string_view bytes, long long startTick);
    std::optional<TapeEvent> next();
    const std::string& error() const { return error_; }
    bool atEnd() const { return pos_ >= bytes_.size() && repeats_ == 0; }
    // The events of the current run still to come, and passing over them at once.
    long long pendingRepeats() const { return repeats_; }
    void skipRepeats(long long count);
    // The next event with the run that repeats it, passed over at once:
    // O(1) however long the run.
    std::optional<TapeEventRun> nextRun();

private:
    std::optional<long long> varint();
    std::optional<TapeEvent> apply(int code, long long gap, long long delta);
    std::optional<TapeEvent> fail(std::string message);
    std::string_view bytes_;
    std::size_t pos_ = 0;
    long long lastReading_ = -1;
    long long lastClock_;
    bool busy_ = false;
    int lastCode_ = -1;
    long long lastGap_ = 0;
    long long lastDelta_ = 0;
    long long repeats_ = 0;
    std::string error_;
};

// ---- Recording -----------------------------------------------------------

// From now on every reading goes on a tape with this header (startTick and
// seed are filled in as the program reads them, backgroundPlay here).
void beginTapeRecording(TapeHeader header);
bool recordingTape();
// Ends the recording: the tape with its events and the outcome's endTick,
// readings and toneDigest; the caller adds the rest of the outcome. Nothing
// when no recording ran or it could not be kept.
std::optional<Tape> endTapeRecording();

// ---- Playback ------------------------------------------------------------

struct PlaybackOptions {
    // Watching: a new tick waits for its moment on the watch clock, and the
    // device keys are the viewer's controls. Unpaced, as fast as it goes.
    bool paced = false;
    // At the tape's last key (the Enter that answers the game-over box) the
    // watch ends there instead of holding the screen for the viewer.
    bool endAtHold = false;
    // Unpaced up to this tick (seeking), paced from there on.
    long long seekTick = 0;
};

// Thrown out of a reading when the program goes where the tape does not.
struct TapeDiverged {
    long long reading = 0;
    long long tick = 0;
    std::string message;  // one line
};

// Thrown out of a reading by the viewer's controls.
struct WatchControl {
    enum class Ask { Leave, Restart } ask = Ask::Leave;
};

// The console's readings now come from `tape` (which must outlive the
// playback); pollKey no longer takes the device keys.
void playTape(const Tape& tape, const PlaybackOptions& options = {});
bool playingTape();
// After the program's game returned: the replayed outcome's endTick,
// readings and toneDigest. Throws TapeDiverged when the tape goes on.
TapeOutcome endPlayback();
// Stops any recording or playback (a failure, a reset).
void stopTape();

// The watch clock's speed: 1, 2, 4 or 8; and whether it stands still.
int watchSpeed();
bool watchPaused();

// Whether a watch ends at the tape's last key instead of holding the screen
// there (a run with no viewer to answer it).
void setWatchEndsAtHold(bool ends);
bool watchEndsAtHold();

// Unix seconds now, for a tape's recordedAt.
std::int64_t unixSecondsNow();

}  // namespace brixfall::console
