// The hall-of-fame table over the title banner.
#pragma once

#include "screens/next_screen.h"

namespace brixfall {

// The table, then any key.
NextScreen viewHallOfFame();

// Draws the table only.
void showHallOfFame();

}  // namespace brixfall
