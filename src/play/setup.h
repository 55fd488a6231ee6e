// Everything a game does before the first pass of its loop.
#pragma once

#include "console/clock.h"
#include "play/game_state.h"
#include "play/piece_choice.h"

namespace brixfall {

// The well is refilled (starting rows by level, every cell still to be
// drawn), the screen painted, the well viewport made current.
void setUpGame(GameState& state);

// Fills rows 20 up to 21 - level with random settled cells; no row comes out
// full or empty.
void fillStartingRows(int level, const RandomSource& random = console::randomUnit);

}  // namespace brixfall
