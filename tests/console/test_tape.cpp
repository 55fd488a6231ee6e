// The tape: its events, its bytes, and recording and playing readings at the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/keys.h"
#include "console/reset.h"
#include "console/speaker.h"
#include "console/tape.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

using K = TapeEventKind;

// Writes the events into one byte string, their clock values told against startTick. A refused
// event fails the running test and names its reading, but the loop goes on, so the bytes then lack
// that event. The tests that expect a refusal therefore use TapeEventWriter directly.
std::string encodeEvents(const std::vector<TapeEvent>& events, long long startTick) {
    TapeEventWriter writer(startTick);
    for (const TapeEvent& event : events) EXPECT_TRUE(writer.add(event)) << event.reading;
    return writer.finish();
}

// Reads events until next() gives none, which happens at the end of the bytes and at damage alike.
// Only the error tells the two apart: it is empty after a full read. On damage the events read up
// to there are still returned.
std::vector<TapeEvent> decodeEvents(std::string_view bytes, long long startTick,
                                    std::string* error = nullptr) {
    TapeEventReader reader(bytes, startTick);
    std::vector<TapeEvent> events;
    while (auto event = reader.next()) events.push_back(*event);
    if (error) *error = reader.error();
    return events;
}

// Compares all three fields of each event, since a wrong gap spoils only the reading and a wrong
// clock step only the value.
bool sameEvents(const std::vector<TapeEvent>& a, const std::vector<TapeEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].reading != b[i].reading || a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
    return true;
}

// n clock events one tick apart, every `every` readings from `first`.
std::vector<TapeEvent> ticks(long long first, int n, int every, long long fromTick) {
    // The first event lands on `first` with the tick after fromTick. Between neighbours the
    // encoded gap is every - 1, because a gap counts the readings skipped: with every = 7 the
    // readings 2 and 9 have a gap of 6.
    std::vector<TapeEvent> events;
    for (int i = 0; i < n; ++i) events.push_back({first + i * every, K::Clock, fromTick + 1 + i});
    return events;
}

struct EventCase {
    const char* name;
    std::vector<TapeEvent> events;
    std::size_t bytes;  // the encoded size
};

// High enough that the backward jumps below, down to start - 65, stay above zero.
const long long start = 786000;

// Checks the exact size as well as the round trip, so an encoding that still decodes but grew
// would fail. An event costs one head byte holding its kind and a gap up to 30. A larger gap puts
// 31 there and the rest in a varint: after the key at reading 31, the button at 1000031 has a gap
// of 999999, leaving 999968 for three more bytes.
TEST(TapeEvents, ComeBackAsWrittenInFewBytes) {
    const EventCase cases[] = {
        {"nothing", {}, 0},
        {"one key at the first reading", {{0, K::Key, 'x'}}, 2},
        {"an extended key", {{5, K::Key, 256 + 'K'}}, 3},
        {"a tick up needs no value", {{3, K::Clock, start + 1}}, 1},
        {"a clock jump back and forth", {{3, K::Clock, start + 40}, {4, K::Clock, start - 2}}, 4},
        {"a gap past the escape", {{31, K::Key, 13}, {31 + 1000000, K::Button, 1}}, 3 + 4},
        // The gap's varint (the gap less 31) and the clock's zigzag at their byte boundaries.
        {"a gap of 158 readings", {{158, K::Key, 13}}, 1 + 1 + 1},
        {"a gap of 159 readings", {{159, K::Key, 13}}, 1 + 2 + 1},
        {"a gap of 160 readings", {{160, K::Key, 13}}, 1 + 2 + 1},
        {"a gap of 31 + 16383 readings", {{31 + 16383, K::Key, 13}}, 1 + 2 + 1},
        {"a gap of 31 + 16384 readings", {{31 + 16384, K::Key, 13}}, 1 + 3 + 1},
        {"a clock jump of 63 ticks", {{0, K::Clock, start + 63}}, 1 + 1},
        {"a clock jump of 64 ticks", {{0, K::Clock, start + 64}}, 1 + 2},
        {"a clock jump of 65 ticks", {{0, K::Clock, start + 65}}, 1 + 2},
        {"a clock jump of -64 ticks", {{0, K::Clock, start - 64}}, 1 + 1},
        {"a clock jump of -65 ticks", {{0, K::Clock, start - 65}}, 1 + 2},
        {"sticks and the speaker",
         {{0, K::StickX, 0}, {1, K::StickY, 200}, {2, K::SpeakerBusy, 1}, {9, K::SpeakerBusy, 0}},
         6},
        // The steady wait on the clock is one event and one run.
        {"a thousand steady ticks", ticks(2, 1000, 7, start), 1 + 1 + 3},
        {"ticks broken by a key",
         [] {
             // The first tick has gap 0 and the second gap 2, so only the other eight repeat:
             // three bytes. The key at 30 takes two. The ticks after it all have gap 2, so one is
             // spelt out and nine repeat: two bytes.
             auto events = ticks(0, 10, 3, start);
             events.push_back({30, K::Key, 27});
             auto more = ticks(33, 10, 3, start + 10);
             events.insert(events.end(), more.begin(), more.end());
             return events;
         }(),
         3 + 2 + 2},
    };
    for (const EventCase& c : cases) {
        // The bytes are kept in a named string because decodeEvents takes only a view of them.
        const std::string bytes = encodeEvents(c.events, start);
        EXPECT_EQ(bytes.size(), c.bytes) << c.name;
        std::string error;
        EXPECT_TRUE(sameEvents(decodeEvents(bytes, start, &error), c.events)) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
}

// Holds the writer to the rules the reader relies on. A key number is at most 256 + 255, an event
// has to change what it reports (the clock starts at the start tick and the speaker starts quiet),
// and the gap before it is bounded.
TEST(TapeEvents, WriterRefusesWhatATapeCannotHold) {
    const struct {
        const char* name;
        TapeEvent event;
    } cases[] = {
        {"a key of three bytes", {0, K::Key, 600}},
        {"no key", {0, K::Key, 0}},
        {"a stick past its range", {0, K::StickX, 201}},
        {"the same tick again", {0, K::Clock, start}},
        {"a button without a press", {0, K::Button, 0}},
        {"the speaker not changing", {0, K::SpeakerBusy, 0}},
        {"too many readings before it", {tapeMaxReadingsPerEvent, K::Key, 13}},
    };
    // A new writer for each case, so that a refusal comes from the event itself and not from what
    // an earlier case left behind.
    for (const auto& c : cases) {
        TapeEventWriter writer(start);
        EXPECT_FALSE(writer.add(c.event)) << c.name;
    }
    // Readings have to rise strictly. A second event at reading 10 would need a gap of -1, which
    // the format cannot express.
    TapeEventWriter writer(start);
    ASSERT_TRUE(writer.add({10, K::Key, 13}));
    EXPECT_FALSE(writer.add({10, K::Key, 13})) << "two events at one reading";
}

// Each case is bytes the writer would not produce. In the head byte the upper three bits pick the
// kind and the lower five the gap: 0x1F is a key whose gap continues in a varint, 0x60 a
// horizontal stick move, and its value 0xC9 is 201, one past the range. The varint FF FF FF 0F is
// 2^25 - 1 readings.
TEST(TapeEvents, DamageIsNamedAndStopsTheReader) {
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"a repeat first", std::string(1, '\xE0'), "a repeat with no event before it"},
        {"a key cut short", std::string(1, '\x00'), "a key cut short"},
        {"an extended key cut short", std::string{'\x00', '\x00'}, "a key cut short"},
        {"a gap cut short", std::string(1, '\x1F'), "an event cut short"},
        {"a clock change of one spelt long", std::string{'\x40', '\x02'}, "no change"},
        {"a stick past its range", std::string{'\x60', '\xC9'}, "out of range"},
        {"a gap past the limit", std::string{'\x1F', '\xFF', '\xFF', '\xFF', '\x0F', '\x00'},
         "too many readings"},
        {"a clock below zero", std::string{'\x40', '\x01'}, "out of range"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Starts at tick 0 so that the smallest step back is already out of range: the zigzag
        // value 1 means -1. The zigzag value 2 means +1, which has a one-byte form of its own and
        // is refused in the long one.
        decodeEvents(c.bytes, 0, &error);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// A key's text and its number have to convert both ways, for plain characters and for the extended
// keys named in Key. The "\xFF" case catches a conversion through a signed char, which would give
// a negative number.
TEST(TapeEvents, AKeyIsOneNumber) {
    for (const std::string& key : {std::string("a"), std::string("\r"), std::string(keyText(Key::Home)),
                                   std::string(keyText(Key::F12)), std::string("\xFF")}) {
        ASSERT_TRUE(keyNumber(key).has_value()) << key;
        EXPECT_EQ(keyOfNumber(*keyNumber(key)), key);
    }
    // Nothing, two plain characters and a lone NUL have no number. Zero has to stay free: on the
    // tape a zero byte introduces an extended key, and the writer refuses a key of 0.
    EXPECT_FALSE(keyNumber("").has_value());
    EXPECT_FALSE(keyNumber("ab").has_value());
    EXPECT_FALSE(keyNumber(std::string(1, '\0')).has_value());
}

// A valid tape that the tests below alter one field at a time. Its last event is at reading 8 and
// its outcome counts 20 readings, so the events end well inside the game. Most fields differ from
// their neighbours, so fields swapped in the encoding would show.
Tape sampleTape() {
    Tape tape;
    tape.header.settings = {2, 0, 7, 3, 0, 1, 0};
    tape.header.startTick = start;
    tape.header.seed = 0xDEADBEEF;
    tape.header.backgroundPlay = true;
    tape.header.recordedAt = 1798675200;
    tape.events = encodeEvents({{0, K::Key, 'a'}, {4, K::Clock, start + 1}, {8, K::StickX, 20}}, start);
    tape.outcome = {123456, 2, 17, start + 1, 20, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, "Ann"};
    return tape;
}

TEST(TapeBytes, ComeBackAsWritten) {
    const Tape tape = sampleTape();
    const std::string bytes = encodeTape(tape);
    EXPECT_EQ(bytes.substr(0, 4), std::string("BXR\x01", 4));
    auto decoded = decodeTape(bytes);
    // The message after << is evaluated only when the assertion fails, so std::get<TapeError> does
    // not throw on a tape that decoded well. The other tests use the same form.
    ASSERT_TRUE(std::holds_alternative<Tape>(decoded)) << std::get<TapeError>(decoded).message;
    EXPECT_EQ(std::get<Tape>(decoded), tape);
    // Keeps the equality above from passing emptily, as it would if a comparison called every pair
    // of tapes equal.
    EXPECT_NE(std::get<Tape>(decoded), Tape{});
    // The sample runs from start to start + 1, a single tick, and 18.2 ticks make a second.
    EXPECT_NEAR(tapeSeconds(tape), 1 / 18.2, 1e-9);
}

// Events of exactly `size` bytes: keys of two bytes each, alternating, and a
// tick up of one byte first when the size is odd.
std::string eventsOfSize(std::size_t size) {
    std::vector<TapeEvent> events;
    long long reading = 0;
    if (size % 2 == 1) events.push_back({reading++, K::Clock, start + 1});
    // The letters have to alternate, because equal neighbours would fold into a run and take fewer
    // bytes. A size of 129 gives one tick of one byte and 64 keys of two.
    for (std::size_t i = 0; i < size / 2; ++i) events.push_back({reading++, K::Key, i % 2 == 0 ? 'a' : 'b'});
    return encodeEvents(events, start);
}

// The events' size is a varint: each size across a byte boundary of it comes back.
TEST(TapeBytes, EventsOfEverySizeAcrossAVarintBoundaryComeBack) {
    const struct {
        std::size_t size;
        std::size_t sizeBytes;  // of its varint
    } cases[] = {{127, 1}, {128, 2}, {129, 2}, {16383, 2}, {16384, 3}, {16385, 3}};
    for (const auto& c : cases) {
        Tape tape = sampleTape();
        tape.events = eventsOfSize(c.size);
        ASSERT_EQ(tape.events.size(), c.size);
        // There are about half as many events as bytes, so this count lies beyond the last event's
        // reading and the tape is not refused for events past its end.
        tape.outcome.readings = static_cast<long long>(c.size) + 1;
        tape.outcome.endTick = start + static_cast<long long>(c.size % 2);
        const std::string bytes = encodeTape(tape);
        Tape withoutEvents = tape;
        withoutEvents.events.clear();
        // A tape without events still spends one byte on their size, the zero, hence the - 1. For
        // 128 bytes of events the tape grows by 1 + 128, as the size itself now takes two bytes.
        EXPECT_EQ(bytes.size(), encodeTape(withoutEvents).size() - 1 + c.sizeBytes + c.size) << c.size;
        auto decoded = decodeTape(bytes);
        ASSERT_TRUE(std::holds_alternative<Tape>(decoded))
            << c.size << ": " << std::get<TapeError>(decoded).message;
        EXPECT_EQ(std::get<Tape>(decoded), tape) << c.size;
    }
}

// The header's and the outcome's numbers are varints too: each on both
// sides of a byte boundary, with the fields after it to spoil.
TEST(TapeBytes, HeaderAndOutcomeNumbersAcrossAVarintBoundaryComeBack) {
    for (const long long v : {127, 128, 129, 16383, 16384}) {
        Tape tape = sampleTape();
        tape.header.startTick = v;
        // The events are encoded anew for each v, since clock values are written as differences
        // from the header's start tick. The smallest v, 127, is still above the last event's
        // reading, 4, so it can serve as the count of readings too.
        tape.events = encodeEvents({{0, K::Key, 'a'}, {4, K::Clock, v + 1}}, v);
        tape.outcome.score = static_cast<int>(v);
        tape.outcome.rows = static_cast<int>(v);
        tape.outcome.endTick = v + 1;
        tape.outcome.readings = v;
        auto decoded = decodeTape(encodeTape(tape));
        ASSERT_TRUE(std::holds_alternative<Tape>(decoded))
            << v << ": " << std::get<TapeError>(decoded).message;
        EXPECT_EQ(std::get<Tape>(decoded), tape) << v;
    }
}

// The digits 1 to 9 are the customary check input for CRC-32, and 0xCBF43926 is its known result.
TEST(TapeBytes, Crc32IsTheCommonOne) {
    EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32Of(""), 0u);
}

// The bytes with the checksum made right again, so that the check behind it is reached.
std::string resealed(std::string bytes) {
    // Takes the last four bytes for the old checksum and drops them, so the input needs at least
    // four. The new one covers all that is left and is appended low byte first.
    bytes.resize(bytes.size() - 4);
    const std::uint32_t crc = crc32Of(bytes);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return bytes;
}

// Also pins the order of the checks. The cases with a changed version byte have a wrong checksum
// as well, yet the version is what they report, so it is looked at first. A fault meant to be
// found behind the checksum needs resealed() or a fresh encodeTape().
TEST(TapeBytes, BadOnesGetOneClearLine) {
    const std::string good = encodeTape(sampleTape());
    const std::size_t settingsAt = 4 + 1 + 4;  // magic, version, "1.54"
    // Readings count from 0, so a game of 8 readings ends with number 7 and an event at 8 lies
    // just outside it.
    Tape late = sampleTape();
    late.outcome.readings = 8;  // the stick event is at reading 8
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "not a Brixfall tape"},
        {"another file", "\x89PNG\r\n", "not a Brixfall tape"},
        {"oversized", "BXR\x01" + std::string(tapeSizeLimit, 'x'), "larger than"},
        {"from the future", "BXR\x07" + good.substr(4),
         "format version 7, newer than this program reads (1)"},
        {"version nought", "BXR" + std::string(1, '\0') + good.substr(4), "unknown format version 0"},
        {"cut short", good.substr(0, good.size() - 9), "checksum"},
        {"only the magic", "BXR\x01", "cut short"},
        {"a byte changed",
         [&] {
             auto b = good;
             b[12] ^= 1;
             return b;
         }(),
         "checksum"},
        {"checksum broken",
         [&] {
             auto b = good;
             b.back() ^= 0x40;
             return b;
         }(),
         "checksum"},
        {"a setting out of range",
         [&] {
             auto b = good;
             // Overwrites the third setting, 7 in the sample, and then renews the checksum.
             // Without that the case would stop at the checksum and not reach the range check.
             b[settingsAt + 2] = 11;
             return resealed(b);
         }(),
         "settings are out of range"},
        {"bytes after the outcome", resealed(good.substr(0, good.size() - 4) + "zzzz" + "crc!"),
         "bytes after its outcome"},
        {"events past the end", encodeTape(late), "events past its end"},
        // The version text is not replayed: only the program's own is taken.
        {"another program version",
         [] {
             Tape t = sampleTape();
             t.header.programVersion = "1.55";
             return encodeTape(t);
         }(),
         "another program version"},
        {"the program version with a blank",
         [] {
             Tape t = sampleTape();
             t.header.programVersion = "1.54 ";
             return encodeTape(t);
         }(),
         "another program version"},
        {"no program version",
         [] {
             Tape t = sampleTape();
             t.header.programVersion.clear();
             return encodeTape(t);
         }(),
         "another program version"},
    };
    for (const auto& c : cases) {
        auto decoded = decodeTape(c.bytes);
        ASSERT_TRUE(std::holds_alternative<TapeError>(decoded)) << c.name;
        const std::string& message = std::get<TapeError>(decoded).message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        // Messages are meant to be shown as a single line, so none may contain a line break.
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
    }
}

// ---- At the console ------------------------------------------------------

struct TapeDeck : ::testing::Test {
    // Every test starts from a fresh console and resets the devices after it, so keys, stick and
    // tape do not leak into the next. A test that needs a second session midway calls
    // resetDevices() and useHeadlessBackend() itself.
    void SetUp() override { testing::freshConsole(); }
    void TearDown() override { resetDevices(); }
};

// One pass of a made-up game: what each reading answered, in order.
std::vector<long long> readSome(int passes) {
    // The order of the calls is part of the test: playback matches readings by kind and number.
    // Seeding is reading 0, the first key poll reading 1, and each pass makes five readings, plus
    // those the tone makes while it waits.
    std::vector<long long> answers;
    seedRandomFromClock();
    for (int i = 0; i < passes; ++i) {
        const std::string key = pollKey();
        answers.push_back(key.empty() ? 0 : *keyNumber(key));
        // Turns the seconds back into whole ticks. The added half rounds to the nearest, so a
        // small floating-point error cannot drop a tick.
        answers.push_back(static_cast<long long>(clockSeconds() * ticksPerSecond + 0.5));
        answers.push_back(readStickX());
        answers.push_back(readStickY());
        answers.push_back(buttonPressed() ? 1 : 0);
        if (i % 50 == 0) tone(440 + i, 2);
    }
    // Brings the random numbers into the comparison: a playback that seeded differently would
    // differ here even if all its inputs agreed.
    answers.push_back(static_cast<long long>(randomUnit() * 1e6));
    return answers;
}

TEST_F(TapeDeck, PlaybackAnswersEveryReadingAsRecorded) {
    // Input given before the recording starts still reaches the tape, because the tape holds what
    // readings answer, not when a device was touched.
    pushKey("a");
    pushKey(std::string(keyText(Key::Left)));
    setStick(30, 170);
    pressButton();
    beginTapeRecording({});
    const std::vector<long long> recorded = readSome(400);
    auto tape = endTapeRecording();
    ASSERT_TRUE(tape.has_value());
    // Seeding and 400 passes of five readings make 2001. Anything above that comes from the eight
    // tones.
    EXPECT_GT(tape->outcome.readings, 1 + 5 * 400) << "the speaker's waits are readings too";
    EXPECT_GT(tape->outcome.endTick, tape->header.startTick);
    // Shows that the tones went into the digest. If it had stayed at its starting value, the
    // comparison after the playback would prove nothing.
    EXPECT_NE(tape->outcome.toneDigest, digestStart);

    // Another start time and other input: the tape alone decides.
    HeadlessConfig other;
    other.startTimeOfDay = 3 * 3600.0;
    resetDevices();
    useHeadlessBackend(other);
    pushKey("z");
    playTape(*tape);
    const std::vector<long long> played = readSome(400);
    const TapeOutcome outcome = endPlayback();
    EXPECT_EQ(played, recorded);
    EXPECT_EQ(outcome.readings, tape->outcome.readings);
    EXPECT_EQ(outcome.endTick, tape->outcome.endTick);
    EXPECT_EQ(outcome.toneDigest, tape->outcome.toneDigest);
    EXPECT_EQ(pollKey(), "z") << "the device's key was left for after the playback";
}

// Runs the same passes twice from the same device state, first without and then with a recording.
// Equal answers mean the recorder only listens and takes neither input nor time from the game.
TEST_F(TapeDeck, RecordingChangesNoReading) {
    setStick(10, 20);
    const std::vector<long long> plain = readSome(300);
    resetDevices();
    useHeadlessBackend({});
    setStick(10, 20);
    beginTapeRecording({});
    const std::vector<long long> recorded = readSome(300);
    ASSERT_TRUE(endTapeRecording().has_value());
    EXPECT_EQ(recorded, plain);
}

// The tape holds 20 passes. Reading in another order or for too long throws at the reading itself,
// while stopping early shows only when endPlayback() finds events or readings left over.
TEST_F(TapeDeck, AProgramThatGoesElsewhereIsToldWhere) {
    pushKey("a");
    beginTapeRecording({});
    readSome(20);
    const Tape tape = *endTapeRecording();

    const struct {
        const char* name;
        void (*program)();
        const char* message;
    } cases[] = {
        {"reads the clock where the key was",
         [] {
             // Seeding uses up reading 0, the clock. The next reading on the tape is the poll that
             // got "a", so asking for the clock there is the divergence. The tick 786240 is noon,
             // 43200 seconds at 18.2 ticks each.
             seedRandomFromClock();
             clockSeconds();
         },
         "reading 1 at tick 786240: the tape has a key, the program read the clock"},
        {"reads on past the end", [] { readSome(21); }, "reads on past the tape's end"},
        {"ends early", [] { readSome(19); }, "the program ended its game, the tape goes on"},
    };
    for (const auto& c : cases) {
        resetDevices();
        useHeadlessBackend({});
        playTape(tape);
        // Stays empty if nothing is thrown, and the search below then fails the case.
        std::string message;
        try {
            c.program();
            endPlayback();
        } catch (const TapeDiverged& diverged) {
            message = diverged.message;
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        // A divergence has to end the playback as well, or later readings would still be answered
        // from the tape.
        EXPECT_FALSE(playingTape()) << c.name;
    }
}

// Builds varints apart from the encoder under test: seven bits to a byte, lowest first, the top
// bit set while more follow. 127 is the single byte 7F, 128 becomes 80 01.
std::string varint(std::uint64_t v) {
    std::string out;
    for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
    return out + static_cast<char>(v);
}

// A run of events is read at once: a forged run of 2^31 events neither takes
// long to read nor may carry the clock out of range.
TEST(TapeBytes, ALongRunIsReadAtOnce) {
    // In a repeat's head the low five bits hold the count less one, and 31 there adds a varint.
    // 0xFF alone thus stands for 32 repeats and the varint for those beyond, which is why 32 is
    // taken off.
    const std::string repeatMany = std::string(1, '\xFF') + varint((1ull << 31) - 32);
    Tape tape = sampleTape();
    tape.events = std::string(1, '\x20') + repeatMany;  // a tick up, then 2^31 more
    // Far above the 2^31 + 1 events, so the tape is not refused for running past its end.
    tape.outcome.readings = 1LL << 40;
    auto decoded = decodeTape(encodeTape(tape));
    ASSERT_TRUE(std::holds_alternative<Tape>(decoded)) << std::get<TapeError>(decoded).message;

    // Zigzag doubles a forward step, so 2^38 means 2^37 ticks. Repeated 2^31 times that would be
    // 2^68 ticks, more than 64 bits hold, and the reader has to refuse it rather than wrap round.
    tape.events = std::string(1, '\x40') + varint(1ull << 38) + repeatMany;  // 2^37 ticks at a time
    decoded = decodeTape(encodeTape(tape));
    ASSERT_TRUE(std::holds_alternative<TapeError>(decoded));
    EXPECT_NE(std::get<TapeError>(decoded).message.find("clock reading out of range"), std::string::npos);
}

// Watching keeps each tick to its moment on the watch clock; seeking runs to the wanted tick at once.
TEST_F(TapeDeck, APacedPlaybackTakesTheGamesTimeUnlessSeeking) {
    beginTapeRecording({});
    readSome(3000);
    const Tape tape = *endTapeRecording();
    const double length = tapeSeconds(tape);
    ASSERT_GT(length, 1.0);
    // Plays the whole tape on a new headless backend and returns the simulated time it took. The
    // backend is replaced each time so that no run counts the time of the one before.
    auto playedFor = [&](const PlaybackOptions& options) {
        resetDevices();
        useHeadlessBackend({});
        playTape(tape, options);
        readSome(3000);
        endPlayback();
        return headlessNow();
    };
    // The runner's clock lets a millisecond pass at each poll even unpaced.
    const double unpaced = playedFor({});
    EXPECT_LT(unpaced, length / 2);
    const struct {
        const char* name;
        PlaybackOptions options;
        double atLeast, atMost;  // the simulated seconds the playback took
    } cases[] = {
        {"paced", {.paced = true}, length - 0.1, length + 0.5},
        {"seeking to the end", {.paced = true, .seekTick = tape.outcome.endTick + 1}, 0, unpaced + 0.1},
        {"seeking half way",
         {.paced = true, .seekTick = (tape.header.startTick + tape.outcome.endTick) / 2},
         length / 2 - 0.2,
         length / 2 + unpaced + 0.5},
    };
    for (const auto& c : cases) {
        const double took = playedFor(c.options);
        EXPECT_GE(took, c.atLeast) << c.name;
        EXPECT_LE(took, c.atMost) << c.name;
    }
}

// One flipped bit in the seed is enough. The events still match what the program reads, so the
// seed alone makes this playback diverge.
TEST_F(TapeDeck, AForgedSeedDiffers) {
    beginTapeRecording({});
    readSome(3);
    Tape tape = *endTapeRecording();
    tape.header.seed ^= 1;
    playTape(tape);
    EXPECT_THROW(readSome(3), TapeDiverged);
}

// A text that is no single key has no number, so the tape cannot hold it. The recording then
// yields no tape at all instead of one with a gap in it.
TEST_F(TapeDeck, AKeyOfAnotherShapeLeavesNoTape) {
    pushKey("long key");
    beginTapeRecording({});
    readSome(2);
    EXPECT_FALSE(endTapeRecording().has_value());
}

// A replay plays at most tapeReadingsLimit readings: a tape claiming more is
// refused before it plays, one at the limit is played.
TEST(TapeBytes, TheReadingsLimitRefusesOnlyPastIt) {
    // The limit is inclusive. The 100 against 99 case uses a limit of its own to show that the
    // argument counts and that the message quotes it.
    const struct {
        long long readings;
        long long limit;
        bool refused;
    } cases[] = {
        {tapeReadingsLimit - 1, tapeReadingsLimit, false},
        {tapeReadingsLimit, tapeReadingsLimit, false},
        {tapeReadingsLimit + 1, tapeReadingsLimit, true},
        {1LL << 40, tapeReadingsLimit, true},
        {100, 99, true},
    };
    for (const auto& c : cases) {
        Tape tape = sampleTape();
        tape.outcome.readings = c.readings;
        const auto error = readingsOverLimit(tape, c.limit);
        EXPECT_EQ(error.has_value(), c.refused) << c.readings;
        if (error) {
            EXPECT_NE(error->message.find("more than a replay allows (" + std::to_string(c.limit) + ")"),
                      std::string::npos)
                << error->message;
        }
    }
}

// One Enter and 255 runs of 2^32 - 1 Enter keys: 1.6 KB claiming some 10^12
// readings.
Tape hangingTape() {
    Tape tape = sampleTape();
    // The braces make a string of two chars that keeps its leading NUL, where a plain literal
    // would end at it.
    tape.events = std::string{'\x00', '\x0d'};
    for (int run = 0; run < 255; ++run) tape.events += '\xFF' + varint((1ull << 32) - 1 - 32);
    // With no gaps each Enter is one reading, so the count is exactly the number of events: the
    // single one and 255 runs of 2^32 - 1. No event moves the clock, so the end tick equals the
    // start.
    tape.outcome.readings = 1 + 255 * ((1LL << 32) - 1);
    tape.outcome.endTick = start;
    return tape;
}

// ---- A game's identity -----------------------------------------------------

// A game with runs of ticks, keys and a stick move; its variants.
std::vector<TapeEvent> identityEvents() {
    std::vector<TapeEvent> events{{0, K::Key, 'x'}};
    const auto steady = ticks(6, 21, 6, start);  // a tick up, then a run of 20 like it
    // Falls on readings 6 to 126, six apart. The first also has a gap of 5 after the key at 0, so
    // one tick is spelt out and the other 20 are its repeats.
    events.insert(events.end(), steady.begin(), steady.end());
    events.push_back({200, K::Key, 256 + 'K'});
    events.push_back({236, K::Key, 'y'});  // a gap of 35: past the escape
    events.push_back({240, K::StickX, 20});
    events.push_back({241, K::Clock, start + 21 + 64});
    events.push_back({245, K::SpeakerBusy, 1});
    events.push_back({250, K::SpeakerBusy, 0});
    return events;
}

Tape identityTape(std::string events) {
    Tape tape = sampleTape();
    tape.events = std::move(events);
    // Above the last event at reading 250, with room for the variant whose longer run moves the
    // later events on by six readings.
    tape.outcome.readings = 300;
    tape.outcome.endTick = start + 21 + 64;
    return tape;
}

std::vector<TapeEvent> with(std::vector<TapeEvent> events, const TapeEvent& more) {
    // The added event needs a reading of its own, since the writer refuses two events at one
    // reading. Distinct readings also leave the sort just one possible order.
    events.push_back(more);
    std::sort(events.begin(), events.end(),
              [](const TapeEvent& a, const TapeEvent& b) { return a.reading < b.reading; });
    return events;
}

// The identity covers what the game did: readings, inputs, seed, length, score, mode, rows and
// well. Name, date, settings, background play and tones stay outside it, as does the way the same
// events are spelt.
TEST(GameIdentity, IsWhatTheReplayProvesWhateverTheEncoding) {
    const std::string events = encodeEvents(identityEvents(), start);
    // The same events spelt by hand: the key, a tick up after a gap of 5, a run of 20.
    const std::string keyAndRun = std::string{'\x00', 'x', '\x25', '\xF3'};
    ASSERT_EQ(events.substr(0, 4), keyAndRun);
    // The remaining bytes hold only gaps and clock steps relative to what came before. They can
    // follow any other spelling of the first part that ends at the same reading and tick.
    const std::string rest = events.substr(4);
    const Tape base = identityTape(events);
    const std::string identity = gameIdentity(base);
    // Copies the base and alters the copy, so each case differs from the base by its own change
    // only.
    auto changed = [&](auto change) {
        Tape tape = base;
        change(tape);
        return tape;
    };
    const struct {
        const char* name;
        Tape tape;
        bool same;
    } cases[] = {
        {"the same tape", base, true},
        {"another name and date", changed([](Tape& t) {
             t.outcome.name = "Thief";
             t.header.recordedAt = 1;
         }),
         true},
        {"other settings", changed([](Tape& t) { t.header.settings = {2, 1, 1, 0, 1, 0, 1}; }), true},
        {"the background-play flag flipped", changed([](Tape& t) { t.header.backgroundPlay ^= true; }), true},
        {"other tones", changed([](Tape& t) { t.outcome.toneDigest ^= 1; }), true},
        {"the start tick 2^32 later", changed([](Tape& t) {
             t.header.startTick += 1LL << 32;
             t.outcome.endTick += 1LL << 32;
         }),
         true},
        {"the run split in two", identityTape(std::string{'\x00', 'x', '\x25', '\xE9', '\xE9'} + rest), true},
        {"the run's first event spelt out",
         identityTape(std::string{'\x00', 'x', '\x25', '\x25', '\xF2'} + rest), true},
        {"no run at all", identityTape(std::string{'\x00', 'x'} + std::string(21, '\x25') + rest), true},
        {"a gap in a long varint",
         [&] {
             // The key at 236 follows 200 with a gap of 35: the escape 31 and then 4. The bytes 84
             // 80 00 are also 4, padded with empty groups. The reader accepts them, so the
             // identity must not depend on the raw bytes.
             const std::string gap35{'\x1F', '\x04', 'y'};
             std::string spelt = events;
             const std::size_t at = spelt.find(gap35);
             EXPECT_NE(at, std::string::npos);
             return identityTape(
                 spelt.replace(at, gap35.size(), std::string{'\x1F', '\x84', '\x80', '\x00', 'y'}));
         }(),
         true},
        {"a stick event that changes nothing",
         identityTape(encodeEvents(with(identityEvents(), {150, K::StickY, 100}), start)), true},
        {"a stick run that changes nothing after its first",
         identityTape(
             encodeEvents(with(with(with(identityEvents(), {242, K::StickX, 20}), {243, K::StickX, 20}),
                               {244, K::StickX, 20}),
                          start)),
         true},
        {"another score", changed([](Tape& t) { t.outcome.score += 1; }), false},
        {"another mode", changed([](Tape& t) { t.outcome.gameMode = 1; }), false},
        {"other rows", changed([](Tape& t) { t.outcome.rows += 1; }), false},
        {"another well", changed([](Tape& t) { t.outcome.wellDigest ^= 1; }), false},
        {"more readings", changed([](Tape& t) { t.outcome.readings += 1; }), false},
        {"another seed", changed([](Tape& t) { t.header.seed ^= 1; }), false},
        {"a longer game", changed([](Tape& t) { t.outcome.endTick += 1; }), false},
        {"a key a reading later",
         [&] {
             auto moved = identityEvents();
             moved.front().reading = 1;
             return identityTape(encodeEvents(moved, start));
         }(),
         false},
        {"another key",
         [&] {
             auto other = identityEvents();
             other.front().value = 'z';
             return identityTape(encodeEvents(other, start));
         }(),
         false},
        {"a stick event that moves it",
         identityTape(encodeEvents(with(identityEvents(), {150, K::StickY, 101}), start)), false},
        {"a run one longer", identityTape(std::string{'\x00', 'x', '\x25', '\xF4'} + rest), false},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeTape(encodeTape(c.tape));
        ASSERT_TRUE(std::holds_alternative<Tape>(decoded))
            << c.name << ": " << std::get<TapeError>(decoded).message;
        // Taken from the decoded tape here and from the tape in memory below, so a trip through
        // the bytes cannot alter the result.
        EXPECT_EQ(gameIdentity(std::get<Tape>(decoded)) == identity, c.same) << c.name;
        EXPECT_EQ(gameIdentityDigits(c.tape) == gameIdentityDigits(base), c.same) << c.name;
    }
    EXPECT_EQ(gameIdentityDigits(base).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(gameIdentityDigits(base).size(), 16u);
}

// Every pass over a tape's events takes a run at once: the hanging tape
// decodes, has an identity and starts playing at once (played one by one,
// it would take about an hour), and a replay refuses it by its readings.
TEST_F(TapeDeck, ARunCostsThePassesOverATapeOneStep) {
    // Each of the 255 runs takes six bytes, the head and a varint of five, so the events come to
    // 1532 bytes.
    const std::string bytes = encodeTape(hangingTape());
    EXPECT_LT(bytes.size(), 1700u);
    const auto decoded = decodeTape(bytes);
    ASSERT_TRUE(std::holds_alternative<Tape>(decoded)) << std::get<TapeError>(decoded).message;
    const Tape& tape = std::get<Tape>(decoded);
    EXPECT_FALSE(gameIdentity(tape).empty());
    EXPECT_TRUE(readingsOverLimit(tape).has_value());
    playTape(tape, {.paced = true});
    EXPECT_TRUE(playingTape());
    // The key number 13 comes back as the text of Enter, so the playback really answers from the
    // tape.
    EXPECT_EQ(pollKey(), "\r");
    // Leaves the playback midway. endPlayback() would report that the tape goes on.
    stopTape();

    // The reader looks into tape.events without a copy, so the tape has to outlive it.
    TapeEventReader reader(tape.events, tape.header.startTick);
    long long runs = 0, events = 0;
    while (auto run = reader.nextRun()) {
        ++runs;
        events += run->count;
    }
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(events, tape.outcome.readings);
    // The single Enter counts as a run of one, and the 255 written runs come back one by one, not
    // merged, although they repeat the same key.
    EXPECT_EQ(runs, 256);
}

}  // namespace
}  // namespace brixfall::console
