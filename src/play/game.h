// One whole game, from set-up to game over: the loop, whose pass reads the
// input, moves the piece, removes full rows, redraws, and lets the piece fall
// by the clock.
#pragma once

#include <optional>

#include "play/game_state.h"
#include "store/settings.h"

namespace brixfall {

// What a game leaves for the program to rank.
struct GameResult {
    int score = 0;
    GameMode gameMode = GameMode::Classic;
    int rows = 0;  // rows removed in the game
};

// Runs a game with `settings`, whose sound the S key switches, at
// `runningSpeed` (the program's currentSpeed), which the game raises in Classic.
GameResult playGame(GameSettings& settings, int& runningSpeed);

// One pass of the loop; the result once the game is over.
std::optional<GameResult> runOnePass(GameState& state);

// The falling piece's shape number: kind + 7 * turn.
int shapeNumber(const GameState& state);

// The clock in hundredths of a second; it does not wrap at midnight, so an
// elapsed time made from two readings never goes negative.
double hundredthsNow();

int fallInterval(int speed);  // hundredths

// Called after every pass of the game loop when set (the soak test checks the
// well there); nullptr switches it off.
using PassObserver = void (*)(const GameState&);
void setPassObserver(PassObserver observer);

}  // namespace brixfall
