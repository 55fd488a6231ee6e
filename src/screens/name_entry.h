// Typing a name into the place a game's score has earned.
#pragma once

#include "screens/next_screen.h"
#include "store/settings.h"

namespace brixfall {

NextScreen enterName(int place, int score, GameMode gameMode);

// A name being typed when the program is asked to end is stored as typed
// (or "Anonymous"); nothing when no name entry is open.
void commitNameInProgress();

}  // namespace brixfall
