// The speaker queue and the part of the music language the program uses.
#include "speaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "clock.h"
#include "device_state.h"
#include "tape_deck.h"
#include "text.h"

namespace brixfall::console {

namespace {

detail::SpeakerState& speaker() { return detail::devices().speaker; }

double now() { return backend().elapsedSeconds(); }

// Queues `total` seconds of speaker time of which the first `sounding`
// seconds sound at `frequency` (0: a rest).
void queueSound(double frequency, double sounding, double total) {
    auto& s = speaker();
    // A sound follows the one before at the moment that one ends, not when
    // the wait below happens to see the end: queued back to back, tones keep
    // their lengths over a whole run.
    const double start = std::max(now(), s.queueEnd);
    if (!s.background) {
        // Whether the queue still sounds is a reading of its own (it depends on time).
        while (detail::tapeReading(detail::Reading::SpeakerWait, now() < s.queueEnd ? 1 : 0) != 0) {
            detail::spin(Poll::Clock);
            detail::noteReading(detail::Reading::SpeakerWait, 0);
        }
    }
    s.queueEnd = start + total;
    detail::noteChange();
    if (frequency > 0 && sounding > 0) {
        detail::tapeTone(frequency, sounding);
        backend().scheduleTone(start, frequency, sounding);
    }
}

double noteFrequency(int octave, int semitone) {
    return std::round(440.0 * std::pow(2.0, octave - 2) * std::pow(2.0, (semitone - 9) / 12.0));
}

// Reads a music string one command at a time; anything it does not know is
// skipped, so a bad string never stops the program.
class MusicReader {
public:
    explicit MusicReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char next() { return upperLetter(text_[pos_++]); }
    char peek() const { return atEnd() ? '\0' : upperLetter(text_[pos_]); }
    char nextOrNothing() { return atEnd() ? '\0' : next(); }

    std::optional<int> number() {
        if (atEnd() || text_[pos_] < '0' || text_[pos_] > '9') return std::nullopt;
        int value = 0;
        while (!atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = std::min(value * 10 + (text_[pos_] - '0'), 100000);
            ++pos_;
        }
        return value;
    }

    int dots() {
        int count = 0;
        while (peek() == '.') {
            ++pos_;
            ++count;
        }
        return count;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<int> inRange(std::optional<int> value, int low, int high) {
    if (value && *value >= low && *value <= high) return value;
    return std::nullopt;
}

double noteSeconds(int length, int dots) {
    double seconds = 240.0 / (length * speaker().tempo);
    double extra = seconds;
    for (int i = 0; i < dots; ++i) {
        extra /= 2;
        seconds += extra;
    }
    return seconds;
}

void playNote(double frequency, int length, int dots) {
    double total = noteSeconds(length, dots);
    queueSound(frequency, total * speaker().sounding, total);
}

void musicMode(char which) {
    auto& s = speaker();
    switch (which) {
    // Background play lasts for the rest of the run: "MF" does not end it.
    case 'B': s.background = true; break;
    case 'N': s.sounding = 7.0 / 8.0; break;
    case 'L': s.sounding = 1.0; break;
    case 'S': s.sounding = 3.0 / 4.0; break;
    default: break;
    }
}

void musicNote(MusicReader& reader, char letter) {
    static constexpr std::array<int, 7> semitones{9, 11, 0, 2, 4, 5, 7};  // A to G
    auto& s = speaker();
    int semitone = semitones[static_cast<std::size_t>(letter - 'A')];
    char accidental = reader.peek();
    if (accidental == '#' || accidental == '+' || accidental == '-') {
        reader.next();
        semitone += accidental == '-' ? -1 : 1;
    }
    int length = inRange(reader.number(), 1, 64).value_or(s.length);
    playNote(noteFrequency(s.octave, semitone), length, reader.dots());
}

}  // namespace

void tone(double frequency, double ticks) {
    if (!std::isfinite(frequency) || !std::isfinite(ticks) || ticks <= 0) return;
    double seconds = ticks / ticksPerSecond;
    queueSound(frequency, seconds, seconds);
}

void playMusic(std::string_view music) {
    MusicReader reader(music);
    auto& s = speaker();
    while (!reader.atEnd()) {
        char c = reader.next();
        switch (c) {
        case 'M': musicMode(reader.nextOrNothing()); break;
        case 'L': s.length = inRange(reader.number(), 1, 64).value_or(s.length); break;
        case 'O': s.octave = inRange(reader.number(), 0, 6).value_or(s.octave); break;
        case 'T': s.tempo = inRange(reader.number(), 32, 255).value_or(s.tempo); break;
        case '<': s.octave = std::max(s.octave - 1, 0); break;
        case '>': s.octave = std::min(s.octave + 1, 6); break;
        case 'P': {
            int length = inRange(reader.number(), 1, 64).value_or(s.length);
            double total = noteSeconds(length, reader.dots());
            queueSound(0, 0, total);
            break;
        }
        case 'N': {
            auto n = inRange(reader.number(), 0, 84);
            if (!n) break;
            int dots = reader.dots();
            if (*n == 0)
                queueSound(0, 0, noteSeconds(s.length, dots));
            else
                playNote(noteFrequency((*n - 1) / 12, (*n - 1) % 12), s.length, dots);
            break;
        }
        default:
            if (c >= 'A' && c <= 'G') musicNote(reader, c);
            break;
        }
    }
}

bool backgroundPlay() { return speaker().background; }

}  // namespace brixfall::console
