// The state of one running game, from set-up to game over.
#pragma once

namespace brixfall {

// What the input of one pass asks for; the program's own words.
enum class PlayerAction { None, LEFT, RIGHT, ROTATE, TURBO1, TURBO2 };

enum class FallMode { Normal = 0, OneCell = 1, Drop = 2 };

// The settings a game runs with. `currentSpeed` and `sound` point at the
// program-wide values, which the game changes.
struct GameOptions {
    int rotate = 1;    // 0 counter-clockwise, 1 clockwise
    int level = 0;     // starting rows, 0 to 15
    int gameMode = 0;  // 0 Classic, 1 Hard, 2 Bastard!
    int control = 0;   // 0 keyboard, 1 joystick
    int display = 1;   // 0 monochrome, 1 colour
    int* currentSpeed = nullptr;
    int* sound = nullptr;
};

struct GameState {
    GameOptions options;

    int score = 0;  // at least 32 bits; the hall of fame clamps to 16 itself
    int pieceColumn = 0;
    int pieceRow = 0;
    int pieceKind = 0;
    int pieceTurn = 0;
    int pieceSet = 0;
    int nextKind = 0;  // 0: none chosen yet in this game
    int nextSet = 0;
    FallMode fallMode = FallMode::Normal;
    bool noPiece = true;
    double lastStepTime = 0;  // hundredths of a second on the console clock
    int rowsThisPass = 0;

    int joystickCentreX = 0;
    int joystickCentreY = 0;
    bool joystickLatch = false;
};

// The clock in hundredths of a second; it does not wrap at midnight, so an
// elapsed time made from two readings never goes negative.
double hundredthsNow();
double elapsedHundredths(const GameState& state);

int fallInterval(int speed);   // hundredths
int rowClearPause(int speed);  // hundredths; 0 or less: no wait

// Busy-waits until more than `interval` hundredths have passed since
// `lastStepTime`.
void waitPastInterval(const GameState& state, int interval);

}  // namespace brixfall
