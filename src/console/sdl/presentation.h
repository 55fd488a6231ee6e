// The window's size on leaving full screen.
#pragma once

#include "console/display_rules.h"

namespace brixfall::console {

// A window size for leaving full screen: the largest whole multiple of
// 640 by 480 that leaves room on the desktop.
PictureRect windowedSize(int desktopWidth, int desktopHeight);

}  // namespace brixfall::console
