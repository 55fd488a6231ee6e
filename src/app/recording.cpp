/*
 * Carries a finished game from recorder to storage, and plays a stored one back. A recorded game
 * passes through begin, end and keep in that order, and the tape waits in one file-wide variable
 * between the last two, so a name can still be added. Playback feeds the tape's settings to the
 * same playGame and collects the same result fields, so the two outcomes can be compared.
 */
#include "app/recording.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "board/playfield.h"
#include "console/files.h"
#include "console/text.h"
#include "store/replays.h"

namespace brixfall {

namespace con = console;

namespace {

// Filled by endGameTape and emptied by keepGameTape; a leftover is dropped when the next game
// begins.
std::optional<con::Tape> waitingTape;

// The speed comes from runningSpeed, not from the settings, and is held to 1 to 10: 0 becomes 1,
// 12 becomes 10.
con::TapeSettings tapeSettings(const GameSettings& s, int runningSpeed) {
    return {s.gameMode, s.rotate, std::clamp(runningSpeed, 1, 10), s.level, s.sound, s.control, s.display};
}

GameSettings gameSettingsOf(const con::TapeSettings& s) {
    return {s.gameMode, s.rotate, s.speed, s.level, s.sound, s.control, s.display};
}

// A name of blanks only, or an empty one, gives an empty string; "AB  " has its last non-blank at
// index 1, so two characters stay.
std::string withoutTrailingBlanks(std::string_view name) {
    const std::size_t end = name.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

}  // namespace

con::TapeHeader tapeHeaderFor(const GameSettings& settings, int runningSpeed) {
    con::TapeHeader header;
    header.settings = tapeSettings(settings, runningSpeed);
    header.recordedAt = con::unixSecondsNow();
    return header;
}

void beginGameTape(const GameSettings& settings, int runningSpeed) {
    waitingTape.reset();
    con::beginTapeRecording(tapeHeaderFor(settings, runningSpeed));
}

void endGameTape(const GameResult& result) {
    waitingTape = con::endTapeRecording();
    if (!waitingTape) return;
    con::TapeOutcome& outcome = waitingTape->outcome;
    outcome.score = result.score;
    outcome.gameMode = static_cast<int>(result.gameMode);
    outcome.rows = result.rows;
    // Taken now, while the playfield still holds this game's final well.
    outcome.wellDigest = wellDigest();
}

void keepGameTape(std::string_view name) {
    if (!waitingTape) return;
    waitingTape->outcome.name = withoutTrailingBlanks(name);
    keepTape(*waitingTape);  // a tape that cannot be kept costs the game nothing
    waitingTape.reset();
}

std::uint64_t wellDigest() {
    std::uint64_t digest = con::digestStart;
    // Upper case drops the redraw flag, so a cell drawn and one still waiting count alike.
    for (const std::string& column : playfield.columns)
        digest = con::digestBytes(digest, con::upperCase(column));
    return digest;
}

con::TapeOutcome replayGame(const con::Tape& tape) {
    GameSettings settings = gameSettingsOf(tape.header.settings);
    int speed = tape.header.settings.speed;
    const GameResult result = playGame(settings, speed);
    con::TapeOutcome outcome = con::endPlayback();
    outcome.score = result.score;
    outcome.gameMode = static_cast<int>(result.gameMode);
    outcome.rows = result.rows;
    outcome.wellDigest = wellDigest();
    outcome.name = tape.outcome.name;
    return outcome;
}

std::optional<std::string> replayArgument(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return std::nullopt;
    const std::string option = con::upperCase(arguments[0]);
    if (option != "/REPLAY" && option != "--REPLAY") return std::nullopt;
    return arguments[1];
}

int watchTapeFile(const std::string& path) {
    // One byte over the limit is asked for, so that an oversized file shows as such instead of
    // being cut to a permitted size.
    const con::FileContents file = con::readFile(con::pathFromText(path), con::tapeSizeLimit + 1);
    if (file.outcome != con::ReadOutcome::Read) {
        std::fprintf(stderr, "brixfall: cannot read the tape %s\n", path.c_str());
        return 2;
    }
    auto decoded = con::decodeTape(file.bytes);
    if (const auto* error = std::get_if<con::TapeError>(&decoded)) {
        std::fprintf(stderr, "brixfall: %s: %s\n", path.c_str(), error->message.c_str());
        return 2;
    }
    const con::Tape& tape = std::get<con::Tape>(decoded);
    // The same bounds as a check: a tape claiming more readings is not played.
    if (const auto error = con::readingsOverLimit(tape)) {
        std::fprintf(stderr, "brixfall: %s: %s\n", path.c_str(), error->message.c_str());
        return 2;
    }
    // Each round starts the tape from its beginning; any request but Leave leads to another round.
    while (true) {
        con::playTape(tape, {.paced = true, .endAtHold = con::watchEndsAtHold()});
        try {
            replayGame(tape);
            return 0;
        } catch (const con::WatchControl& control) {
            // The exception left replayGame before its endPlayback, so the tape is stopped here.
            con::stopTape();
            if (control.ask == con::WatchControl::Ask::Leave) return 0;
        } catch (const con::TapeDiverged& diverged) {
            std::fprintf(stderr, "brixfall: %s: the game went elsewhere: %s\n", path.c_str(),
                         diverged.message.c_str());
            return 1;
        }
    }
}

}  // namespace brixfall
