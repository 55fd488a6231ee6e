// The worker's check: the program replayed on the headless backend, exactly
// as brixfall-headless --verify does.
#include "console/tape.h"
#include "replay/check.h"
#include "server/checker.h"

namespace brixfall::server {

// Only a match gets past the switch. A tape that differs leaves with its reading and tick, an
// unreadable one with its message alone, and the fields filled further down keep CheckReport's
// defaults for both.
CheckReport checkTapeHere(std::string_view tape) {
    const replay::CheckResult result = replay::checkTape(tape);
    CheckReport report;
    report.message = result.message;
    switch (result.verdict) {
    case replay::Verdict::Matches: report.verdict = CheckVerdict::Matches; break;
    case replay::Verdict::Differs:
        report.verdict = CheckVerdict::Differs;
        report.reading = result.reading;
        report.tick = result.tick;
        return report;
    case replay::Verdict::Unreadable: report.verdict = CheckVerdict::Unreadable; return report;
    }
    const console::TapeOutcome& outcome = result.replayed;
    report.name = outcome.name;
    report.gameMode = outcome.gameMode;
    report.score = outcome.score;
    report.rows = outcome.rows;
    // The length and the recording time come from the parsed tape, so they keep their defaults
    // when the result carries none.
    if (result.tape) {
        report.seconds = console::tapeSeconds(*result.tape);
        report.recordedAt = result.tape->header.recordedAt;
    }
    return report;
}

}  // namespace brixfall::server
