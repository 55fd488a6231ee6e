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
};

// Runs a game with `settings`, whose sound the S key switches, at
// `currentSpeed`, which the game raises in Classic.
GameResult playGame(GameSettings& settings, int& currentSpeed);

// One pass of the loop; the result once the game is over.
std::optional<GameResult> runOnePass(GameState& state);

// The parts of a pass.
void moveSideways(GameState& state, PlayerAction direction);  // LEFT or RIGHT
void turnPiece(GameState& state);
void removeFullRows(GameState& state);
bool fallIsDue(const GameState& state);
std::optional<GameResult> fallStep(GameState& state);
std::optional<GameResult> enterNewPiece(GameState& state);

int shapeNumber(const GameState& state);

// The clock in hundredths of a second; it does not wrap at midnight, so an
// elapsed time made from two readings never goes negative.
double hundredthsNow();
double elapsedHundredths(const GameState& state);

int fallInterval(int speed);   // hundredths
int rowClearPause(int speed);  // hundredths; 0 or less: no wait

// Busy-waits until more than `interval` hundredths have passed since
// `lastStepTime`.
void waitPastInterval(const GameState& state, int interval);

// Called after every pass of the game loop when set (the soak test checks the
// well there); nullptr switches it off.
using PassObserver = void (*)(const GameState&);
void setPassObserver(PassObserver observer);

}  // namespace brixfall
