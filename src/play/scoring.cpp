/*
 * Adds points to the state and at once overwrites the figures on the status panel. scoreRows also
 * raises the shared speed, which changes the fall interval from then on.
 */
#include "play/scoring.h"

#include <algorithm>

#include "console/screen.h"

namespace brixfall {

namespace con = console;

namespace {

constexpr int topSpeed = 10;

// Classic 1, Hard 2, Bastard! 3.
int modeFactor(const GameState& state) { return static_cast<int>(state.options.gameMode) + 1; }

void printScore(const GameState& state) {
    con::locate(3, 10);
    con::printNumber(state.score);
}

void printSpeed(const GameState& state) {
    con::locate(4, 10);
    con::printNumber(*state.options.currentSpeed);
}

}  // namespace

void printStatusPanel(const GameState& state) {
    con::locate(3, 3);
    con::printText(" Score:");
    con::printNumber(state.score);
    con::printText("     ");
    con::locate(4, 3);
    // The long blank text wipes old digits before label and number are written over it.
    con::printText(" Speed:        ");
    con::locate(4, 3);
    con::printText(" Speed:");
    con::printNumber(*state.options.currentSpeed);
}

void scoreSettle(GameState& state) {
    state.score += settlePoints * modeFactor(state);
    printScore(state);
}

void scoreRows(GameState& state) {
    // Two rows in one pass bring 94 + 100 = 194 in Classic and twice that in Hard.
    state.score += (state.rowsThisPass > 1 ? furtherRowPoints : firstRowPoints) * modeFactor(state);
    printScore(state);
    const int thousands = state.score / 1000;
    int& speed = *state.options.currentSpeed;
    // The speed only rises: a game at speed 5 stays there until 6000 points make it 6, and 10 is
    // the end.
    if (state.options.gameMode == GameMode::Classic && thousands > speed && speed < topSpeed)
        speed = std::min(thousands, topSpeed);
    printSpeed(state);
}

}  // namespace brixfall
