// Forged tapes: copies of someone's tape that a thief could make to pass the
// game off as a new one (each resealed with a right checksum, each replaying
// to the same game or to none), and a small tape of a huge number of keys.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "console/tape.h"

namespace brixfall::testing {

struct StolenCopy {
    const char* how;
    std::string bytes;
    enum class Replays { Same, Refused, Either } replays = Replays::Either;
};

// The checksum made right again over the bytes before it.
inline std::string resealed(std::string bytes) {
    bytes.resize(bytes.size() - 4);
    const std::uint32_t crc = console::crc32Of(bytes);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return bytes;
}

// The events with their first run of 2 to 31 either split in two or with
// its first repeat spelt out as the event itself: the same events either way.
// Empty when the events hold no such run.
inline std::string respeltRun(const std::string& events, bool split) {
    std::size_t at = 0, previous = 0;
    auto varint = [&] {
        while (at < events.size() && (static_cast<unsigned char>(events[at++]) & 0x80) != 0) {}
    };
    while (at < events.size()) {
        const std::size_t start = at;
        const auto first = static_cast<unsigned char>(events[at++]);
        const int code = first >> 5, low = first & 31;
        if (low == 31) varint();
        if (code == 7 && low >= 1 && low < 31) {
            const int count = low + 1;
            const std::string event = events.substr(previous, start - previous);
            const std::string rest = events.substr(at);
            if (split) {
                const int part = count / 2;
                return events.substr(0, start) + static_cast<char>(0xE0 | (part - 1)) +
                       static_cast<char>(0xE0 | (count - part - 1)) + rest;
            }
            return events.substr(0, start) + event + static_cast<char>(0xE0 | (count - 2)) + rest;
        }
        if (code == 0 && events[at++] == '\0') ++at;  // a key, an extended key
        if (code == 2) varint();                      // a clock jump
        if (code == 3 || code == 4) ++at;             // a stick
        if (code != 7) previous = start;
    }
    return {};
}

inline std::vector<StolenCopy> stolenCopies(const std::string& tape) {
    using R = StolenCopy::Replays;
    const console::Tape game = std::get<console::Tape>(console::decodeTape(tape));
    auto changed = [&](auto change) {
        console::Tape copy = game;
        change(copy);
        return console::encodeTape(copy);
    };
    return {
        {"the version text changed",
         [&] {
             std::string bytes = tape;
             bytes[5] = '2';  // "1.54" becomes "2.54"
             return resealed(bytes);
         }(),
         R::Refused},
        {"the version text longer", changed([](console::Tape& t) { t.header.programVersion = "1.54 Gold"; }),
         R::Refused},
        {"the background-play flag flipped",
         changed([](console::Tape& t) { t.header.backgroundPlay ^= true; })},
        {"the display and turning flipped", changed([](console::Tape& t) {
             t.header.settings.display ^= 1;
             t.header.settings.rotate ^= 1;
         })},
        {"the sound flipped", changed([](console::Tape& t) { t.header.settings.sound ^= 1; })},
        {"a run split in two", changed([](console::Tape& t) { t.events = respeltRun(t.events, true); }),
         R::Same},
        {"a run's first event spelt out",
         changed([](console::Tape& t) { t.events = respeltRun(t.events, false); }), R::Same},
        {"another name and date", changed([](console::Tape& t) {
             t.outcome.name = "Thief";
             t.header.recordedAt += 86400;
         }),
         R::Same},
    };
}

// The tape with one Enter and 255 runs of 2^32 - 1 Enter keys for events:
// some 1.6 KB claiming some 10^12 readings, which a viewer walking the keys
// one by one would take an hour over.
inline std::string hangingTape(const std::string& tape) {
    console::Tape hanging = std::get<console::Tape>(console::decodeTape(tape));
    hanging.events = std::string{'\0', '\r'};
    for (int run = 0; run < 255; ++run) {
        hanging.events += '\xFF';
        for (std::uint64_t v = (1ull << 32) - 1 - 32;; v >>= 7) {
            hanging.events += static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
            if (v < 0x80) break;
        }
    }
    hanging.outcome.readings = 1 + 255 * ((1LL << 32) - 1);
    hanging.outcome.endTick = hanging.header.startTick;
    return console::encodeTape(hanging);
}

}  // namespace brixfall::testing
