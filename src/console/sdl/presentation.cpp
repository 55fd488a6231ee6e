#include "console/sdl/presentation.h"

#include <algorithm>

namespace brixfall::console {

PictureRect windowedSize(int desktopWidth, int desktopHeight) {
    // Window frames and panels take some room.
    const int factor = std::max(1, std::min(desktopWidth * 9 / 10 / 640, desktopHeight * 9 / 10 / 480));
    return {0, 0, 640 * factor, 480 * factor};
}

}  // namespace brixfall::console
