/*
 * Decides whether a tape is true by running its game again on a headless console. checkTape
 * decodes the bytes and turns away what it cannot replay, then the internal replay resets the
 * console, starts the tape and runs the game. One CheckResult passes by move through these steps,
 * gathering the tape, the outcome reached, the verdict and a message. verifyTapeFile wraps this
 * for a file, turning the verdict into a printed line and an exit status.
 */
#include "replay/check.h"

#include <cstdio>
#include <exception>
#include <variant>

#include "app/recording.h"
#include "console/clock.h"
#include "console/cp437.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/text.h"

namespace brixfall::replay {

namespace con = console;

namespace {

// Indexed by an outcome's gameMode number, so the order must follow those numbers and a mode
// outside 0 to 2 must not reach it.
constexpr std::array<const char*, 3> modeWords{"Classic", "Hard", "Bastard!"};

// Takes the result by value, so the tape and whatever was replayed stay in it beside the failure.
CheckResult differs(CheckResult result, long long reading, long long tick, std::string message) {
    result.verdict = Verdict::Differs;
    result.reading = reading;
    result.tick = tick;
    result.message = std::move(message);
    return result;
}

// What differs between the end the tape records and the one reached, first field first.
std::string outcomeDifference(const con::TapeOutcome& want, const con::TapeOutcome& got) {
    // Takes the tape's value first but prints the replay's first: 1200 and 1300 for the score give
    // "the score is 1300, the tape's 1200".
    auto number = [](const char* what, long long tape, long long replay) {
        return std::string(what) + " is " + std::to_string(replay) + ", the tape's " + std::to_string(tape);
    };
    if (want.score != got.score) return number("the score", want.score, got.score);
    if (want.gameMode != got.gameMode) return number("the mode", want.gameMode, got.gameMode);
    if (want.rows != got.rows) return number("the rows removed", want.rows, got.rows);
    if (want.endTick != got.endTick) return number("the end tick", want.endTick, got.endTick);
    // The digests come last because they can only tell that something differs, not what. An empty
    // string at the end means no difference.
    if (want.wellDigest != got.wellDigest) return "the final well differs from the tape's";
    if (want.toneDigest != got.toneDigest) return "the tones differ from the tape's";
    return {};
}

CheckResult replay(CheckResult result) {
    const con::Tape& tape = *result.tape;
    // The console's state is program-wide, so it is reset before the backend and the tape are set
    // up; otherwise leftovers of an earlier run could change this one.
    con::resetScreen();
    con::resetDevices();
    con::HeadlessConfig config;
    config.startTimeOfDay = static_cast<double>(tape.header.startTick) / con::ticksPerSecond;
    config.until = 1e9;  // the tape's own end stops the run
    con::useHeadlessBackend(std::move(config));
    con::playTape(tape);
    try {
        result.replayed = replayGame(tape);
    } catch (const con::TapeDiverged& diverged) {
        return differs(std::move(result), diverged.reading, diverged.tick, diverged.message);
    } catch (const con::ProgramEnd& end) {
        // The game stopped without a divergence being reported, so the tape is stopped here. The
        // two -1 values mean that no reading or tick can be named.
        con::stopTape();
        return differs(std::move(result), -1, -1,
                       "the program ended (status " + std::to_string(end.status) + ")");
    } catch (const std::exception& failure) {
        con::stopTape();
        return differs(std::move(result), -1, -1, std::string("the program failed: ") + failure.what());
    }
    if (const std::string difference = outcomeDifference(tape.outcome, result.replayed); !difference.empty())
        return differs(std::move(result), result.replayed.readings, result.replayed.endTick,
                       "at the end, " + difference);
    result.verdict = Verdict::Matches;
    result.message = describeOutcome(tape, result.replayed);
    return result;
}

}  // namespace

std::string describeOutcome(const con::Tape& tape, const con::TapeOutcome& outcome) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s",
                  static_cast<double>(outcome.endTick - tape.header.startTick) / con::ticksPerSecond);
    std::string line = "score " + std::to_string(outcome.score) + ", " +
                       modeWords[static_cast<std::size_t>(outcome.gameMode)] + ", " +
                       std::to_string(outcome.rows) + (outcome.rows == 1 ? " row, " : " rows, ") + seconds +
                       ", " + std::to_string(outcome.readings) + " readings, game " +
                       con::gameIdentityDigits(tape);
    return line;
}

std::string terminalName(std::string_view cp437) {
    // Each printable byte as its glyph; a control byte stays one, for terminalText to escape.
    std::string utf8;
    for (char byte : cp437) {
        // Where char is signed, a byte such as 0x81 would be negative, pass the test below 0x20
        // and be taken for a control byte.
        const auto code = static_cast<unsigned char>(byte);
        utf8 +=
            code < 0x20 || code == 0x7F ? std::string(1, byte) : con::cp437ToUtf8(std::string_view(&byte, 1));
    }
    return con::terminalText(utf8);
}

CheckResult checkTape(std::string_view bytes, const CheckLimits& limits) {
    CheckResult result;
    auto decoded = con::decodeTape(bytes);
    if (const auto* error = std::get_if<con::TapeError>(&decoded)) {
        // The verdict starts as Unreadable, so an early return needs only its message.
        result.message = error->message;
        return result;
    }
    result.tape = std::move(std::get<con::Tape>(decoded));
    if (const auto error = con::readingsOverLimit(*result.tape, limits.maxReadings)) {
        result.message = error->message;
        // The tape did decode, but an Unreadable result carries none, so it is dropped again.
        result.tape.reset();
        return result;
    }
    return replay(std::move(result));
}

int verifyTapeFile(const std::string& path) {
    const con::FileContents file = con::readFile(con::pathFromText(path), con::tapeSizeLimit + 1);
    if (file.outcome != con::ReadOutcome::Read) {
        std::printf("%s: unreadable: cannot read the file\n", con::terminalText(path).c_str());
        return 2;
    }
    const CheckResult result = checkTape(file.bytes);
    const std::string shownPath = con::terminalText(path);
    switch (result.verdict) {
    case Verdict::Matches: {
        // The name is typed after the game: the replay does not prove it.
        const std::string& name = result.tape->outcome.name;
        const std::string unproven =
            name.empty() ? std::string() : "; not replayed: name " + terminalName(name);
        std::printf("%s: matches: %s%s\n", shownPath.c_str(), result.message.c_str(), unproven.c_str());
        return 0;
    }
    case Verdict::Differs:
        std::printf("%s: differs: %s\n", shownPath.c_str(), result.message.c_str());
        return 1;
    case Verdict::Unreadable:
        std::printf("%s: unreadable: %s\n", shownPath.c_str(), result.message.c_str());
        return 2;
    }
    // Reached only by a verdict outside the three above; it counts as unreadable.
    return 2;
}

}  // namespace brixfall::replay
