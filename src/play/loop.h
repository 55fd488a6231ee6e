// The game loop: one pass reads the input, moves the piece, removes full
// rows, redraws, and lets the piece fall by the clock.
#pragma once

#include <optional>

#include "app/next_screen.h"
#include "play/game_state.h"

namespace brixfall {

// One pass of the loop; the next screen once the game is over.
std::optional<NextScreen> runOnePass(GameState& state);

// The parts of a pass.
void moveSideways(GameState& state, PlayerAction direction);  // LEFT or RIGHT
void turnPiece(GameState& state);
void removeFullRows(GameState& state);
bool fallIsDue(const GameState& state);
std::optional<NextScreen> fallStep(GameState& state);
std::optional<NextScreen> enterNewPiece(GameState& state);

int shapeNumber(const GameState& state);

// Called after every pass of the game loop when set (the soak test checks the
// well there); nullptr switches it off.
using PassObserver = void (*)(const GameState&);
void setPassObserver(PassObserver observer);

}  // namespace brixfall
