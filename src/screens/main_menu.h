// The main menu over the title banner.
#pragma once

#include "screens/next_screen.h"

namespace brixfall {

// One visit, from its first step: the chosen item's screen.
NextScreen mainMenu();

}  // namespace brixfall
