// The tape's bytes: the header, the events, the outcome and the checksum.
#include "tape.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "clock.h"
#include "setting_fields.h"

namespace brixfall::console {

namespace {

constexpr std::string_view magic = "BXR";
// Both limits have to stay below 256, since putText stores a text's length in one byte.
constexpr std::size_t longestVersion = 16;
constexpr std::size_t longestName = 20;
constexpr long long largestTick = 1LL << 40;  // some thirty thousand years of ticks
constexpr long long largestCount = 1LL << 40;
constexpr long long largestRun = 1LL << 32;

// Event codes: the top three bits of an event's first byte.
enum Code : int { KeyCode, TickUpCode, ClockCode, StickXCode, StickYCode, ButtonCode, BusyCode, RepeatCode };
constexpr int gapEscape = 31;  // the low five bits: a gap of 0 to 30, or 31 and a varint

// One entry per byte value, worked out at compile time: eight steps that shift the lowest bit out
// first. With it crc32Of takes a whole byte per step instead of a bit.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Folds the sign into the lowest bit, so that a small change in either direction makes a short
// varint: 0, -1, 1, -2 become 0, 1, 2, 3. The shift is done unsigned, where bits pushed out at the
// top are harmless.
std::uint64_t zigzag(long long v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v < 0 ? -1LL : 0LL);
}
// Undoes zigzag: 5 has its low bit set, so 2 is flipped by -1 and gives -3.
long long unzigzag(std::uint64_t v) {
    return static_cast<long long>(v >> 1) ^ -static_cast<long long>(v & 1);
}

// Seven bits per byte, the lowest first; the top bit says that more follow. 300 becomes AC 02 in
// hex, and zero still takes one byte.
void putVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Lowest byte first by shifting, so a tape is the same on machines of either byte order.
void putFixed(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putText(std::string& out, std::string_view text) {
    out += static_cast<char>(text.size());
    out += text;
}

// Reads the header and the outcome; the first fault stays.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    // Ten bytes at most, enough for 64 bits. Input that ends within a number, or a tenth byte that
    // still announces another, gives nothing.
    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= bytes_.size()) return std::nullopt;
            const auto byte = static_cast<unsigned char>(bytes_[pos_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }
    std::optional<std::uint64_t> fixed(int count) {
        if (bytes_.size() - pos_ < static_cast<std::size_t>(count)) return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_++])) << (8 * i);
        return value;
    }
    std::optional<std::string_view> bytes(std::size_t count) {
        // Subtracting from the size cannot wrap, because pos_ never passes the end. Adding
        // `count`, which comes from the tape, to pos_ could.
        if (bytes_.size() - pos_ < count) return std::nullopt;
        std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }
    std::optional<std::string> text(std::size_t longest) {
        auto size = fixed(1);
        if (!size || *size > longest) return std::nullopt;
        auto part = bytes(static_cast<std::size_t>(*size));
        if (!part) return std::nullopt;
        return std::string(*part);
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

using SettingRange = SettingField<TapeSettings>;
// encodeTape and readHeader both walk this one table, so the order of the settings cannot differ
// between writing and reading.
constexpr auto settingRanges = settingFieldsOf<TapeSettings>();

// A clock that moves by exactly one tick has a code of its own and needs no bytes after it; any
// other change is a ClockCode with a varint. TapeEventReader::next refuses a ClockCode with a
// change of 1, so each change has one spelling.
int codeOf(TapeEventKind kind, long long delta) {
    switch (kind) {
    case TapeEventKind::Key: return KeyCode;
    case TapeEventKind::Clock: return delta == 1 ? TickUpCode : ClockCode;
    case TapeEventKind::StickX: return StickXCode;
    case TapeEventKind::StickY: return StickYCode;
    case TapeEventKind::Button: return ButtonCode;
    case TapeEventKind::SpeakerBusy: return BusyCode;
    }
    return RepeatCode;
}

}  // namespace

std::uint32_t crc32Of(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) c = crcTable[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Carries on from the digest it is given: feeding "ab" and then "c" ends at the same value as
// "abc". Each byte is mixed in before the multiplication, so the order of the bytes counts.
std::uint64_t digestBytes(std::uint64_t digest, std::string_view bytes) {
    for (char c : bytes) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    return digest;
}

// The same steps as digestBytes over the word's eight bytes, lowest first, whatever the machine's
// byte order.
std::uint64_t digestWord(std::uint64_t digest, std::uint64_t word) {
    for (int shift = 0; shift < 64; shift += 8) {
        digest ^= (word >> shift) & 0xFF;
        digest *= 1099511628211ull;
    }
    return digest;
}

// One-byte keys keep their value, "A" being 65; a zero byte followed by 72 becomes 256 + 72 = 328.
// A lone zero byte is no key, as zero only announces the two-byte form.
std::optional<int> keyNumber(std::string_view key) {
    if (key.size() == 1 && key[0] != '\0') return static_cast<unsigned char>(key[0]);
    if (key.size() == 2 && key[0] == '\0') return 256 + static_cast<unsigned char>(key[1]);
    return std::nullopt;
}

// The inverse of keyNumber. An empty text means that the number is no key, which
// TapeEventWriter::add relies on to refuse an event.
std::string keyOfNumber(int number) {
    if (number >= 1 && number <= 255) return std::string(1, static_cast<char>(number));
    if (number >= 256 && number <= 511) return std::string{'\0', static_cast<char>(number - 256)};
    return {};
}

// ---- Writing events ------------------------------------------------------

TapeEventWriter::TapeEventWriter(long long startTick) : lastClock_(startTick) {}

// Code 1 with a gap of 3 is the single byte 1 * 32 + 3 = 35. A gap of 40 puts 31 in the low bits
// and then the varint 9; a gap of exactly 31 also takes the long form, with a varint of 0.
void TapeEventWriter::put(std::uint8_t code, long long gap) {
    if (gap < gapEscape) {
        bytes_ += static_cast<char>(code << 5 | gap);
        return;
    }
    bytes_ += static_cast<char>(code << 5 | gapEscape);
    putVarint(bytes_, static_cast<std::uint64_t>(gap - gapEscape));
}

// An empty run is never written, so the count is stored less one, in the place of the gap; the
// reader adds the one back.
void TapeEventWriter::flushRepeats() {
    if (repeats_ == 0) return;
    // A run: the previous event again, `repeats_` more times.
    put(RepeatCode, repeats_ - 1);
    repeats_ = 0;
}

// Every refusal comes before the first change to the writer's state, so an event that returns
// false leaves the tape as it was.
bool TapeEventWriter::add(const TapeEvent& event) {
    // The gap counts the readings between two events: after an event at reading 4, one at reading
    // 7 has a gap of 2. An event that is not later than the one before gets a negative gap and is
    // refused.
    const long long gap = event.reading - lastReading_ - 1;
    if (gap < 0 || gap >= tapeMaxReadingsPerEvent) return false;
    long long delta = event.value;
    switch (event.kind) {
    case TapeEventKind::Key:
        if (keyOfNumber(static_cast<int>(event.value)).empty()) return false;
        break;
    case TapeEventKind::Clock:
        // The tape holds the change, not the tick itself, so that a steady clock gives equal
        // events that can be folded into a run.
        delta = event.value - lastClock_;
        if (delta == 0 || event.value < 0 || event.value > largestTick) return false;
        break;
    case TapeEventKind::StickX:
    case TapeEventKind::StickY:
        if (event.value < 0 || event.value > 200) return false;
        break;
    case TapeEventKind::Button:
        if (event.value != 1) return false;
        break;
    case TapeEventKind::SpeakerBusy:
        // Only a flip of the state is an event. Its direction follows from the state before, so no
        // value is written, and the fixed change of 1 lets flips in both directions join one run.
        if ((event.value != 0) == busy_) return false;
        delta = 1;
        break;
    }
    const int code = codeOf(event.kind, delta);
    // Brought up to date before the test for a repeat, because an event folded into a run also
    // moves the reading, the clock and the busy state.
    lastReading_ = event.reading;
    if (event.kind == TapeEventKind::Clock) lastClock_ = event.value;
    if (event.kind == TapeEventKind::SpeakerBusy) busy_ = !busy_;
    // A hundred one-tick events, each three readings after the last, take three bytes: one for the
    // first event, and two for a run whose stored count is 99 - 1 + 1 - 1 + 1 = 99 less one, or
    // 98.
    if (code == lastCode_ && gap == lastGap_ && delta == lastDelta_) {
        ++repeats_;
        return true;
    }
    // The waiting run refers to the event written last, so it has to go out before this event's
    // bytes.
    flushRepeats();
    lastCode_ = code;
    lastGap_ = gap;
    lastDelta_ = delta;
    put(static_cast<std::uint8_t>(code), gap);
    switch (code) {
    case KeyCode: {
        const std::string key = keyOfNumber(static_cast<int>(event.value));
        // The zero byte in front tells the reader to take a second one; a one-byte key is never
        // zero.
        bytes_ += key.size() == 1 ? key : std::string{'\0', key[1]};
        break;
    }
    case ClockCode: putVarint(bytes_, zigzag(delta)); break;
    case StickXCode:
    case StickYCode: bytes_ += static_cast<char>(event.value); break;
    // A tick up, a button and a busy flip are fully told by their code.
    default: break;
    }
    return true;
}

// The last run is still only counted, not written, until this call. The bytes are moved out, so
// the writer is done after it.
std::string TapeEventWriter::finish() {
    flushRepeats();
    return std::move(bytes_);
}

// ---- Reading events ------------------------------------------------------

TapeEventReader::TapeEventReader(std::string_view bytes, long long startTick)
    : bytes_(bytes), lastClock_(startTick) {}

std::optional<long long> TapeEventReader::varint() {
    std::uint64_t value = 0;
    // Nine bytes at most, 63 bits, so the value always fits a signed number before it is held
    // against largestCount.
    for (int shift = 0; shift < 63 && pos_ < bytes_.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes_[pos_++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) != 0) continue;
        if (value > static_cast<std::uint64_t>(largestCount)) return std::nullopt;
        return static_cast<long long>(value);
    }
    return std::nullopt;
}

// Moves the state over `count` repeats in one step, however long the run: 99 repeats with a gap of
// 2 add 297 to the reading.
void TapeEventReader::skipRepeats(long long count) {
    count = std::min(count, repeats_);
    repeats_ -= count;
    lastReading_ += count * (lastGap_ + 1);
    // All repeats move the clock the same way by the same amount, so when the last value is in
    // range, those before it are too.
    if (lastCode_ == TickUpCode || lastCode_ == ClockCode) {
        long long moved = 0;
        if (__builtin_mul_overflow(lastDelta_, count, &moved) || lastClock_ + moved < 0 ||
            lastClock_ + moved > largestTick) {
            fail("a clock reading out of range");
            return;
        }
        lastClock_ += moved;
    }
    // Flips cancel in pairs; only an odd number changes the state.
    if (lastCode_ == BusyCode && count % 2 == 1) busy_ = !busy_;
}

// A repeat code is read by the call after the one that gave its event. An event followed by 99
// repeats therefore comes out as two runs, one of 1 and one of 99.
std::optional<TapeEventRun> TapeEventReader::nextRun() {
    auto event = next();
    if (!event) return std::nullopt;
    // Built before skipRepeats, which sets repeats_ to zero.
    TapeEventRun run{*event, 1 + repeats_, lastGap_ + 1, lastDelta_};
    skipRepeats(repeats_);
    if (!error_.empty()) return std::nullopt;
    return run;
}

// Moves to the end and drops the repeats, so that each later next() gives nothing and the first
// message stays. It returns an empty event so that callers can return the call itself.
std::optional<TapeEvent> TapeEventReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    pos_ = bytes_.size();
    repeats_ = 0;
    return std::nullopt;
}

// Turns a stored change into the event's value: for the clock the new tick, for the speaker the
// new state. `delta` is a copy, so lastDelta_ keeps the change that further repeats need.
std::optional<TapeEvent> TapeEventReader::apply(int code, long long gap, long long delta) {
    TapeEvent event;
    event.reading = lastReading_ + gap + 1;
    switch (code) {
    case KeyCode: event.kind = TapeEventKind::Key; break;
    case TickUpCode:
    case ClockCode:
        event.kind = TapeEventKind::Clock;
        if (lastClock_ + delta < 0 || lastClock_ + delta > largestTick)
            return fail("a clock reading out of range");
        lastClock_ += delta;
        delta = lastClock_;
        break;
    case StickXCode: event.kind = TapeEventKind::StickX; break;
    case StickYCode: event.kind = TapeEventKind::StickY; break;
    case ButtonCode: event.kind = TapeEventKind::Button; break;
    case BusyCode:
        event.kind = TapeEventKind::SpeakerBusy;
        busy_ = !busy_;
        delta = busy_ ? 1 : 0;
        break;
    default: return fail("an unknown event");
    }
    event.value = delta;
    lastReading_ = event.reading;
    return event;
}

// Gives nothing both at the end of the tape and after a fault; error() tells the two apart.
std::optional<TapeEvent> TapeEventReader::next() {
    if (repeats_ > 0) {
        --repeats_;
        return apply(lastCode_, lastGap_, lastDelta_);
    }
    if (pos_ >= bytes_.size()) return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes_[pos_++]);
    const int code = first >> 5;
    long long gap = first & 31;
    if (gap == gapEscape) {
        auto more = varint();
        if (!more) return fail("an event cut short");
        gap += *more;
    }
    if (code == RepeatCode) {
        // No event has been read yet, so there is nothing to repeat.
        if (lastCode_ < 0) return fail("a repeat with no event before it");
        if (gap >= largestRun) return fail("a run of events too long");
        // At least 1, so the call below goes straight to the repeat branch and does not recurse
        // further. lastCode_ still names the event, not the repeat.
        repeats_ = gap + 1;
        return next();
    }
    // Tested after the repeat branch, because there the same field holds a count, which has its
    // own limit.
    if (gap >= tapeMaxReadingsPerEvent) return fail("too many readings between two events");
    // Stands for the codes without bytes of their own: one tick, a pressed button, a flip.
    long long delta = 1;
    switch (code) {
    case KeyCode: {
        if (pos_ >= bytes_.size()) return fail("a key cut short");
        const auto byte = static_cast<unsigned char>(bytes_[pos_++]);
        delta = byte;
        if (byte == 0) {
            if (pos_ >= bytes_.size()) return fail("a key cut short");
            delta = 256 + static_cast<unsigned char>(bytes_[pos_++]);
        }
        break;
    }
    case ClockCode: {
        auto value = varint();
        if (!value) return fail("a clock reading cut short");
        delta = unzigzag(static_cast<std::uint64_t>(*value));
        if (delta == 0 || delta == 1) return fail("a clock reading that is no change");
        break;
    }
    case StickXCode:
    case StickYCode:
        if (pos_ >= bytes_.size()) return fail("a stick reading cut short");
        delta = static_cast<unsigned char>(bytes_[pos_++]);
        if (delta > 200) return fail("a stick reading out of range");
        break;
    default: break;
    }
    // Kept as the change, before apply works out the value, for a repeat code that may follow.
    lastCode_ = code;
    lastGap_ = gap;
    lastDelta_ = delta;
    return apply(code, gap, delta);
}

// ---- The whole tape ------------------------------------------------------

std::string encodeTape(const Tape& tape) {
    const TapeHeader& h = tape.header;
    const TapeOutcome& o = tape.outcome;
    // The order from here on is the order in which decodeTape, readHeader and readOutcome read; a
    // change on one side needs the same on the other.
    std::string out(magic);
    out += static_cast<char>(tapeFormatVersion);
    // Cut to the length that readHeader accepts; a longer text would make the whole tape
    // unreadable.
    putText(out, h.programVersion.substr(0, longestVersion));
    for (const SettingRange& range : settingRanges) out += static_cast<char>(h.settings.*range.value);
    putVarint(out, static_cast<std::uint64_t>(h.startTick));
    putFixed(out, h.seed, 4);
    out += static_cast<char>(h.backgroundPlay ? 1 : 0);
    putFixed(out, static_cast<std::uint64_t>(h.recordedAt), 8);
    // The size goes first because the events have no end mark and may hold any byte.
    putVarint(out, tape.events.size());
    out += tape.events;
    putVarint(out, zigzag(o.score));
    out += static_cast<char>(o.gameMode);
    putVarint(out, static_cast<std::uint64_t>(o.rows));
    putVarint(out, static_cast<std::uint64_t>(o.endTick));
    putVarint(out, static_cast<std::uint64_t>(o.readings));
    putFixed(out, o.wellDigest, 8);
    putFixed(out, o.toneDigest, 8);
    putText(out, std::string_view(o.name).substr(0, longestName));
    // The checksum is worked out before its own four bytes are added, so it covers all that
    // precedes them, the magic and the format version included.
    putFixed(out, crc32Of(out), 4);
    return out;
}

namespace {

// Nothing returned means success. `h` may be partly filled when an error comes back.
std::optional<TapeError> readHeader(ByteReader& in, TapeHeader& h) {
    const TapeError damaged{"the tape's header is damaged"};
    auto version = in.text(longestVersion);
    if (!version) return damaged;
    h.programVersion = *version;
    for (const SettingRange& range : settingRanges) {
        auto value = in.fixed(1);
        if (!value || static_cast<int>(*value) < range.lowest || static_cast<int>(*value) > range.highest)
            return TapeError{"the tape's settings are out of range"};
        h.settings.*range.value = static_cast<int>(*value);
    }
    auto start = in.varint();
    auto seed = in.fixed(4);
    auto background = in.fixed(1);
    auto recordedAt = in.fixed(8);
    // The parts are tested left to right, so no value is looked at before it is known to be there.
    if (!start || *start > static_cast<std::uint64_t>(largestTick) || !seed || !background ||
        *background > 1 || !recordedAt)
        return damaged;
    h.startTick = static_cast<long long>(*start);
    h.seed = static_cast<std::uint32_t>(*seed);
    h.backgroundPlay = *background == 1;
    h.recordedAt = static_cast<std::int64_t>(*recordedAt);
    return std::nullopt;
}

std::optional<TapeError> readOutcome(ByteReader& in, TapeOutcome& o) {
    const TapeError damaged{"the tape's outcome is damaged"};
    auto score = in.varint();
    auto mode = in.fixed(1);
    auto rows = in.varint();
    auto endTick = in.varint();
    auto readings = in.varint();
    auto well = in.fixed(8);
    auto tones = in.fixed(8);
    auto name = in.text(longestName);
    if (!score || !mode || *mode > 2 || !rows || !endTick || !readings || !well || !tones || !name)
        return damaged;
    const long long scoreValue = unzigzag(*score);
    constexpr auto intMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // Checked at full width, before the casts below could cut a large value down to one that looks
    // valid.
    if (scoreValue < std::numeric_limits<int>::min() || scoreValue > std::numeric_limits<int>::max() ||
        *rows > intMax || *endTick > static_cast<std::uint64_t>(largestTick) ||
        *readings > static_cast<std::uint64_t>(largestCount))
        return damaged;
    o = TapeOutcome{static_cast<int>(scoreValue),
                    static_cast<int>(*mode),
                    static_cast<int>(*rows),
                    static_cast<long long>(*endTick),
                    static_cast<long long>(*readings),
                    *well,
                    *tones,
                    *name};
    return std::nullopt;
}

// Every event in order, inside the readings the outcome counts.
std::optional<TapeError> checkEvents(const Tape& tape) {
    TapeEventReader reader(tape.events, tape.header.startTick);
    while (auto run = reader.nextRun()) {
        // A run is checked by its last event, not one by one.
        if (run->lastReading() >= tape.outcome.readings)
            return TapeError{"the tape has events past its end (reading " +
                             std::to_string(run->lastReading()) + " of " +
                             std::to_string(tape.outcome.readings) + ")"};
    }
    // nextRun ends the loop in the same way for the end and for a fault, so the error has to be
    // asked for afterwards.
    if (!reader.error().empty()) return TapeError{"the tape's events are damaged: " + reader.error()};
    return std::nullopt;
}

}  // namespace

std::variant<Tape, TapeError> decodeTape(std::string_view bytes) {
    if (bytes.size() > tapeSizeLimit)
        return TapeError{"not a tape: larger than " + std::to_string(tapeSizeLimit) + " bytes"};
    if (bytes.size() < magic.size() + 1 || bytes.substr(0, magic.size()) != magic)
        return TapeError{"not a Brixfall tape"};
    // Looked at before the checksum, so that a tape of a newer format is named as such even if its
    // later bytes are laid out differently.
    const int version = static_cast<unsigned char>(bytes[magic.size()]);
    if (version > tapeFormatVersion)
        return TapeError{"a tape of format version " + std::to_string(version) +
                         ", newer than this program reads (" + std::to_string(tapeFormatVersion) + ")"};
    if (version != tapeFormatVersion)
        return TapeError{"a tape of unknown format version " + std::to_string(version)};
    // Three bytes of magic, one of version and four of checksum: from eight bytes on, the cuts
    // below stay inside the tape.
    if (bytes.size() < magic.size() + 1 + 4) return TapeError{"the tape is cut short"};
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    ByteReader crcIn(bytes.substr(body.size()));
    // A checksum that could not be read is an empty optional, which equals no number.
    if (crcIn.fixed(4) != crc32Of(body)) return TapeError{"the tape is damaged or cut short (checksum)"};

    Tape tape;
    ByteReader in(body.substr(magic.size() + 1));
    if (auto error = readHeader(in, tape.header)) return *error;
    if (tape.header.programVersion != tapeProgramVersion)
        return TapeError{"a tape of another program version than " + std::string(tapeProgramVersion)};
    auto eventsSize = in.varint();
    // The size is compared before the cast, which could shorten it where std::size_t has 32 bits.
    auto events = eventsSize && *eventsSize <= tapeSizeLimit ? in.bytes(static_cast<std::size_t>(*eventsSize))
                                                             : std::nullopt;
    if (!events) return TapeError{"the tape's events are cut short"};
    tape.events = std::string(*events);
    if (auto error = readOutcome(in, tape.outcome)) return *error;
    if (!in.atEnd()) return TapeError{"the tape has bytes after its outcome"};
    // Comes last because it needs the start tick from the header and the count of readings from
    // the outcome.
    if (auto error = checkEvents(tape)) return *error;
    return tape;
}

double tapeSeconds(const Tape& tape) {
    return static_cast<double>(tape.outcome.endTick - tape.header.startTick) / ticksPerSecond;
}

// Compares only the count in the outcome, without going through the events; a count equal to the
// limit still passes.
std::optional<TapeError> readingsOverLimit(const Tape& tape, long long limit) {
    if (tape.outcome.readings <= limit) return std::nullopt;
    return TapeError{"the tape claims " + std::to_string(tape.outcome.readings) +
                     " readings, more than a replay allows (" + std::to_string(limit) + ")"};
}

namespace {

// The events as the replay answers them, one group of equal (gap, kind,
// change) after another, each group as long as it goes. A stick event that
// repeats the axis's value answers what no event would: it is left out.
class CanonicalEvents {
public:
    explicit CanonicalEvents(std::string& out) : out_(out) {}

    // The first event is put apart from its repeats, as its gap is counted from the last event
    // kept, not the last one read. With a kept event at reading 4 and a stick event at 6 left out,
    // an event at 9 gets a gap of 4.
    void add(const TapeEventRun& run, long long clockBefore) {
        const TapeEvent& first = run.first;
        long long change = first.value;
        if (first.kind == TapeEventKind::StickX || first.kind == TapeEventKind::StickY) {
            long long& axis = first.kind == TapeEventKind::StickX ? stickX_ : stickY_;
            // lastReading_ stays put, so the next event's gap spans the one left out.
            if (first.value == axis) return;
            axis = first.value;
            // Counts 1 whatever the run's length: the repeats hold the same axis value and would
            // be left out one by one.
            put(first.reading - lastReading_ - 1, first.kind, change, 1);
            lastReading_ = first.reading;
            return;
        }
        if (first.kind == TapeEventKind::Clock) change = first.value - clockBefore;
        if (first.kind == TapeEventKind::SpeakerBusy) change = 1;  // a flip, whichever way
        put(first.reading - lastReading_ - 1, first.kind, change, 1);
        if (run.count > 1) put(run.stride - 1, first.kind, change, run.count - 1);
        lastReading_ = run.lastReading();
    }
    void finish() { flush(); }

private:
    void put(long long gap, TapeEventKind kind, long long change, long long count) {
        // Joins what the reader gives in pieces: a run of 1 and a run of 99 with the same gap,
        // kind and change become one group of 100, however the tape had split them.
        if (count_ > 0 && gap == gap_ && kind == kind_ && change == change_) {
            count_ += count;
            return;
        }
        flush();
        gap_ = gap;
        kind_ = kind;
        change_ = change;
        count_ = count;
    }
    void flush() {
        // A count of zero marks that no group is waiting.
        if (count_ == 0) return;
        putVarint(out_, static_cast<std::uint64_t>(count_));
        putVarint(out_, static_cast<std::uint64_t>(gap_));
        out_ += static_cast<char>(kind_);
        putVarint(out_, zigzag(change_));
        count_ = 0;
    }
    std::string& out_;
    long long lastReading_ = -1;
    // Both axes start at 100, the middle of 0 to 200, so a first event of 100 is left out as well.
    long long stickX_ = 100;
    long long stickY_ = 100;
    long long gap_ = 0;
    TapeEventKind kind_ = TapeEventKind::Key;
    long long change_ = 0;
    long long count_ = 0;
};

}  // namespace

// Leaves out the player's name, the time of recording, the program version, the settings, the
// background play flag and the tone digest. Tapes that differ only in these, or in how their runs
// are split, give the same bytes.
std::string gameIdentity(const Tape& tape) {
    const TapeOutcome& o = tape.outcome;
    std::string out("BXG1");
    putFixed(out, tape.header.seed, 4);
    putVarint(out, zigzag(o.score));
    out += static_cast<char>(o.gameMode);
    putVarint(out, static_cast<std::uint64_t>(o.rows));
    // The end is counted from the start tick, and clock events go in as changes, so the same game
    // begun at another tick keeps its identity.
    putVarint(out, zigzag(o.endTick - tape.header.startTick));
    putVarint(out, static_cast<std::uint64_t>(o.readings));
    putFixed(out, o.wellDigest, 8);
    CanonicalEvents events(out);
    TapeEventReader reader(tape.events, tape.header.startTick);
    long long clock = tape.header.startTick;
    while (auto run = reader.nextRun()) {
        events.add(*run, clock);
        // The clock after the whole run: a first value of 105, four events and a step of 1 give
        // 108. It is set after add(), which needs the clock from before the run.
        if (run->first.kind == TapeEventKind::Clock) clock = run->first.value + (run->count - 1) * run->step;
    }
    events.finish();
    return out;
}

std::string gameIdentityDigits(const Tape& tape) {
    std::uint64_t digest = digestBytes(digestStart, gameIdentity(tape));
    std::string text(16, '0');
    // Filled from the last digit backwards, four bits each, so leading zeros stay and the text
    // always has 16 digits.
    for (std::size_t i = text.size(); i-- > 0; digest >>= 4) text[i] = "0123456789abcdef"[digest & 0xF];
    return text;
}

std::int64_t unixSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace brixfall::console
