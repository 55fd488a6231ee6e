// A tape as any file may hold it: read, written again, and checked by
// playing it (with few readings allowed, so that every input ends soon).
#include <cstdint>
#include <string>
#include <variant>

#include "console/tape.h"
#include "fuzz_support.h"
#include "replay/check.h"

namespace brixfall::fuzz {

namespace {

// The same number limits the replay and tells readAndCheck which tapes must not come back
// Unreadable, so both uses must share it.
constexpr long long readingsAllowed = 100000;

void checkEventsReadBack(const console::Tape& tape) {
    console::TapeEventReader reader(tape.events, tape.header.startTick);
    // Starts at -1 because a first event at reading 0 is allowed.
    long long last = -1;
    while (auto event = reader.next()) {
        check(event->reading > last, "events come at later and later readings");
        check(event->reading < tape.outcome.readings, "events lie inside the tape's readings");
        last = event->reading;
        // Skips all but one of the pending repeats, so a huge repeat count costs one step and its
        // last event is still checked: with 5 pending, 4 are skipped and next() gives the fifth.
        if (reader.pendingRepeats() > 1) reader.skipRepeats(reader.pendingRepeats() - 1);
    }
    // The loop may end at damage as well as at the true end; error() tells the two apart.
    check(reader.error().empty(), "a tape that was read has no damaged events");
}

void readAndCheck(std::string_view bytes) {
    auto decoded = console::decodeTape(bytes);
    if (const auto* error = std::get_if<console::TapeError>(&decoded)) {
        check(!error->message.empty() && error->message.find('\n') == std::string::npos,
              "a refused tape gets one line");
    } else {
        const console::Tape& tape = std::get<console::Tape>(decoded);
        checkEventsReadBack(tape);
        auto again = console::decodeTape(console::encodeTape(tape));
        check(std::holds_alternative<console::Tape>(again) && std::get<console::Tape>(again) == tape,
              "a tape written again reads back the same");
        console::Tape renamed = tape;
        renamed.outcome.name = "Thief";
        // XOR with 1 and the negation below always change their fields, so the comparison has
        // something to leave out.
        renamed.header.recordedAt ^= 1;
        renamed.header.backgroundPlay = !renamed.header.backgroundPlay;
        check(console::gameIdentity(renamed) == console::gameIdentity(tape),
              "a game's identity leaves out what the replay does not prove");
    }
    const replay::CheckResult result = replay::checkTape(bytes, {.maxReadings = readingsAllowed});
    check(!result.message.empty() && result.message.find('\n') == std::string::npos, "a check says one line");
    // Tapes with more readings than allowed are left out, since the limit may stop their replay.
    if (const auto* tape = std::get_if<console::Tape>(&decoded);
        tape && tape->outcome.readings <= readingsAllowed)
        check(result.verdict != replay::Verdict::Unreadable, "a tape that reads is played");
    if (result.verdict == replay::Verdict::Matches)
        check(result.replayed == result.tape->outcome, "a matching tape reached its own outcome");
}

// The same bytes with the checksum made right, so that mutations reach what lies behind it.
std::string resealed(std::string_view bytes) {
    // Needs at least 4 bytes, the size of the checksum it cuts off; the caller asks for 8.
    std::string body(bytes.substr(0, bytes.size() - 4));
    const std::uint32_t crc = console::crc32Of(body);
    // Low byte first: a checksum of 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) body += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return body;
}

}  // namespace

int tapeInput(Input data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    readAndCheck(bytes);
    if (bytes.size() >= 8) readAndCheck(resealed(bytes));
    return 0;
}

}  // namespace brixfall::fuzz
