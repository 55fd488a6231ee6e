// Checking a tape: the program plays it as fast as it goes, and the end it
// reaches is compared with the one the tape records. Runs in the calling
// process on the program-wide state (the console is one model of one PC):
// one check at a time per process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/tape.h"

namespace brixfall::replay {

enum class Verdict {
    Matches,     // played to exactly the end it records             (brixfall-headless --verify: exit 0)
    Differs,     // read, but the program went elsewhere              (exit 1)
    Unreadable,  // not a tape, damaged, too large, another version   (exit 2)
};

struct CheckLimits {
    // A tape that claims more readings is refused as Unreadable; by default
    // the bound a watch has too.
    long long maxReadings = console::tapeReadingsLimit;
};

struct CheckResult {
    Verdict verdict = Verdict::Unreadable;
    std::string message;                // one line: the outcome, or where and how it differed
    std::optional<console::Tape> tape;  // decoded (Matches and Differs)
    console::TapeOutcome replayed;      // what the replay reached
    long long reading = -1;             // Differs: the reading where it first differed
    long long tick = -1;                // Differs: the clock tick there
};

CheckResult checkTape(std::string_view bytes, const CheckLimits& limits = {});

// What a replay proved, on one line: "score 1234, Classic, 12 rows, 95.2 s,
// 40321 readings, game 3f0c9a1d2e4b5a6c" (the game's identity digits).
std::string describeOutcome(const console::Tape& tape, const console::TapeOutcome& outcome);

// A tape's name (code page 437) for a terminal: glyphs as UTF-8, control bytes escaped.
std::string terminalName(std::string_view cp437);

// The runner's --verify: checks the tape in that file, prints one line and
// gives the exit status (0 Matches, 1 Differs, 2 Unreadable).
int verifyTapeFile(const std::string& path);

}  // namespace brixfall::replay
