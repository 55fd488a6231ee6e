// The new-game options box over the main menu.
#pragma once

#include "screens/next_screen.h"

namespace brixfall {

// ENTER on "Start Game" starts a game at the chosen speed; ESC goes back.
NextScreen newGameOptions();

}  // namespace brixfall
