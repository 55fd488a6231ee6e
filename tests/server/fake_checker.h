// A checker for tests of the server's own logic, apart from the game: a
// "tape" here is a line of text saying what the check finds.
//   "game NAME|MODE|SCORE|ROWS"  matches, with that entry (NAME in code page 437)
//   "differs"                    differs at reading 1234, tick 99
//   "slow"                       over its time;  "busy"  every checker busy
//   "spin" / "crash"             (the worker program only) loops forever / aborts
//   anything else                unreadable
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "server/checker.h"
#include "server/digest.h"

namespace brixfall::server::testing {

inline CheckReport verdict(CheckVerdict verdict, std::string message) {
    CheckReport report;
    report.verdict = verdict;
    report.message = std::move(message);
    return report;
}

inline CheckReport fakeCheck(std::string_view tape) {
    CheckReport report = verdict(CheckVerdict::Unreadable, "not a tape");
    if (tape == "differs") {
        report = verdict(CheckVerdict::Differs, "the score differs");
        report.reading = 1234;
        report.tick = 99;
        return report;
    }
    if (tape == "slow") {
        return verdict(CheckVerdict::TooLong, "the check of this tape ran over its time");
    }
    if (tape == "busy") {
        return verdict(CheckVerdict::Busy, "every checker is busy; try again later");
    }
    if (!tape.starts_with("game ")) {
        return report;
    }
    std::vector<std::string_view> fields;
    for (std::string_view rest = tape.substr(5);;) {
        const auto bar = rest.find('|');
        fields.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    if (fields.size() != 4) {
        return report;
    }
    const auto number = [](std::string_view text) {
        int value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    report = verdict(CheckVerdict::Matches, "plays to its end");
    report.name = std::string(fields[0]);
    report.gameMode = number(fields[1]);
    report.score = number(fields[2]);
    report.rows = number(fields[3]);
    report.seconds = 300;
    report.recordedAt = 1'800'000'000;
    return report;
}

// Every fake tape is its own game.
inline TapeIdentity fakeIdentify(std::string_view tape) { return TapeIdentity{sha256Hex(tape), {}}; }

class FakeChecker : public Checker {
public:
    CheckReport check(std::string_view tape, const std::string&) override {
        ++checks;
        return fakeCheck(tape);
    }
    int checks = 0;
};

}  // namespace brixfall::server::testing
