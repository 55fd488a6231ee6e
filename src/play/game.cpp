/*
 * Runs the game as repeated passes until one returns a result. The falling piece lives in two
 * places: its cells are codes in the shared playfield, while GameState holds its position, turn,
 * kind and set, so moves must keep both in step. Control alternates between two phases:
 * settlePiece turns falling cells into settled ones, and the next due fall finds nothing falling
 * and brings in a new piece. Falls and waits are both measured from lastStepTime, so whatever
 * should not count as falling time restarts it.
 */
#include "play/game.h"

#include <algorithm>
#include <string>

#include "board/drawing.h"
#include "board/fit.h"
#include "board/playfield.h"
#include "board/preview.h"
#include "console/clock.h"
#include "console/keyboard.h"
#include "console/speaker.h"
#include "console/text.h"
#include "play/input.h"
#include "play/pause.h"
#include "play/piece_choice.h"
#include "play/scoring.h"
#include "play/setup.h"

namespace brixfall {

namespace con = console;

namespace {

constexpr int oneCellDelay = 10;  // hundredths
constexpr int keysDiscarded = 10;
constexpr char escape = 27;

bool soundOn(const GameState& state) { return *state.options.sound == 1; }

void playSettleTone(const GameState& state) {
    if (soundOn(state)) con::tone(50, 1);
}

// Sixteen tones, from 440 down to 65 in steps of 25.
void playGameOverTones(const GameState& state) {
    if (!soundOn(state)) return;
    for (int frequency = 440; frequency >= 65; frequency -= 25) con::tone(frequency, 1);
}

GameResult gameOver(const GameState& state) {
    showGameOver(state.options.display);
    return {state.score, state.options.gameMode, state.rowsRemoved};
}

void restartFallTiming(GameState& state) { state.lastStepTime = hundredthsNow(); }

void movePieceDown() {
    // Works from the bottom up, so a cell just moved is not met again. The bottom row needs no
    // visit: fallStep calls this only when every falling cell has room below.
    for (int column = 0; column < wellColumns; ++column)
        for (int row = wellRows - 1; row >= 1; --row)
            if (isFalling(column, row)) {
                cellAt(column, row + 1) = fallingCell;
                cellAt(column, row) = emptyCell;
            }
}

void settlePiece(GameState& state) {
    for (auto& column : playfield.columns)
        for (char& code : column)
            if (upperCode(code) == 'D') code = settledCell;
    // The cells are already settled here, but the next piece waits for a later due fall, so at
    // least one pass can remove full rows first.
    playSettleTone(state);
    scoreSettle(state);
    state.noPiece = true;
}

void clearFallingCells() {
    for (int column = wellColumns - 1; column >= 0; --column)
        for (int row = 1; row <= wellRows; ++row)
            if (isFalling(column, row)) cellAt(column, row) = emptyCell;
}

// The falling cells, and those of them free to move by (columnStep, rowStep):
// the cell there lies inside the well and is not settled. Another falling
// cell there does not block.
struct FallingCells {
    int falling = 0;
    int free = 0;
};

FallingCells countFallingCells(int columnStep, int rowStep) {
    FallingCells cells;
    for (int column = 0; column < wellColumns; ++column)
        for (int row = 1; row <= wellRows; ++row) {
            if (!isFalling(column, row)) continue;
            ++cells.falling;
            const int toColumn = column + columnStep, toRow = row + rowStep;
            // The range test must come before isSettled, which would otherwise be asked about a
            // column outside the well. No test for rows above the first is needed while callers
            // step by 0 or 1 row.
            const bool inside = toColumn >= 0 && toColumn < wellColumns && toRow <= wellRows;
            if (inside && !isSettled(toColumn, toRow)) ++cells.free;
        }
    return cells;
}

PassObserver passObserver = nullptr;

// A damaged settings file must not take the game out of its tables: level and
// mode are brought into their range, and as ever only 0 turns counter-clockwise
// and only 1 means the joystick or the colour display.
GameOptions gameOptions(GameSettings& settings, int& runningSpeed) {
    // The last two members are addresses, so `settings` and `runningSpeed` must outlive the
    // GameState that holds these options.
    return {settings.rotate == 0 ? Rotation::CounterClockwise : Rotation::Clockwise,
            std::clamp(settings.level, 0, 15),
            static_cast<GameMode>(std::clamp(settings.gameMode, 0, 2)),
            settings.control == 1 ? Control::Joystick : Control::Keyboard,
            settings.display == 1 ? Display::Colour : Display::Mono,
            &runningSpeed,
            &settings.sound};
}

}  // namespace

void setPassObserver(PassObserver observer) { passObserver = observer; }

double hundredthsNow() { return con::clockSeconds() * 100; }

// Speed 1 gives 100 hundredths, speed 10 gives 10. Speeds above 10 would reach 0 or less, which
// playGame's clamp prevents.
int fallInterval(int speed) { return 100 - 10 * (speed - 1); }

// With kinds 1 to 7 and turns 0 to 3 the numbers run from 1 to 28 without overlap: kind 3 at turn
// 2 is 17.
int shapeNumber(const GameState& state) { return state.pieceKind + 7 * state.pieceTurn; }

namespace {

double elapsedHundredths(const GameState& state) { return hundredthsNow() - state.lastStepTime; }

// Hundredths; 0 or less: no wait.
int rowClearPause(int speed) { return 70 - 10 * (speed - 1); }

// Busy-waits until more than `interval` hundredths have passed since `lastStepTime`.
void waitPastInterval(const GameState& state, int interval) {
    while (elapsedHundredths(state) <= interval) {}
}

// LEFT or RIGHT.
void moveSideways(GameState& state, PlayerAction direction) {
    const int step = direction == PlayerAction::LEFT ? -1 : 1;
    const FallingCells cells = countFallingCells(step, 0);
    // The piece moves whole or not at all: with four falling cells and one against the wall, free
    // is 3 and nothing changes. Between pieces there is nothing to move, and pieceColumn must stay
    // as it is.
    if (cells.falling == 0 || cells.free != cells.falling) return;
    state.pieceColumn += step;
    // Start at the side the piece moves to, so every cell moves exactly once.
    const int first = step < 0 ? 0 : wellColumns - 1;
    for (int column = first; column >= 0 && column < wellColumns; column -= step)
        for (int row = 1; row <= wellRows; ++row)
            if (isFalling(column, row)) {
                cellAt(column, row) = emptyCell;
                cellAt(column + step, row) = fallingCell;
            }
}

// Needs a falling piece. The input code withholds ROTATE while noPiece is set, otherwise this
// would stamp the settled piece into the well again.
void turnPiece(GameState& state) {
    const int before = state.pieceTurn;
    // Adding 3 modulo 4 is one step back without going negative: turn 0 becomes 3. The new turn is
    // stored before the test because shapeNumber reads it from the state.
    state.pieceTurn = (state.pieceTurn + (state.options.rotate == Rotation::CounterClockwise ? 1 : 3)) % 4;
    const int shape = shapeNumber(state);
    if (!pieceFits(state.pieceColumn, state.pieceRow, shape, state.pieceSet)) {
        state.pieceTurn = before;
        return;
    }
    // Cells are cleared only once the turn is known to fit, so a refused turn leaves the well
    // untouched.
    clearFallingCells();
    stampPiece(state.pieceColumn, state.pieceRow, shape, state.pieceSet);
}

void removeFullRows(GameState& state) {
    state.rowsThisPass = 0;
    for (int row = 1; row <= wellRows; ++row) {
        if (!rowIsFull(row)) continue;
        ++state.rowsThisPass;
        ++state.rowsRemoved;
        // The pause counts from here, so the time spent redrawing is part of it.
        restartFallTiming(state);
        redrawPlayfield();  // the full row is seen complete before it goes
        removeFullRow(row);
        // Speed 1 pauses for 70 hundredths, speed 7 for 10, and from speed 8 there is no pause.
        // The speed is read before scoreRows can raise it.
        const int pause = rowClearPause(*state.options.currentSpeed);
        if (pause > 0) waitPastInterval(state, pause);
        if (soundOn(state)) con::playMusic("MBL15ABC");
        scoreRows(state);
    }
}

bool fallIsDue(const GameState& state) {
    const double elapsed = elapsedHundredths(state);
    // At speed 3 a normal fall is due after more than 80 hundredths, a one-cell fall after more
    // than 10. A drop is due on every pass, so the piece is still redrawn at each row.
    return elapsed > fallInterval(*state.options.currentSpeed) ||
           (state.fallMode == FallMode::OneCell && elapsed > oneCellDelay) ||
           state.fallMode == FallMode::Drop;
}

std::optional<GameResult> enterNewPiece(GameState& state) {
    state.fallMode = FallMode::Normal;
    // Dealing in Bastard mode can raise the set but does not start it at 0, so the last piece's
    // set would otherwise carry over.
    state.pieceSet = 0;
    restartFallTiming(state);
    waitPastInterval(state, fallInterval(*state.options.currentSpeed));
    // Drops up to ten keys typed during the wait, so they do not steer the new piece.
    for (int i = 0; i < keysDiscarded; ++i)
        if (con::pollKey().empty()) break;
    restartFallTiming(state);
    state.pieceColumn = 4;
    state.pieceRow = 1;
    state.pieceTurn = 0;
    dealPiece(state);
    // At turn 0 the shape number equals the kind. A piece without room at the entry position ends
    // the game before it is stamped.
    if (!pieceFits(4, 1, state.pieceKind, state.pieceSet)) {
        playGameOverTones(state);
        return gameOver(state);
    }
    if (showsPreview(state.options.gameMode)) drawPreview(state.nextKind, state.nextSet);
    stampPiece(4, 1, state.pieceKind, state.pieceSet);
    state.noPiece = false;
    return std::nullopt;
}

std::optional<GameResult> fallStep(GameState& state) {
    // A one-cell fall is used up by this step, whereas Drop lasts until the next piece enters.
    if (state.fallMode == FallMode::OneCell) state.fallMode = FallMode::Normal;
    // Raised before it is known whether the piece can fall. If it settles instead, enterNewPiece
    // sets the row again before it is next used.
    ++state.pieceRow;
    const FallingCells cells = countFallingCells(0, 1);
    if (cells.falling == 0) return enterNewPiece(state);
    if (cells.free == cells.falling) {
        restartFallTiming(state);
        movePieceDown();
    } else {
        settlePiece(state);
    }
    return std::nullopt;
}

}  // namespace

std::optional<GameResult> runOnePass(GameState& state) {
    const std::string key = con::pollKey();
    if (key.size() == 1 && key[0] == escape) return gameOver(state);
    const std::string upper = con::upperCase(key);
    // Any value other than 1 counts as off, so it becomes 1.
    if (upper == "S") *state.options.sound = *state.options.sound == 1 ? 0 : 1;
    switch (const PlayerAction action = readAction(state, key)) {
    case PlayerAction::LEFT:
    case PlayerAction::RIGHT: moveSideways(state, action); break;
    case PlayerAction::ROTATE: turnPiece(state); break;
    case PlayerAction::TURBO1:
        // A drop under way is not slowed to a single cell.
        if (state.fallMode != FallMode::Drop) state.fallMode = FallMode::OneCell;
        break;
    case PlayerAction::TURBO2: state.fallMode = FallMode::Drop; break;
    case PlayerAction::None: break;
    }
    if (upper == "P") {
        showPause(state);
        // Time spent in the pause must not count towards the next fall.
        restartFallTiming(state);
    }
    // Rows go before the redraw, and the redraw before the fall, because a new Bastard piece is
    // chosen from cell codes as the redraw leaves them.
    removeFullRows(state);
    redrawPlayfield();
    if (!fallIsDue(state)) return std::nullopt;
    return fallStep(state);
}

GameResult playGame(GameSettings& settings, int& runningSpeed) {
    // The clamp writes through the reference, so the caller's speed changes too.
    runningSpeed = std::clamp(runningSpeed, 1, 10);
    GameState state;
    state.options = gameOptions(settings, runningSpeed);
    setUpGame(state);
    while (true) {
        auto next = runOnePass(state);
        // The observer also sees the state after the pass that ends the game.
        if (passObserver != nullptr) passObserver(state);
        if (next) return *next;
    }
}

}  // namespace brixfall
