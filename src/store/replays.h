// The kept tapes in the game folder's replays/.
// (A minimal keeper: every finished game's tape in its own file.)
#pragma once

#include <string>

#include "console/tape.h"

namespace brixfall {

inline constexpr std::string_view replaysFolderName = "replays";

// The file name a tape is kept under: <recordedAt>-<score>.bxr.
std::string keptTapeName(const console::Tape& tape);

// Writes the tape atomically into replays/ (made when missing). A failure
// is only reported: it never touches the game or its other files.
bool keepTape(const console::Tape& tape);

}  // namespace brixfall
