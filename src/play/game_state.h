// The state of one running game, from set-up to game over.
#pragma once

#include "board/drawing.h"
#include "store/settings.h"

namespace brixfall {

// What the input of one pass asks for; the program's own words.
enum class PlayerAction { None, LEFT, RIGHT, ROTATE, TURBO1, TURBO2 };

enum class FallMode { Normal = 0, OneCell = 1, Drop = 2 };

// The values of `rotate` and `control`.
enum class Rotation { CounterClockwise = 0, Clockwise = 1 };
enum class Control { Keyboard = 0, Joystick = 1 };

// Classic and Hard show the next piece in a box beside the well.
constexpr bool showsPreview(GameMode mode) { return mode != GameMode::Bastard; }

// The settings a game runs with. `currentSpeed` and `sound` point at the
// program-wide values, which the game changes.
struct GameOptions {
    Rotation rotate = Rotation::Clockwise;
    int level = 0;  // starting rows, 0 to 15
    GameMode gameMode = GameMode::Classic;
    Control control = Control::Keyboard;
    Display display = Display::Colour;
    int* currentSpeed = nullptr;
    int* sound = nullptr;  // 0 off, 1 on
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
    int rowsRemoved = 0;  // in the whole game

    int joystickCentreX = 0;
    int joystickCentreY = 0;
    bool joystickLatch = false;
};

}  // namespace brixfall
