// The info box, and the picture behind its M key.
#pragma once

#include "screens/next_screen.h"

namespace brixfall {

NextScreen infoScreen();

}  // namespace brixfall
