// The two breaks of the game loop: the pause and the end of a game.
#pragma once

#include "board/drawing.h"
#include "play/game_state.h"

namespace brixfall {

// Veils the well, shows the pause box and waits for any key, which is used up.
// Every cell is left marked, so the next redraw pass repaints the well.
void showPause(const GameState& state);

// The game-over box, ENTER, the wipe; the program then ranks the score.
void showGameOver(Display display);

// The parts of the game-over sequence.
void drawGameOverBox(Display display);
void wipeScreen();  // outlines blacken the screen from the edges inwards

}  // namespace brixfall
