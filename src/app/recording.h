// Every game on a tape, and a tape's game played again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/tape.h"
#include "play/game.h"
#include "store/settings.h"

namespace brixfall {

// The game about to start goes on a tape.
void beginGameTape(const GameSettings& settings, int runningSpeed);
// The game returned: its tape waits for the name entry, if any, before it is kept.
void endGameTape(const GameResult& result);
// The waiting tape gets the name the game earned (blank: none) and is kept.
void keepGameTape(std::string_view name = {});

// FNV-1a 64 of the well's 200 cell codes, column by column, without the redraw flags.
std::uint64_t wellDigest();

// The tape's header as the game the settings would start now.
console::TapeHeader tapeHeaderFor(const GameSettings& settings, int runningSpeed);

// Plays the tape's game on the console, which playTape has given the tape,
// and gives what it reached (the name is the tape's: no name entry runs).
console::TapeOutcome replayGame(const console::Tape& tape);

// "/replay FILE" or "--replay FILE": the file, else nothing.
std::optional<std::string> replayArgument(const std::vector<std::string>& arguments);

// Watches the tape in that file; the exit status (0 watched, 1 the program
// went elsewhere, 2 not a tape). Touches no player file.
int watchTapeFile(const std::string& path);

}  // namespace brixfall
