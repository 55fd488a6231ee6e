// The menus and screens, as the dispatcher loop runs them.
#pragma once

#include "app/next_screen.h"

namespace brixfall {

NextScreen mainMenu();        // one visit, from its first step
NextScreen newGameOptions();  // the options box over the main menu
NextScreen viewHallOfFame();  // the table, then any key
NextScreen enterName(int place, int score, int gameMode);
NextScreen infoScreen();  // the info box, M for the picture

void showHallOfFame();  // draws the table only

// A name being typed when the program is asked to end is stored as typed
// (or "Anonymous"); nothing when no name entry is open.
void commitNameInProgress();

}  // namespace brixfall
