// One whole game, from set-up to game over.
#pragma once

#include "app/next_screen.h"

namespace brixfall {

// `currentSpeed` and `sound` are the program-wide values, which the game
// changes. Returns the screen after game over: name entry or the main menu.
NextScreen playGame(int rotate, int& currentSpeed, int level, int& sound, int gameMode, int control,
                    int display);

}  // namespace brixfall
